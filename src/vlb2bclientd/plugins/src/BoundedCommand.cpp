/*
 * Runs external programs with a time limit and, on top of that, removes packages through rpm or
 * apt-get. Start() spawns the program in its own process group, and Reap() polls it until it ends
 * or the deadline passes, then kills the group. Run() joins the two; RunCapturing() also collects
 * standard output through a pipe under the same deadline. RemovePackages() uses the captured text
 * of an apt-get dry run to decide whether the real removal may go ahead.
 */
#include "vlb2bclientd/BoundedCommand.h"

#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>

#include <algorithm>
#include <sstream>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace B2B {

namespace {
// How often a running child is looked at: short enough for quick commands, long enough
// not to spin.
constexpr std::chrono::milliseconds PollInterval{10};

// The process's environment with `extra` added, replacing entries of the same names.
std::vector<std::string> MergedEnvironment(const BoundedCommand::Environment& extra)
{
    std::vector<std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        // The name keeps its "=", so an added "PATH=/bin" replaces "PATH=..." but not
        // "PATHEXT=...".
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const auto& added : extra)
            replaced = replaced || added.compare(0, name.size(), name) == 0;
        if (!replaced)
            merged.push_back(text);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

// Waits for `pid` until `deadline`; kills its process group past it. Its exit code, or
// Failed.
int Reap(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs. Asking before the deadline test means that
        // a child which has already ended still delivers its exit code when the time is just up.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return BoundedCommand::Failed;
        // The negative pid addresses the whole process group, which exists because Start() makes
        // the child its leader. The blocking wait that follows collects the killed child, so no
        // zombie is left.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return BoundedCommand::Failed;
        }
        std::this_thread::sleep_for(PollInterval);
    }
    // A program ended by a signal has no exit code and counts as Failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : BoundedCommand::Failed;
}

std::string Joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

} // namespace

// Returns the child's pid, or -1 when the command is empty or cannot be spawned. The caller must
// reap the pid. `output` is the descriptor that becomes the child's standard output; a negative
// one discards it.
int BoundedCommand::Start(const Command& command, const Environment& environment, int output)
{
    if (command.empty() || command.front().empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Kept in a named variable because envp points into its strings, which must live until the
    // spawn call has returned.
    const std::vector<std::string> merged = MergedEnvironment(environment);
    std::vector<char*> envp;
    for (const std::string& entry : merged)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // File actions run in the order they were added, so descriptor 2 already leads to /dev/null
    // when it is copied to 1. Copying also drops the close-on-exec flag, which is how the pipe
    // from RunCapturing() stays open in the child as descriptor 1 only.
    if (output >= 0)
        ::posix_spawn_file_actions_adddup2(&actions, output, 1);
    else
        ::posix_spawn_file_actions_adddup2(&actions, 2, 1);
    // A group of its own, so that a time-out ends what the program started too; default
    // signal handling and mask, whatever the daemon's threads block.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // A program name without a slash, such as "apt-get", is searched for in PATH. The call returns
    // an error number instead of setting errno.
    const int started = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    return started == 0 ? pid : -1;
}

int BoundedCommand::Run(const Command& command, std::chrono::milliseconds timeout, const Environment& environment)
{
    const pid_t pid = Start(command, environment);
    if (pid < 0)
        return Failed;
    return Reap(pid, std::chrono::steady_clock::now() + timeout);
}

// One deadline covers both reading and waiting: whatever time the reading uses is no longer there
// for Reap(). The output read so far stays in `output` even when the result is Failed.
int BoundedCommand::RunCapturing(const Command& command, std::chrono::milliseconds timeout, std::string& output,
                                 const Environment& environment)
{
    output.clear();
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return Failed;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The parent's copy of the write end is closed right after the spawn; while it stayed open,
    // the read loop would never see the end of the output.
    const pid_t pid = Start(command, environment, pipe[1]);
    ::close(pipe[1]);
    if (pid < 0) {
        ::close(pipe[0]);
        return Failed;
    }
    // Read until the program and whatever it started have closed the pipe, or the time is up.
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Also keeps a negative value from poll(), which would take it as "wait without limit".
        // The remaining time is computed anew each round, so interruptions do not extend the
        // deadline.
        if (left.count() <= 0)
            break;
        pollfd entry{pipe[0], POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Past the limit the data is still read but dropped, so that the child does not block on a
        // full pipe. With room for 1000 more bytes, a 4096-byte chunk adds its first 1000.
        if (output.size() < MaxCapturedBytes)
            output.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), MaxCapturedBytes - output.size()));
    }
    ::close(pipe[0]);
    return Reap(pid, deadline);
}

std::vector<std::string> BoundedCommand::SimulatedRemovals(const std::string& output)
{
    std::vector<std::string> removed;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 5, "Remv ") != 0)
            continue;
        // For "Remv libfoo:amd64 [1.2]" the space is found at 17, so 12 characters are taken,
        // "libfoo:amd64", and the next line cuts them to "libfoo". Without a second space the rest
        // of the line is taken.
        std::string name = line.substr(5, line.find(' ', 5) - 5);
        name = name.substr(0, name.find(':'));
        if (!name.empty())
            removed.push_back(name);
    }
    return removed;
}

// Returns 0 on success, otherwise the failing command's exit code or Failed. On Debian systems
// nothing is removed unless the dry run lists the named packages alone: for "a", a plan with "a"
// and "b" is refused. Names must come without an architecture suffix, because the plan's names are
// compared without one. The time-out applies to the dry run and the removal separately.
int BoundedCommand::RemovePackages(const std::vector<std::string>& packages, std::chrono::milliseconds timeout)
{
    bool debian = false;
    try {
        debian = Poco::File(Veltra::SystemPath("/etc/debian_version")).exists();
    } catch (const Poco::Exception&) {
    }
    if (!debian) {
        // rpm needs no dry run: it refuses by itself to erase a package that others depend on.
        Command command{"rpm", "-e"};
        command.insert(command.end(), packages.begin(), packages.end());
        return Run(command, timeout);
    }
    Poco::Logger& logger = Poco::Logger::get("PackageRemoval");
    const Environment quiet{"DEBIAN_FRONTEND=noninteractive"};
    // apt-get asks before it removes anything, and removes the packages that depend on the
    // named ones with them: the dry run shows what would go, the removal answers itself.
    Command simulation{"apt-get", "-s", "remove"};
    simulation.insert(simulation.end(), packages.begin(), packages.end());
    std::string plan;
    const int simulated = RunCapturing(simulation, timeout, plan, quiet);
    if (simulated != 0) {
        logger.error("The dry run of removing %s failed (%d); nothing removed", Joined(packages), simulated);
        return simulated;
    }
    std::vector<std::string> others;
    for (const auto& name : SimulatedRemovals(plan)) {
        if (std::find(packages.begin(), packages.end(), name) == packages.end())
            others.push_back(name);
    }
    if (!others.empty()) {
        logger.error("Removing %s would also remove %s; nothing removed", Joined(packages), Joined(others));
        return Failed;
    }
    Command removal{"apt-get", "remove", "-y"};
    removal.insert(removal.end(), packages.begin(), packages.end());
    return Run(removal, timeout, quiet);
}

} // namespace B2B
