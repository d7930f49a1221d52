#include "testing/UserCommandRelay.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VeltraTesting {

namespace {
constexpr std::chrono::seconds StartDeadline{20};
} // namespace

UserCommandRelay::UserCommandRelay(uid_t uid, const std::string& folder, const std::string& target)
{
    const std::string own = folder + "/relay-" + std::to_string(uid);
    ::mkdir(own.c_str(), 0755);
    if (::chown(own.c_str(), uid, uid) != 0)
        return;
    const std::string listen = own + "/relay.sock";
    const std::string program = VELTRA_COMMAND_RELAY_PROGRAM;
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    // Everything the child needs is prepared before the fork: after it, only calls that
    // are safe in a child of a process with threads.
    const char* argv[] = {program.c_str(), listen.c_str(), target.c_str(), nullptr};
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(ready[1], STDOUT_FILENO);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(120);
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(ready[1]);
    // "ready" once it listens; an end of the pipe (the child ended) before that is failure.
    std::string said;
    const auto end = std::chrono::steady_clock::now() + StartDeadline;
    while (m_pid > 0 && said.find("ready") == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd in{ready[0], POLLIN, 0};
        if (::poll(&in, 1, 100) <= 0)
            continue;
        char buffer[64];
        const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ready[0]);
    if (said.find("ready") != std::string::npos)
        m_path = listen;
}

UserCommandRelay::~UserCommandRelay()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace VeltraTesting
