// A full disk must never cost the original file: these tests put the quarantine folder
// (or a restore target) on a tiny tmpfs, mounted in a private mount namespace of a child
// process so that nothing outside sees it.
#include "vlavquarantine/FileOperation.h"
#include "vlavquarantine/Quarantine.h"

#include "QuarantineTestSupport.h"

#include "testing/TempRoot.h"

#include <Poco/AutoPtr.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

namespace {

using namespace QuarantineTesting;
using VELTRA::FileOperation;
using VELTRA::Quarantine;
using VELTRA::Requester;

constexpr int SkipCode = 77;

// Runs `body` in a child with a `size` tmpfs mounted on `mountPoint`; the child's
// messages are failures, handed to the parent through a pipe. Skips where the machine
// does not let this process mount.
void WithSmallDisk(const std::string& mountPoint, const std::string& size,
                   const std::function<void(std::string& failures)>& body)
{
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        std::string failures;
        int code = 0;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
            code = SkipCode;
        } else {
            body(failures);
        }
        for (size_t done = 0; done < failures.size();) {
            const ssize_t n = ::write(channel[1], failures.data() + done, failures.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::_exit(code);
    }
    ::close(channel[1]);
    std::string failures;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        failures.append(buffer, static_cast<size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == SkipCode)
        GTEST_SKIP() << "a tmpfs cannot be mounted in a private mount namespace here (needs root and unshare)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(failures.empty()) << failures;
}

void Check(std::string& failures, bool condition, const std::string& what)
{
    if (!condition)
        failures += what + "\n";
}

class DiskFullTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RunningAsRoot())
            GTEST_SKIP() << "mounting a tmpfs needs root";
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(folder.substr(0, folder.size() - 1).c_str(), 0755), 0);
    }

    VeltraTesting::TempDir dir;
    std::string home = dir / "home";
    std::string folder = dir / "qpath/";
};

TEST_F(DiskFullTest, AFullQuarantineFolderLeavesTheOriginalAndNoHalfEntry)
{
    // 64 KiB of space: a bigger file fails while its content is written; a file of
    // exactly 64 KiB fits, and then its information file does not.
    for (size_t size : {size_t(200000), size_t(65536)}) {
        SCOPED_TRACE(size);
        const std::string path = home + "/virus";
        const std::string data = Pattern(size);
        WriteFile(path, data, 0640, 1234, 5678);
        WithSmallDisk(folder, "64k", [&](std::string& failures) {
            std::string file = path;
            Check(failures, !FileOperation(folder, Requester::Root()).execMoveToQuarantine(file, "EICAR", "SOD-1"),
                  "quarantining on a full disk reported success");
            Check(failures, FolderNames(folder).empty(), "files left in the quarantine folder");
        });
        EXPECT_EQ(ReadFile(path), data);
        EXPECT_EQ(Status(path).st_mode & 07777, 0640u);
        EXPECT_EQ(Status(path).st_uid, 1234u);
    }
}

TEST_F(DiskFullTest, AFullTargetDiskKeepsTheEntry)
{
    const std::string data = Pattern(40000);
    WithSmallDisk(home, "64k", [&](std::string& failures) {
        const std::string path = home + "/virus";
        WriteFile(path, data, 0600, 1234, 5678);
        std::string content = path;
        Check(failures, FileOperation(folder, Requester::Root()).execMoveToQuarantine(content, "EICAR", "SOD-1"),
              "quarantining failed");
        // Only a little space is left now; the restore copies across file systems.
        WriteFile(home + "/filler", Pattern(40000, 2));
        std::string profile;
        Check(failures, !FileOperation(folder, Requester::Root()).execRestoreFromQuarantine(content, profile),
              "restoring onto a full disk reported success");
        Check(failures, FolderNames(home) == std::set<std::string>{"filler"}, "a partial file was left at the target");
        Check(failures, ReadFile(content) == Scrambled(data), "the entry's content changed");
        Check(failures, !Exists(content + ".tmp"), "the descrambled copy was left in the quarantine folder");
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> info(
            new Poco::Util::PropertyFileConfiguration(content + ".ifo"));
        Check(failures, info->getInt("Error", 0) == 12, "no error state recorded");

        ::unlink((home + "/filler").c_str());
        Check(failures, FileOperation(folder, Requester::Root()).execRestoreFromQuarantine(content, profile),
              "restoring with space failed");
        Check(failures, ReadFile(path) == data, "restored content differs");
        Check(failures, Status(path).st_uid == 1234 && (Status(path).st_mode & 07777) == 0600,
              "restored owner or mode differ");
        Check(failures, FolderNames(folder).empty(), "the entry was not removed");
    });
}

} // namespace
