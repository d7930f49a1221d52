#include "vlutil/PidFileHandler.h"
#include "vlutil/SystemPath.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/UUIDGenerator.h>

#include <gtest/gtest.h>
#include <iterator>
#include <thread>
#include <fstream>
#include <chrono>

#include <unistd.h>

#include <memory>
#include <string>

namespace {

using VeltraTesting::LogCapture;
using VeltraTesting::TempRoot;

std::string ownPid() { return std::to_string(::getpid()); }

// Points the stand-in process table below the test root at `target` as the
// executable of process `pid`.
void fakeExecutable(const TempRoot& root, int pid, const std::string& target)
{
    const std::string folder = root("/proc/" + std::to_string(pid));
    Poco::File(folder).createDirectories();
    // The target need not exist, because the lookup uses lstat and readlink and does not open it.
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/exe").c_str()), 0);
}

// A real child process that runs until its standard input is closed; its
// command line carries a unique token for pattern checks.
class ChildProcess {
public:
    // sh takes the argument after the script as its $0, so the token changes nothing in what the
    // shell does but shows in its command line.
    ChildProcess()
        : m_token("veltra-pidtest-" + Poco::UUIDGenerator::defaultGenerator().createRandom().toString()),
          m_handle(Poco::Process::launch("sh", {"-c", "read line", m_token}, &m_input, nullptr, nullptr))
    {
        // Between fork and exec the child still shows the test's own command line; the
        // pattern is only there once the shell runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // If the token does not show up within ten seconds, as on a system without /proc, the
        // constructor returns without an error.
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream cmdline("/proc/" + std::to_string(pid()) + "/cmdline");
            // The kernel separates the arguments with NUL bytes; the string keeps them, and find
            // searches past them.
            const std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
            if (text.find(m_token) != std::string::npos)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ChildProcess() { stop(); }
    int pid() const { return m_handle.id(); }
    const std::string& token() const { return m_token; }
    // Closing the pipe gives the shell's read an end of file, and the shell exits. The wait then
    // reaps it; until that, ps would still list the pid and the checks for a vanished process
    // would fail. The flag turns the destructor's call after an explicit stop into a no-op, as a
    // child can be waited for only once.
    void stop()
    {
        if (m_stopped)
            return;
        m_stopped = true;
        m_input.close();
        m_handle.wait();
    }

private:
    // The order matters: m_handle is initialised after the token and the pipe because its launch
    // uses both.
    std::string m_token;
    Poco::Pipe m_input;
    Poco::ProcessHandle m_handle;
    bool m_stopped = false;
};

TEST(PidFileHandler, WritesOnlyTheDigitsIntoANewFolderAndRemovesTheFileAtTheEnd)
{
    TempRoot root;
    const std::string path = Veltra::SystemPath("/var/run/veltra/new/sub/prog.pid");
    {
        PidFileHandler handler(path.c_str());
        EXPECT_EQ(root.readFile("/var/run/veltra/new/sub/prog.pid"), ownPid());
    }
    EXPECT_FALSE(Poco::File(path).exists());
}

TEST(PidFileHandler, ReplacesAStaleFile)
{
    TempRoot root;
    // Longer than the new content, so anything left of the old text would show after the digits.
    root.writeFile("/var/run/prog.pid", "987654321 and a long tail of old text\n");
    PidFileHandler handler(Veltra::SystemPath("/var/run/prog.pid").c_str());
    EXPECT_EQ(root.readFile("/var/run/prog.pid"), ownPid());
}

TEST(PidFileHandler, LeavesAFolderInPlaceAndLogs)
{
    TempRoot root;
    const std::string path = Veltra::SystemPath("/var/run/veltra/isafolder.pid");
    // The inner folder makes the path non-empty, so the destructor's remove fails as well.
    Poco::File(path + "/inside").createDirectories();
    LogCapture log("PidFileHandler");
    {
        PidFileHandler handler(path.c_str());
        EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "Path " + path + " to save pid is not a file"));
        EXPECT_TRUE(Poco::File(path + "/inside").exists());
    }
    // Destruction cannot remove a non-empty folder; it logs and does not throw.
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "Failed to remove Pid file: "));
    EXPECT_TRUE(Poco::File(path + "/inside").exists());
}

