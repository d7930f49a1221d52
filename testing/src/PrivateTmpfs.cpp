/*
 * Runs test code in forked children: one kind enters a mount namespace of its own with a tmpfs on
 * a temporary folder, the other opens files on request. A probe tries the namespace, the mount and
 * a fanotify mark once and turns the child's exit code into a reason text, so tests can skip where
 * these are missing. A test body's failures come back as printed text and an exit status. The
 * opener takes commands over one pipe and answers with errno values over a second one, in the
 * order sent.
 */
#include "testing/PrivateTmpfs.h"

#include "testing/TempRoot.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <grp.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

namespace VeltraTesting {

namespace {

// What the set-up child reports.
enum SetupResult { Ready = 0, NoNamespace = 10, NoMount = 11, NotAMount = 12, NoFanotify = 13, NoMark = 14 };

int MountId(const std::string& path)
{
    // Zeroed first, so a kernel that does not fill in the mount id yields 0 for both paths, which
    // EnterPrivateTmpfs then takes for one and the same mount.
    struct statx stx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &stx) != 0)
        return -1;
    return static_cast<int>(stx.stx_mnt_id);
}

// In the child: a private mount namespace with a tmpfs on `folder`.
int EnterPrivateTmpfs(const std::string& folder)
{
    // The private flag has to be set, for the whole tree, before the tmpfs is mounted: with shared
    // propagation the new mount would also appear in the namespace the child came from.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return NoNamespace;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16m,mode=0755") != 0)
        return NoMount;
    // The marks of the test go on this mount: it must not be the one that holds the folder.
    const std::string parent = folder.substr(0, folder.rfind('/'));
    // For "/tmp/abc" the parent is "/tmp"; for "/abc" the cut leaves an empty string, so "/" is
    // asked instead.
    if (MountId(folder) < 0 || MountId(folder) == MountId(parent.empty() ? "/" : parent))
        return NotAMount;
    return Ready;
}

// Waits for the child at most `seconds`, then kills it; its wait status, or -1 on time-out.
int WaitBounded(pid_t child, int seconds)
{
    // A pidfd becomes readable when the process ends, which lets poll wait for a child with a time
    // limit; waitpid has none.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
        struct pollfd fd = {pidfd, POLLIN, 0};
        const int ready = ::poll(&fd, 1, seconds * 1000);
        ::close(pidfd);
        if (ready <= 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            // No real wait status is negative, so callers can tell this from an exit or a signal.
            // The child has been reaped by now, so no zombie stays behind.
            return -1;
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Returns an empty string when all steps worked, otherwise the reason for the first one that did
// not. The steps run in a child because the new namespace and the mount must not stay with the
// test process.
std::string ProbeOnce()
{
    TempDir dir;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::alarm(10);
        int result = EnterPrivateTmpfs(dir.path());
        if (result == Ready) {
            // Permission events need a group of the content class, so a plain notification group
            // would not prove enough. The descriptor and its mark go away with the child.
            const int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
            if (fd < 0)
                result = NoFanotify;
            else if (::fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN_PERM, AT_FDCWD, dir.path().c_str()))
                result = NoMark;
        }
        ::_exit(result);
    }
    const int status = WaitBounded(child, 15);
    // Covers both the time-out (-1) and a child ended by a signal, such as its own 10 second
    // alarm, which comes before the 15 seconds allowed here.
    if (status < 0 || !WIFEXITED(status))
        return "the probe for private mounts and fanotify did not finish";
    switch (WEXITSTATUS(status)) {
    case Ready: return "";
    case NoNamespace: return "no private mount namespace (needs root / CAP_SYS_ADMIN)";
    case NoMount: return "cannot mount a tmpfs in a private mount namespace";
    case NotAMount: return "the private tmpfs did not become a mount of its own";
    case NoFanotify: return "fanotify permission events are not available (FAN_CLASS_CONTENT refused)";
    case NoMark: return "cannot mark a mount for FAN_OPEN_PERM";
    default: return "the probe for private mounts and fanotify failed";
    }
}

