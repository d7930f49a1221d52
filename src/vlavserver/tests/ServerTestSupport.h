#pragma once
// Shared helpers of the scan-server core tests: a connection that counts the replies sent
// on it, a capture of log lines, and a temporary installation root whose shared profile
// file points the engine sections at plug-ins.
#include "vlavserver/FakeSocket.h"

#include "testing/TempRoot.h"
#include "vlavcommon/ProfileManager.h"
#include "vlengine/ADataBase.h"
#include "vlutil/SystemPath.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ServerTest {

// A FakeSocket that remembers every reply and how many were sent.
class CountingSocket : public VELTRA::FakeSocket {
public:
    explicit CountingSocket(const std::string& request = {})
    {
        if (!request.empty())
            FakeSocket::Send(request);
    }
    // Like a real connection, an empty message is never sent.
    int Send(const std::string& text) override
    {
        if (text.empty())
            return -1;
        replies.push_back(text);
        return FakeSocket::Send(text);
    }
    std::vector<std::string> replies;
};

// Collects the texts logged to the named loggers while it lives.
class LogLines {
public:
    explicit LogLines(const std::vector<std::string>& loggers) : m_channel(new Collector)
    {
        for (const auto& name : loggers) {
            Poco::Logger& logger = Poco::Logger::get(name);
            m_previous.emplace_back(name, Poco::AutoPtr<Poco::Channel>(logger.getChannel(), true), logger.getLevel());
            logger.setChannel(m_channel);
            logger.setLevel(Poco::Message::PRIO_TRACE);
        }
    }
    ~LogLines()
    {
        for (auto& [name, channel, level] : m_previous) {
            Poco::Logger::get(name).setChannel(channel);
            Poco::Logger::get(name).setLevel(level);
        }
    }
    std::size_t count(const std::string& text) const
    {
        Poco::FastMutex::ScopedLock lock(m_channel->mutex);
        return std::count(m_channel->texts.begin(), m_channel->texts.end(), text);
    }
    bool contains(const std::string& text) const { return count(text) > 0; }
    std::size_t countStartingWith(const std::string& prefix) const
    {
        Poco::FastMutex::ScopedLock lock(m_channel->mutex);
        return std::count_if(m_channel->texts.begin(), m_channel->texts.end(),
                             [&](const std::string& text) { return text.rfind(prefix, 0) == 0; });
    }
    void clear()
    {
        Poco::FastMutex::ScopedLock lock(m_channel->mutex);
        m_channel->texts.clear();
    }

private:
    struct Collector : Poco::Channel {
        void log(const Poco::Message& message) override
        {
            Poco::FastMutex::ScopedLock lock(mutex);
            texts.push_back(message.getText());
        }
        mutable Poco::FastMutex mutex;
        std::vector<std::string> texts;
    };
    Poco::AutoPtr<Collector> m_channel;
    std::vector<std::tuple<std::string, Poco::AutoPtr<Poco::Channel>, int>> m_previous;
};

// Writes the shared profile file below the current root and makes every profile
// manager of the process (the server's and the engine framework's) read it again.
inline void writeSharedProfile(const VeltraTesting::TempRoot& root, const std::string& content)
{
    root.writeFile("/etc/veltra/vlav.ini", content);
    const std::string file = Veltra::SystemPath("/etc/veltra/vlav.ini");
    VELTRA::ProfileManager::instance().reset(file);
    VELTRA::ADataBase::profileManager().reset(file);
}

} // namespace ServerTest
