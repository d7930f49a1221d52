#pragma once
// A piece of a test run by another user: a child process that switches to the user (and
// the group of the same number, without supplementary groups) and runs a function, whose
// result becomes its exit code. The test goes on beside it once the child says it is
// ready, and collects the exit code at the end. Needs root.
#include <functional>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VeltraTesting {

class UserProcess {
public:
    // Exit code of a child that could not switch to the user.
    static constexpr int SwitchFailed = 120;

    // `body` gets a function to call once it is ready for the test to go on; the
    // constructor returns then (or when the child ended without calling it).
    UserProcess(uid_t uid, const std::function<int(const std::function<void()>& ready)>& body)
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(pipeFds[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(SwitchFailed);
            const int writeEnd = pipeFds[1];
            const int result = body([writeEnd] {
                const char byte = 'r';
                (void)!::write(writeEnd, &byte, 1);
            });
            ::_exit(result);
        }
        ::close(pipeFds[1]);
        char byte = 0;
        if (m_pid > 0)
            (void)!::read(pipeFds[0], &byte, 1);
        ::close(pipeFds[0]);
    }
    ~UserProcess() { wait(); }
    UserProcess(const UserProcess&) = delete;
    UserProcess& operator=(const UserProcess&) = delete;

    // The child's exit code; -1 when it did not end normally or never started.
    int wait()
    {
        if (m_pid <= 0)
            return m_result;
        int status = 0;
        if (::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status))
            m_result = WEXITSTATUS(status);
        m_pid = -1;
        return m_result;
    }

private:
    pid_t m_pid = -1;
    int m_result = -1;
};

} // namespace VeltraTesting
