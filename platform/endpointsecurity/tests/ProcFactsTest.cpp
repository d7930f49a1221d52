/*
 * Checks what the /proc readers report about live processes against what the system calls say of
 * the same processes. One-off reads through ReadProcessFacts and repeated reads through a
 * ProcessFiles, which keeps handles between calls, have to agree on ids, start time and program.
 * Three tests fork children, hold them in a known state with a pipe, a sleep or a pause, then kill
 * and reap them. The last two cover the listener cache and the folder comparison.
 */
#include "ProcFacts.h"

#include <gtest/gtest.h>

#include <sys/fanotify.h>
#include <sys/prctl.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/wait.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace VELTRA::ESPort;

TEST(ProcFactsTest, AProcessIsDescribedByProc)
{
    const ProcessInfo self = ReadProcessFacts(::getpid());
    EXPECT_EQ(AuditTokenToPid(self.auditToken), ::getpid());
    EXPECT_EQ(AuditTokenToRuid(self.auditToken), ::getuid());
    EXPECT_EQ(AuditTokenToEuid(self.auditToken), ::geteuid());
    EXPECT_EQ(AuditTokenToRgid(self.auditToken), ::getgid());
    EXPECT_EQ(self.ppid, ::getppid());
    EXPECT_EQ(self.groupId, ::getpgrp());
    EXPECT_EQ(self.sessionId, ::getsid(0));
    EXPECT_GT(AuditTokenToPidVersion(self.auditToken), 0u) << "the start time tells a reused id apart";
    ASSERT_TRUE(self.executable);
    char exe[4096] = {};
    // readlink writes no terminator; the zeroed array and the one byte held back keep exe a valid
    // string.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(self.executable->path, exe);
    EXPECT_TRUE(S_ISREG(self.executable->stat.st_mode));

    // This id lies above the highest pid Linux hands out (4194304), so no process can have it. The
    // pid asked for still comes back, and executable is expected to be non-null with an empty
    // path.
    const ProcessInfo gone = ReadProcessFacts(0x3ffffff0);
    EXPECT_EQ(AuditTokenToPid(gone.auditToken), 0x3ffffff0);
    EXPECT_EQ(gone.executable->path, "");
}

// The readers share the kept files: more processes than slots, read from several threads at
// once, so that slots are taken over while others read them. Each read describes the
// process asked for, never another one or nothing.
TEST(ProcFactsTest, ReadersSharingTheKeptFilesEachGetTheirProcess)
{
    char sleepPath[4096] = {};
    ASSERT_TRUE(::realpath("/bin/sleep", sleepPath));
    struct Child {
        pid_t pid;
        uint32_t started;
    };
    std::vector<Child> children;
    for (size_t i = 0; i < ProcessFiles::Slots + 4; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::execl(sleepPath, "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        children.push_back({pid, 0});
    }
    // Each one's program once it has started, and its start time.
    for (Child& child : children) {
        // Until its exec a child still shows the test binary, so poll for the sleep path: 2000
        // tries of 10 ms, about 20 s of waiting at most.
        for (int i = 0; i < 2000 && ReadProcessFacts(child.pid).executable->path != sleepPath; ++i)
            ::usleep(10000);
        // An exec leaves the start time alone, so this value identifies the child for its whole
        // life. Zero is what a process that is gone gives.
        child.started = AuditTokenToPidVersion(ReadProcessFacts(child.pid).auditToken);
        ASSERT_NE(child.started, 0u);
    }
    ProcessFiles files;
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (size_t r = 0; r < 4; ++r)
        readers.emplace_back([&, r] {
            for (size_t i = 0; i < 300; ++i) {
                // The readers walk the children in strides of seven from different offsets: reader
                // 1 at i = 2 takes 2 * 7 + 1 * 5 = 19, modulo the number of children.
                const Child& child = children[(i * 7 + r * 5) % children.size()];
                const ExecutableName name = files.Executable(child.pid);
                const ProcessInfo facts = files.Facts(child.pid, &name);
                // A slot taken over in the middle of a read would show as another child's pid or
                // start time, or as an unfilled stat with inode 0. The path alone cannot tell, as
                // the children all run the same program.
                if (name.path != sleepPath || AuditTokenToPid(facts.auditToken) != child.pid ||
                    AuditTokenToPidVersion(facts.auditToken) != child.started ||
                    facts.executable->stat.st_ino == 0)
                    ++wrong;
            }
        });
    // Join before killing: a reader that met a dead child would count it as wrong.
    for (auto& reader : readers)
        reader.join();
    for (const Child& child : children) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, nullptr, 0);
    }
    EXPECT_EQ(wrong.load(), 0);
}

