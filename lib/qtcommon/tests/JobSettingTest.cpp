/*
 * Checks how an answer of Base64 entries separated by 0x18 becomes jobs in a shared JobSetting,
 * and how the local ones become text again. Entry builds the input, ParseTask files each job under
 * its JobID in the local or the HQS list, and Ids reads a list's keys back for comparison.
 * JobsToString goes the other way, and its output is fed to a second parser to show that the round
 * trip keeps the local jobs.
 */
#include "qtcommon/JobSettingParser.h"

#include "vlavcommon/FastBase64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::IsEmpty;
using VELTRA::FastBase64;

namespace {

const std::string C = "==VELTRA=COMBINATEDSETTING=VELTRA==";

// The Base64 entry of a job whose job part is `jobPart` (a JSON object text).
std::string Entry(const std::string& jobPart, const std::string& statusPart = "{}")
{
    // The three parts are joined first and encoded as one text, so the separators show only after
    // decoding.
    return FastBase64::Encode(jobPart + C + "{}" + C + statusPart);
}

std::vector<std::string> Ids(const JobSetting::JobList& list)
{
    std::vector<std::string> ids;
    for (const auto& [id, job] : list)
        ids.push_back(id);
    return ids;
}

struct ParseCase {
    const char* name;
    std::string answer;
    bool result;
    std::vector<std::string> local;
    std::vector<std::string> hqs;
};

TEST(JobSettingParser, SortsTheEntriesOfAnAnswerIntoTheTwoLists)
{
    const std::string local = Entry("{\"JobID\":\"L1\",\"IsLocalJob\":\"TRUE\"}");
    const std::string server = Entry("{\"JobID\":\"H1\"}");
    // The result tells whether the answer could be used at all, not whether each entry was good:
    // three bad pieces before one good entry still give true, while an empty answer gives false.
    const ParseCase cases[] = {
        {"the daemon's form: every entry ends with 0x18", local + '\x18' + server + '\x18', true, {"L1"}, {"H1"}},
        {"empty pieces between entries", '\x18' + local + "\x18\x18" + server, true, {"L1"}, {"H1"}},
        {"the later of two entries with one id wins",
         Entry("{\"JobID\":\"A\",\"JobName\":\"first\"}") + '\x18' + Entry("{\"JobID\":\"A\",\"JobName\":\"second\"}"),
         true,
         {},
         {"A"}},
        {"bad entries are skipped, the rest is taken",
         "%%%not base64%%%\x18" + FastBase64::Encode("no settings text") + '\x18' + Entry("{\"JobName\":\"no id\"}") +
             '\x18' + server,
         true,
         {},
         {"H1"}},
        {"an empty answer", "", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh JobSetting for each case, because ParseTask adds to the lists already there.
        auto jobs = std::make_shared<JobSetting>();
        JobSettingParser parser(jobs);
        EXPECT_EQ(parser.ParseTask(c.answer), c.result);
        EXPECT_EQ(Ids(jobs->JobMap(JobMap_Local)), c.local);
        EXPECT_EQ(Ids(jobs->JobMap(JobMap_HQS)), c.hqs);
    }
}

TEST(JobSettingParser, TheLaterEntryReplacesTheJobAndEarlierCopiesStayValid)
{
    auto jobs = std::make_shared<JobSetting>();
    JobSettingParser parser(jobs);
    ASSERT_TRUE(parser.ParseTask(Entry("{\"JobID\":\"A\",\"JobName\":\"first\"}")));
    // This copies the list but not the jobs it points to. The old name survives in it only if the
    // second parse puts a new job in place of the old one instead of changing that one.
    const auto before = jobs->JobMap(JobMap_HQS);
    ASSERT_TRUE(parser.ParseTask(Entry("{\"JobID\":\"A\",\"JobName\":\"second\"}")));
    EXPECT_EQ(jobs->JobMap(JobMap_HQS).at("A")->getString("JobName", ""), "second");
    EXPECT_EQ(before.at("A")->getString("JobName", ""), "first");
}

TEST(JobSettingParser, WritesOnlyTheLocalJobsInIdOrder)
{
    auto jobs = std::make_shared<JobSetting>();
    JobSettingParser parser(jobs);
    EXPECT_EQ(parser.JobsToString(), "");
    ASSERT_TRUE(parser.ParseTask(Entry("{\"JobID\":\"b\",\"IsLocalJob\":\"TRUE\"}") + '\x18' +
                                 Entry("{\"JobID\":\"server\"}")));
    const std::string one = parser.JobsToString();
    EXPECT_EQ(one.find('\x18'), std::string::npos);
    // "b" stays from the earlier call, so the local list now holds two jobs although this answer
    // has one.
    ASSERT_TRUE(parser.ParseTask(Entry("{\"JobID\":\"a\",\"IsLocalJob\":\"TRUE\"}")));

    // "a" goes first, one separator between the two entries.
    const std::string all = parser.JobsToString();
    // Two entries give one 0x18, so there is none after the last, unlike the daemon's form.
    ASSERT_EQ(std::count(all.begin(), all.end(), '\x18'), 1);
    auto first = JobSettingParser::CreateJob();
    ASSERT_TRUE(first->fromString(FastBase64::Decode(all.substr(0, all.find('\x18')))));
    EXPECT_EQ(first->getString("JobID", ""), "a");
    // What is written reads back as the same local jobs.
    auto copy = std::make_shared<JobSetting>();
    ASSERT_TRUE(JobSettingParser(copy).ParseTask(all));
    EXPECT_THAT(Ids(copy->JobMap(JobMap_Local)), ElementsAre("a", "b"));
    EXPECT_THAT(Ids(copy->JobMap(JobMap_HQS)), IsEmpty());
}

TEST(JobSetting, AnUnusedTypeIsAnEmptyListAndClearingEmptiesOneList)
{
    JobSetting jobs;
    EXPECT_THAT(jobs.JobMap(JobMap_FileAction), IsEmpty());
    auto job = JobSettingParser::CreateJob();
    job->setString("JobID", "x");
    jobs.AddJob(JobMap_Local, job);
    jobs.AddJob(JobMap_HQS, job);
    // Both lists hold the same job, and clearing one must leave it in the other.
    jobs.ClearJobMap(JobMap_Local);
    EXPECT_THAT(jobs.JobMap(JobMap_Local), IsEmpty());
    EXPECT_THAT(Ids(jobs.JobMap(JobMap_HQS)), ElementsAre("x"));
}

// Even a well-formed entry gives false when there is no JobSetting to hold it.
TEST(JobSettingParser, WithoutJobSettingNothingIsParsedOrWritten)
{
    JobSettingParser parser(nullptr);
    EXPECT_FALSE(parser.ParseTask(Entry("{\"JobID\":\"A\"}")));
    EXPECT_EQ(parser.JobsToString(), "");
}

} // namespace
