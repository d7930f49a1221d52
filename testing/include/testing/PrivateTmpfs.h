#pragma once
// Tests of the kernel's file-access events (fanotify) may mark only what nobody else
// sees: RunInPrivateTmpfs runs a test body in a child process with a mount namespace of
// its own, "/" made private, and a fresh tmpfs mounted on a temporary folder. Marks and
// mounts vanish with the child. The child is bounded by an alarm and watched by the
// parent, so a held open can never hang the test run; gtest failures in the child are
// printed by the child and make the test fail.
//
// OpenerProcess is a second process that opens files on command, so a test can see an
// open being held, allowed or denied from the outside.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace VeltraTesting {

// Empty when tests may run private mounts with fanotify permission events here;
// otherwise the reason to skip them. Checked once per process.
std::string FanotifyPermissionEventsUnavailable();

// Runs `body(folder)` in the child; `folder` is the tmpfs mount point (empty, mode 0755).
void RunInPrivateTmpfs(const std::function<void(const std::string& folder)>& body, int timeoutSeconds = 30);

class OpenerProcess {
public:
    // Forks the opener, running as `uid` when one is given; it ends when asked, when its
    // parent ends or after `lifetimeSeconds`.
    explicit OpenerProcess(std::optional<uid_t> uid = std::nullopt, int lifetimeSeconds = 20);
    ~OpenerProcess();
    OpenerProcess(const OpenerProcess&) = delete;
    OpenerProcess& operator=(const OpenerProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // Commands return at once; the result comes through Result().
    void Open(const std::string& path);  // open for reading, then close
    void Write(const std::string& path); // create or truncate, write one byte, close
    void Name(const std::string& name);  // take `name` as its program name (PR_SET_NAME)
    // errno of the last command (0: it succeeded); nothing when no result came in time.
    std::optional<int> Result(std::chrono::milliseconds timeout);

private:
    void Send(char op, const std::string& path);

    pid_t m_pid = -1;
    int m_commands = -1;
    int m_results = -1;
    int m_outstanding = 0; // commands without a result yet
};

} // namespace VeltraTesting
