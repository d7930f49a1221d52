#pragma once
// A scan-server stand-in that answers each request line from a table the test keeps
// changing ("pid", "engines", "baseinfo:EngineA", ...); a line the table lacks gets no
// reply. Replies of the form "@<path>" are read from that file at the time of the
// request, so a stand-in tool can change what the server reports.
#include "vlsocket/ServerSocket.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace SigUpdateTest {

class WordScanServer {
public:
    explicit WordScanServer(const std::string& path)
    {
        if (m_server.Bind(path, false) != 0 || m_server.Listen(16) != 0)
            throw std::runtime_error("stand-in scan server cannot listen on " + path);
        m_thread = std::thread([this] { run(); });
    }
    ~WordScanServer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_thread.join();
        m_server.Close();
    }

    void answer(const std::string& request, const std::string& reply)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[request] = reply;
    }
    std::vector<std::string> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void run()
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop)
                    return;
            }
            if (!m_server.Select(20))
                continue;
            auto connection = m_server.Accept();
            if (!connection)
                continue;
            std::string request;
            connection->Read(request);
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
                const auto it = m_replies.find(request);
                if (it != m_replies.end())
                    reply = it->second;
            }
            if (reply.rfind("@", 0) == 0) {
                std::ifstream in(reply.substr(1));
                std::stringstream text;
                text << in.rdbuf();
                reply = text.str();
            }
            if (!reply.empty())
                connection->Send(reply);
            connection->Close();
        }
    }

    VELTRA::ServerSocket m_server;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_replies;
    std::vector<std::string> m_requests;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace SigUpdateTest