TEST(PidFileHandler, AFolderThatCannotBeMadeIsLogged)
{
    TempRoot root;
    // A plain file in the place of a parent folder makes creating sub fail, so SavePid stops
    // before it touches the pid file itself.
    root.writeFile("/var/run/plain", "a file where a folder is wanted");
    const std::string path = Veltra::SystemPath("/var/run/plain/sub/prog.pid");
    LogCapture log("PidFileHandler");
    PidFileHandler handler(path.c_str());
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "Cannot create directory for the pid file: "));
    EXPECT_EQ(root.readFile("/var/run/plain"), "a file where a folder is wanted");
}

TEST(PidFileHandler, SavePidIgnoresMissingPathsAndNonPositivePids)
{
    TempRoot root;
    const std::string owned = Veltra::SystemPath("/var/run/owned.pid");
    // The handler owns another path, so the constructor's write cannot be taken for one to target.
    PidFileHandler handler(owned.c_str());
    const std::string target = Veltra::SystemPath("/var/run/other.pid");
    struct Case {
        const char* path;
        int pid;
    } cases[] = {{target.c_str(), 0}, {target.c_str(), -5}, {nullptr, 17}, {"", 17}};
    for (const Case& c : cases) {
        handler.SavePid(c.path, c.pid);
        EXPECT_FALSE(Poco::File(target).exists()) << c.pid;
    }
    // The counter-check: a valid path and number do write, and 4711 need not be a running process.
    handler.SavePid(target.c_str(), 4711);
    EXPECT_EQ(root.readFile("/var/run/other.pid"), "4711");
}

TEST(PidFileHandler, ReadPidFromFileParsesTheFirstWord)
{
    TempRoot root;
    struct Case {
        const char* content;
        int expected;
    } cases[] = {{"123\n", 123}, {"  42 trailing words", 42}, {"1,234", 1234}, {"7", 7}};
    // Leading blanks are skipped and reading stops at the next one, so "  42 trailing words" gives
    // 42; the comma in 1,234 counts as a thousands separator.
    for (const Case& c : cases) {
        root.writeFile("/var/run/p.pid", c.content);
        EXPECT_EQ(PidFileHandler::ReadPidFromFile(Veltra::SystemPath("/var/run/p.pid").c_str()), c.expected)
            << c.content;
    }
}

TEST(PidFileHandler, ReadPidFromFileThrowsForMissingFilesAndNonNumbers)
{
    TempRoot root;
    EXPECT_THROW(PidFileHandler::ReadPidFromFile(Veltra::SystemPath("/var/run/none.pid").c_str()),
                 Poco::FileException);
    // An empty file yields an empty word, and 12x fails because the whole word has to be a number.
    for (const char* content : {"abc", "", "12x"}) {
        root.writeFile("/var/run/p.pid", content);
        EXPECT_THROW(PidFileHandler::ReadPidFromFile(Veltra::SystemPath("/var/run/p.pid").c_str()),
                     Poco::SyntaxException)
            << content;
    }
}

TEST(PidFileHandler, ProcessNameReadsTheExecutableLinkUpTo1024Bytes)
{
    TempRoot root;
    fakeExecutable(root, 101, "/usr/sbin/vlavserver");
    // These 1101 bytes fill the 1024-byte buffer completely, which ProcessName takes as a cut path
    // and answers with an empty string.
    fakeExecutable(root, 102, "/" + std::string(1100, 'x'));
    fakeExecutable(root, 103, "/" + std::string(1022, 'y')); // 1023 bytes: fits with its terminator
    EXPECT_EQ(PidFileHandler::ProcessName(101), "/usr/sbin/vlavserver");
    EXPECT_EQ(PidFileHandler::ProcessName(102), "");
    EXPECT_EQ(PidFileHandler::ProcessName(103).size(), 1023u);
    // No stand-in means the real process table: a pid above every kernel's limit
    // exists nowhere (a small one may be a real process on the test machine).
    EXPECT_EQ(PidFileHandler::ProcessName(2147483647), "");
}

