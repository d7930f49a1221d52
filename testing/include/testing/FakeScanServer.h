#pragma once
// A scan server stand-in on a Unix-domain socket: serves one connection after the
// other, records each request and answers what the test's function returns for it
// (an empty answer closes the connection without a reply).
#include "vlsocket/ServerSocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace VeltraTesting {

class FakeScanServer {
public:
    using Answer = std::function<std::string(const std::string& request)>;

    FakeScanServer(const std::string& path, Answer answer) : m_answer(std::move(answer))
    {
        if (m_server.Bind(path, true) != 0 || m_server.Listen(16) != 0)
            throw std::runtime_error("fake scan server cannot listen on " + path);
        m_thread = std::thread([this] { run(); });
    }
    ~FakeScanServer()
    {
        m_stop = true;
        m_thread.join();
        m_server.Close();
    }

    std::vector<std::string> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    // Waits (at most 20 s) until `count` requests have been read.
    bool waitForRequests(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_requests.size() >= count; });
    }

private:
    void run()
    {
        while (!m_stop) {
            if (!m_server.Select(10))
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
            const std::string reply = m_answer(request);
            if (!reply.empty())
                connection->Send(reply);
            connection->Close();
        }
    }

    Answer m_answer;
    VELTRA::ServerSocket m_server;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_requests;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace VeltraTesting
