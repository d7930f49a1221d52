/*
 * Checks how VLDateTimeParser turns text into UTC times and what it returns for text it cannot
 * match. The local zone is process-wide state in TZ, so the fixture saves it before each test and
 * puts it back afterwards, while the tests switch it through Zone.
 */
#include "vlavclientintf/VLDateTimeParser.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

const char* kJobFormat = "%Y-%m-%dT%H:%M:%S";

class VLDateTimeParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // Keeps an unset TZ apart from an empty one, which TearDown could not tell from m_tz
        // alone.
        m_hadTz = tz != nullptr;
        m_tz = tz ? tz : "";
    }
    void TearDown() override
    {
        if (m_hadTz)
            ::setenv("TZ", m_tz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // The C library may keep using the old zone until tzset rereads TZ.
    static void Zone(const char* tz)
    {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    static std::string Utc(const Poco::DateTime& t) { return Poco::DateTimeFormatter::format(t, kJobFormat); }

private:
    bool m_hadTz = false;
    std::string m_tz;
};

TEST_F(VLDateTimeParserTest, ReadsTextsAsLocalTimeUnlessMarkedUtc)
{
    struct {
        const char* zone; // POSIX TZ: "AAA-2" is two hours east of UTC
        std::string format;
        const char* text;
        const char* utc;
    } cases[] = {
        {"AAA-2", kJobFormat, "2024-01-02T03:04:05", "2024-01-02T01:04:05"},
        {"AAA+5", kJobFormat, "2024-01-02T23:30:00", "2024-01-03T04:30:00"},
        {"AAA+0", kJobFormat, "2024-02-29T12:00:00", "2024-02-29T12:00:00"},
        {"AAA-2", Poco::DateTimeFormat::ISO8601_FORMAT, "2024-01-02T03:04:05Z", "2024-01-02T03:04:05"},
        // A differential in the text is not applied; the machine's is.
        {"AAA-2", Poco::DateTimeFormat::ISO8601_FORMAT, "2024-01-02T03:04:05+05:00", "2024-01-02T01:04:05"},
        // A "Z" anywhere marks the text as UTC.
        {"AAA-2", "%Y-%m-%dZ%H:%M:%S", "2024-01-02Z03:04:05", "2024-01-02T03:04:05"},
    };
    for (const auto& c : cases) {
        // Set before the parser is built, so construction and parsing both see this zone. With
        // "AAA+5", 23:30 local plus five hours gives 04:30 UTC on the next day.
        Zone(c.zone);
        EXPECT_EQ(Utc(VLDateTimeParser(c.format).parse(c.text)), c.utc) << c.zone << " " << c.text;
    }
}

TEST_F(VLDateTimeParserTest, TextThatDoesNotMatchGivesTheCurrentTime)
{
    // With a zone off UTC, a fallback time wrongly shifted by the two-hour offset would land
    // outside the before/after bracket.
    Zone("AAA-2");
    const VLDateTimeParser parser(kJobFormat);
    for (const char* text : {"", "yesterday", "N/A", "2024-13-45T99:99:99", "2024-01-02T25:00:00"}) {
        const Poco::DateTime before;
        const Poco::DateTime parsed = parser.parse(text);
        const Poco::DateTime after;
        EXPECT_LE(before, parsed) << text;
        EXPECT_LE(parsed, after) << text;
    }
}

} // namespace
