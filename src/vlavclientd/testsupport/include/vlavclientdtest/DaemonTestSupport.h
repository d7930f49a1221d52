#pragma once
// Runs the real vlavclientd under a temporary installation root and talks to it over
// its command socket the way its clients do: one framed request per connection, at
// most one framed reply.
#include "testing/TempRoot.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <sys/types.h>

namespace DaemonTest {

// The daemon's log file below the root (the test's logging configuration names it).
inline const std::string LogFile = "/var/log/veltra/vlavclientd.log";

// The scan result line the scan server gives for the EICAR test file at `path`.
inline std::string DetectionLine(const std::string& path)
{
    return "INFECTED\tEngineA : " + path + " : EICAR-Test-File";
}

// Writes the logging configuration into "/etc/veltra/avclient.properties" of `root`.
void WriteLoggingConfig(const VeltraTesting::TempRoot& root);
// What the daemon has logged so far (empty before its first line).
std::string ReadLog(const VeltraTesting::TempRoot& root);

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
    // Starts the program and waits only until its command socket accepts connections,
    // whatever its logging settings let through (Start also waits for the start line of
    // the test's information-level log). The socket opens while the modules are still
    // being initialised: report lines sent then are queued and stored, settings notices
    // may miss a module.
    bool StartAccepting();
    // SIGTERM, then waits for the end; the exit code, or -1 when it did not exit normally.
    int Terminate();
    // SIGTERM, then waits at most `limit` (on the monotonic clock) for the end: the exit
    // code (-1 when it did not exit normally), or nothing when it still runs then; a
    // daemon still running is left to the caller (Kill, or the destructor).
    std::optional<int> TerminateWithin(std::chrono::milliseconds limit);
    // SIGKILL, as a crash ends the daemon, then waits for the end; true when it was running
    // and died of the signal.
    bool Kill();
    // The running daemon's process id; -1 when none runs.
    pid_t Pid() const { return m_pid; }
    // Runs the program as `uid` (root when 0) and waits for it to end by itself; its
    // exit code, or -1 when it did not exit normally within the deadline.
    int RunToEnd(uid_t uid);
    std::string SocketPath() const;
    // Sets a variable of the environment the daemon starts with (and hands on to the
    // tools it runs), beside the test's own environment and VELTRA_ROOT.
    void SetEnvironment(const std::string& name, const std::string& value) { m_environment[name] = value; }

private:
    bool Launch(const std::string& socketPath, bool waitForStartLine);

    const VeltraTesting::TempRoot& m_root;
    std::map<std::string, std::string> m_environment;
    pid_t m_pid = -1;
};

// Sends `request` as one message; the reply, or empty when the connection closed
// without one.
std::optional<std::string> Request(const std::string& socketPath, const std::string& request);

// The same from a child process running as `uid` (the peer the daemon sees). The
// result is the child's: 1 a reply came, 0 the connection closed without one, 2 no
// connection. The reply itself is not returned.
int RequestAsUser(const std::string& socketPath, const std::string& request, uid_t uid);

// The same from a child process running as `uid`, with the reply; empty when the
// connection closed without one (or could not be made). The request is sent whole even
// when the daemon closes the connection early (no SIGPIPE).
std::optional<std::string> RequestAs(const std::string& socketPath, const std::string& request, uid_t uid);

// A client of user `uid` in a child process that connects, announces a request of
// `announced` bytes and then sends one byte of it every `interval`, for as long as the
// object lives (or until the daemon drops the connection).
class TricklingClient {
public:
    // `startGate`: when not negative, the read end of a pipe; the child connects only once
    // it has read a byte from it, so that the test chooses when many connect at once.
    TricklingClient(const std::string& socketPath, uid_t uid, std::chrono::milliseconds interval,
                    std::uint32_t announced = 1000, int startGate = -1);
    ~TricklingClient();
    TricklingClient(const TricklingClient&) = delete;
    TricklingClient& operator=(const TricklingClient&) = delete;
    // True once the child has connected and sent its first byte.
    bool Connected();
    // True once the daemon has read the bytes the child sent first: it holds the
    // connection among the requests it reads (a connection only connected may still wait
    // for the daemon to accept it). False when that did not happen within `limit`.
    bool HeldByDaemon(std::chrono::milliseconds limit);
    // True when the daemon dropped the connection (the child has ended by itself).
    bool Dropped();

private:
    pid_t m_pid = -1;
    int m_ready = -1; // read end of the pipe the child reports on
    bool m_ended = false;
};

// The process id in `pidFile` when that process runs `program` (the same file, through
// any links); 0 otherwise.
pid_t RunningProgram(const std::string& pidFile, const std::string& program);
// True when no process is left in the process group `group` (a tool the daemon started
// leads a group of its own).
bool ProcessGroupGone(pid_t group);

// The settings text with every change stamp replaced by "S"; each stamp must lie in
// [from, to] or the result is "bad stamp".
std::string MaskStamps(const std::string& text, long long from, long long to);

// A client configuration text without the on-access state, the member "Status" of its
// monitor part: the on-access module records it on its own schedule (a second after start
// when no on-access daemon answers), so tests of other settings leave it out. A monitor
// part that held only the state (and its stamp) reads "{}".
std::string WithoutOnAccessStatus(const std::string& text);

} // namespace DaemonTest
