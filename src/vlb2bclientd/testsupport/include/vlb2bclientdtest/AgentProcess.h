#pragma once
// Runs the real vlb2bclientd under a temporary installation root, the way the system
// starts it, with its standard output and error collected in a file below the root, and
// stops it with SIGTERM.
#include "testing/TempRoot.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace AgentTest {

// The agent's log file below the root (WriteConfig's logging configuration names it).
inline const std::string LogFile = "/var/log/veltra/vlb2bclientd.log";
// Where the agent's standard output and error go, below the root.
inline const std::string OutputFile = "/agent.out";

// Writes "/etc/veltra/b2bclient.ini" of `root`: logging into LogFile (each line with its time
// and thread), then `extra` lines.
void WriteConfig(const VeltraTesting::TempRoot& root, const std::string& extra = std::string());
// The file's lines "key: value" or "key = value" as a map.
std::map<std::string, std::string> ReadProperties(const std::string& path);

// Polls `condition` until it holds, at most Agent::Patience; its last value.
bool WaitUntil(const std::function<bool()>& condition);

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SanitizerBuild = true;
#else
inline constexpr bool SanitizerBuild = false;
#endif

class Agent {
public:
    static constexpr std::chrono::seconds Patience{20};
    // The agent has stopped its modules within this of SIGTERM, whatever its peers do, also
    // on a loaded machine; a plain build has also ended by then.
    static constexpr std::chrono::seconds StopPatience{5};
    // What a sanitizer build adds at its end: its leak check at exit scans the whole heap,
    // which at load 40 on 8 cores took up to 3.3 s after the modules had stopped (they took
    // up to 1 s) and so ended the agent later than StopPatience on a busier machine.
    static constexpr std::chrono::seconds ExitCheckPatience{SanitizerBuild ? 25 : 0};

    // `environment` is added to the test's own (SSL_CERT_FILE of a test CA, say).
    explicit Agent(const VeltraTesting::TempRoot& root, std::map<std::string, std::string> environment = {});
    ~Agent(); // kills an agent still running

    // Starts the program as `uid` (root when 0). False when it could not be started.
    bool Start(uid_t uid = 0);
    // Waits (at most `patience`) for the program to end by itself; its exit code, -1 when it
    // did not end normally in time (it is killed then).
    int WaitForExit(std::chrono::milliseconds patience = Patience);
    // SIGTERM, then waits (at most StopPatience and ExitCheckPatience) for the end; the exit
    // code, or -1.
    int Terminate();
    // From the last Terminate's SIGTERM until the agent's log said its modules had stopped
    // (until its end when the log did not say so).
    std::chrono::milliseconds StopTook() const { return m_stopTook; }
    bool Running();
    // The program's process id while it runs (started and not yet waited for); -1 otherwise.
    pid_t Pid() const { return m_pid; }
    // Waits (at most Patience) until the log file holds `text`; false when it did not come.
    bool WaitForLog(const std::string& text) const;
    std::string Log() const;
    std::string Output() const;
    // True when each text appears in the log, in the given order.
    bool LogInOrder(const std::vector<std::string>& texts) const;

private:
    // WaitForExit, calling `eachLook` at every look at the program.
    int waitForExit(std::chrono::milliseconds patience, const std::function<void()>& eachLook);

    const VeltraTesting::TempRoot& m_root;
    const std::map<std::string, std::string> m_environment;
    pid_t m_pid = -1;
    std::chrono::milliseconds m_stopTook{0};
};

} // namespace AgentTest
