/*
 * Pins down the text format and the merge rules of the three composite settings: a list of records
 * with one key table, a combination of several tables, and a list of whole combinations. A manual
 * clock that yields 1700000000 makes the timestamps in the expected texts exact. The tests build
 * up in that order, since a job list nests a CombinedSetting in each element. The last test shares
 * composites between threads and uses the default clock, so it checks counts and last writes
 * instead of exact texts.
 */
#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/DuplicatedSetting.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/RepeatedSetting.h"

#include "SettingsTestClock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace VELTRA;
using VeltraSettingsTest::ManualClock;

namespace {

// Short names for the separators, used to assemble expected texts. They must stay above the
// file-level constants that use them, because initialization within a file follows the order of
// definition.
const std::string R = repeateddelimiter;
const std::string C = combinedSettingsDelimiter;
const std::string D = duplicateddelimiter;

// The other tests build their texts from the same constants and would pass after a change of
// separator; only these literals would catch it.
TEST(SettingsText, SeparatorsAreFixed)
{
    EXPECT_EQ(R, "==VELTRA=REPEATEDSETTING=VELTRA==");
    EXPECT_EQ(C, "==VELTRA=COMBINATEDSETTING=VELTRA==");
    EXPECT_EQ(D, "==VELTRA=DUPLICATEDSETTING=VELTRA==");
}

// ---- RepeatedSetting ----

TEST(RepeatedSetting, GrowsByIndexAndJoinsRecords)
{
    ManualClock clock;
    RepeatedSetting list({"A", "B"}, clock.fn());
    // A new list already has one empty record, so its text is one empty object and not an empty
    // text.
    EXPECT_EQ(list.toString(), "{}");
    EXPECT_EQ(list.getRepeatedElemCount("anything"), 1u);

    // Writing index 2 of a one-record list creates records 1 and 2. The skipped records stay empty
    // and carry no timestamp, since only a write stamps a record.
    list.setRepeatedString("A", 2, "x");
    EXPECT_EQ(list.getSettingsCount(), 3u);
    EXPECT_EQ(list.toString(), "{}" + R + "{}" + R + R"({"A":"x","MAPSETTINGSUPDATETIMESTAMP":"1700000000"})");

    list.setRepeatedInt32("B", 0, 7);
    list.setRepeatedBool("A", 1, true);
    // Floats are written with six decimals, so 0.25 appears as 0.250000 in the text.
    list.setRepeatedFloat("B", 1, 0.25f);
    list.setRepeatedEnum("A", 0, 4294967295u); // same bits as -1
    EXPECT_EQ(list.toString(),
              R"({"A":"-1","B":"7","MAPSETTINGSUPDATETIMESTAMP":"1700000000"})" + R +
                  R"({"A":"TRUE","B":"0.250000","MAPSETTINGSUPDATETIMESTAMP":"1700000000"})" + R +
                  R"({"A":"x","MAPSETTINGSUPDATETIMESTAMP":"1700000000"})");

    // Reading beyond the last record gives the default instead of an error.
    EXPECT_EQ(list.getRepeatedString("A", 5, "dflt"), "dflt");
    EXPECT_EQ(list.getRepeatedString("A", 2, "dflt"), "x");
    EXPECT_EQ(list.getRepeatedInt32("B", 0, -1), 7);
    // Record 2 holds x, which is not a number, so the integer read falls back to its default.
    EXPECT_EQ(list.getRepeatedInt32("A", 2, -1), -1);
    EXPECT_FLOAT_EQ(list.getRepeatedFloat("B", 1, 0.f), 0.25f);
    EXPECT_TRUE(list.getRepeatedBool("A", 1, false));
    // Reads by key go to element 0.
    EXPECT_EQ(list.getInt32("B", 0), 7);
    EXPECT_EQ(list.getFieldNames().size(), 12u);
    // A key outside the table counts as filled, so isFilled cannot be used to find out whether a
    // key is known.
    EXPECT_TRUE(list.isFilled("Unknown"));
    EXPECT_TRUE(list.isFilled("A"));  // every record holds A
    EXPECT_FALSE(list.isFilled("B")); // record 2 does not hold B
}

TEST(RepeatedSetting, FromStringFillsAndKeepsSurplusElements)
{
    ManualClock clock;
    // The keys stand out of alphabetical order here on purpose: toString sorts them, so the
    // expected text below differs from this input.
    const std::string first = R"({"Name":"engine1","MAPSETTINGSUPDATETIMESTAMP":"1700000000"})";
    const std::string second = R"({"MAPSETTINGSUPDATETIMESTAMP":"1700000000","Name":"engine2","Version":"7"})";

    RepeatedSetting list({"Name", "Version"}, clock.fn());
    EXPECT_TRUE(list.fromString(first + R + second));
    ASSERT_EQ(list.getSettingsCount(), 2u);
    EXPECT_EQ(list.getRepeatedString("Name", 1, ""), "engine2");
    EXPECT_EQ(list.toString(), R"({"MAPSETTINGSUPDATETIMESTAMP":"1700000000","Name":"engine1"})" + R + second);

    // A shorter text leaves the third record as it was.
    list.setRepeatedString("Name", 2, "engine3");
    // The text and record 0 carry the same timestamp, and the text is still taken: an equal stamp
    // is not treated as outdated.
    EXPECT_TRUE(list.fromString(second));
    EXPECT_EQ(list.getRepeatedString("Name", 0, ""), "engine2");
    EXPECT_EQ(list.getRepeatedString("Name", 2, ""), "engine3");

    // A trailing separator makes an empty last piece, which its new element refuses.
    RepeatedSetting other({"Name"}, clock.fn());
    // The result is true although the last piece is refused; the refusal shows only in the empty
    // second record.
    EXPECT_TRUE(other.fromString(first + R));
    EXPECT_EQ(other.getSettingsCount(), 2u);
    EXPECT_EQ(other.getSettingByPos(1)->toString(), "{}");
    // The empty text: element 0 refuses it and stays as it is.
    EXPECT_TRUE(other.fromString(""));
    EXPECT_EQ(other.getRepeatedString("Name", 0, ""), "engine1");

    // Removing by key leaves the record of this list untouched, in contrast to CombinedSetting
    // further down.
    other.remove("Name");
    EXPECT_EQ(other.getRepeatedString("Name", 0, ""), "engine1");
}

// ---- CombinedSetting ----

const std::vector<std::vector<std::string>> kJobTables = {
    {"JobID", "JobName", "ProfileID"},
    {"ProfileID", "ScanArchives"},
    {"JobStatus", "Progress"},
};

// ProfileID stands in two of the job tables, which is what makes the lookup order visible.
TEST(CombinedSetting, KeysGoToTheFirstTableThatHoldsThem)
{
    ManualClock clock;
    CombinedSetting job(kJobTables, clock.fn());
    EXPECT_EQ(job.toString(), "{}" + C + "{}" + C + "{}");
    EXPECT_EQ(job.getSettingsCount(), 3u);

    // Only the first table gets the ProfileID, as the expected text shows: the second part holds
    // ScanArchives but no ProfileID.
    job.setString("ProfileID", "p1");
    job.setBool("ScanArchives", true);
    // A write to a key that no table holds is dropped silently, and the read then returns the
    // default.
    job.setString("NoSuchKey", "x");
    EXPECT_EQ(job.getString("NoSuchKey", "dflt"), "dflt");
    EXPECT_EQ(job.toString(), R"({"MAPSETTINGSUPDATETIMESTAMP":"1700000000","ProfileID":"p1"})" + C +
                                  R"({"MAPSETTINGSUPDATETIMESTAMP":"1700000000","ScanArchives":"TRUE"})" + C + "{}");
    EXPECT_TRUE(job.isFilled("ProfileID"));
    EXPECT_FALSE(job.isFilled("JobStatus"));

    // Filled in the second table only still counts.
    job.getSettingByPos(0)->setString("ProfileID", "");
    job.getSettingByPos(1)->setString("ProfileID", "p2");
    // isFilled looks through the tables until one has a value, while getString stops at the first
    // table that knows the key. A key can thus be filled and still read as empty.
    EXPECT_TRUE(job.isFilled("ProfileID"));
    EXPECT_EQ(job.getString("ProfileID", "dflt"), ""); // the first table answers

    // remove clears the key in every table.
    job.getSettingByPos(0)->setString("ProfileID", "p1");
    job.remove("ProfileID");
    EXPECT_FALSE(job.isFilled("ProfileID"));

    // A replaced part is read and written from then on.
    auto status = std::make_shared<MapSetting>(std::vector<std::string>{"JobStatus"}, clock.fn());
    // The part is shared and not copied: a write through the combination shows up in the object
    // passed in.
    job.setSettingByPos(status, 2);
    job.setString("JobStatus", "done");
    EXPECT_EQ(status->getString("JobStatus", ""), "done");
    EXPECT_EQ(job.getSettingByPos(2), status);
    // Positions run from 0 to 2 here; one past the end and a negative position both give a null
    // pointer.
    EXPECT_EQ(job.getSettingByPos(3), nullptr);
    EXPECT_EQ(job.getSettingByPos(-1), nullptr);
    // Access by index belongs to the list types; a combination throws instead of returning the
    // default.
    EXPECT_THROW(job.getRepeatedString("JobStatus", 0, ""), Poco::NotImplementedException);
}

// One input for fromString, with the expected result and the full text afterwards, so a refused
// input is also checked for leaving no trace.
struct CombinedCase {
    const char* name;
    std::string text;
    bool taken;
    std::string after;
};

// GoogleTest finds this overload by argument type and prints the case name instead of a dump of
// the object.
void PrintTo(const CombinedCase& c, std::ostream* os) { *os << c.name; }

class CombinedFromString : public ::testing::TestWithParam<CombinedCase> {};

TEST_P(CombinedFromString, TakesOnePiecePerTable)
{
    const auto& c = GetParam();
    ManualClock clock;
    CombinedSetting job(kJobTables, clock.fn());
    // One write per table gives all three parts the timestamp 1700000000, against which the pieces
    // of the cases are compared.
    job.setString("JobID", "1");
    job.setString("ScanArchives", "TRUE");
    job.setString("Progress", "10");
    EXPECT_EQ(job.fromString(c.text), c.taken);
    EXPECT_EQ(job.toString(), c.after);
}

// The state before fromString, expected again wherever a text is refused as a whole.
const std::string kJobBefore = R"({"JobID":"1","MAPSETTINGSUPDATETIMESTAMP":"1700000000"})" + C +
                               R"({"MAPSETTINGSUPDATETIMESTAMP":"1700000000","ScanArchives":"TRUE"})" + C +
                               R"({"MAPSETTINGSUPDATETIMESTAMP":"1700000000","Progress":"10"})";

// With parts stamped 1700000000, pieces stamped 1699999999 and 5 are older and refused, while
// 1700000001 is taken. One accepted piece is enough for true. The taken part then shows
// 1700000000, the local clock's time and not the piece's own. A wrong number of pieces is refused
// before a table changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CombinedFromString,
    ::testing::Values(
        CombinedCase{"twoPiecesForThree", "{}" + C + "{}", false, kJobBefore},
        CombinedCase{"noSeparator", R"({"JobID":"2"})", false, kJobBefore},
        CombinedCase{"onlyNewerPieceTaken",
                     R"({"JobID":"2","MAPSETTINGSUPDATETIMESTAMP":"1699999999"})" + C +
                         R"({"MAPSETTINGSUPDATETIMESTAMP":"1700000001","ScanArchives":"FALSE"})" + C +
                         R"({"MAPSETTINGSUPDATETIMESTAMP":"5","Progress":"99"})",
                     true,
                     R"({"JobID":"1","MAPSETTINGSUPDATETIMESTAMP":"1700000000"})" + C +
                         R"({"MAPSETTINGSUPDATETIMESTAMP":"1700000000","ScanArchives":"FALSE"})" + C +
                         R"({"MAPSETTINGSUPDATETIMESTAMP":"1700000000","Progress":"10"})"},
        CombinedCase{"allRefused",
                     R"({"JobID":"2","MAPSETTINGSUPDATETIMESTAMP":"1"})" + C +
                         R"({"MAPSETTINGSUPDATETIMESTAMP":"1"})" + C + R"({"MAPSETTINGSUPDATETIMESTAMP":"1"})",
                     false, kJobBefore}),
    [](const ::testing::TestParamInfo<CombinedCase>& info) { return info.param.name; });

