// The hardware-information archive: where it goes for each layout, and how the script's
// result reaches the user's folder (only where he may write, never through a link, his).
#include "vlavclientd/HardwareInfoArchive.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Layout = Veltra::ProgramInfo::Layout;
// Any user but root will do. The tests give files to this user, so they have to run as root
// themselves.
constexpr uid_t User = 65534;

TEST(HardwareInfoArchiveTarget, FollowsTheLayoutTheManagementAndTheUser)
{
    struct Case {
        Layout layout;
        bool managed;
        uid_t uid;
        const char* account;
        const char* path;
        bool folder;
    };
    // A folder instead of a packed file is made only on macOS without management. An account name
    // goes between prefix and time, as in "veltrahwinfo-bob-20240501101112". The Desktop is used
    // only on macOS and only for users other than root; management makes no difference on Linux.
    const Case cases[] = {
        {Layout::Linux, false, User, "", "/home/u/veltrahwinfo-20240501101112.tar.bz2", false},
        {Layout::Linux, true, 0, "", "/home/u/veltrahwinfo-20240501101112.tar.bz2", false},
        {Layout::Linux, false, User, "bob", "/home/u/veltrahwinfo-bob-20240501101112.tar.bz2", false},
        {Layout::MacOS, true, User, "", "/home/u/Desktop/veltrahwinfo-20240501101112.tar.bz2", false},
        {Layout::MacOS, false, User, "bob", "/home/u/Desktop/veltrahwinfo-bob-20240501101112", true},
        // Root's archive goes into the home folder itself.
        {Layout::MacOS, false, 0, "", "/home/u/veltrahwinfo-20240501101112", true},
    };
    for (const auto& c : cases) {
        const auto target = HardwareInfoArchive::TargetFor(c.layout, c.managed, c.uid, "/home/u", c.account,
                                                           "20240501101112");
        EXPECT_EQ(target.path, c.path);
        EXPECT_EQ(target.folder, c.folder) << c.path;
    }
}

class HardwareInfoArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home);
        // The home folder must belong to the user, since Make refuses a place where he may not
        // write.
        ASSERT_EQ(::chown(home.c_str(), User, User), 0);
        script(R"(while [ $# -gt 0 ]; do case "$1" in --output-file) printf archive >"$2"; shift 2;;
                   --output-directory) mkdir "$2"; printf a >"$2/one.txt"; printf b >"$2/two.txt"; shift 2;;
                   *) printf '%s\n' "$1" >>")" + dir.path() + R"(/arguments"; shift;; esac; done)");
    }

    void script(const std::string& body)
    {
        // The temporary stream closes the file at the end of this statement. The system refuses to
        // run a file that is still open for writing.
        std::ofstream(scriptPath) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(scriptPath, fs::perms::owner_all);
    }

    HardwareInfoArchive::Target file(const std::string& name = "veltrahwinfo-1.tar.bz2") const
    {
        return {home + "/" + name, false};
    }

    static struct stat StatOf(const std::string& path)
    {
        // lstat looks at the name itself, so a link in place of the file would be reported as a
        // link and not as what it points to.
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status;
    }

    VeltraTesting::TempDir dir;
    std::string home = dir / "home";
    std::string work = dir / "work";
    std::string scriptPath = dir / "hwinfo.sh";
    // Built from the paths above, so it has to come after them. The last value is the script's
    // time limit in milliseconds.
    HardwareInfoArchive archive{scriptPath, work, 5000};
};

TEST_F(HardwareInfoArchiveTest, TheArchiveIsTheUsersAndTheWorkFolderIsGone)
{
    ASSERT_TRUE(archive.Make(home, file(), User, User));
    const std::string path = home + "/veltrahwinfo-1.tar.bz2";
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "archive");
    const auto status = StatOf(path);
    EXPECT_EQ(status.st_uid, User);
    EXPECT_EQ(status.st_gid, User);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // The script was told the home folder; it wrote into the daemon's work folder.
    std::ifstream arguments(dir / "arguments");
    // "--userdir" and its value match neither output option, so the script notes them as two
    // lines. The output option is consumed together with its path and therefore doesn't appear.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(arguments), {}), "--userdir\n" + home + "\n");
    EXPECT_TRUE(fs::is_empty(work));
}

TEST_F(HardwareInfoArchiveTest, AFolderOfFilesBecomesTheUsersFolder)
{
    ASSERT_TRUE(archive.Make(home, {home + "/veltrahwinfo-1", true}, User, User));
    // Ownership is checked on the folder and on a file inside it, because giving away only the
    // folder would leave root's files in it.
    EXPECT_EQ(StatOf(home + "/veltrahwinfo-1").st_uid, User);
    EXPECT_EQ(StatOf(home + "/veltrahwinfo-1/one.txt").st_uid, User);
    EXPECT_EQ(StatOf(home + "/veltrahwinfo-1/two.txt").st_size, 1);
}

