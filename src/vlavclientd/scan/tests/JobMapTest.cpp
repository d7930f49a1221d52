// A job list and the jobs its status selections pick for removal, stop and start.
#include "vlavclientd/JobMap.h"

#include "JobTestSupport.h"

#include "testing/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using JobTest::MakeJob;
using JobTest::Status;
using testing::ElementsAre;

// A null job is shown as "(null)", because a JobMap can hold and list entries without a job.
std::vector<std::string> Ids(const std::list<std::shared_ptr<VELTRA::ISettings>>& jobs)
{
    std::vector<std::string> ids;
    for (const auto& job : jobs)
        ids.push_back(job ? job->getString("JobID", "") : "(null)");
    return ids;
}

TEST(JobMap, KeepsOneJobPerIdInIdOrder)
{
    JobMap map;
    auto first = MakeJob({{"JobID", "b"}});
    auto second = MakeJob({{"JobID", "b"}, {"JobName", "later"}});
    map.InsertJob("b", first);
    map.InsertJob("a", MakeJob({{"JobID", "a"}}));
    // Ids are compared by case and sorted by character code: "B" (0x42) is another job than "b"
    // and comes before "a" (0x61).
    map.InsertJob("B", MakeJob({{"JobID", "B"}}));
    map.InsertJob("b", second);
    map.InsertJob("c", nullptr);
    EXPECT_THAT(Ids(map.RetrieveJobs()), ElementsAre("B", "a", "b", "(null)"));
    // This compares pointers: the map hands out the object that was inserted last, not a copy.
    EXPECT_EQ(map.FindJobById("b"), second);
    EXPECT_TRUE(map.IsJobInList("a"));
    // The null entry "c" is listed by RetrieveJobs, yet it does not count as a job in the list.
    EXPECT_FALSE(map.IsJobInList("c"));
    EXPECT_FALSE(map.IsJobInList("d"));
    map.RemoveJob("a");
    // Removing an id the map does not hold changes nothing.
    map.RemoveJob("d");
    EXPECT_EQ(map.FindJobById("a"), nullptr);
    EXPECT_THAT(Ids(map.RetrieveJobs()), ElementsAre("B", "b", "(null)"));
}

TEST(JobMap, RemovalPassesDropDeletedAndDoneLocalFileActionsAndReopenInterruptedJobs)
{
    VeltraTesting::LogCapture log("AVClient.Scan.RetrieveJobs");
    JobMap map;
    // An empty list leaves the first pass to come.
    EXPECT_TRUE(map.RetrieveToRemoveJobs().empty());

    const std::map<std::string, JobTest::Values> jobs = {
        {"working", {{"JobType", "1"}, {"JobStatus", "6"}}},
        {"startup-executed", {{"JobType", "2"}, {"IntervalMode", "5"}, {"JobStatus", "3"}}},
        {"startup-open", {{"JobType", "2"}, {"IntervalMode", "5"}, {"JobStatus", "0"}}},
        {"deleted", {{"JobType", "2"}, {"JobStatus", "8"}}},
        {"local-done", {{"JobType", "4"}, {"IsLocalJob", "TRUE"}, {"JobStatus", "1"}}},
        {"local-failed", {{"JobType", "3"}, {"IsLocalJob", "TRUE"}, {"JobStatus", "2"}}},
        {"local-scan-done", {{"JobType", "1"}, {"IsLocalJob", "TRUE"}, {"JobStatus", "1"}}},
        {"server-done", {{"JobType", "4"}, {"JobStatus", "1"}}},
    };
    // These pointers share the jobs with the map, so a status the map changes is seen here, and
    // one set here is seen by the map.
    std::map<std::string, std::shared_ptr<VELTRA::ISettings>> stored;
    for (const auto& [id, values] : jobs) {
        auto keys = values;
        keys["JobID"] = id;
        stored[id] = MakeJob(keys);
        map.InsertJob(id, stored[id]);
    }
    map.InsertJob("null", nullptr);
    // An entry whose job lost its id is never selected, not even for deletion.
    map.InsertJob("lost-id", MakeJob({{"JobStatus", "8"}}));

    // "server-done" stays because it is not marked as a local job, and "local-scan-done" because
    // its type is 1. The null entry is named under its map key, as it has no JobID to read.
    EXPECT_THAT(map.RetrieveToRemoveJobs(), ElementsAre("deleted", "local-done", "local-failed", "null"));
    EXPECT_TRUE(log.contains("job pointer of null is null", Poco::Message::PRIO_ERROR));
    // The first pass over a filled list reopens what an earlier run left behind: working (6) and
    // executed start-up (3) jobs go back to 0.
    EXPECT_EQ(Status(stored["working"]), "0");
    EXPECT_EQ(Status(stored["startup-executed"]), "0");
    EXPECT_EQ(Status(stored["startup-open"]), "0");

    // Later passes: a working job stays working; an open start-up job is marked executed.
    stored["working"]->setString("JobStatus", "6");
    // The same four ids come again: the pass names the jobs to remove but leaves the removal to
    // its caller.
    EXPECT_THAT(map.RetrieveToRemoveJobs(), ElementsAre("deleted", "local-done", "local-failed", "null"));
    EXPECT_EQ(Status(stored["working"]), "6");
    EXPECT_EQ(Status(stored["startup-executed"]), "3");
    EXPECT_EQ(Status(stored["startup-open"]), "3");
    EXPECT_EQ(Status(stored["server-done"]), "1");
}

TEST(JobMap, StopAndStartPassesSelectByStatus)
{
    JobMap map;
    for (int status = 0; status <= 8; ++status) {
        const std::string id = "s" + std::to_string(status);
        map.InsertJob(id, MakeJob({{"JobID", id}, {"JobStatus", std::to_string(status)}}));
    }
    map.InsertJob("none", MakeJob({{"JobID", "none"}}));
    map.InsertJob("lost-id", MakeJob({{"JobStatus", "0"}}));
    map.InsertJob("null", nullptr);
    // A job without a status is selected like one with status 0, while 1, 5, 7 and 8 are left out.
    // "lost-id" has status 0 but no JobID, so it is skipped, as is the null entry.
    EXPECT_THAT(Ids(map.RetrieveToStartJobs()), ElementsAre("none", "s0", "s2", "s3", "s4", "s6"));
    EXPECT_THAT(Ids(map.RetrieveToStopJobs()), ElementsAre("s7"));
}

} // namespace
