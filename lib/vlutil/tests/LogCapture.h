/*
 * Swaps a logger's channel for one that stores messages in memory and puts the old channel and
 * level back on destruction. Poco loggers are shared by name across the process, so captures of
 * one logger must end in reverse order of their creation, and messages logged meanwhile do not
 * reach the previous channel.
 */
#pragma once
// Records the messages of one named logger for the lifetime of the object.
#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <mutex>
#include <string>
#include <vector>

namespace VeltraTests {

class RecordingChannel : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(msg);
    }
    std::vector<Poco::Message> messages() const
    {
        // Hands out a copy, so callers can loop over it without holding the lock while other
        // threads log.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Poco::Message> m_messages;
};

class LogCapture {
public:
    explicit LogCapture(const std::string& loggerName)
        : m_logger(Poco::Logger::get(loggerName)), m_channel(new RecordingChannel)
    {
        m_previousLevel = m_logger.getLevel();
        m_previousChannel = m_logger.getChannel();
        m_logger.setChannel(m_channel);
        // The trace level lets through minor messages that the logger would otherwise drop before
        // they reach the channel.
        m_logger.setLevel(Poco::Message::PRIO_TRACE);
    }
    ~LogCapture()
    {
        m_logger.setChannel(m_previousChannel);
        m_logger.setLevel(m_previousLevel);
    }

    // True when a message of exactly this priority contains `text`.
    bool contains(Poco::Message::Priority priority, const std::string& text) const
    {
        for (const Poco::Message& m : m_channel->messages())
            if (m.getPriority() == priority && m.getText().find(text) != std::string::npos)
                return true;
        return false;
    }
    std::size_t count() const { return m_channel->messages().size(); }

private:
    Poco::Logger& m_logger;
    Poco::AutoPtr<RecordingChannel> m_channel;
    Poco::Channel::Ptr m_previousChannel;
    int m_previousLevel = 0;
};

} // namespace VeltraTests
