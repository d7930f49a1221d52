// The real vlb2bclientd against the test management server: a forced program update
// downloads the install script from the server's repository, checks its digest and starts
// it in a transient unit, and announces UPDATING; the agent started after the installation
// announces SUCCESS; an uninstall request starts the uninstaller and announces
// UNINSTALLING. systemd-run and pgrep are recording stand-ins first on the agent's search
// path: the real ones are never reached.
#include "vlb2bclientd/ChecksumCheck.h"
#include "vlb2bclientd/ProgramUpdate.h"
#include "vlb2bclientdtest/AgentProcess.h"
#include "vlb2bclientdtest/StandIns.h"

#include "testing/ManagementServerScenario.h"
#include "testing/NestedXml.h"
#include "testing/RepositoryScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"

#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/Net/SocketAddress.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

using AgentTest::Agent;
using AgentTest::WaitUntil;
using namespace AgentTest::StandIns;
using VeltraTesting::ManagementServerScenario;
using VeltraTesting::RepositoryScenario;
using VeltraTesting::TestHttpsServer;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

constexpr const char* InstallScript = "#!/bin/sh\nexit 0\n";

class AgentProgramUpdate : public ::testing::Test {
public:
    static void SetUpTestSuite() { s_ca = std::make_unique<VeltraTesting::TestCA>(); }
    static void TearDownTestSuite() { s_ca.reset(); }

protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the agent runs as root only";
        AgentTest::WriteConfig(root, "SyncWakeMilliSeconds = 200\n");
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + Address() + "\nRepo = 127.0.0.1:" +
                                                  std::to_string(plain.port()) + "\n");
        repository.setFile("15.5.2/repo_install.sh", InstallScript);
        WriteRecorder(standIns + "/systemd-run");
        // The install script counts as running once systemd-run has started it.
        WriteScript(standIns + "/pgrep", "#!/bin/sh\necho \"$*\" >> \"$0.calls\"\n"
                                         "[ -f \"${0%/*}/systemd-run.calls\" ] && exit 0\nexit 1\n");
    }
    std::string Address() const { return "localhost:" + std::to_string(server.port()); }
    std::unique_ptr<Agent> StartAgent()
    {
        const char* path = std::getenv("PATH");
        auto environment = s_ca->environment();
        environment["PATH"] = standIns + ":" + (path ? path : "/usr/bin:/bin");
        auto agent = std::make_unique<Agent>(root, environment);
        return agent->Start() ? std::move(agent) : nullptr;
    }
    // A configuration answer with the program-update request `mode` and the server's
    // version of the agent's package.
    ManagementServerScenario::ConfigAnswer Answer(pb::UpdateModeEnum mode, const std::string& offered) const
    {
        ManagementServerScenario::ConfigAnswer answer;
        answer.mutable_hashes()->set_config_stable("stable");
        answer.mutable_hashes()->set_config_volatile("volatile");
        answer.mutable_config_stable()->mutable_hqs()->set_hqs_main_name(Address());
        auto* update = answer.mutable_config_stable()->mutable_update();
        update->set_pgm_update_mode(mode);
        update->set_pgm_update_time_stamp("2026-12-16T10:00:00Z");
        auto* versions = answer.mutable_config_volatile()->mutable_module_versions();
        versions->set_repo_version("15.5.2");
        versions->set_script_checksum(VELTRA::ChecksumCheck::Sha256Hex(InstallScript));
        auto* entry = versions->add_module_list();
        entry->set_name("VELTRA-ZizadedudSolutions");
        entry->set_version(offered);
        return answer;
    }
    // True once a machine information announced `status`.
    bool Announced(pb::UpdateResultEnum status) const
    {
        for (const auto& info : hqs.machineInfos())
            if (info.client().pgm_update_status() == status)
                return true;
        return false;
    }

    static inline std::unique_ptr<VeltraTesting::TestCA> s_ca;
    VeltraTesting::TempRoot root;
    const std::string standIns = root("/standins");
    TestHttpsServer server{*s_ca};
    ManagementServerScenario hqs{server};
    TestHttpsServer plain{TestHttpsServer::Plain{}};
    RepositoryScenario repository{plain};
};

