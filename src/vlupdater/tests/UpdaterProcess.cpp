/*
 * Starts a program with posix_spawn and gathers its output, error text and exit status into an
 * UpdaterRun. The argument and environment lists are built first as strings that own the text,
 * then as arrays of pointers into them. After the start the pipe is read before the child is
 * waited for, because a child blocked on a full pipe could not exit. An interrupt is sent from
 * within the reading loop, so it has no effect once the output has ended.
 */
#include "UpdaterProcess.h"

#include "StandInTools.h"

#include <Poco/Clock.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace VlUpdaterTesting {

namespace {
// A run of the updater takes a fraction of a second; this only keeps a broken one from
// hanging the test.
constexpr int DeadlineSeconds = 60;
} // namespace

// Throws std::runtime_error when the pipe or the process cannot be created; a program that starts
// and then fails is reported through the status instead.
UpdaterRun RunUpdaterProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment, const std::string& errFile,
                             const std::vector<std::string>& prefix, const UpdaterInterrupt* interrupt)
{
    // With a prefix its first entry becomes argv[0], the file that is started, and the program is
    // one of its arguments. posix_spawn does not search PATH, so that entry has to be a path.
    std::vector<std::string> argumentTexts = prefix;
    argumentTexts.push_back(program);
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    // Points into `argumentTexts`, which must not change from here until the spawn.
    std::vector<char*> argv;
    for (auto& a : argumentTexts)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // A map keeps one entry per name, so an override replaces the inherited value instead of
    // standing beside it.
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Split at the first sign only: "A=b=c" gives the name "A" and the value "b=c".
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) {
        if (value == "\x01unset")
            merged.erase(name);
        else
            merged[name] = value;
    }
    std::vector<std::string> envTexts;
    for (const auto& [name, value] : merged)
        envTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envTexts)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps the child from inheriting the pipe's own descriptors; the copy made onto
    // descriptor 1 does not carry the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A child inherits the signal mask of the calling thread; with SIGTERM blocked there, an
    // interrupt would stay pending.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }

    UpdaterRun run;
    const Poco::Clock start;
    char buffer[4096];
    // Without an interrupt this counts as already sent, and poll may wait for all the time left.
    bool interrupted = interrupt == nullptr;
    for (;;) {
        // Poco::Clock counts microseconds: after 1,500,000 of them 60000 - 1500 = 58500
        // milliseconds are left.
        const auto left = DeadlineSeconds * 1000 - start.elapsed() / 1000;
        if (left <= 0)
            break;
        if (!interrupted && interrupt->when()) {
            ::kill(pid, interrupt->signal);
            interrupted = true;
        }
        // A timeout or an interrupted poll goes back to the top, where the time and the condition
        // are looked at again.
        pollfd p{fds[0], POLLIN, 0};
        // While a signal is due, the condition is looked at every 10 ms.
        if (::poll(&p, 1, interrupted ? static_cast<int>(left) : std::min<int>(10, static_cast<int>(left))) <= 0)
            continue;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, start.elapsed() / 1000 < DeadlineSeconds * 1000 ? WNOHANG : 0);
        if (done == pid) {
            // An exit code of 3 gives 3; an end by SIGTERM (15) gives 143.
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (start.elapsed() / 1000 >= DeadlineSeconds * 1000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        // Waiting for another process to end: nothing to be woken by.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Read after the child has been reaped, so all it wrote is in the file.
    run.err = ReadWholeFile(errFile);
    return run;
}

} // namespace VlUpdaterTesting
