#pragma once
// Stand-ins and helpers of the on-access tests: a re-enable timer the test fires, a back
// end that records what it is asked, the scan server's answers, tools on PATH, bounded
// waits and the handler's options for tests.
#include "testing/FakeOnAccessDaemon.h"

#include "vlavclientd/onaccess/ControlInterface.h"
#include "vlavclientd/onaccess/MessageHandler.h"
#include "vlavclientd/onaccess/OneShotTimer.h"

#include "testing/FakeScanServer.h"
#include "testing/TempRoot.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace OnAccessTest {

// "Later" is when the test says so: Fire runs the armed callback on the calling thread.
class ManualTimer : public VELTRA::RealTimeProtection::OneShotTimer {
public:
    void Start(long long milliseconds, std::function<void()> callback) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_interval = milliseconds;
        m_callback = std::move(callback);
        m_armed = true;
        ++m_starts;
    }
    void Stop() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
    }
    // True when a callback was armed (and has now run).
    bool Fire()
    {
        std::function<void()> callback;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_armed)
                return false;
            m_armed = false;
            callback = m_callback;
        }
        callback();
        return true;
    }
    bool Armed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_armed;
    }
    long long Interval()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_interval;
    }
    int Starts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_starts;
    }

private:
    std::mutex m_mutex;
    std::function<void()> m_callback;
    bool m_armed = false;
    long long m_interval = 0;
    int m_starts = 0;
};

// A back end that answers at once and records each call as a line ("SetExcludeDirs /a /b",
// "Enable", "Disable", "ClearCache", ...). A receive waits until Disconnect.
class RecordingBackend : public VELTRA::RealTimeProtection::ControlInterface {
public:
    using ScanOnAccessStatus = VELTRA::ScanOnAccessStatus;

    void Connect() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connected = true;
        record("Connect");
    }
    void Disconnect() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connected = false;
        m_changed.notify_all();
    }
    int ReceiveMessage(VELTRA::RealTimeProtection::VirusInfo&, int timeoutSeconds) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_connected)
            throw VELTRA::RealTimeProtection::ReceiveFailedException("Socket not connected");
        if (m_changed.wait_for(lock, std::chrono::seconds(timeoutSeconds), [this] { return !m_connected; }))
            throw VELTRA::RealTimeProtection::ReceiveFailedException("Socket not connected");
        throw VELTRA::RealTimeProtection::ReceiveTimeoutException();
    }
    void SetExcludeDirs(const std::set<std::string>& paths) override
    {
        std::string line = "SetExcludeDirs";
        for (const auto& path : paths)
            line += " " + path;
        std::lock_guard<std::mutex> lock(m_mutex);
        failIfAsked();
        record(line);
    }
    void ExcludePid(int) override {}
    void ClearExcludePids() override {}
    void EnableOnAccessScanning() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        failIfAsked();
        record("Enable");
        m_status = VELTRA::SOA_STATUS_ON;
    }
    void DisableOnAccessScanning() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        failIfAsked();
        record("Disable");
        m_status = VELTRA::SOA_STATUS_OFF;
    }
    // Every later command fails as on a lost connection.
    void FailSends(bool fail) { m_failSends = fail; }
    ScanOnAccessStatus Status() override { return m_status; }
    void ClearCache() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        record("ClearCache");
    }
    bool IsRtpRunning() override { return true; }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    bool WaitForCall(const std::string& call,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(WaitMilliseconds))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            for (const auto& c : m_calls)
                if (c == call)
                    return true;
            return false;
        });
    }

private:
    void record(const std::string& call)
    {
        m_calls.push_back(call);
        m_changed.notify_all();
    }
    void failIfAsked()
    {
        if (m_failSends)
            throw VELTRA::RealTimeProtection::SendFailedException("Socket not connected");
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_connected = false;
    std::atomic<bool> m_failSends{false};
    std::atomic<ScanOnAccessStatus> m_status{VELTRA::SOA_STATUS_NONE};
    std::vector<std::string> m_calls;
};

// How the stand-in scan server answers: "pid" with a process id, everything else "OK".
inline std::string ScanServerAnswer(const std::string& request) { return request == "pid" ? "4242" : "OK\n"; }

// True once `condition` holds; looked at every few milliseconds within the test bound.
template <typename Condition>
bool Eventually(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMilliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A folder of small scripts first on PATH while the object lives, standing in for the
// system's tools.
class ToolsOnPath {
public:
    ToolsOnPath()
    {
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_dir.path() + ":" + m_oldPath).c_str(), 1);
    }
    ~ToolsOnPath() { ::setenv("PATH", m_oldPath.c_str(), 1); }
    ToolsOnPath(const ToolsOnPath&) = delete;
    ToolsOnPath& operator=(const ToolsOnPath&) = delete;

    // A shell script `name` with `body`.
    void Script(const std::string& name, const std::string& body)
    {
        std::ofstream(m_dir / name) << "#!/bin/sh\n" << body;
        ::chmod((m_dir / name).c_str(), 0755);
    }
    std::string operator/(const std::string& name) const { return m_dir / name; }
    // Only the system's PATH again.
    void Remove() { ::setenv("PATH", m_oldPath.c_str(), 1); }

private:
    VeltraTesting::TempDir m_dir;
    std::string m_oldPath;
};

// The handler's options for tests below `root`: short reconnect pauses, the stand-in scan
// server's socket, a fixed boot time and a timer the test fires.
inline VELTRA::RealTimeProtection::MessageHandler::Options FastOptions(const VeltraTesting::TempRoot& root)
{
    VELTRA::RealTimeProtection::MessageHandler::Options options;
    options.firstReconnectPauseMilliseconds = 10;
    options.reconnectPauseMilliseconds = 20;
    options.scanServerSocketPath = root("/var/run/veltra/avsock");
    options.bootTime = std::make_shared<VELTRA::FixedBootTimeSource>(1000);
    options.reenableTimer = std::make_unique<ManualTimer>();
    return options;
}

} // namespace OnAccessTest
