#include "vlb2bclientd/BoundedCommand.h"

#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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
} // namespace

int BoundedCommand::Start(const Command& command)
{
    if (command.empty() || command.front().empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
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
    const int started = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    return started == 0 ? pid : -1;
}

int BoundedCommand::Run(const Command& command, std::chrono::milliseconds timeout)
{
    const pid_t pid = Start(command);
    if (pid < 0)
        return Failed;

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return Failed;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return Failed;
        }
        std::this_thread::sleep_for(PollInterval);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : Failed;
}

int BoundedCommand::RemovePackages(const std::vector<std::string>& packages, std::chrono::milliseconds timeout)
{
    bool debian = false;
    try {
        debian = Poco::File(Veltra::SystemPath("/etc/debian_version")).exists();
    } catch (const Poco::Exception&) {
    }
    Command command = debian ? Command{"apt-get", "remove"} : Command{"rpm", "-e"};
    command.insert(command.end(), packages.begin(), packages.end());
    return Run(command, timeout);
}

} // namespace B2B