bool ReadAll(int fd, void* data, size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the pipe: the other side closed it before all bytes came, so a partly
        // read value is reported as failure.
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Repeats after short writes and interruptions until the whole buffer is out; false means that
// some of it may already have been written.
bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// The opener's loop: only system calls, as it runs in a fork of a threaded process.
[[noreturn]] void OpenerMain(int commands, int results)
{
    static char path[4097];
    while (true) {
        char op = 0;
        uint16_t length = 0;
        // The order matters: quit is a single byte with no length behind it, so it must be
        // recognised before the length is read. An end of the pipe also ends the loop. The longest
        // accepted path has 4096 bytes, which leaves index 4096 for the terminator.
        if (!ReadAll(commands, &op, 1) || op == 'q' || !ReadAll(commands, &length, sizeof length) ||
            length >= sizeof path || !ReadAll(commands, path, length))
            ::_exit(0);
        path[length] = '\0';
        int error = 0;
        // Changes the process name instead of opening a file, but still sends an answer, so the
        // count of outstanding commands stays right. Linux keeps only the first 15 bytes of the
        // name.
        if (op == 'n') {
            if (::prctl(PR_SET_NAME, path, 0, 0, 0) != 0)
                error = errno;
            if (!WriteAll(results, &error, sizeof error))
                ::_exit(0);
            continue;
        }
        // This call may block for long, for instance while a fanotify listener holds the open; the
        // answer is sent only after it returns.
        const int fd = op == 'w' ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                                 : ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
        } else {
            if (op == 'w' && ::write(fd, "x", 1) != 1)
                error = errno;
            ::close(fd);
        }
        if (!WriteAll(results, &error, sizeof error))
            ::_exit(0);
    }
}

} // namespace

std::string FanotifyPermissionEventsUnavailable()
{
    // A function-local static: the probe forks once per process, and later calls get the stored
    // answer.
    static const std::string reason = ProbeOnce();
    return reason;
}

void RunInPrivateTmpfs(const std::function<void(const std::string& folder)>& body, int timeoutSeconds)
{
    TempDir dir;
    // Empties the stdio buffers before the fork; the child flushes its own copy later and would
    // print any pending text a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        ::alarm(static_cast<unsigned>(timeoutSeconds));
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int setup = EnterPrivateTmpfs(dir.path());
        // Without the tmpfs the body must not run, as it would work on the plain folder. The setup
        // code becomes the exit status, which the parent reports as a failure.
        if (setup != Ready) {
            std::fprintf(stderr, "Could not set up a private tmpfs (%d)\n", setup);
            std::fflush(nullptr);
            ::_exit(setup);
        }
        // The child's failures are collected here and printed, since the child's copy of
        // the test's state never reaches the parent.
        ::testing::TestPartResultArray results[2]; // this thread's and the other threads'
        int failed = 0;
        {
            ::testing::ScopedFakeTestPartResultReporter others(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results[1]);
            ::testing::ScopedFakeTestPartResultReporter own(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results[0]);
            // An exception leaving this block would unwind into the child's copy of the test
            // runner, which could then go on with further tests.
            try {
                body(dir.path());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "The test body threw: %s\n", e.what());
                failed = 1;
            }
        }
        for (const auto& array : results) {
            for (int i = 0; i < array.size(); ++i) {
                const ::testing::TestPartResult& part = array.GetTestPartResult(i);
                // Successes and skips are recorded as parts too, and must not fail the test.
                if (!part.failed())
                    continue;
                failed = 1;
                std::fprintf(stderr, "%s:%d: Failure (in the test child)\n%s\n",
                             part.file_name() ? part.file_name() : "?", part.line_number(), part.message());
            }
        }
        std::fflush(nullptr);
        ::_exit(failed);
    }
    // Five seconds more than the child's alarm, so that a hang normally ends by SIGALRM and is
    // reported as such. With a time-out of 1, the alarm comes after 1 second and the kill after 6.
    const int status = WaitBounded(child, timeoutSeconds + 5);
    ASSERT_NE(status, -1) << "the test child did not end in time and was killed";
    ASSERT_TRUE(WIFEXITED(status)) << "the test child was ended by signal " << WTERMSIG(status)
                                   << (WTERMSIG(status) == SIGALRM ? " (its alarm: something hung)" : "");
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the test child failed (its output is above)";
}

