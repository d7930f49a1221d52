// Which processes the on-access daemon lets through unscanned: never one that an ordinary
// user starts, whatever program it runs and whatever it holds.
#include "vlesclientdtest/OnAccess.h"

#include "ServerProcess.h"

#include "testing/PrivateTmpfs.h"
#include "testing/TempRoot.h"
#include "vlavscantest/ScanServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace OnAccessTest;
using VeltraTesting::OpenerProcess;
using VeltraTesting::TempRoot;
namespace fs = std::filesystem;

namespace {

// The ordinary user of these tests.
constexpr uid_t Untrusted = 65534;

class OnAccessTrustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string reason = WhyOnAccessCannotRun();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
};

std::unique_ptr<ScanTest::ScanServer> StartSoaScanServer(const TempRoot& root)
{
    auto server = std::make_unique<ScanTest::ScanServer>(root);
    root.writeFile("/etc/veltra/SOA.profile", "");
    EXPECT_TRUE(server->Start()) << server->Errors();
    return server;
}

// The error of an open of `path` by a process of `uid` that holds a fanotify group of its
// own first, as any user may since Linux 5.13 (notification only); -1 when the group could
// not be made.
int OpenHoldingAFanotifyGroup(uid_t uid, const std::string& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(120);
        if (::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_FID | FAN_CLOEXEC, O_RDONLY) < 0)
            ::_exit(121);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ::_exit(fd < 0 ? errno : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 120 || WEXITSTATUS(status) == 121)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// A user's process that holds a fanotify group is no file-event client of the system's: its
// open of an infected file is refused and reported, and nothing is remembered that would let
// another user's open through.
TEST_F(OnAccessTrustTest, AUsersProcessHoldingAFanotifyGroupIsHeld)
{
    VeltraTesting::RunInPrivateTmpfs(
        [](const std::string& folder) {
            InstallRootOnTmpfs(folder);
            TempRoot root;
            auto server = StartSoaScanServer(root);
            const std::string eicar = WriteFile(root("/data/eicar.com"), VeltraTesting::EicarString());
            EsDaemon daemon(root);
            ASSERT_TRUE(daemon.Start()) << daemon.Errors();
            ControlClient client(daemon.ControlSocket());
            ASSERT_TRUE(client.WaitForStatus(3)) << daemon.Log();

            const int result = OpenHoldingAFanotifyGroup(Untrusted, eicar);
            if (result == -1)
                GTEST_SKIP() << "this kernel gives ordinary users no fanotify group";
            EXPECT_EQ(result, EPERM) << daemon.Log();
            ASSERT_TRUE(client.WaitForReports(1)) << daemon.Log();
            EXPECT_EQ(client.reports[0].fileName, eicar);
            EXPECT_EQ(client.reports[0].userId, Untrusted);
            OpenerProcess other(2);
            EXPECT_EQ(OpenAs(other, eicar), EPERM);

            // Root's listener is one (its opens are not held), but what it opened unscanned
            // is never let through to anyone else.
            EXPECT_EQ(OpenHoldingAFanotifyGroup(0, eicar), 0) << daemon.Log();
            EXPECT_EQ(OpenAs(other, eicar), EPERM) << daemon.Log();
            EXPECT_EQ(daemon.Stop(), 0);
        },
        90);
}

// The scan server's program is never held as root runs it (its scans open the files it is
// asked about), but the same program started by a user, here reading its settings from a
// folder of his with the test string in them, is held like any user's program.
TEST_F(OnAccessTrustTest, TheScanServersProgramStartedByAUserIsHeld)
{
    VeltraTesting::RunInPrivateTmpfs(
        [](const std::string& folder) {
            InstallRootOnTmpfs(folder);
            TempRoot root;
            auto server = StartSoaScanServer(root);
            const std::string usersRoot = root("/data/nobody");
            for (const std::string& part : {std::string(), std::string("/etc"), std::string("/etc/veltra")}) {
                fs::create_directories(usersRoot + part);
                ASSERT_EQ(::chown((usersRoot + part).c_str(), Untrusted, Untrusted), 0);
            }
            const std::string settings =
                WriteFile(usersRoot + "/etc/veltra/vlav.ini", "; " + VeltraTesting::EicarString() + "\n");
            ASSERT_EQ(::chown(settings.c_str(), Untrusted, Untrusted), 0);
            EsDaemon daemon(root);
            ASSERT_TRUE(daemon.Start()) << daemon.Errors();
            ControlClient client(daemon.ControlSocket());
            ASSERT_TRUE(client.WaitForStatus(3)) << daemon.Log();

            auto usersServer = StartThrough({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                             "env", "VELTRA_ROOT=" + usersRoot},
                                            ScanServerProgram(), {}, root("/users.out"), root("/users.err"));
            EXPECT_TRUE(client.WaitForReports(1)) << "its open of its settings was never held\n" << daemon.Log();
            if (!client.reports.empty()) {
                EXPECT_EQ(client.reports[0].fileName, settings);
                EXPECT_EQ(client.reports[0].userId, Untrusted);
            }
            usersServer->signal(SIGKILL);
            usersServer->wait();
            EXPECT_EQ(daemon.Stop(), 0);
        },
        90);
}