TEST_F(AgentProgramUpdate, ForcedInstallRunsTheVerifiedScriptAndTheNextAgentReportsSuccess)
{
    hqs.setConfigAnswer(Answer(pb::FORCE_INSTALL, "15.5.9999"));
    auto agent = StartAgent();
    ASSERT_TRUE(agent);
    ASSERT_TRUE(WaitUntil([&] { return !Calls(standIns + "/systemd-run").empty(); })) << agent->Log();
    const std::string server = Poco::Net::SocketAddress(Address()).toString();
    EXPECT_EQ(Calls(standIns + "/systemd-run")[0], "--collect --unit=update-veltra --slice=update-veltra " +
                                                        root("/usr/sbin/repo_install.sh") + " -l -u -s " + server);
    EXPECT_EQ(root.readFile("/usr/sbin/repo_install.sh"), InstallScript);
    EXPECT_EQ(plain.countTo(RepositoryScenario::PathOf("15.5.2/repo_install.sh")), 1u);
    ASSERT_TRUE(WaitUntil([&] { return Announced(pb::UPDATING); })) << agent->Log();
    // The script runs: later answers launch nothing more.
    ASSERT_TRUE(agent->WaitForLog("repo_install is already running. ")) << agent->Log();
    EXPECT_EQ(Calls(standIns + "/systemd-run").size(), 1u);
    // Launched is not installed: from the launch on, every announcement says UPDATING.
    bool launched = false;
    for (const auto& info : hqs.machineInfos()) {
        launched = launched || info.client().pgm_update_status() == pb::UPDATING;
        if (launched) {
            EXPECT_EQ(info.client().pgm_update_status(), pb::UPDATING);
        }
    }
    EXPECT_EQ(agent->Terminate(), 0);

    // The installation brought the offered version and started the agent again.
    root.writeFile(B2B::ProgramUpdate::PendingFile, B2B::ProgramUpdate::InstalledVersion() + "\n");
    hqs.setConfigAnswer(Answer(pb::MANUAL, B2B::ProgramUpdate::InstalledVersion()));
    const std::size_t before = hqs.machineInfos().size();
    agent = StartAgent();
    ASSERT_TRUE(agent);
    ASSERT_TRUE(WaitUntil([&] { return hqs.machineInfos().size() > before; })) << agent->Log();
    const auto first = hqs.machineInfos()[before];
    EXPECT_EQ(first.client().pgm_update_status(), pb::SUCCESS);
    EXPECT_FALSE(first.client().pgm_last_successful_update_timestamp().empty());
    EXPECT_FALSE(Poco::File(root(B2B::ProgramUpdate::PendingFile)).exists());
    EXPECT_EQ(agent->Terminate(), 0);
}

TEST_F(AgentProgramUpdate, UninstallRequestStartsTheUninstallerAndSaysSo)
{
    hqs.setConfigAnswer(Answer(pb::FORCE_UNINSTALL, "15.5.9999"));
    auto agent = StartAgent();
    ASSERT_TRUE(agent);
    ASSERT_TRUE(WaitUntil([&] { return !Calls(standIns + "/systemd-run").empty(); })) << agent->Log();
    EXPECT_EQ(Calls(standIns + "/systemd-run")[0],
              "--collect --unit=update-veltra --slice=update-veltra " + root("/usr/sbin/veltra_uninstall.sh"));
    ASSERT_TRUE(WaitUntil([&] { return Announced(pb::UNINSTALLING); })) << agent->Log();
    EXPECT_TRUE(agent->WaitForLog("Successfully launched the uninstaller " + root("/usr/sbin/veltra_uninstall.sh") +
                                  " - Goodbye!"));
    // Nothing was downloaded for it.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(agent->Terminate(), 0);
}

} // namespace

