#pragma once
// Records what named loggers write while the object lives, at every level, and
// gives the loggers their channels and levels back afterwards. Safe to use while
// other threads log.
#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace VeltraTesting {

class LogCapture {
public:
    struct Entry {
        std::string logger;
        Poco::Message::Priority priority;
        std::string text;
    };

    explicit LogCapture(const std::string& logger) : LogCapture(std::vector<std::string>{logger}) {}
    explicit LogCapture(const std::vector<std::string>& loggers) : m_channel(new Recorder(*this))
    {
        // Every logger exists before any is redirected: a logger made now takes its
        // parent's channel, which must not be the recorder it would keep after this ends.
        for (const auto& name : loggers)
            Poco::Logger::get(name);
        for (const auto& name : loggers) {
            Poco::Logger& logger = Poco::Logger::get(name);
            m_saved.push_back({&logger, logger.getChannel(), logger.getLevel()});
            logger.setChannel(m_channel);
            logger.setLevel(Poco::Message::PRIO_TRACE);
        }
    }
    ~LogCapture()
    {
        for (auto& saved : m_saved) {
            saved.logger->setChannel(saved.channel);
            saved.logger->setLevel(saved.level);
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const Entry& e : entries())
            result.push_back(e.text);
        return result;
    }
    std::size_t count() const { return entries().size(); }

    // A message with exactly this text (and, where given, this priority).
    bool contains(const std::string& text) const
    {
        return any([&](const Entry& e) { return e.text == text; });
    }
    bool contains(const std::string& text, Poco::Message::Priority priority) const
    {
        return any([&](const Entry& e) { return e.text == text && e.priority == priority; });
    }
    // A message whose text contains `part` (and, where given, of this priority).
    bool containsPart(const std::string& part) const
    {
        return any([&](const Entry& e) { return e.text.find(part) != std::string::npos; });
    }
    bool containsPart(Poco::Message::Priority priority, const std::string& part) const
    {
        return any([&](const Entry& e) { return e.priority == priority && e.text.find(part) != std::string::npos; });
    }
    std::size_t countFrom(const std::string& logger) const
    {
        const auto all = entries();
        return std::count_if(all.begin(), all.end(), [&](const Entry& e) { return e.logger == logger; });
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    template <typename Pred>
    bool any(Pred pred) const
    {
        const auto all = entries();
        return std::any_of(all.begin(), all.end(), pred);
    }

    class Recorder : public Poco::Channel {
    public:
        explicit Recorder(LogCapture& owner) : m_owner(owner) {}
        void log(const Poco::Message& msg) override
        {
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            m_owner.m_entries.push_back({msg.getSource(), msg.getPriority(), msg.getText()});
        }

    private:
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

} // namespace VeltraTesting
