#pragma once
// A scan server stand-in on a Unix-domain socket for the daemon's scan-server client.
// Unlike testing/FakeScanServer.h it serves every connection on a thread of its own (so
// parallel requests run in parallel and an answer may wait for the test), writes the
// raw bytes the test's answer function returns (a frame made with Frame(), or a broken
// one), and counts the requests it is serving at the same time.
#include <Poco/ByteOrder.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AVScanTest {

// The answer `text` framed as the scan server frames it.
inline std::string Frame(const std::string& text)
{
    const uint32_t length = Poco::ByteOrder::toNetwork(static_cast<Poco::UInt32>(text.size()));
    return std::string(reinterpret_cast<const char*>(&length), sizeof length) + text;
}

class ParallelScanServer {
public:
    using Answer = std::function<std::string(const std::string& request)>;

    ParallelScanServer(const std::string& path, Answer answer) : m_answer(std::move(answer))
    {
        m_listener.bind(Poco::Net::SocketAddress(Poco::Net::SocketAddress::UNIX_LOCAL, path));
        m_listener.listen(64);
        m_thread = std::thread([this] { Accept(); });
    }
    ~ParallelScanServer()
    {
        m_stop = true;
        m_thread.join();
        std::list<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            workers.swap(m_workers);
        }
        for (auto& worker : workers)
            worker.join();
    }

    // Waits (bounded) until `count` requests have been read; all of them, in order.
    std::vector<std::string> Requests(size_t count = 0)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_requests.size() >= count; });
        return m_requests;
    }
    // Waits (bounded) until `count` requests are being served at the same time.
    bool WaitForServing(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_serving >= count; });
    }
    int Serving()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_serving;
    }
    int MostServed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mostServed;
    }

private:
    void Accept()
    {
        while (!m_stop) {
            if (!m_listener.poll(Poco::Timespan(0, 20000), Poco::Net::Socket::SELECT_READ))
                continue;
            Poco::Net::StreamSocket connection = m_listener.acceptConnection();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_workers.emplace_back([this, connection]() mutable { Serve(connection); });
        }
    }
    void Serve(Poco::Net::StreamSocket connection)
    {
        bool counted = false;
        try {
            uint32_t length = 0;
            if (connection.receiveBytes(&length, sizeof length, MSG_WAITALL) != sizeof length)
                return;
            std::string request(Poco::ByteOrder::fromNetwork(static_cast<Poco::UInt32>(length)), '\0');
            if (!request.empty() && connection.receiveBytes(request.data(), static_cast<int>(request.size()),
                                                            MSG_WAITALL) != static_cast<int>(request.size()))
                return;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
                m_mostServed = std::max(m_mostServed, ++m_serving);
                counted = true;
                m_changed.notify_all();
            }
            const std::string reply = m_answer(request);
            // Served once the answer is known, before it is sent: the client may start its
            // next request as soon as it has the answer, and that one must not seem to
            // overlap this one.
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                --m_serving;
                counted = false;
                m_changed.notify_all();
            }
            if (!reply.empty())
                connection.sendBytes(reply.data(), static_cast<int>(reply.size()));
            connection.close();
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (counted)
            --m_serving;
        m_changed.notify_all();
    }

    Answer m_answer;
    Poco::Net::ServerSocket m_listener;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_requests;
    int m_serving = 0;
    int m_mostServed = 0;
    std::list<std::thread> m_workers;
    std::thread m_thread;
};

// A gate the answer functions wait at until the test opens it.
class Gate {
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace AVScanTest
