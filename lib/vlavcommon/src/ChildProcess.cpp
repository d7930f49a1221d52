/*
 * Runs a program in a process group of its own, collects its standard output and sees to it that
 * it ends. Run does the work in the calling thread: it spawns, then loops over the output pipe,
 * the process's end, a deadline and two stop signals, going from SIGTERM to SIGKILL as deadlines
 * pass. Other threads may meanwhile signal, close or query the object, with m_lock guarding the
 * process id, the closed flag and the stop signal. The process is reaped only after the loop, so
 * its group id stays valid for signals until then.
 */
#include "vlavcommon/ChildProcess.h"

#include "vlutil/FileDescriptor.h"

#include <Poco/Clock.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VELTRA {

// How long Run goes on waiting after SIGKILL, for the process to end and the pipe to close.
const Poco::Timespan ChildProcess::KillDrainLimit(5, 0);

using Veltra::FileDescriptor;

namespace {

// How often the program's end is looked for when the system offers no process handle
// to wait on.
constexpr int ExitPollMilliseconds = 20;

// A handle that becomes readable when the process ends (Linux 5.3 and later); -1 where
// the system has none.
int OpenProcessHandle(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

// True once the process has ended; it stays unreaped (a zombie keeps its id, and with it
// the id of its process group, from being given to another process).
bool HasEnded(pid_t pid)
{
    // Zeroed because waitid with WNOHANG also returns 0 when nothing has ended; si_pid then stays
    // 0 and the comparison below gives false.
    siginfo_t info{};
    // ECHILD means there is no such child left to wait for, which counts as ended. Other errors
    // count as still running, and the caller asks again.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid;
}

// Blocks until the process ends. A wait that fails gives -1, which reads as neither a normal exit
// nor a signal.
int Reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// The caller's environment with `extra` added, as "name=value" texts.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        // An inherited entry gives way to one of the same name in extra, so the child does not see
        // it twice: HOME=/root with an extra HOME=/tmp leaves only HOME=/tmp.
        const std::string name = text.substr(0, text.find('='));
        if (extra.find(name) == extra.end())
            result.push_back(text);
    }
    for (const auto& [name, value] : extra)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers lead into texts, which must stay alive and unchanged while they are used. The
// closing null is how argv and envp mark their end.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Keeps the end of the output, not its beginning: with a limit of 10, 8 bytes held and 5 new ones,
// the oldest 3 go and cut is set.
void AppendBounded(std::string& output, bool& cut, const char* data, std::size_t size, std::size_t limit)
{
    output.append(data, size);
    if (output.size() > limit) {
        output.erase(0, output.size() - limit);
        cut = true;
    }
}

} // namespace

// A non-zero signal takes precedence over the exit code, giving for example "ended after the time
// limit (signal 15)".
std::string ChildProcess::Result::describe() const
{
    const std::string how = signal != 0 ? "signal " + std::to_string(signal) : "exit status " + std::to_string(exitCode);
    switch (ending) {
    case Ending::NotStarted:
        return "not started: " + error;
    case Ending::TimedOut:
        return "ended after the time limit (" + how + ")";
    case Ending::Stopped:
        return "ended as its owner stops (" + how + ")";
    default:
        return how;
    }
}

ChildProcess::ChildProcess(const Limits& limits) : m_limits(limits) {}

pid_t ChildProcess::RunningPid() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pid;
}

// True means a program was running and was signalled, not that it has ended.
bool ChildProcess::Terminate() { return signalGroup(SIGTERM); }

bool ChildProcess::Signal(int signal) { return signalGroup(signal); }

// Holds for later runs too, which return at once with the error "closed". The flag is set before
// the signal is raised, so a run woken by m_closing already finds it.
void ChildProcess::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closed = true;
    }
    // The run in progress sends the signals (and one that is starting, once it runs).
    m_closing.raise();
}

// Best set before Run, which takes its own copy once for polling. A signal set during a run is
// noticed only when the loop next comes round.
void ChildProcess::SetStopSignal(std::shared_ptr<AbortSignal> stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = std::move(stop);
}

// A raised stop signal is turned into m_closed, so the object stays closed even if the signal is
// later replaced.
bool ChildProcess::stopping()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stop && m_stop->raised())
        m_closed = true;
    return m_closed;
}

bool ChildProcess::signalGroup(int signal)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The check also protects the caller: kill with a group id of 0 would signal the caller's own
    // process group.
    if (m_pid <= 0)
        return false;
    // The group id is the program's process id, which stays ours until it is reaped.
    ::kill(-m_pid, signal);
    return true;
}

