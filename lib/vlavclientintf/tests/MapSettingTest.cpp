#include "vlavclientintf/MapSetting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using VELTRA::MapSetting;

namespace {

// A clock the test moves by hand.
struct ManualClock {
    std::shared_ptr<std::atomic<long long>> now = std::make_shared<std::atomic<long long>>(1700000000);
    VELTRA::SettingsClock fn() const
    {
        auto n = now;
        return [n] { return n->load(); };
    }
};

std::shared_ptr<MapSetting> table(std::vector<std::string> keys, const ManualClock& clock)
{
    return std::make_shared<MapSetting>(std::move(keys), clock.fn());
}

TEST(MapSettingText, MembersAreSortedStringsWithTheStamp)
{
    ManualClock clock;
    auto s = table({"A", "B"}, clock);
    EXPECT_EQ(s->toString(), "{}");
    s->setString("B", "x");
    s->setBool("A", true);
    EXPECT_EQ(s->toString(), R"({"A":"TRUE","B":"x","MAPSETTINGSUPDATETIMESTAMP":"1700000000"})");

    // Table order does not matter; numbers and truth values are strings.
    auto t = table({"Status", "Enable", "lower"}, clock);
    t->setInt32("Status", 2);
    t->setBool("Enable", true);
    t->setString("lower", "z");
    EXPECT_EQ(t->toString(),
              R"({"Enable":"TRUE","MAPSETTINGSUPDATETIMESTAMP":"1700000000","Status":"2","lower":"z"})");
}

struct Escape {
    const char* name;
    std::string value;
    std::string json; // the member's value as written
};

class MapSettingEscape : public ::testing::TestWithParam<Escape> {};

TEST_P(MapSettingEscape, WritesAndReadsBack)
{
    const Escape& c = GetParam();
    ManualClock clock;
    auto s = table({"V"}, clock);
    s->setString("V", c.value);
    const std::string text = s->toString();
    EXPECT_EQ(text, R"({"MAPSETTINGSUPDATETIMESTAMP":"1700000000","V":")" + c.json + "\"}");

    auto back = table({"V"}, clock);
    ASSERT_TRUE(back->fromString(text));
    EXPECT_EQ(back->getString("V", "?"), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapSettingEscape,
    ::testing::Values(Escape{"slash", "/var/run/veltra/avclient", "/var/run/veltra/avclient"},
                      Escape{"quote", "say \"hi\"", R"(say \"hi\")"},
                      Escape{"backslash", "a\\b", R"(a\\b)"},
                      Escape{"shortEscapes", "\b\t\n\f\r", R"(\b\t\n\f\r)"},
                      Escape{"otherControls", std::string("\0\a\v\x1f", 4), R"(\u0000\u0007\u000B\u001F)"},
                      Escape{"utf8", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
                      Escape{"del", "\x7f", "\x7f"}),
    [](const ::testing::TestParamInfo<Escape>& info) { return info.param.name; });

} // namespace