// ---- DuplicatedSetting: a job list ----

std::string jobText(const std::string& id, const std::string& name, const std::string& profile,
                    const std::string& status)
{
    // Keys are listed in the sorted order that toString produces, and the stamp equals the manual
    // clock's, so the result can be compared character by character.
    return R"({"JobID":")" + id + R"(","JobName":")" + name +
           R"(","MAPSETTINGSUPDATETIMESTAMP":"1700000000","ProfileID":")" + profile + R"("})" + C +
           R"({"MAPSETTINGSUPDATETIMESTAMP":"1700000000","ProfileID":")" + profile + R"(","ScanArchives":"TRUE"})" +
           C + R"({"JobStatus":")" + status + R"(","MAPSETTINGSUPDATETIMESTAMP":"1700000000"})";
}

TEST(DuplicatedSetting, JobListOfTwoJobsOfThreeTables)
{
    ManualClock clock;
    const std::string golden = jobText("1", "Full scan", "full", "done") + D + jobText("2", "Home", "quick", "idle");
    // The whole job list has to fit on one line of text.
    EXPECT_EQ(golden.find('\n'), std::string::npos);

    // Built from jobs.
    std::vector<std::shared_ptr<ISettings>> jobs;
    for (auto [id, name, profile, status] : {std::array<const char*, 4>{"1", "Full scan", "full", "done"},
                                             std::array<const char*, 4>{"2", "Home", "quick", "idle"}}) {
        auto job = std::make_shared<CombinedSetting>(kJobTables, clock.fn());
        job->setString("JobID", id);
        job->setString("JobName", name);
        // ProfileID is written through the two positions, because a write by key on the job would
        // reach only the first table.
        job->getSettingByPos(0)->setString("ProfileID", profile);
        job->getSettingByPos(1)->setString("ProfileID", profile);
        job->setBool("ScanArchives", true);
        job->setString("JobStatus", status);
        jobs.push_back(job);
    }
    DuplicatedSetting built(jobs);
    EXPECT_EQ(built.toString(), golden);

    // Parsed with a template.
    DuplicatedSetting parsed(std::make_shared<CombinedSetting>(kJobTables, clock.fn()));
    EXPECT_EQ(parsed.toString(), "");
    ASSERT_TRUE(parsed.fromString(golden));
    ASSERT_EQ(parsed.getSettingsCount(), 2u);
    // The answer is 0 although both jobs hold a JobID, so the length of the list has to come from
    // getSettingsCount.
    EXPECT_EQ(parsed.getRepeatedElemCount("JobID"), 0u);
    EXPECT_EQ(parsed.getRepeatedString("JobName", 1, ""), "Home");
    // Nested positions: job 1 of the list, then table 2 of that job, the one holding JobStatus.
    EXPECT_EQ(parsed.getSettingByPos(1)->getSettingByPos(2)->getString("JobStatus", ""), "idle");
    EXPECT_EQ(parsed.toString(), golden);

    // Writes by index never grow the list.
    parsed.setRepeatedString("JobStatus", 2, "x");
    EXPECT_EQ(parsed.getSettingsCount(), 2u);
    parsed.setRepeatedString("JobStatus", 1, "running");
    EXPECT_EQ(parsed.getRepeatedString("JobStatus", 1, ""), "running");

    // A copy shares its elements.
    auto copy = parsed.makeISetting();
    copy->setRepeatedString("JobName", 0, "Renamed");
    EXPECT_EQ(parsed.getRepeatedString("JobName", 0, ""), "Renamed");

    // A text replaces the whole list.
    EXPECT_TRUE(parsed.fromString(jobText("3", "One", "p", "s")));
    EXPECT_EQ(parsed.getSettingsCount(), 1u);
    EXPECT_EQ(parsed.getString("JobID", ""), "3");
}

