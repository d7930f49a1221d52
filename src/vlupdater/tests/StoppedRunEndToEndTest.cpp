// The real vlupdater ended before its run is over, and what a run finds of earlier ones:
// SIGTERM or SIGINT (a caller's time limit, a `timeout`) end a run with its result line,
// its pid file and its downloads removed; a run killed outright leaves its package folder,
// which the next run of the same user removes at its start; a pid file whose number
// another user's program holds by now holds no run back; a manifest of more packages than
// a product has fails the run.
#include "UpdaterFixture.h"

#include "vlavcommon/ChildCredentials.h"
#include "vlavcommon/UglyCryptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::Not;
using VeltraTesting::HqsProgramUpdateScenario;
using VeltraTesting::UpdateServerScenario;

namespace VlUpdaterTesting {

namespace {

class StoppedRun : public UpdaterFixture {
protected:
    std::string downloadFolder() const { return root("/private/var/veltra/updatefiles"); }
    std::string pidFile() const { return root("/var/run/veltra/vlupdater.pid"); }
    std::vector<std::string> runFolders() const
    {
        std::vector<std::string> names;
        if (std::filesystem::exists(downloadFolder()))
            for (const auto& entry : std::filesystem::directory_iterator(downloadFolder()))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string packagePath(bool managed) const
    {
        return managed ? HqsProgramUpdateScenario::RepositoryPath + "av.pkg"
                       : "/sha/" + packageSha.substr(0, 2) + "/" + packageSha + ".bin";
    }
    // The next download of the package stops after a few bytes and keeps the connection open.
    void stallThePackage(bool managed)
    {
        server.alterNext(packagePath(managed), [](VeltraTesting::HttpAnswer& answer) { answer.stallAfter = 16; });
    }
    UpdaterRun runIn(bool managed, const UpdaterInterrupt* interrupt = nullptr)
    {
        if (managed)
            return run({"--hqs-address=" + server.authority()}, {}, {}, interrupt);
        return run({"--component=REVUZU", "--credentials-encrypted", "--language=DEU"},
                   {{VELTRA::ChildCredentials::VariableName,
                     VELTRA::ChildCredentials::Encode({{"username", VELTRA::UglyCryptor::Encrypt("anna.admin")},
                                                       {"password", VELTRA::UglyCryptor::Encrypt("s3cret-pass")}})}},
                   {}, interrupt);
    }
};

// A copy of `sleep` at `path` run as `uid` until the object goes.
class Sleeper {
public:
    Sleeper(const std::string& path, uid_t uid)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
                ::_exit(126);
            ::execl(path.c_str(), path.c_str(), "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Sleeper()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;
    pid_t pid() const { return m_pid; }
    // Once it runs the program at `path`.
    bool Runs(const std::string& path) const
    {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(m_pid) + "/exe", error).string() == path;
    }

private:
    pid_t m_pid = -1;
};

TEST_F(StoppedRun, ASignalDuringADownloadEndsTheRunWithItsResultLineAndLeavesNothing)
{
    for (const bool managed : {false, true}) {
        const int signal = managed ? SIGINT : SIGTERM;
        SCOPED_TRACE(managed ? "management server, SIGINT" : "update server, SIGTERM");
        offerComponentUpdate();
        stallThePackage(managed);
        server.clearRequests();
        std::filesystem::remove(root("/var/log/veltra/vlupdater.log"));
        const UpdaterInterrupt interrupt{[&] { return server.countTo(packagePath(managed)) > 0; }, signal};
        const UpdaterRun result = runIn(managed, &interrupt);

        EXPECT_EQ(result.status, 128 + signal) << result.err;
        EXPECT_EQ(result.out, "{}\n");
        EXPECT_THAT(logText(), HasSubstr("Termination requested (signal " + std::to_string(signal) + ")"));
        EXPECT_FALSE(std::filesystem::exists(pidFile()));
        EXPECT_TRUE(runFolders().empty()) << testing::PrintToString(runFolders());
        EXPECT_TRUE(tools.installerCalls().empty());
    }
}

TEST_F(StoppedRun, WhatAKilledRunLeftIsRemovedByTheNextRun)
{
    offerComponentUpdate();
    stallThePackage(false);
    const UpdaterInterrupt kill{[&] { return server.countTo(packagePath(false)) > 0; }, SIGKILL};
    const UpdaterRun killed = runIn(false, &kill);
    ASSERT_EQ(killed.status, 128 + SIGKILL);
    ASSERT_EQ(runFolders().size(), 1u) << "a killed run leaves its package folder";

    // A run of the same user under way holds its folder; that one stays.
    std::filesystem::create_directory(downloadFolder() + "/run-inuse0");
    const int held = ::open((downloadFolder() + "/run-inuse0").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const UpdaterRun next = runIn(false);
    ::close(held);
    EXPECT_EQ(next.status, 0) << next.err << logText();
    EXPECT_EQ(next.out, "{\"SoftwareUpdateAvailable\":false}\n");
    EXPECT_EQ(runFolders(), std::vector<std::string>{"run-inuse0"});
    EXPECT_THAT(logText(), HasSubstr("Removed 1 package folders of earlier runs"));
    EXPECT_EQ(tools.installedVersion(ComponentId), "2.0");
}

// The pid file of a run that ended without removing it names a number that a program now
// holds whose path holds "vlupdater": another user's holds no run back, root's does.
TEST_F(StoppedRun, AStalePidFileHoldsARunBackOnlyForRootsProgram)
{
    VeltraTesting::TempDir folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    const std::string copy = folder / "vlupdater";
    std::filesystem::copy_file("/bin/sleep", copy);
    std::filesystem::permissions(copy, std::filesystem::perms(0755));
    offerComponentUpdate();
    tools.setInstalled(ComponentId, "2.0");
    for (const uid_t uid : {65534u, 0u}) {
        SCOPED_TRACE("the program's user " + std::to_string(uid));
        const Sleeper holder(copy, uid);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!holder.Runs(copy) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(holder.Runs(copy));
        root.writeFile("/var/run/veltra/vlupdater.pid", std::to_string(holder.pid()));
        const UpdaterRun result = runIn(true);
        if (uid == 0) {
            EXPECT_EQ(result.status, 75);
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_EQ(result.status, 0) << result.err << logText();
            EXPECT_EQ(result.out, "{\"SoftwareUpdateAvailable\":false}\n");
        }
    }
}

TEST_F(StoppedRun, AManifestOfMorePackagesThanAProductHasFailsTheRun)
{
    offerComponentUpdate();
    std::vector<ManifestPackage> packages;
    for (int i = 0; i <= 100; ++i)
        packages.push_back({"p" + std::to_string(i) + ".pkg", "xx.veltra.p" + std::to_string(i), packageSha, "2.0"});
    updateServer.configure([&](UpdateServerScenario::Script& s) { s.documents["updatefiles.xml"] = ManifestFor(packages); });
    const UpdaterRun result = runIn(false);
    EXPECT_EQ(result.status, 70) << result.err;
    EXPECT_EQ(result.out, "{\"SoftwareUpdateAvailable\":false}\n");
    EXPECT_THAT(logText(), HasSubstr("The manifest names more than 100 packages"));
    for (const auto& call : tools.pkgutilCalls())
        EXPECT_THAT(testing::PrintToString(call.arguments), Not(HasSubstr("xx.veltra.p")));
    EXPECT_TRUE(tools.installerCalls().empty());
}

} // namespace

} // namespace VlUpdaterTesting
