/*
 * Checks what the settings classes write to the log when they refuse a text, and what the two
 * masking functions leave of a text that holds passwords. The log tests bind a capture to one
 * logger by name, feed a setting object a bad text and compare the captured lines. The masking
 * tests are driven by a table in which each case gives a text, the expected result and which of
 * the two functions to run.
 */
#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/SettingsLogMask.h"

#include "SettingsTestClock.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <gtest/gtest.h>

#include "testing/LogCapture.h"

#include <mutex>

using namespace VELTRA;
using Capture = VeltraTesting::LogCapture;

namespace {

TEST(SettingsLog, RefusedTextsAreLoggedWithoutPasswordValues)
{
    Capture capture("vlavclientintf.MapSetting");
    VeltraSettingsTest::ManualClock clock;
    MapSetting s({"UserName", "Password", "ProxyPassword", "OptionPassword"}, clock.fn());
    // The text ends in a comma without a closing brace, so it cannot parse. Its values include an
    // escaped quote and a key with a blank before the colon, two forms that a simple search and
    // replace would miss.
    const std::string broken =
        R"({"UserName":"bob","Password":"s3cr\"et","ProxyPassword" : "pr0xy","OptionPassword":"0pt",)";
    EXPECT_FALSE(s.fromString(broken));
    ASSERT_EQ(capture.count(), 1u);
    const std::string line = capture.texts()[0];
    // A refused text may come from a peer and be of any size: only its size is logged.
    EXPECT_EQ(line.rfind("failed to parse the JSON: ><" + std::to_string(broken.size()) + " bytes>< with exception ", 0), 0u)
        << line;
    // The part et" is the tail of the first password behind its escaped quote, which would stay
    // visible if a value were cut at the first quote.
    for (const char* part : {"bob", "s3cr", "et\"", "pr0xy", "0pt"})
        EXPECT_EQ(line.find(part), std::string::npos) << line;

    // A text without a stamp is taken, with one error line.
    capture.clear();
    EXPECT_TRUE(s.fromString(R"({"UserName":"amy"})"));
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.texts()[0].rfind("Failed to parse the timestamp: ", 0), 0u);
}

TEST(SettingsLog, WrongPieceCountIsLogged)
{
    Capture capture("vlavclientintf.CombinedSetting");
    // Two key tables mean that a text must hold two pieces, while "{}" has no delimiter and counts
    // as one.
    CombinedSetting job({{"A"}, {"B"}});
    EXPECT_FALSE(job.fromString("{}"));
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"contained message size is not correct"});
}

} // namespace

namespace {

struct MaskCase {
    const char* name;
    std::string text;
    std::string masked;
    bool debugForm;
};
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class SettingsMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(SettingsMask, HidesEveryPasswordValue)
{
    const auto& c = GetParam();
    EXPECT_EQ(c.debugForm ? VELTRA::MaskDebugText(c.text) : VELTRA::MaskSettingsText(c.text), c.masked);
}

// Masking goes by whole key names: MyPassword keeps its value, and so does Password where it
// stands as the value of Note or B. An empty debug value also becomes ****, so the output does not
// tell that no password is set. In the debug form a value ends at a tab or at the delimiter
// between combined parts.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsMask,
    ::testing::Values(
        MaskCase{"json", R"({"OptionPassword":"a\"b","Password":"p","ProxyUserName":"u"})",
                 R"({"OptionPassword":"****","Password":"****","ProxyUserName":"u"})", false},
        MaskCase{"jsonAcrossParts",
                 R"({"ProxyPassword":"x"})" + std::string(VELTRA::combinedSettingsDelimiter) + R"({"Password":"y"})",
                 R"({"ProxyPassword":"****"})" + std::string(VELTRA::combinedSettingsDelimiter) +
                     R"({"Password":"****"})",
                 false},
        MaskCase{"jsonNameAsValue", R"({"Note":"Password","Password" :  "z"})",
                 R"({"Note":"Password","Password" :  "****"})", false},
        MaskCase{"debug", "UserName=bob\tPassword=s3cret\tProxyPassword=\tRegion=eu",
                 "UserName=bob\tPassword=****\tProxyPassword=****\tRegion=eu", true},
        MaskCase{"debugAcrossParts",
                 "A=1\tPassword=x" + std::string(VELTRA::combinedSettingsDelimiter) + "OptionPassword=y\tB=2",
                 "A=1\tPassword=****" + std::string(VELTRA::combinedSettingsDelimiter) + "OptionPassword=****\tB=2",
                 true},
        MaskCase{"debugOtherKeys", "MyPassword=keep\tB=Password=keep", "MyPassword=keep\tB=Password=keep", true}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return info.param.name; });

} // namespace