// Blocks until the program has ended and been reaped. The sink is called in this thread, so a slow
// one delays the deadline and stop checks.
ChildProcess::Result ChildProcess::Run(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::map<std::string, std::string>& environment, const OutputSink& sink)
{
    Result result;
    if (stopping()) {
        result.error = "closed";
        return result;
    }
    // Close-on-exec keeps both pipe ends out of the new program; the copy made for its standard
    // output does not inherit that flag.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    // The program itself is argv[0]. posix_spawn does not search PATH, so it has to be given as a
    // path.
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = Pointers(argumentTexts);
    std::vector<std::string> environmentTexts = ChildEnvironment(environment);
    std::vector<char*> envp = Pointers(environmentTexts);

    // Only standard output goes to the pipe; standard input and standard error stay the caller's.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    // A program started by exec keeps ignored signals ignored and blocked ones blocked. Without
    // the reset and the empty mask below, a caller that ignores SIGTERM would start children that
    // ignore it too.
    sigset_t defaults;
    ::sigfillset(&defaults);
    ::sigdelset(&defaults, SIGKILL);
    ::sigdelset(&defaults, SIGSTOP);
    // Process group 0, set below, makes the child the leader of a new group whose id is its own
    // process id; signalGroup relies on that.
    sigset_t noneBlocked;
    ::sigemptyset(&noneBlocked);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    const int started = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // Our copy of the write end has to go, or reading would never reach end of file.
    writeEnd.reset();
    // posix_spawn returns the error number itself and not through errno.
    if (started != 0) {
        result.error = std::strerror(started);
        return result;
    }
    std::shared_ptr<AbortSignal> stop;
    {
        // From here on signals from other threads reach the program.
        std::lock_guard<std::mutex> lock(m_lock);
        m_pid = pid;
        stop = m_stop;
    }
    FileDescriptor processHandle(OpenProcessHandle(pid));

    enum class Phase { Running, Terminating, Killed } phase = Phase::Running;
    Poco::Clock deadline;
    deadline += m_limits.runLimit.totalMicroseconds();
    bool timedOut = false;
    // The owner stops (also when it did while the program was starting): SIGTERM now,
    // SIGKILL after the stop's grace, however long the limit's grace would be.
    bool stopped = false;
    bool ended = false;
    char buffer[16384];
    for (;;) {
        // The run is over only when the process has ended and the pipe is closed. A descendant
        // that still holds the pipe keeps the loop going until the deadlines run out.
        ended = ended || HasEnded(pid);
        if (!readEnd && ended)
            break;
        const Poco::Clock now;
        if (!stopped && stopping()) {
            stopped = true;
            const Poco::Clock end = now + m_limits.stopGrace.totalMicroseconds();
            if (phase == Phase::Running) {
                phase = Phase::Terminating;
                signalGroup(SIGTERM);
                deadline = end;
            } else if (phase == Phase::Terminating && end < deadline) {
                // A stop may shorten a grace already running but not lengthen it: with 8 seconds
                // left and a stop grace of 2, SIGKILL comes in 2.
                deadline = end;
            }
            continue;
        }
        if (now >= deadline) {
            // First deadline: SIGTERM. Second: SIGKILL. Third: give up on the pipe.
            if (phase == Phase::Running) {
                timedOut = true;
                phase = Phase::Terminating;
                signalGroup(SIGTERM);
                deadline = now + m_limits.terminateGrace.totalMicroseconds();
            } else if (phase == Phase::Terminating) {
                phase = Phase::Killed;
                signalGroup(SIGKILL);
                deadline = now + KillDrainLimit.totalMicroseconds();
            } else {
                // A process that left the group still holds the pipe: stop reading.
                break;
            }
            continue;
        }
        // Microseconds to milliseconds, rounded up: 300 left gives 1, not 0, so the loop does not
        // spin just before the deadline.
        long long wait = (deadline - now) / 1000 + 1;
        // Room for the pipe, the process handle and the two stop signals.
        pollfd polled[4];
        nfds_t count = 0;
        int pipeSlot = -1;
        if (readEnd) {
            pipeSlot = static_cast<int>(count);
            polled[count++] = pollfd{readEnd.get(), POLLIN, 0};
        }
        // The handle of an ended process stays readable and would make every poll return at once,
        // so it is then left out.
        if (!ended) {
            if (processHandle)
                polled[count++] = pollfd{processHandle.get(), POLLIN, 0};
            else
                wait = std::min<long long>(wait, ExitPollMilliseconds);
        }
        // Raised, these stay readable: watched only until the stop has been seen.
        if (!stopped) {
            for (const AbortSignal* signal : {&m_closing, stop.get()}) {
                if (!signal)
                    continue;
                if (signal->descriptor() >= 0)
                    polled[count++] = pollfd{signal->descriptor(), POLLIN, 0};
                else
                    wait = std::min<long long>(wait, ExitPollMilliseconds);
            }
        }
        // The cap of one minute keeps the value within int; waking early merely runs the checks
        // again.
        const int ready = ::poll(polled, count, static_cast<int>(std::min<long long>(wait, 60 * 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0 || pipeSlot < 0 || polled[pipeSlot].revents == 0)
            continue;
        // One read per pass, so a program that writes without pause cannot hold off the deadline
        // and stop checks.
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        // The sink gets every chunk in full, even where result.output keeps only the tail.
        if (got > 0) {
            AppendBounded(result.output, result.outputCut, buffer, static_cast<std::size_t>(got),
                          m_limits.outputLimit);
            if (sink)
                sink(buffer, static_cast<std::size_t>(got));
        }
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            readEnd.reset();
    }
    // Reached with the process alive when poll fails; without the kill, Reap could block for as
    // long as the program likes to run.
    if (!ended && phase != Phase::Killed)
        signalGroup(SIGKILL);
    const int status = Reap(pid);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pid = 0;
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
        result.ending = Ending::Exited;
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.ending = Ending::Signalled;
    } else {
        // Neither form applies, as with the -1 from a failed wait, so no signal number is
        // recorded.
        result.ending = Ending::Signalled;
    }
    // Why the run was ended outranks how the process ended: exiting with status 0 on SIGTERM still
    // counts as timed out, with exitCode kept. The time limit wins if a stop followed it.
    if (timedOut)
        result.ending = Ending::TimedOut;
    else if (stopped)
        result.ending = Ending::Stopped;
    return result;
}

} // namespace VELTRA
