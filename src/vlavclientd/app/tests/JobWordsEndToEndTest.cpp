// The job and progress words against the real vlavclientd under a temporary root, as root
// and as another user: the job lists the front ends read, jobs handed over, status
// changes, progress and the report-index rows it keeps, and a user's file actions.
#include "WordsTestSupport.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace Words;

class JobWords : public WordsTest {
protected:
    void prepare() override
    {
        std::filesystem::create_directories(empty);
        std::filesystem::create_directories(data + "/nobody");
        ::chown((data + "/nobody").c_str(), Nobody, Nobody);
        std::ofstream(rootsFile) << "root's";
        std::ofstream(ownFile) << "nobody's";
        ::chown(ownFile.c_str(), Nobody, Nobody);
    }

    // Jobs that never come due while the test runs, over an empty folder.
    Keys serverJob(const std::string& hash, const std::string& name) const
    {
        return {{"JobID", "srv-1"},       {"JobHash", hash},   {"JobType", "1"},   {"JobName", name},
                {"UserCanCancel", "TRUE"}, {"StartDate", Far}, {"Periodic", Far}, {"JobFolders", empty}};
    }
    Keys localJob(const std::string& id) const
    {
        return {{"JobID", id}, {"JobType", "2"}, {"IntervalMode", "9"}, {"Periodic", Far}, {"JobFolders", empty}};
    }
    static Keys With(Keys keys, const Keys& more)
    {
        for (const auto& [key, value] : more)
            keys[key] = value;
        return keys;
    }
    static std::string Status(const std::string& id, const std::string& status)
    {
        return "JOBSTATUS\n" + Job({{"JobID", id}}, {}, {{"JobStatus", status}});
    }
    std::string index(const std::string& id) const
    {
        return "sql SELECT ProfileID, StartDate != '', EndDate != '', Scope, State, FileCount, VirusCount, "
               "SuspiousCount FROM ScanReportGroup WHERE ProfileID = '" +
               id + "'";
    }

    const std::string Far = "2099-01-01T00:00:00";
    // The id of a scan of the GUI or the command-line client: "SOD-" and a UUID.
    const std::string UsersScan = "SOD-3e9a1f20-7c55-4d21-8b0e-2f6a9d4c1b77";
    std::string empty = data + "/empty";
    std::string rootsFile = data + "/roots.txt";
    std::string ownFile = data + "/nobody/own.txt";
};

TEST_F(JobWords, JobsAreListedTakenChangedAndKeptApartByUser)
{
    const Keys root1 = serverJob("h1", "first");
    const Keys local = With(localJob("loc-root"), {{"IsLocalJob", "TRUE"}});
    // What a user sends becomes a local job of his, whatever user id it names.
    const Keys users = With(localJob("SOS-u1"), {{"UserID", "0"}});
    const Keys usersStored = With(users, {{"IsLocalJob", "TRUE"}, {"UserID", "65534"}});
    const Keys users2 = localJob("SOS-u2");
    const Keys users2Stored = With(users2, {{"IsLocalJob", "TRUE"}, {"UserID", "65534"}});
    const Keys root2 = serverJob("h2", "second");

    // The management server's jobs first, then the local ones, each list in id order.
    const std::string listed = Stored(root1) + "\n" + Stored(usersStored) + "\n" + Stored(local) + "\n";
    Run({
        {Root, "GETTASK\n", "no reply"},
        {Nobody, "GETHQSTASK\n", "no reply"},
        {Root, "JOBTASK\n" + Job(root1), "no reply"},
        {Root, "JOBTASK\n" + Job(local), "no reply"},
        {Nobody, "JOBTASK\n" + Job(users), "no reply"},
        {Root, "GETTASK\n", listed},
        {Nobody, "GETTASK\n", listed},
        {Nobody, "GETHQSTASK\n", Stored(root1) + "\n"},
        // A user changes no job of the management server's nor of another user, and takes
        // no id the reports of a settings profile carry.
        {Nobody, "JOBTASK\n" + Job(root2), "no reply"},
        {Nobody, "JOBTASK\n" + Job(With(local, {{"JobName", "mine"}})), "no reply"},
        {Nobody, "JOBTASK\n" + Job(localJob("SOA-0")), "no reply"},
        {Nobody, "JOBTASK\n" + Job(localJob("SOD-1")), "no reply"},
        {Nobody, "JOBTASK\n" + Job({{"JobType", "1"}}), "no reply"},
        {Nobody, "JOBTASK\nno job", "no reply"},
        {Root, "GETTASK\n", listed},
        {Root, "log JOBTASK for job srv-1 refused for user 65534: the job is not his", "logged"},
        {Root, "log JOBTASK for job SOA-0 refused for user 65534: the id is reserved", "logged"},
        {Root, "log Job ID is not valid", "logged"},
        {Root, "log failed to parse job from no job", "logged"},
        // The management server's job: an unchanged hash changes nothing; a new one
        // replaces the definition and keeps the run's status.
        {Root, "JOBTASK\n" + Job(With(root1, {{"JobName", "renamed"}})), "no reply"},
        {Root, "GETHQSTASK\n", Stored(root1) + "\n"},
        {Root, "JOBTASK\n" + Job(root2, {}, {{"JobStatus", "4"}}), "no reply"},
        {Root, "GETHQSTASK\n", Stored(root2) + "\n"},
        // A list of jobs is taken element by element.
        {Nobody, "JOBTASKLIST\n" + Job(users2) + D + Job(localJob("SOA-1")), "no reply"},
        {Nobody, "JOBTASKLIST\nno list", "no reply"},
        {Root, "GETTASK\n", Stored(root2) + "\n" + Stored(usersStored) + "\n" + Stored(users2Stored) + "\n" +
                                Stored(local) + "\n"},
        {Root, "log failed to parse Job list", "logged"},
    });
}

