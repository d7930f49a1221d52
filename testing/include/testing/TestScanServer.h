#pragma once
// A scan-server stand-in on a Unix-domain socket: accepts connections one after the other,
// reads one request from each, and answers as scripted.
#include "vlsocket/ServerSocket.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace VeltraTesting {

class TestScanServer {
public:
    enum class Answer {
        Reply,         // send the scripted text (nothing when it is empty), then close
        Close,         // close without a reply
        WaitForClient, // send nothing and keep the connection until the client closes it
    };
    struct Exchange {
        std::string request;
        bool clientClosed = false; // WaitForClient: the client closed without a reply
    };

    explicit TestScanServer(const std::string& path) : m_path(path)
    {
        if (m_server.Bind(path, false) != 0 || m_server.Listen(16) != 0)
            throw std::runtime_error("test server cannot listen on " + path);
        m_thread = std::thread([this] { run(); });
    }
    ~TestScanServer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_thread.join();
        m_server.Close();
    }

    // Answers of the next connections, in order; unscripted connections get no reply.
    void script(Answer answer, const std::string& reply = std::string())
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script.push_back({answer, reply});
    }

    // Waits (bounded) until `count` exchanges have finished and returns them all.
    std::vector<Exchange> exchanges(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_exchanges.size() >= count; });
        return m_exchanges;
    }

    // Called with each request on the server's thread before its answer goes out (a
    // server that acts on what it is asked, such as disinfecting the file named).
    void beforeAnswer(std::function<void(const std::string& request)> hook)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hook = std::move(hook);
    }

    const std::string& path() const { return m_path; }

private:
    struct Step {
        Answer answer;
        std::string reply;
    };

    bool stopping()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stop;
    }

    void run()
    {
        while (!stopping()) {
            if (!m_server.Select(20))
                continue;
            auto connection = m_server.Accept();
            if (!connection)
                continue;
            Exchange exchange;
            connection->Read(exchange.request);
            Step step{Answer::Reply, std::string()};
            std::function<void(const std::string&)> hook;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_script.empty()) {
                    step = m_script.front();
                    m_script.pop_front();
                }
                hook = m_hook;
            }
            if (hook)
                hook(exchange.request);
            if (step.answer == Answer::Reply && !step.reply.empty())
                connection->Send(step.reply);
            if (step.answer == Answer::WaitForClient) {
                std::string more;
                exchange.clientClosed = connection->Read(more) <= 0;
            }
            connection->Close();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_exchanges.push_back(exchange);
            m_changed.notify_all();
        }
    }

    std::string m_path;
    VELTRA::ServerSocket m_server;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Step> m_script;
    std::vector<Exchange> m_exchanges;
    std::function<void(const std::string&)> m_hook;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace VeltraTesting