TEST_F(HardwareInfoArchiveTest, NothingIsWrittenWhereTheUserMayNotWriteNorThroughALink)
{
    VeltraTesting::LogCapture log("AVClient.Core.CommandTask");
    // A name that is there already, as a link to a file of root's: the link stays, the
    // file is untouched.
    const std::string secret = dir / "secret";
    std::ofstream(secret) << "root's";
    // The link has the very name of the target. Following it would overwrite the secret with the
    // script's "archive".
    fs::create_symlink(secret, home + "/veltrahwinfo-1.tar.bz2");
    EXPECT_FALSE(archive.Make(home, file(), User, User));
    std::ifstream in(secret);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "root's");
    EXPECT_TRUE(fs::is_symlink(home + "/veltrahwinfo-1.tar.bz2"));
    // A home folder that leads to a folder of root's.
    const std::string rootsFolder = dir / "roots";
    fs::create_directories(rootsFolder);
    // The link leads to a folder that belongs to root, so the user's right to write has to be
    // judged by the folder that is reached.
    fs::create_symlink(rootsFolder, dir / "linked-home");
    EXPECT_FALSE(archive.Make(dir / "linked-home", {dir / "linked-home/veltrahwinfo-2.tar.bz2", false}, User, User));
    EXPECT_TRUE(fs::is_empty(rootsFolder));
    EXPECT_TRUE(log.contains("the hardware information is not placed in " + (dir / "linked-home") +
                             ": user 65534 may not write there"));
    // A home folder that does not exist.
    EXPECT_FALSE(archive.Make(dir / "none", {dir / "none/veltrahwinfo-3.tar.bz2", false}, User, User));
}

TEST_F(HardwareInfoArchiveTest, AScriptThatFailsOrHangsLeavesNothing)
{
    VeltraTesting::LogCapture log("AVClient.Core.CommandTask");
    script("exit 3");
    EXPECT_FALSE(archive.Make(home, file(), User, User));
    EXPECT_TRUE(log.contains("Error while executing command"));
    // Exit code 0 but no archive.
    script("exit 0");
    EXPECT_FALSE(archive.Make(home, file(), User, User));
    // A script that does not end is killed.
    script("exec sleep 30");
    // A limit of 100 ms against a sleep of 30 seconds. Because of the exec, the sleep is the
    // started process itself and not a child of it.
    HardwareInfoArchive impatient(scriptPath, work, 100);
    EXPECT_FALSE(impatient.Make(home, file(), User, User));
    EXPECT_TRUE(log.contains("Error while executing command: no end within 100 ms"));
    // A script that is no program.
    fs::permissions(scriptPath, fs::perms::owner_read);
    // Without any execute bit not even root can run the file, so the start itself fails.
    EXPECT_FALSE(archive.Make(home, file(), User, User));
    // Checked once for all the failures above: none may leave a partial result in the home folder
    // or the work folder.
    EXPECT_TRUE(fs::is_empty(home));
    EXPECT_TRUE(fs::is_empty(work));
}

// The daemon's stop ends a script that hangs at once, what it started with it, however
// long its limit.
TEST_F(HardwareInfoArchiveTest, TheDaemonsStopEndsAScriptThatHangs)
{
    VeltraTesting::LogCapture log("AVClient.Core.CommandTask");
    const std::string started = dir / "started";
    // The shell writes its own process id and then waits for the sleep, so there are two processes
    // that have to end.
    script("echo $$ > '" + started + "'; sleep 600");
    auto stop = std::make_shared<VELTRA::AbortSignal>();
    HardwareInfoArchive patient(scriptPath, work, 3600 * 1000, stop);
    // Make blocks until the script ends, so it runs on another thread while this one raises the
    // signal. The limit of an hour can't be what ends it.
    auto made = std::async(std::launch::async, [&] { return patient.Make(home, file(), User, User); });
    pid_t pid = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Reading a number fails while the file is missing or still empty, so the loop goes on until
    // the script has really started.
    while (std::chrono::steady_clock::now() < until && !(std::ifstream(started) >> pid))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(pid, 0) << "the script never ran";
    stop->raise();
    ASSERT_EQ(made.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(made.get());
    EXPECT_TRUE(log.contains("the hardware information is not gathered: the daemon stops"));
    // What the script started is reaped by whoever adopted it, a moment later.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Signal 0 is not delivered and only tests for existence; the negative id means the whole
    // process group. The call succeeds as long as one member is left, including one that has ended
    // but isn't reaped yet.
    while (std::chrono::steady_clock::now() < gone && ::kill(-pid, 0) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Only ESRCH says that the group no longer exists; the call could also fail for other reasons,
    // such as missing permission.
    EXPECT_TRUE(::kill(-pid, 0) != 0 && errno == ESRCH) << "the script's group is still there";
    EXPECT_TRUE(fs::is_empty(home));
    EXPECT_TRUE(fs::is_empty(work));
}

} // namespace