// Two pieces for three tables are refused by the job, yet the list already has the element made
// for it. A false result therefore does not mean an unchanged list.
TEST(DuplicatedSetting, RefusedPiecesLeaveEmptyElements)
{
    ManualClock clock;
    DuplicatedSetting list(std::make_shared<CombinedSetting>(kJobTables, clock.fn()));
    EXPECT_FALSE(list.fromString(R"({"JobID":"1"})" + C + "{}"));
    ASSERT_EQ(list.getSettingsCount(), 1u);
    EXPECT_EQ(list.toString(), "{}" + C + "{}" + C + "{}");

    // Without a template nothing can be parsed.
    std::vector<std::shared_ptr<ISettings>> none;
    DuplicatedSetting empty(none);
    EXPECT_FALSE(empty.fromString(jobText("1", "a", "b", "c")));
    EXPECT_EQ(empty.getSettingsCount(), 0u);
    EXPECT_EQ(empty.toString(), "");
}

// ---- One composite shared between threads ----

TEST(CompositeSettings, ConcurrentWritersReadersAndTexts)
{
    constexpr int kRounds = 60;
    auto list = std::make_shared<RepeatedSetting>(std::vector<std::string>{"Name", "Version"});
    // Neither composite gets a manual clock here, so written records carry the real time.
    DuplicatedSetting jobs(std::make_shared<CombinedSetting>(kJobTables));
    const std::string twoJobs = jobText("1", "a", "b", "c") + D + jobText("2", "d", "e", "f");

    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Each thread owns ten indexes: thread 0 writes 0 to 9 and thread 3 writes 30 to
                // 39. The blocks never overlap, so the final contents are known despite the
                // unknown order of the threads.
                list->setRepeatedString("Name", t * 10 + static_cast<unsigned>(i % 10), "n" + std::to_string(i));
                // Four threads replace the same list with the same text, so a parse must succeed
                // even while another one runs.
                EXPECT_TRUE(jobs.fromString(twoJobs));
                // Another thread may replace the list between the parse and this write, so the
                // name is not checked afterwards.
                jobs.setRepeatedString("JobName", 1, "x");
            }
        });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            auto mirror = list->makeISetting();
            // The list is read as text while others make it grow; this step checks only that it
            // runs through, not its result.
            mirror->fromString(list->toString());
            const std::string text = jobs.toString();
            // The reader may come before the first parse and then sees an empty text; otherwise at
            // least one complete job with its inner separators must show.
            EXPECT_TRUE(text.empty() || text.find(C) != std::string::npos);
        }
    });
    // The final counts and values are fixed only after the writers have ended, so the joins must
    // come before the checks.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(list->getSettingsCount(), 40u);
    // Index 39 belongs to thread 3 and is written whenever i ends in 9; with 60 rounds the last
    // such i is 59, which leaves n59.
    EXPECT_EQ(list->getRepeatedString("Name", 39, ""), "n" + std::to_string(kRounds - 1));
    EXPECT_EQ(jobs.getSettingsCount(), 2u);
}

} // namespace
