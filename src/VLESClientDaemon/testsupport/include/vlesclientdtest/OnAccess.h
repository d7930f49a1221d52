#pragma once
// End-to-end support: the real VLESClientDaemon under a test's temporary installation
// root, and a control client that speaks to it as the client daemon does. The daemon
// protects folders with fanotify, so these tests run inside RunInPrivateTmpfs with the
// whole installation root on the private tmpfs (see InstallRootOnTmpfs).
#include "testing/PrivateTmpfs.h"
#include "testing/TempRoot.h"

#include "vlesprotocol/Message.h"
#include "vlesprotocol/MessageFrame.h"

#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

class ChildProcess;

namespace OnAccessTest {

using namespace std::chrono_literals;

// Why the daemon cannot be run end to end here (not root, no private mounts or fanotify
// permission events); empty when it can.
std::string WhyOnAccessCannotRun();

// In the private mount namespace: makes the tmpfs at `folder` large enough for `sizeMb`
// and lets the next TempRoot be made on it.
void InstallRootOnTmpfs(const std::string& folder, int sizeMb = 64);

// The protected folder every test uses, below the installation root.
inline const std::string Protected = "/data";

struct DaemonSettings {
    // Folders protected, below the installation root.
    std::vector<std::string> protectedPaths{Protected};
    // Programs never held besides the default ones (the scan server of this build is
    // always among them).
    std::vector<std::string> mutedExecutables;
    // Switched on in the file (which then overrides the switch sent on the control socket);
    // otherwise left to the control socket.
    bool userEnabled = true;
    unsigned timeoutMilliseconds = 3000;
    // Where the daemon logs, below the installation root.
    std::string logFile = "/var/log/veltra/vlesclientd.log";
    std::string scanServerSocket; // empty: the default below the root
    std::string extraLines;       // more "key = value" lines, before any section
};

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SanitizerBuild = true;
#else
inline constexpr bool SanitizerBuild = false;
#endif

class EsDaemon {
public:
    // The daemon has stopped everything it ran within this of SIGTERM, also on a loaded
    // machine; a plain build has also ended by then.
    static constexpr std::chrono::seconds StopPatience{5};
    // What a sanitizer build adds at its end: its leak check at exit scans the whole heap,
    // which after the load test at load 45 on 8 cores took up to 10.4 s after the daemon
    // had stopped (it took at most 1.8 s), against 0.4 s without the check, and so ended
    // the daemon past the old limit of 20 s on a busier machine.
    static constexpr std::chrono::seconds ExitCheckPatience{SanitizerBuild ? 25 : 0};

    EsDaemon(const VeltraTesting::TempRoot& root, DaemonSettings settings = {});
    ~EsDaemon(); // kills a daemon still running

    // Starts `program` (default: the daemon of this build) and waits (bounded) until its
    // control socket exists. False when it ended or did not come up.
    bool Start(const std::string& program = {});
    // SIGTERM, then waits (at most StopPatience and ExitCheckPatience) for the end; the
    // exit status (-1 when it did not end in time).
    int Stop();
    // From the last Stop's SIGTERM until the daemon logged that everything it ran had
    // stopped (until its end when the log did not say so).
    std::chrono::milliseconds StopTook() const { return m_stopTook; }
    // From the last Stop's SIGTERM until the process had ended.
    std::chrono::milliseconds ExitTook() const { return m_exitTook; }
    pid_t Pid() const;
    bool Running() const;
    std::string ControlSocket() const;
    std::string Log() const;
    std::string Errors() const;

private:
    const VeltraTesting::TempRoot& m_root;
    DaemonSettings m_settings;
    std::unique_ptr<ChildProcess> m_process;
    std::chrono::milliseconds m_stopTook{0};
    std::chrono::milliseconds m_exitTook{0};
};

// One detection as the daemon reports it.
struct Report {
    std::string fileName;
    std::string response;
    unsigned userId = 0;
};

class ControlClient {
public:
    // Connects to the control socket (bounded wait until it accepts).
    explicit ControlClient(const std::string& path);
    bool Connected() const { return m_connected; }

    // The next frame (none when nothing came in time or the connection ended).
    std::optional<VELTRA::CommunicationProtocol::MessageFrame> Read(std::chrono::milliseconds timeout = 10s);
    // Reads until a status frame with this value came; false when none did in time. Reports
    // read meanwhile are kept.
    bool WaitForStatus(unsigned status, std::chrono::milliseconds timeout = 20s);
    // Reads until `count` reports were kept in all.
    bool WaitForReports(size_t count, std::chrono::milliseconds timeout = 20s);
    // True when the connection ends, after a shutdown frame, within the time.
    bool WaitForShutdown(std::chrono::milliseconds timeout = 20s);

    bool SendEnabled(bool enabled);
    bool SendExcludePaths(const std::set<std::string>& paths);
    bool SendClearCache();
    // A raw frame, as a misbehaving peer might send it.
    bool SendRaw(const std::string& bytes);

    std::vector<Report> reports;
    std::vector<unsigned> statuses;

private:
    void Keep(const VELTRA::CommunicationProtocol::MessageFrame& frame);
    bool SendMessage(VELTRA::CommunicationProtocol::Message& message);

    Poco::Net::StreamSocket m_socket;
    bool m_connected = false;
    bool m_shutdown = false;
};

// The paths of this build's programs.
std::string DaemonProgram();
std::string ScanServerProgram();
std::string ClientDaemonProgram();

// The error of opening `path` for reading as the opener (0: it opened; -1: no result).
int OpenAs(VeltraTesting::OpenerProcess& opener, const std::string& path);

// Waits (bounded) until a server accepts connections on the socket; false when not.
bool WaitUntilAccepting(const std::string& socket);

// Files below the protected folder, created by the test process itself: its own opens are
// held and scanned like anyone's, except while it holds a control connection (it is then
// the client daemon to the daemon, whose opens are never held).
std::string WriteFile(const std::string& path, const std::string& content);
// The same from a child process of root's, whose opens are held whatever the test holds.
std::string WriteFileInChild(const std::string& path, const std::string& content);

} // namespace OnAccessTest
