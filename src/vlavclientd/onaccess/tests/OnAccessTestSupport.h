#pragma once
// Stand-ins for the on-access tests: a re-enable timer the test fires, a back end that
// records what it is asked, and a scan server that records its requests.
#include "FakeOnAccessDaemon.h"

#include "vlavclientd/onaccess/ControlInterface.h"
#include "vlavclientd/onaccess/OneShotTimer.h"
#include "vlsocket/ServerSocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    bool WaitForCall(const std::string& call)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(WaitMilliseconds), [&] {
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

// A scan server that answers "pid" with a number and everything else with "OK", and
// records the request lines.
class RecordingScanServer {
public:
    explicit RecordingScanServer(const std::string& path)
    {
        if (m_server.Bind(path, false) != 0 || m_server.Listen(16) != 0)
            throw std::runtime_error("cannot listen on " + path);
        m_thread = std::thread([this] { Serve(); });
    }
    ~RecordingScanServer()
    {
        m_stop = true;
        m_thread.join();
        m_server.Close();
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // Waits until `count` requests have been answered.
    bool WaitForRequests(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(WaitMilliseconds),
                                  [&] { return m_requests.size() >= count; });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.clear();
    }

private:
    void Serve()
    {
        while (!m_stop) {
            if (!m_server.Select(20))
                continue;
            auto connection = m_server.Accept();
            if (!connection)
                continue;
            std::string request;
            connection->Read(request);
            {
                // Recorded before the answer, so a client that has its answer finds it here.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
                m_changed.notify_all();
            }
            connection->Send(request == "pid" ? "4242" : "OK\n");
            connection->Close();
        }
    }

    VELTRA::ServerSocket m_server;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace OnAccessTest
