#pragma once
// Runs the real vlavclientd under a temporary installation root and talks to it over
// its command socket the way its clients do: one framed request per connection, at
// most one framed reply.
#include "testing/TempRoot.h"

#include <optional>
#include <string>

#include <sys/types.h>

namespace DaemonTest {

// The daemon's log file below the root (the test's logging configuration names it).
inline const std::string LogFile = "/var/log/veltra/vlavclientd.log";

// Writes the logging configuration into "/etc/veltra/avclient.properties" of `root`.
void WriteLoggingConfig(const VeltraTesting::TempRoot& root);

class Daemon {
public:
    explicit Daemon(const VeltraTesting::TempRoot& root);
    ~Daemon(); // kills a daemon still running

    // Starts the program and waits until its command socket accepts connections.
    // False when it did not come up.
    bool Start();
    // The same for a daemon whose configuration ("ReportSocket") moves its command
    // socket to `socketPath`.
    bool StartServing(const std::string& socketPath);
    // SIGTERM, then waits for the end; the exit code, or -1 when it did not exit normally.
    int Terminate();
    // Runs the program as `uid` (root when 0) and waits for it to end by itself; its
    // exit code, or -1 when it did not exit normally within the deadline.
    int RunToEnd(uid_t uid);
    std::string SocketPath() const;

private:
    const VeltraTesting::TempRoot& m_root;
    pid_t m_pid = -1;
};

// Sends `request` as one message; the reply, or empty when the connection closed
// without one.
std::optional<std::string> Request(const std::string& socketPath, const std::string& request);

// The same from a child process running as `uid` (the peer the daemon sees). The
// result is the child's: 1 a reply came, 0 the connection closed without one, 2 no
// connection. The reply itself is not returned.
int RequestAsUser(const std::string& socketPath, const std::string& request, uid_t uid);

// The settings text with every change stamp replaced by "S"; each stamp must lie in
// [from, to] or the result is "bad stamp".
std::string MaskStamps(const std::string& text, long long from, long long to);

} // namespace DaemonTest
