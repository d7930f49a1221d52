/*
 * Swaps a Poco logger's channel for one that keeps the message texts in memory, and puts channel
 * and level back when it is destroyed. Two captures on one logger must end in reverse order, or
 * the first one's collector stays behind.
 */
#pragma once
// Collects the texts logged to one logger while it lives.
#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>

#include <algorithm>
#include <string>
#include <vector>

namespace VeltraTestingLocal {

class LogCapture {
public:
    explicit LogCapture(const std::string& loggerName)
        : m_logger(Poco::Logger::get(loggerName)), m_previous(m_logger.getChannel()), m_level(m_logger.getLevel())
    {
        m_channel = new Collector;
        m_logger.setChannel(m_channel);
        // The lowest priority, so that no message is filtered out before it reaches the collector.
        m_logger.setLevel(Poco::Message::PRIO_TRACE);
    }
    ~LogCapture()
    {
        m_logger.setChannel(m_previous);
        m_logger.setLevel(m_level);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> texts() const
    {
        Poco::FastMutex::ScopedLock lock(m_channel->mutex);
        return m_channel->texts;
    }
    // Compares whole texts; a part of a message is not found.
    bool contains(const std::string& text) const
    {
        const auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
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
            // Messages can be logged from several threads while a test reads.
            Poco::FastMutex::ScopedLock lock(mutex);
            texts.push_back(message.getText());
        }
        mutable Poco::FastMutex mutex;
        std::vector<std::string> texts;
    };

    Poco::Logger& m_logger;
    Poco::AutoPtr<Poco::Channel> m_previous;
    int m_level;
    Poco::AutoPtr<Collector> m_channel;
};

} // namespace VeltraTestingLocal
