#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/MapSetting.h"

#include "SettingsTestClock.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <gtest/gtest.h>

#include <mutex>

using namespace VELTRA;

namespace {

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
        , recorder(new Recorder)
    {
        logger.setChannel(recorder);
    }
    ~Capture() { logger.setChannel(previous); }
    Poco::Logger& logger;
    Poco::AutoPtr<Poco::Channel> previous;
    Poco::AutoPtr<Recorder> recorder;
};

TEST(SettingsLog, RefusedTextsAreLoggedWithoutPasswordValues)
{
    Capture capture("vlavclientintf.MapSetting");
    VeltraSettingsTest::ManualClock clock;
    MapSetting s({"UserName", "Password", "ProxyPassword", "OptionPassword"}, clock.fn());
    const std::string broken =
        R"({"UserName":"bob","Password":"s3cr\"et","ProxyPassword" : "pr0xy","OptionPassword":"0pt",)";
    EXPECT_FALSE(s.fromString(broken));
    ASSERT_EQ(capture.recorder->lines.size(), 1u);
    const std::string& line = capture.recorder->lines[0];
    EXPECT_EQ(line.rfind("failed to parse the JSON: >", 0), 0u) << line;
    EXPECT_NE(line.find(R"("UserName":"bob")"), std::string::npos) << line;
    for (const char* secret : {"s3cr", "et\"", "pr0xy", "0pt"})
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_NE(line.find(R"("Password":"****")"), std::string::npos) << line;

    // A text without a stamp is taken, with one error line.
    capture.recorder->lines.clear();
    EXPECT_TRUE(s.fromString(R"({"UserName":"amy"})"));
    ASSERT_EQ(capture.recorder->lines.size(), 1u);
    EXPECT_EQ(capture.recorder->lines[0].rfind("Failed to parse the timestamp: ", 0), 0u);
}

TEST(SettingsLog, WrongPieceCountIsLogged)
{
    Capture capture("vlavclientintf.CombinedSetting");
    CombinedSetting job({{"A"}, {"B"}});
    EXPECT_FALSE(job.fromString("{}"));
    EXPECT_EQ(capture.recorder->lines, std::vector<std::string>{"contained message size is not correct"});
}

} // namespace