TEST_F(JobWords, StatusChangesOfAUserTouchOnlyHisJobsAndTheCancelsTheServerAllows)
{
    const Keys server = serverJob("h1", "first");
    const Keys users = With(localJob("SOS-u1"), {{"IsLocalJob", "TRUE"}, {"UserID", "65534"}});
    const Keys local = With(localJob("loc-root"), {{"IsLocalJob", "TRUE"}});
    Run({
        {Root, "JOBTASK\n" + Job(server), "no reply"},
        {Root, "JOBTASK\n" + Job(local), "no reply"},
        {Nobody, "JOBTASK\n" + Job(localJob("SOS-u1")), "no reply"},
        {Nobody, Status("SOS-u1", "4"), "no reply"},
        {Nobody, Status("loc-root", "8"), "no reply"},
        {Nobody, Status("srv-1", "8"), "no reply"},
        {Nobody, Status("srv-1", "7"), "no reply"},
        {Root, "GETTASK\n", Stored(server, {}, {{"JobStatus", "7"}}) + "\n" +
                                Stored(users, {}, {{"JobStatus", "4"}}) + "\n" + Stored(local) + "\n"},
        // Removal requested: the job leaves the management server's list at the next pass,
        // and no later status brings it back.
        {Root, Status("srv-1", "8"), "no reply"},
        {Root, Status("srv-1", "0"), "no reply"},
        {Root, "GETHQSTASK\n", "no reply"},
        {Root, "GETTASK\n", Stored(server, {}, {{"JobStatus", "8"}}) + "\n" +
                                Stored(users, {}, {{"JobStatus", "4"}}) + "\n" + Stored(local) + "\n"},
        {Root, Status("no-such-job", "4"), "no reply"},
        {Root, "log Job can not be found", "logged"},
        {Root, "log JOBSTATUS for job loc-root refused for user 65534: the job is not his", "logged"},
    });
}

