// An id that names a job is that job's owner's. Against the real vlavclientd: another user
// cannot make root's scheduled job id his through a file action before the job has run,
// and once the job is deleted its id stays root's, also where a database of an earlier
// version holds such a claim; so he neither erases root's history nor writes into it.
#include "WordsTestSupport.h"

namespace {

using namespace Words;

class JobIdOwners : public WordsTest {
protected:
    // The scan module looks at its jobs every second: a deletion takes effect at once.
    std::string settings() const override { return "ScanPackIntervalSeconds = 1\n"; }

    static std::string Infected(const std::string& path)
    {
        return "INFECTED\tEngineA : " + path + " : EICAR-Test-File";
    }
    // Root's job, due only in far years: it has not run, nothing is stored under its id.
    std::string ScheduledJob(const std::string& id) const
    {
        return "JOBTASK\n" +
               Job({{"JobID", id}, {"JobType", "1"}, {"StartDate", "2099-01-01T00:00:00"}, {"JobFolders", data}});
    }
    // One run of root's job as the scan reports it, then root deletes the job.
    static std::vector<Step> RunAndDelete(const std::string& id)
    {
        return {
            {Root, "JOBSTART\n" + id + "\n/r", "no reply"},
            {Root, "REPORT\n" + id + "\t/r1\t" + Infected("/r1"), "no reply"},
            {Root, "JOBDONE\n0\n" + id + "\n1\n1\n0", "no reply"},
            {Root, "sql SELECT ProfileID, FileName FROM ScanReport ORDER BY ID", id + ", /r1\n"},
            {Root, "JOBSTATUS\n" + Job({{"JobID", id}}, {}, {{"JobStatus", "8"}}), "no reply"},
            // The job is gone, and its id recorded as root's.
            {Root, "sql SELECT UserID FROM ReportOwner WHERE ProfileID = '" + id + "'", "0\n"},
            {Root, "GETTASK\n", "no reply"},
        };
    }
    // The user's attempt to erase the id's history, refused: root's rows stay.
    static std::vector<Step> HistoryStays(const std::string& id)
    {
        return {
            {Nobody, "DELETEREPORT\n{\"FileName\":\"\",\"ProfileID\":\"" + id + "\"}", "no reply"},
            {Nobody, "DELETEREPORT\n{\"ReportProfileIDs\":[\"" + id + "\"]}", "no reply"},
            {Root, "log DELETEREPORT of " + id + " refused for user 65534: the id is not his", "logged"},
            {Root, "sql SELECT ProfileID, FileName FROM ScanReport ORDER BY ID", id + ", /r1\n"},
            {Root, "sql SELECT ProfileID, State, FileCount FROM ScanReportGroup WHERE ProfileID = '" + id + "'",
             id + ", 1, 1\n"},
        };
    }
};

TEST_F(JobIdOwners, AFileActionCannotClaimTheIdOfRootsJobBeforeItRuns)
{
    const std::string id = "SOS-1c6e8f02-3b9d-4a57-8e14-d0f2a6b7c935";
    Run({
        {Root, ScheduledJob(id), "no reply"},
        // The user's file action names root's job as the history of its outcome.
        {Nobody,
         "JOBTASK\n" + Job({{"JobID", "fa-1"}, {"JobType", "7"}, {"JobFolders", "/nonexistent/x"}, {"ProfileID", id}}),
         "no reply"},
        {Root, "log JOBTASK for job fa-1 refused for user 65534: the history it names is not his", "logged"},
        {Root, "sql SELECT count(*) FROM ReportOwner WHERE ProfileID = '" + id + "'", "0\n"},
    });
    Run(RunAndDelete(id));
    Run(HistoryStays(id));
}

// A database of an earlier version holds the user's claim of root's job id: the claim
// goes with the job.
TEST_F(JobIdOwners, AClaimStoredBeforeDoesNotOutliveTheJob)
{
    const std::string id = "SOS-8a4b2c6d-0e1f-4a3b-9c5d-7e8f9a0b1c2d";
    Run({
        {Root, ScheduledJob(id), "no reply"},
        // The daemon makes the report tables at its first use of them.
        {Root, "JOBSTART\nSOD-tables\n/", "no reply"},
        {Root, "sql SELECT count(*) FROM ReportOwner", "0\n"},
    });
    ASSERT_TRUE(VeltraTesting::SqlQuery(database, "INSERT INTO ReportOwner (ProfileID, UserID) VALUES ('" + id +
                                                      "', 65534);",
                                        true)
                    .ok);
    Run(RunAndDelete(id));
    Run(HistoryStays(id));
}

} // namespace