namespace {

// A release document nested a few hundred thousand levels deep (only a server the TLS
// check trusts names the repository, but the agent would crash at every check while it
// is served): refused, the agent goes on, and once the document is sane the update runs.
TEST_F(AgentProgramUpdate, AReleaseDocumentNestedTooDeepIsRefusedAndTheAgentGoesOn)
{
    repository.setFile("Release.xml", VeltraTesting::NestedXml());
    // Without the version in the answer the agent reads it from the repository.
    auto answer = Answer(pb::FORCE_INSTALL, "15.5.9999");
    answer.mutable_config_volatile()->mutable_module_versions()->clear_repo_version();
    hqs.setConfigAnswer(answer);
    auto agent = StartAgent();
    ASSERT_TRUE(agent);
    ASSERT_TRUE(WaitUntil([&] { return plain.countTo(RepositoryScenario::PathOf("Release.xml")) >= 1; }))
        << agent->Log();
    EXPECT_TRUE(agent->WaitForLog("HQS repository Version is unknown")) << agent->Log();
    EXPECT_TRUE(agent->Running());
    EXPECT_TRUE(Calls(standIns + "/systemd-run").empty());

    repository.setRelease("15.5.2");
    ASSERT_TRUE(WaitUntil([&] { return !Calls(standIns + "/systemd-run").empty(); })) << agent->Log();
    EXPECT_EQ(agent->Terminate(), 0);
}

} // namespace

namespace {

// A copy of `sleep` named like the install script, run as `uid` until the object goes.
class NamedLikeTheScript {
public:
    NamedLikeTheScript(const VeltraTesting::TempDir& folder, uid_t uid) : m_program(folder / "repo_install.sh")
    {
        if (!std::filesystem::exists(m_program)) {
            std::filesystem::copy_file("/bin/sleep", m_program);
            std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
            std::filesystem::permissions(m_program, std::filesystem::perms(0755));
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
                ::_exit(126);
            ::execl(m_program.c_str(), m_program.c_str(), "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~NamedLikeTheScript()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    NamedLikeTheScript(const NamedLikeTheScript&) = delete;
    NamedLikeTheScript& operator=(const NamedLikeTheScript&) = delete;
    // Once it runs the program under the script's name.
    bool Running() const
    {
        std::ifstream comm("/proc/" + std::to_string(m_pid) + "/comm");
        std::string name;
        return std::getline(comm, name) && name == "repo_install.sh";
    }

private:
    std::string m_program;
    pid_t m_pid = -1;
};

// Only root runs the installation: a program of the script's name that another user runs
// holds no update back; one that root runs does, until it ends. The real pgrep looks.
TEST_F(AgentProgramUpdate, OnlyRootsRunningInstallationHoldsTheUpdateBack)
{
    Poco::Path pgrep;
    if (!Poco::Path::find(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin", "pgrep", pgrep))
        GTEST_SKIP() << "no pgrep on the search path";
    std::filesystem::remove(standIns + "/pgrep");
    std::filesystem::create_symlink(pgrep.toString(), standIns + "/pgrep");
    hqs.setConfigAnswer(Answer(pb::FORCE_INSTALL, "15.5.9999"));
    VeltraTesting::TempDir folder;

    {
        const NamedLikeTheScript users(folder, 65534);
        ASSERT_TRUE(WaitUntil([&] { return users.Running(); }));
        auto agent = StartAgent();
        ASSERT_TRUE(agent);
        ASSERT_TRUE(WaitUntil([&] { return !Calls(standIns + "/systemd-run").empty(); })) << agent->Log();
        EXPECT_EQ(agent->Log().find("repo_install is already running. "), std::string::npos);
        EXPECT_EQ(agent->Terminate(), 0);
    }

    std::filesystem::remove(standIns + "/systemd-run.calls");
    auto roots = std::make_unique<NamedLikeTheScript>(folder, 0);
    ASSERT_TRUE(WaitUntil([&] { return roots->Running(); }));
    auto agent = StartAgent();
    ASSERT_TRUE(agent);
    ASSERT_TRUE(agent->WaitForLog("repo_install is already running. ")) << agent->Log();
    EXPECT_TRUE(Calls(standIns + "/systemd-run").empty());
    // Once it has ended, the next answer launches the update.
    roots.reset();
    ASSERT_TRUE(WaitUntil([&] { return !Calls(standIns + "/systemd-run").empty(); })) << agent->Log();
    EXPECT_EQ(agent->Terminate(), 0);
}

} // namespace