TEST(PidFileHandler, PidExistsFollowsPsAndLogsTheStatusOfAMissingProcess)
{
    ChildProcess child;
    EXPECT_TRUE(PidFileHandler::PidExists(child.pid()));
    child.stop();
    LogCapture log("PidFileHandler");
    EXPECT_FALSE(PidFileHandler::PidExists(child.pid()));
    // ps exits with 1 for a pid it does not find, which is the number in the message.
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "can not check existence of pid file with return value 1"));
}

TEST(PidFileHandler, IsProcessRunningThroughThePidFile)
{
    ChildProcess child;
    const int running = child.pid();
    ChildProcess gone;
    const int stopped = gone.pid();
    gone.stop();

    TempRoot root;
    // Without this link the real /proc would name the shell, and the first row could not match
    // vlavserver.
    fakeExecutable(root, running, "/usr/sbin/vlavserver");
    struct Case {
        const char* name;
        int pid;              // 0: no pid file
        const char* content;  // pid file text when pid is 0 and content set
        bool fakeLink;        // the stand-in process table knows the pid
        const char* program;
        bool expected;
    } cases[] = {
        {"expected program", running, nullptr, true, "/usr/sbin/vlavserver", true},
        {"recycled by another program", running, nullptr, true, "/usr/sbin/vlavclientd", false},
        {"executable unknown", stopped, nullptr, false, "/usr/sbin/vlavclientd", false},
        {"no base name", running, nullptr, true, "/usr/sbin/", true},
        {"missing pid file", 0, nullptr, false, "/usr/sbin/vlavserver", false},
        {"garbage pid file", 0, "not-a-pid", false, "/usr/sbin/vlavserver", false},
    };
    const std::string pidFile = Veltra::SystemPath("/var/run/veltra/prog.pid");
    // The recycled row fails on the name alone: /usr/sbin/vlavserver does not contain vlavclientd,
    // so ps is not asked. With /usr/sbin/ the base name is empty and the live pid suffices. The
    // stopped pid has no link, which leaves the answer to ps.
    for (const Case& c : cases) {
        // Removes the previous row's file; the missing-file row would otherwise read its pid.
        if (Poco::File(pidFile).exists())
            Poco::File(pidFile).remove();
        if (c.pid)
            root.writeFile("/var/run/veltra/prog.pid", std::to_string(c.pid));
        else if (c.content)
            root.writeFile("/var/run/veltra/prog.pid", c.content);
        EXPECT_EQ(PidFileHandler::IsProcessRunning(pidFile.c_str(), c.program), c.expected) << c.name;
    }
}

TEST(PidFileHandler, IsProcessRunningWithoutExecutableInfoAsksPs)
{
    ChildProcess child;
    TempRoot root;
    // A folder in place of the executable link makes it unreadable.
    Poco::File(root("/proc/" + std::to_string(child.pid()) + "/exe")).createDirectories();
    root.writeFile("/var/run/prog.pid", std::to_string(child.pid()) + "\n");
    // The folder passes KernelPath's lstat but not readlink, so the name is empty and ps alone
    // decides, although the child does not run x.
    EXPECT_TRUE(PidFileHandler::IsProcessRunning(Veltra::SystemPath("/var/run/prog.pid").c_str(), "/usr/sbin/x"));
}

// A user's program (the GUI) asks only of its own processes: a number in its pid file
// that now belongs to another user's process, whose executable it cannot read, does not
// stand for a running copy of it.
TEST(PidFileHandler, IsOwnProcessRunningTakesNoOtherUsersProcessForItself)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing the stand-in process folder to another user needs root";
    ChildProcess child;
    TempRoot root;
    const std::string folder = root("/proc/" + std::to_string(child.pid()));
    Poco::File(folder + "/exe").createDirectories();
    root.writeFile("/var/run/prog.pid", std::to_string(child.pid()) + "\n");
    const std::string pidFile = Veltra::SystemPath("/var/run/prog.pid");
    struct Case {
        const char* name;
        uid_t owner;
        bool own;
    } cases[] = {
        {"the caller's own process", ::geteuid(), true},
        {"another user's process", 65534, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::chown(folder.c_str(), c.owner, static_cast<gid_t>(-1)), 0) << c.name;
        // True in both rows, which shows that the owner test alone makes the difference in the
        // next line.
        EXPECT_TRUE(PidFileHandler::IsProcessRunning(pidFile.c_str(), "/usr/sbin/x")) << c.name;
        EXPECT_EQ(PidFileHandler::IsOwnProcessRunning(pidFile.c_str(), "/usr/sbin/x"), c.own) << c.name;
    }
    // The caller's own process, gone.
    ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    // The owner matches again, so the false below can only come from ps.
    child.stop();
    EXPECT_FALSE(PidFileHandler::IsOwnProcessRunning(pidFile.c_str(), "/usr/sbin/x"));
}