TEST_F(JobWords, ProgressIsRecordedInTheJobAndInItsReportIndexRow)
{
    const Keys local = With(localJob("loc-root"), {{"IsLocalJob", "TRUE"}});
    const Keys users = With(localJob("SOS-u1"), {{"IsLocalJob", "TRUE"}, {"UserID", "65534"}});
    Run({
        {Root, "JOBTASK\n" + Job(serverJob("h1", "first")), "no reply"},
        {Root, "JOBTASK\n" + Job(local), "no reply"},
        {Nobody, "JOBTASK\n" + Job(localJob("SOS-u1")), "no reply"},
        // The start: the scope the scan names, else the job's folders.
        {Root, "JOBSTART\nloc-root\n", "no reply"},
        {Root, index("loc-root"), "loc-root, 1, 0, " + empty + ", 0, 0, 0, 0\n"},
        {Nobody, "JOBSTART\n" + UsersScan + "\n/home|/tmp", "no reply"},
        {Root, index(UsersScan), UsersScan + ", 1, 0, /home|/tmp, 0, 0, 0, 0\n"},
        {Nobody, "JOBSTART\nsrv-1\n/x", "no reply"},
        {Root, "JOBSTART\nonly-one-line", "no reply"},
        {Root, index("srv-1"), ""},
        // The on-access history's row is the daemon's.
        {Nobody, "JOBSTART\nSOA\n/x", "no reply"},
        {Nobody, "JOBDONE\n0\nSOA-1\n1\n1\n1", "no reply"},
        {Root, index("SOA"), ""},
        {Root, index("SOA-1"), ""},
        {Root, "log JOBSTART for job SOA refused for user 65534: the job is not his", "logged"},
        {Root, "log JOBDONE for job SOA-1 refused for user 65534: the job is not his", "logged"},
        {Root, "log not enough information about the Job status", "logged"},
        // The counts while it runs.
        {Root, "TOTALFILECOUNT\nloc-root\n1,234", "no reply"},
        // An earlier count taken up late never lowers the one recorded.
        {Root, "TOTALFILECOUNT\nloc-root\n1,000", "no reply"},
        {Root, "SCANFILECOUNT\nloc-root\n56", "no reply"},
        {Nobody, "TOTALFILECOUNT\nloc-root\n9", "no reply"},
        {Nobody, "SCANFILECOUNT\nSOS-u1\n7", "no reply"},
        {Root, "TOTALFILECOUNT\nSOS-u1\nabc", "no reply"},
        {Root, "GETTASK\n",
         Stored(serverJob("h1", "first")) + "\n" +
             Stored(users, {}, {{"LastExecuteDate", "D"}, {"ScannedFileCount", "7"}}) +
             "\n" +
             Stored(local, {}, {{"LastExecuteDate", "D"}, {"ScannedFileCount", "56"}, {"TotalFileCount", "1234"}}) +
             "\n"},
        // The end: the job's status and counts, and its index row.
        {Root, "JOBDONE\n0\nloc-root\n10\n2\n1", "no reply"},
        {Root, "JOBDONE\n1\nSOS-u1\n0\n0\n0", "no reply"},
        {Nobody, "JOBDONE\n0\nloc-root\n99\n9\n9", "no reply"},
        {Nobody, "JOBDONE\n0\n" + UsersScan + "\n5\n1\n0", "no reply"},
        {Root, "JOBDONE\n0\nloc-root\n10\n2", "no reply"},
        // Counts of the ended runs that come late (their connections ran beside JOBDONE)
        // leave the final counts as they are; the total, which JOBDONE does not carry, is
        // taken when the counter finished after the scan.
        {Root, "SCANFILECOUNT\nloc-root\n4", "no reply"},
        {Root, "TOTALFILECOUNT\nloc-root\n5", "no reply"},
        {Root, "SCANFILECOUNT\nSOS-u1\n3", "no reply"},
        {Root, "TOTALFILECOUNT\nSOS-u1\n3", "no reply"},
        {Root, "log Job ID loc-root has ended; a late file count is not recorded", "logged"},
        {Root, index("loc-root"), "loc-root, 1, 1, " + empty + ", 1, 10, 2, 1\n"},
        {Root, index(UsersScan), UsersScan + ", 1, 1, /home|/tmp, 1, 5, 1, 0\n"},
        {Root, "GETTASK\n",
         Stored(serverJob("h1", "first")) + "\n" +
             Stored(users, {},
                    {{"InfectedFileCount", "0"}, {"JobStatus", "5"}, {"LastExecuteDate", "D"},
                     {"ScannedFileCount", "7"}, {"TotalFileCount", "3"}}) +
             "\n" +
             Stored(local, {},
                    {{"InfectedFileCount", "2"}, {"JobStatus", "3"}, {"LastExecuteDate", "D"},
                     {"ScannedFileCount", "10"}, {"TotalFileCount", "1234"}}) +
             "\n"},
    });
}

TEST_F(JobWords, AUsersFileActionTouchesOnlyFilesHeMayWrite)
{
    Run({
        {Nobody, "JOBTASK\n" + Job({{"JobID", "fa-1"}, {"JobType", "6"}, {"JobFolders", rootsFile}, {"ProfileID", "fa-test"}}),
         "no reply"},
        {Nobody, "JOBTASK\n" + Job({{"JobID", "fa-2"}, {"JobType", "6"}, {"JobFolders", ownFile}, {"ProfileID", "fa-test"}}),
         "no reply"},
        {Root, "file " + ownFile, "absent"},
        {Root, "sql SELECT ProfileID, State, FileName FROM ScanReport ORDER BY FileName",
         "fa-test, 5, " + ownFile + "\nfa-test, 32, " + rootsFile + "\n"},
        {Root, "file " + rootsFile, "present"},
        // File actions run once and are kept in no list.
        {Root, "GETTASK\n", "no reply"},
    });
}

} // namespace
