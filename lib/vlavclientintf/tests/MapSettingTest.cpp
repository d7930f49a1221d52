/*
 * Checks a settings table that holds every value as text and exchanges it as a flat JSON object.
 * Each change stamps the table with the clock's time and keeps a list of emptied keys, and both
 * travel in the text form beside the values. Reading a text back merges it: the incoming stamp
 * decides whether it is taken, then its values and removal list are applied. The tests drive a
 * manual clock so that stamps are exact, and a final group covers typed reads, bookkeeping and
 * many threads writing at once.
 */
#include "vlavclientintf/MapSetting.h"

#include "SettingsTestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using VELTRA::MapSetting;

namespace {

using VeltraSettingsTest::ManualClock;

std::shared_ptr<MapSetting> table(std::vector<std::string> keys, const ManualClock& clock)
{
    return std::make_shared<MapSetting>(std::move(keys), clock.fn());
}

TEST(MapSettingText, MembersAreSortedStringsWithTheStamp)
{
    ManualClock clock;
    auto s = table({"A", "B"}, clock);
    // A table that was never written has no stamp, so its text is an empty object.
    EXPECT_EQ(s->toString(), "{}");
    s->setString("B", "x");
    s->setBool("A", true);
    EXPECT_EQ(s->toString(), R"({"A":"TRUE","B":"x","MAPSETTINGSUPDATETIMESTAMP":"1700000000"})");

    // Table order does not matter; numbers and truth values are strings.
    auto t = table({"Status", "Enable", "lower"}, clock);
    // Members come out in byte order, so upper-case names precede lower-case ones: "Status" stands
    // before "lower" although the table names them in another order.
    t->setInt32("Status", 2);
    t->setBool("Enable", true);
    t->setString("lower", "z");
    EXPECT_EQ(t->toString(),
              R"({"Enable":"TRUE","MAPSETTINGSUPDATETIMESTAMP":"1700000000","Status":"2","lower":"z"})");
}

// One value and its exact JSON spelling. The value is a std::string because one case holds a NUL
// byte, which a C string would cut short.
struct Escape {
    const char* name;
    std::string value;
    std::string json; // the member's value as written
};

void PrintTo(const Escape& c, std::ostream* os) { *os << c.name; }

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
    // Reading back into a second table on the same clock works because the text carries no older
    // stamp than the table, which has none yet.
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


TEST(MapSettingText, RemovalListFollowsEmptiness)
{
    ManualClock clock;
    auto s = table({"A", "B", "ProxyUserName", "ProxyPassword"}, clock);
    s->setString("A", "1");
    s->setString("B", "x");
    *clock.now = 1700000005;
    // Setting an empty text counts as a removal: "A" leaves the members, enters the removal list,
    // and the stamp moves on to the new time.
    s->setString("A", "");
    EXPECT_EQ(s->toString(),
              R"({"B":"x","MAPSETTINGSREMOVEVALUEKEY":"A","MAPSETTINGSUPDATETIMESTAMP":"1700000005"})");
    s->remove("ProxyUserName");
    s->setString("ProxyPassword", "");
    // The list is in alphabetical order, not in the order of removal or of the table:
    // ProxyUserName was emptied first and is listed last.
    EXPECT_EQ(s->getString(MapSetting::RemoveListKey, ""), "A,ProxyPassword,ProxyUserName");
    // Filling a key takes it off the list, whichever typed setter does it. "FALSE" counts as
    // filled, since only an empty text means removed. With no key left, the list itself drops out
    // of the text.
    s->setString("A", "2");
    s->setInt32("ProxyPassword", 1);
    s->setBool("ProxyUserName", false);
    EXPECT_EQ(s->toString(), R"({"A":"2","B":"x","MAPSETTINGSUPDATETIMESTAMP":"1700000005",)"
                             R"("ProxyPassword":"1","ProxyUserName":"FALSE"})");

    // remove keeps the key held but empty.
    s->remove("A");
    // A held but empty key reads as an empty string, not as the default, while a number read from
    // it gives the default. The string default is used for a key that is not held, as the last
    // check shows.
    EXPECT_EQ(s->getString("A", "dflt"), "");
    EXPECT_EQ(s->getInt32("A", 42), 42);
    EXPECT_FALSE(s->isFilled("A"));
    EXPECT_EQ(s->getString("Unknown", "dflt"), "dflt");
}

// One text offered to a table that already holds A and B. The table's own stamp comes from
// storedStamp, and "after" is the whole text form, so an unwanted change to another key shows up
// too.
struct Incoming {
    const char* name;
    long long storedStamp;
    std::string text;
    bool taken;
    std::string after; // text form afterwards (clock at 1700000100)
};

void PrintTo(const Incoming& c, std::ostream* os) { *os << c.name; }

class MapSettingFromString : public ::testing::TestWithParam<Incoming> {};

TEST_P(MapSettingFromString, StampRefusalAndRemovalLists)
{
    const Incoming& c = GetParam();
    ManualClock clock;
    *clock.now = c.storedStamp;
    auto s = table({"A", "B", "C"}, clock);
    s->setString("A", "a");
    // Both values are set while the clock stands at storedStamp. It moves to 1700000100 only
    // afterwards, so that stamp in the result proves that the incoming text changed the table.
    s->setString("B", "b");
    *clock.now = 1700000100;
    EXPECT_EQ(s->fromString(c.text), c.taken);
    EXPECT_EQ(s->toString(), c.after);
}

// The untouched table. Refused texts must leave exactly this, and so must the empty object, which
// is accepted but changes nothing, not even the stamp.
const std::string kBefore = R"({"A":"a","B":"b","MAPSETTINGSUPDATETIMESTAMP":"1700000050"})";

// With a stored stamp of 1700000050 a text stamped ...049 is refused and ...050 is taken. An
// incoming removal list clears its keys without being listed again, while a JSON null clears the
// key and lists it. A key outside the table, such as "Other", is skipped. JSON true is stored as
// lower-case "true", and a stamp may contain thousands separators.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapSettingFromString,
    ::testing::Values(
        Incoming{"olderStampRefused", 1700000050, R"({"A":"new","MAPSETTINGSUPDATETIMESTAMP":"1700000049"})", false,
                 kBefore},
        Incoming{"equalStampTaken", 1700000050, R"({"A":"new","MAPSETTINGSUPDATETIMESTAMP":"1700000050"})", true,
                 R"({"A":"new","B":"b","MAPSETTINGSUPDATETIMESTAMP":"1700000100"})"},
        Incoming{"newerStampTaken", 1700000050,
                 R"({"C":"c","MAPSETTINGSUPDATETIMESTAMP":"1,700,000,060","Other":"ignored"})", true,
                 R"({"A":"a","B":"b","C":"c","MAPSETTINGSUPDATETIMESTAMP":"1700000100"})"},
        Incoming{"storedZeroNeverRefuses", 0, R"({"A":"new","MAPSETTINGSUPDATETIMESTAMP":"5"})", true,
                 R"({"A":"new","B":"b","MAPSETTINGSUPDATETIMESTAMP":"1700000100"})"},
        Incoming{"noStampTaken", 1700000050, R"({"C":"c"})", true,
                 R"({"A":"a","B":"b","C":"c","MAPSETTINGSUPDATETIMESTAMP":"1700000100"})"},
        Incoming{"removalListClears", 1700000050,
                 R"({"C":"c","MAPSETTINGSREMOVEVALUEKEY":"A,B","MAPSETTINGSUPDATETIMESTAMP":"1700000060"})", true,
                 R"({"C":"c","MAPSETTINGSUPDATETIMESTAMP":"1700000100"})"},
        Incoming{"nullClearsAndIsListed", 1700000050, R"({"A":null,"MAPSETTINGSUPDATETIMESTAMP":"1700000060"})", true,
                 R"({"B":"b","MAPSETTINGSREMOVEVALUEKEY":"A","MAPSETTINGSUPDATETIMESTAMP":"1700000100"})"},
        Incoming{"numberAndTruth", 1700000050, R"({"A":5,"C":true,"MAPSETTINGSUPDATETIMESTAMP":1700000060})", true,
                 R"({"A":"5","B":"b","C":"true","MAPSETTINGSUPDATETIMESTAMP":"1700000100"})"},
        Incoming{"emptyObject", 1700000050, "{}", true, kBefore},
        Incoming{"array", 1700000050, R"(["A","x"])", false, kBefore},
        Incoming{"notJson", 1700000050, "A=x", false, kBefore},
        Incoming{"emptyText", 1700000050, "", false, kBefore}),
    [](const ::testing::TestParamInfo<Incoming>& info) { return info.param.name; });

