#pragma once
// Keeps what one logger writes, at every level, while a Capture object lives.
#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <mutex>
#include <string>
#include <vector>

namespace VeltraSettingsTest {

class Recorder : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lines.push_back(msg.getText());
    }
    std::vector<std::string> lines;

private:
    std::mutex m_mutex;
};

// Captures what one logger writes while the object lives.
struct Capture {
    explicit Capture(const std::string& name)
        : logger(Poco::Logger::get(name))
        , previous(logger.getChannel())
        , previousLevel(logger.getLevel())
        , recorder(new Recorder)
    {
        logger.setChannel(recorder);
        logger.setLevel(Poco::Message::PRIO_TRACE);
    }
    ~Capture()
    {
        logger.setChannel(previous);
        logger.setLevel(previousLevel);
    }
    // True when some line contains `text`.
    bool logged(const std::string& text) const
    {
        for (const auto& line : recorder->lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    Poco::Logger& logger;
    Poco::AutoPtr<Poco::Channel> previous;
    int previousLevel;
    Poco::AutoPtr<Recorder> recorder;
};

} // namespace VeltraSettingsTest