// Kept /proc handles tell what the process is at each read: its program after an exec, its
// ids after a change, and nothing once it is gone (never what another process with the
// same id would be).
TEST(ProcFactsTest, KeptProcessHandlesTellTheStateAtEachRead)
{
    ProcessFiles files;
    const ProcessInfo self = files.Facts(::getpid());
    const ProcessInfo fresh = ReadProcessFacts(::getpid());
    EXPECT_EQ(AuditTokenToPidVersion(self.auditToken), AuditTokenToPidVersion(fresh.auditToken));
    EXPECT_EQ(AuditTokenToRuid(self.auditToken), ::getuid());
    EXPECT_EQ(self.ppid, ::getppid());
    EXPECT_EQ(self.sessionId, ::getsid(0));
    EXPECT_EQ(self.executable->path, files.Executable(::getpid()).path);
    EXPECT_EQ(self.executable->stat.st_ino, fresh.executable->stat.st_ino);
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(files.Descriptor(fd).path, DescriptorFile(fd).path);
    ::close(fd);

    char sleepPath[4096] = {};
    ASSERT_TRUE(::realpath("/bin/sleep", sleepPath));
    const bool root = ::geteuid() == 0;
    int go[2];
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child waits for one byte, so the parent can read it while it still runs the test binary.
    if (child == 0) {
        char c;
        if (::read(go[0], &c, 1) != 1)
            ::_exit(1);
        // The groups go first: once the uids are no longer 0, the process may not change its group
        // ids.
        if (root && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(1);
        ::execl(sleepPath, "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(go[0]);
    const ExecutableName before = files.Executable(child);
    EXPECT_EQ(before.path, self.executable->path);
    const uint32_t started = AuditTokenToPidVersion(files.Facts(child, &before).auditToken);
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    ::close(go[1]);
    std::string now;
    for (int i = 0; i < 2000 && now != sleepPath; ++i) {
        now = files.Executable(child).path;
        if (now != sleepPath)
            ::usleep(10000);
    }
    EXPECT_EQ(now, sleepPath) << "the program after the exec";
    const ProcessInfo after = files.Facts(child);
    EXPECT_EQ(AuditTokenToPidVersion(after.auditToken), started);
    EXPECT_EQ(after.executable->path, sleepPath);
    if (root) {
        EXPECT_EQ(AuditTokenToRuid(after.auditToken), 65534u) << "the ids after the change";
    }
    ::kill(child, SIGKILL);
    // A killed child stays in /proc as a zombie, start time included, until waitpid collects it;
    // the checks for a process gone have to come after that.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(files.Executable(child).path, "");
    EXPECT_EQ(AuditTokenToPidVersion(files.Facts(child).auditToken), 0u) << "a process gone tells nothing";
}

// A program chooses its name, and the name is the first line of its status file: a name
// that looks like a field ("Uid: 4242 4242") must not stand for the field, with the status
// read by path or through the kept files.
TEST(ProcFactsTest, AProgramNamedLikeAFieldGetsItsOwnIds)
{
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Both ids in one name of at most 15 bytes would not fit; the uids are what the
        // reports go by.
        if (::prctl(PR_SET_NAME, "Uid: 4242 4242", 0, 0, 0) != 0 || ::write(ready[1], "x", 1) != 1)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    // The byte arrives only after the name is set. If the child fails before that, the pipe closes
    // empty and read returns 0, because the parent has closed its own write end.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ProcessFiles files;
    // The child inherits this process's ids through the fork, so those are expected. A reader
    // fooled by the name would report uid 4242.
    for (const ProcessInfo& facts : {ReadProcessFacts(child), files.Facts(child)}) {
        EXPECT_EQ(AuditTokenToPid(facts.auditToken), child);
        EXPECT_EQ(AuditTokenToRuid(facts.auditToken), ::getuid());
        EXPECT_EQ(AuditTokenToEuid(facts.auditToken), ::geteuid());
        EXPECT_EQ(AuditTokenToRgid(facts.auditToken), ::getgid());
    }
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
}

TEST(ProcFactsTest, AProcessHoldingAFanotifyGroupIsAListener)
{
    ListenerCache cache;
    const uint32_t start = AuditTokenToPidVersion(ReadProcessFacts(::getpid()).auditToken);
    EXPECT_FALSE(cache.IsListener(::getpid(), start));
    const int fd = ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC, O_RDONLY);
    if (fd < 0)
        GTEST_SKIP() << "fanotify is not available";
    // The cache answered for this pid and start time before the group existed and keeps that
    // answer; a new cache has to look, and finds the descriptor.
    EXPECT_FALSE(cache.IsListener(::getpid(), start)) << "remembered per process";
    ListenerCache fresh;
    EXPECT_TRUE(fresh.IsListener(::getpid(), start));
    ::close(fd);
}

TEST(ProcFactsTest, PathsAreUnderAFolderAtAFolderBoundary)
{
    struct Case {
        const char* path;
        const char* folder;
        bool under;
    };
    // "/home/ab" begins with "/home/a", but the next character is not a slash, so it is outside.
    // Under "/" the path must itself be absolute, which rules out the empty path and "(deleted)".
    const std::vector<Case> cases = {
        {"/home/a", "/home/a", true},   {"/home/a/x/y", "/home/a", true}, {"/home/ab", "/home/a", false},
        {"/home", "/home/a", false},    {"/anything", "/", true},         {"", "/", false},
        {"(deleted)", "/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathIsUnder(c.path, c.folder), c.under) << c.path << " under " << c.folder;
}