// A tool root's daemons start (the update tools) counts as running only when its process
// is root's or the caller's own user's, by the real and effective user of its status
// file: a stale pid file's number that another user's process holds by now is no run.
TEST(PidFileHandler, IsRootOrOwnProcessRunningTakesOnlyThoseUsersProcesses)
{
    ChildProcess child;
    TempRoot root;
    const std::string folder = root("/proc/" + std::to_string(child.pid()));
    Poco::File(folder + "/exe").createDirectories();
    root.writeFile("/var/run/prog.pid", std::to_string(child.pid()) + "\n");
    const std::string pidFile = Veltra::SystemPath("/var/run/prog.pid");
    const std::string own = std::to_string(::geteuid());
    struct Case {
        const char* name;
        const char* status;
        bool running;
    } cases[] = {
        {"root's process", "Name:\tprog\nUid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\n", true},
        {"another user's process", "Name:\tprog\nUid:\t65534\t65534\t65534\t65534\n", ::geteuid() == 65534},
        {"another user's program that is set-user-id root", "Uid:\t65534\t0\t0\t0\n", false},
        {"a status without its users", "Name:\tprog\n", false},
    };
    // Only the first two numbers after Uid: count. 65534 with 0 matches neither root nor the
    // caller in both places, so the set-user-id row is false. The second row is true just when the
    // tests themselves run as 65534.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.writeFile("/proc/" + std::to_string(child.pid()) + "/status", c.status);
        EXPECT_EQ(PidFileHandler::IsRootOrOwnProcessRunning(pidFile.c_str(), "/usr/sbin/x"), c.running);
    }
    // Saved and file-system ids of 0 beside the caller's own ids show that they play no part.
    root.writeFile("/proc/" + std::to_string(child.pid()) + "/status", "Uid:\t" + own + "\t" + own + "\t0\t0\n");
    EXPECT_TRUE(PidFileHandler::IsRootOrOwnProcessRunning(pidFile.c_str(), "/usr/sbin/x")) << "the caller's own";
    // The status file remains, so the users still match and only ps reports the end.
    child.stop();
    EXPECT_FALSE(PidFileHandler::IsRootOrOwnProcessRunning(pidFile.c_str(), "/usr/sbin/x")) << "gone";
}

TEST(PidFileHandler, IsProcessRunningLogsInvalidAndEmptyArguments)
{
    TempRoot root;
    LogCapture log("PidFileHandler");
    // A file that cannot be read is logged as information, null or empty arguments as an error;
    // the latter return before a file is opened.
    EXPECT_FALSE(PidFileHandler::IsProcessRunning(Veltra::SystemPath("/var/run/none.pid").c_str(), "/usr/sbin/p"));
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_INFORMATION, "pid is not valid : "));
    EXPECT_FALSE(PidFileHandler::IsProcessRunning("", "/usr/sbin/p"));
    EXPECT_FALSE(PidFileHandler::IsProcessRunning("/x.pid", nullptr));
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "pidFilePath or processFilePath is empty"));
}

TEST(PidFileHandler, IsProcessRunningByPattern)
{
    ChildProcess child;
    // The random UUID in the token keeps pgrep from matching unrelated command lines.
    EXPECT_TRUE(PidFileHandler::IsProcessRunning(child.token().c_str()));
    child.stop();
    EXPECT_FALSE(PidFileHandler::IsProcessRunning(child.token().c_str()));
}

} // namespace