OpenerProcess::OpenerProcess(std::optional<uid_t> uid, int lifetimeSeconds)
{
    int commands[2];
    int results[2];
    if (::pipe2(commands, O_CLOEXEC) != 0)
        return;
    if (::pipe2(results, O_CLOEXEC) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        return;
    }
    // Taken before the fork, since the child compares it with its own view of its parent.
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0) {
        ::alarm(static_cast<unsigned>(lifetimeSeconds));
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal is sent only for a parent that ends after the request; one that ended
        // earlier shows as a changed parent id.
        if (::getppid() != parent)
            ::_exit(0);
        // Groups first and the user id last: once the user id is given up, the process may no
        // longer change its groups. On failure the opener ends, so it never opens files with the
        // wrong rights.
        if (uid && (::setgroups(0, nullptr) != 0 || ::setresgid(*uid, *uid, *uid) != 0 ||
                    ::setresuid(*uid, *uid, *uid) != 0))
            ::_exit(0);
        ::close(commands[1]);
        ::close(results[0]);
        // Holds nothing of its parent's (a copy of a fanotify descriptor would keep the
        // parent's marks alive and make this process a listener of its own).
        const unsigned low = static_cast<unsigned>(std::min(commands[0], results[1]));
        // The three ranges spare just the two pipe ends in use. With ends 3 and 6, the first range
        // (3 to 2) is invalid and closes nothing, the second closes 4 and 5, the third all from 7
        // up.
        const unsigned high = static_cast<unsigned>(std::max(commands[0], results[1]));
        ::close_range(3, low - 1, 0);
        ::close_range(low + 1, high - 1, 0);
        ::close_range(high + 1, ~0U, 0);
        OpenerMain(commands[0], results[1]);
    }
    ::close(commands[0]);
    ::close(results[1]);
    // With the child's ends closed on this side, an opener that has ended shows up as an end of
    // file in Result.
    m_commands = commands[1];
    m_results = results[0];
}

OpenerProcess::~OpenerProcess()
{
    if (m_pid > 0) {
        // An opener still inside an open (held, or waiting for a pipe's other end) cannot
        // read the request to quit.
        if (m_outstanding > 0)
            ::kill(m_pid, SIGKILL);
        const char quit = 'q';
        WriteAll(m_commands, &quit, 1);
        ::close(m_commands);
        WaitBounded(m_pid, 1); // kills it when it does not end by then
    }
    if (m_results >= 0)
        ::close(m_results);
}

void OpenerProcess::Send(char op, const std::string& path)
{
    // A command is one byte, a two-byte length in native byte order, then the text without a
    // terminator: opening "/tmp/a" sends 1 + 2 + 6 = 9 bytes.
    const auto length = static_cast<uint16_t>(path.size());
    ++m_outstanding;
    WriteAll(m_commands, &op, 1);
    WriteAll(m_commands, &length, sizeof length);
    WriteAll(m_commands, path.data(), path.size());
}

void OpenerProcess::Open(const std::string& path)
{
    Send('o', path);
}

void OpenerProcess::Write(const std::string& path)
{
    Send('w', path);
}

void OpenerProcess::Name(const std::string& name)
{
    Send('n', name);
}

// Answers carry no path, so the caller matches them to commands by order. Zero is success, other
// values are an errno. After a time-out the command still counts as outstanding, and a later call
// can fetch its answer.
std::optional<int> OpenerProcess::Result(std::chrono::milliseconds timeout)
{
    struct pollfd fd = {m_results, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0)
        return std::nullopt;
    int error = 0;
    if (!ReadAll(m_results, &error, sizeof error))
        return std::nullopt;
    --m_outstanding;
    return error;
}

} // namespace VeltraTesting
