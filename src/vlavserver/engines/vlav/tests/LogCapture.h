/*
 * While an object lives, one Recorder replaces the channel of each logger named to the constructor
 * and appends what they log to a shared list. A mutex guards that list, since messages may come
 * from several threads. The queries work on a copy taken under the lock, so a test can ask while
 * logging goes on.
 */
#pragma once
// Records the messages of named loggers for one test and restores the loggers'
// channels and levels afterwards.
#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class LogCapture {
public:
    struct Entry {
        std::string logger;
        Poco::Message::Priority priority;
        std::string text;
    };

    explicit LogCapture(std::vector<std::string> loggers) : m_channel(new Recorder(*this))
    {
        for (const auto& name : loggers) {
            Poco::Logger& logger = Poco::Logger::get(name);
            m_saved.push_back({&logger, logger.getChannel(), logger.getLevel()});
            logger.setChannel(m_channel);
            // Opens the logger down to trace level; otherwise its configured level would drop
            // messages before they reach the channel.
            logger.setLevel(Poco::Message::PRIO_TRACE);
        }
    }
    // Runs before the members are destroyed, so the loggers let go of the recorder while the list
    // and mutex it writes to still exist.
    ~LogCapture()
    {
        for (auto& saved : m_saved) {
            saved.logger->setChannel(saved.channel);
            saved.logger->setLevel(saved.level);
        }
    }

    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    // Compares the whole text, not a part of it: a message with one more word does not match.
    bool contains(const std::string& text) const
    {
        auto all = entries();
        return std::any_of(all.begin(), all.end(), [&](const Entry& e) { return e.text == text; });
    }
    bool contains(const std::string& text, Poco::Message::Priority priority) const
    {
        auto all = entries();
        return std::any_of(all.begin(), all.end(),
                           [&](const Entry& e) { return e.text == text && e.priority == priority; });
    }
    std::size_t countFrom(const std::string& logger) const
    {
        auto all = entries();
        return std::count_if(all.begin(), all.end(), [&](const Entry& e) { return e.logger == logger; });
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    class Recorder : public Poco::Channel {
    public:
        explicit Recorder(LogCapture& owner) : m_owner(owner) {}
        void log(const Poco::Message& msg) override
        {
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            // The source is the name of the logger that created the message; countFrom compares
            // against it.
            m_owner.m_entries.push_back({msg.getSource(), msg.getPriority(), msg.getText()});
        }

    private:
        // A plain reference, so the recorder must not receive messages after its owner is gone.
        LogCapture& m_owner;
    };
    struct Saved {
        Poco::Logger* logger;
        Poco::AutoPtr<Poco::Channel> channel;
        int level;
    };

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    Poco::AutoPtr<Poco::Channel> m_channel;
    std::vector<Saved> m_saved;
};
