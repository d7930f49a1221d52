#pragma once
// A scan-server stand-in that answers each request line from a table the test keeps
// changing ("pid", "engines", "baseinfo:EngineA", ...); a line the table lacks gets no
// reply. Replies of the form "@<path>" are read from that file at the time of the
// request, so a stand-in tool can change what the server reports.
#include "testing/FakeScanServer.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace SigUpdateTest {

class WordScanServer {
public:
    explicit WordScanServer(const std::string& path) : m_server(path, [this](const std::string& r) { return reply(r); })
    {
    }

    void answer(const std::string& request, const std::string& reply)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[request] = reply;
    }
    std::vector<std::string> requests() const { return m_server.requests(); }

private:
    std::string reply(const std::string& request)
    {
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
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
        return reply;
    }

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_replies;
    // Last: it answers from the table until it is gone.
    VeltraTesting::FakeScanServer m_server;
};

} // namespace SigUpdateTest