TEST(MapSetting, TypedReads)
{
    ManualClock clock;
    auto s = table({"K"}, clock);
    struct Case {
        std::string text;
        int i32;
        long long i64;
        unsigned u32;
        double d;
        bool b;
    };
    // The defaults differ from what the texts would give, so a failed conversion can be seen.
    // Booleans work otherwise: an empty text gives the default true, but any filled text other
    // than "TRUE" gives false, even "true".
    const Case cases[] = {
        {"", -1, -1, 7, 0.5, true},                   // empty: every default
        {"1,024", 1024, 1024, 1024, 1024.0, false},    // "," thousands separator
        {"12abc", -1, -1, 7, 0.5, false},             // trailing letters
        {"-3", -3, -3, 7, -3.0, false},               // negative: no unsigned / enum
        {"TRUE", -1, -1, 7, 0.5, true},               // only upper case is true
        {"true", -1, -1, 7, 0.5, false},
        {"2.5", -1, -1, 7, 2.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        s->setString("K", c.text);
        EXPECT_EQ(s->getInt32("K", -1), c.i32);
        EXPECT_EQ(s->getInt64("K", -1), c.i64);
        EXPECT_EQ(s->getUInt32("K", 7), c.u32);
        EXPECT_EQ(s->getEnum("K", 7), c.u32);
        // The unsigned 64-bit read shares the expected value of the 32-bit one: "-3" is refused by
        // both, which yields 7, and no case exceeds 32 bits.
        EXPECT_EQ(s->getUInt64("K", 7), c.u32);
        EXPECT_DOUBLE_EQ(s->getDouble("K", 0.5), c.d);
        EXPECT_EQ(s->getBool("K", true), c.b);
    }
    // Doubles are written with six decimals, so the text is longer than the number needs.
    s->setDouble("K", 2.5);
    EXPECT_EQ(s->getString("K", ""), "2.500000");
    // A negative enum can be written, although the table above shows that getEnum answers a
    // negative text with its default.
    s->setEnum("K", -2);
    EXPECT_EQ(s->getString("K", ""), "-2");
    s->setUInt64("K", 18446744073709551615ULL);
    EXPECT_EQ(s->getUInt64("K", 0), 18446744073709551615ULL);
}

TEST(MapSetting, StructureAndBookkeeping)
{
    ManualClock clock;
    auto s = table({"A", "B"}, clock);
    // The two bookkeeping names follow the table's keys, in this fixed order, and count as fields.
    EXPECT_EQ(s->getFieldNames(),
              (std::vector<std::string>{"A", "B", MapSetting::TimestampKey, MapSetting::RemoveListKey}));
    s->setString("A", "1");
    EXPECT_EQ(s->debugString(), "A=1\tB=\tMAPSETTINGSUPDATETIMESTAMP=1700000000\tMAPSETTINGSREMOVEVALUEKEY=");
    EXPECT_EQ(s->getFilledElemNames(), (std::vector<std::string>{"A", MapSetting::TimestampKey}));
    // An unknown key has type 0 here; a layered view without layers answers -1 instead.
    EXPECT_EQ(s->getKeyType("nope"), 0);
    EXPECT_TRUE(s->hasKey("B"));
    EXPECT_FALSE(s->hasKey("Z"));
    // A key outside the table can be held, but takes no part in the text.
    s->setString("Z", "z");
    EXPECT_EQ(s->getString("Z", ""), "z");
    EXPECT_FALSE(s->isFilled("Z"));
    EXPECT_EQ(s->toString(), R"({"A":"1","MAPSETTINGSUPDATETIMESTAMP":"1700000000"})");

    // A copy lists the bookkeeping names twice, its text form is the same.
    auto copy = s->makeISetting();
    // The copy is built from the four field names of the source, and its own two bookkeeping names
    // are added once more, which makes six.
    EXPECT_EQ(copy->getFieldNames().size(), 6u);
    ASSERT_TRUE(copy->fromString(s->toString()));
    EXPECT_EQ(copy->toString(), s->toString());

    try {
        // The exception's text is the method name directly followed by "not implemented", and it
        // is compared exactly. FAIL is reached only if the call returns normally.
        s->setRepeatedInt32("A", 0, 1);
        FAIL() << "no exception";
    } catch (const Poco::NotImplementedException& e) {
        EXPECT_EQ(e.message(), "setRepeatedInt32not implemented");
        EXPECT_EQ(e.code(), 0);
    }
    EXPECT_THROW(s->checkPresence("A"), Poco::NotImplementedException);

    MapSetting none;
    // Without a key table the incoming text is refused, even though it is valid JSON with a filled
    // member.
    EXPECT_FALSE(none.fromString(R"({"A":"1"})"));
    EXPECT_EQ(none.toString(), "{}");
}

// Setters from many threads at once: every removal-list update must survive (a lost
// update would leave a key listed although it is filled, or the text malformed).
TEST(MapSetting, ConcurrentWritersKeepTheBookkeepingConsistent)
{
    // Each writer owns one key, so the values do not collide. What the writers share is the
    // removal list and the stamp, which every write updates.
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::vector<std::string> keys;
    for (int t = 0; t < kThreads; ++t)
        keys.push_back("K" + std::to_string(t));
    // One fixed clock: the mirror's own writes never make it newer than the source.
    ManualClock clock;
    auto s = std::make_shared<MapSetting>(keys, clock.fn());
    auto mirror = std::make_shared<MapSetting>(keys, clock.fn());

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // The empty text puts the key on the shared list and the next write takes it off
                // again, so each round changes the list twice per thread.
                s->setString(keys[t], "");
                s->setString(keys[t], "v" + std::to_string(i));
            }
        });
    // Takes snapshots while the writers run. Every one must be well-formed JSON and pass the stamp
    // check, or fromString returns false.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            EXPECT_TRUE(mirror->fromString(s->toString()));
    });
    for (auto& th : threads)
        th.join();

    // The default "?" tells a list that is held and empty from one that was never created.
    EXPECT_EQ(s->getString(MapSetting::RemoveListKey, "?"), "");
    for (const auto& k : keys)
        EXPECT_EQ(s->getString(k, ""), "v" + std::to_string(kRounds - 1));
    // The last snapshot taken by the thread may predate the final writes, so the mirror is brought
    // up to date once more before its values are compared with "v299".
    ASSERT_TRUE(mirror->fromString(s->toString()));
    for (const auto& k : keys)
        EXPECT_EQ(mirror->getString(k, ""), "v" + std::to_string(kRounds - 1));
}

} // namespace

namespace {

// A value is text as it was set: "${name}" in a folder name a user chose is part of the
// name, never replaced by another setting's value.
TEST(MapSettingText, AValueIsTakenAsItStands)
{
    // "probe" is a real key with a value, so a table that expanded the placeholder would return
    // "/data/elsewhere".
    ManualClock clock;
    auto s = table({"probe", "path"}, clock);
    s->setString("probe", "elsewhere");
    s->setString("path", "/data/${probe}");
    EXPECT_EQ(s->getString("path", ""), "/data/${probe}");
}

} // namespace
