// One job fired: its checks, a scan that cannot start, and the file actions of types 3
// to 8 with the report each sends.
#include "vlavclientd/ScanJob.h"

#include "JobTestSupport.h"

#include "vlavclientd/FileActionJobRunner.h"

#include "vlavscantest/CommandRecorder.h"

#include "vlavclientd/JobSetting.h"
#include "vlavclientd/JobStatusChange.h"
#include "vlavclientd/JobValues.h"
#include "vlavclientdtest/WatchedJob.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlavquarantine/FileOperation.h"
#include "vlsocket/AbortSignal.h"

#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using JobTest::FullReport;
using JobTest::MakeJob;
using JobTest::Status;
using JobTest::Values;

constexpr uid_t Nobody = 65534;

class ScanJobTest : public ::testing::Test {
protected:
    ScanJobContext Context() const
    {
        ScanJobContext context;
        context.commandSocketPath = recorder.Path();
        context.quarantineFolder = quarantine;
        // Nothing listens there.
        context.scanServerSocket = root("/var/run/veltra/avsock");
        context.timings.connectFailurePause = Poco::Timespan(0, 1000);
        return context;
    }

    // Fires a job made of `values` under its id; the reports it sent.
    std::vector<FullReport> Fire(const std::shared_ptr<VELTRA::ISettings>& job)
    {
        recorder.Clear();
        ScanJob scanJob({}, job, Context());
        scanJob.Invoke(job->getString("JobID", ""));
        return JobTest::FullReports(recorder.Messages());
    }

    // The one report of a file action.
    FullReport Act(const Values& values)
    {
        const auto reports = Fire(MakeJob(values));
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? FullReport{} : reports.front();
    }

    // A file below the data folder with `content`; its path.
    std::string Write(const std::string& name, const std::string& content = "x") const
    {
        root.writeFile("/data/" + name, content);
        return root("/data/" + name);
    }

    // Moves the file into the quarantine under `profileId`; the entry's content path.
    std::string Quarantined(const std::string& path, const std::string& profileId) const
    {
        std::string entry = path;
        EXPECT_TRUE(VELTRA::FileOperation(quarantine, VELTRA::Requester::Root(), root("/var/run/veltra/avsock"))
                        .execMoveToQuarantine(entry, "EICAR-Test-File", profileId));
        return entry;
    }

    VeltraTesting::TempRoot root;
    std::string quarantine = root("/private/var/veltra/qpath/");
    ScanTest::CommandRecorder recorder{root("/var/run/veltra/avclient")};
    VeltraTesting::LogCapture log{"AVClient.Scan.ScanJob"};
};

TEST_F(ScanJobTest, FiredUnderAnotherNameOrWithoutAJobItDoesNothing)
{
    ScanJob none({}, nullptr, Context());
    none.Invoke("x");
    EXPECT_TRUE(
        log.contains("starting Job failed, Job x is not available nullptr detected", Poco::Message::PRIO_ERROR));

    auto job = MakeJob({{"JobID", "a"}, {"JobType", "1"}});
    ScanJob scanJob({}, job, Context());
    scanJob.Invoke("b");
    EXPECT_TRUE(log.contains("Job ID does not matched a != b", Poco::Message::PRIO_ERROR));
    EXPECT_EQ(Status(job), "");
    EXPECT_TRUE(recorder.Messages().empty());
}

TEST_F(ScanJobTest, ScanWithoutAScanServerIsAnErrorAndSendsNothing)
{
    // No type: a scan.
    auto job = MakeJob({{"JobID", "scan"}, {"JobFolders", root("/data")}});
    ScanJob scanJob({}, job, Context());
    EXPECT_EQ(scanJob.Status(), Poco::Task::TASK_IDLE);
    scanJob.Invoke("scan");
    EXPECT_EQ(Status(job), "2");
    EXPECT_TRUE(log.contains("Job ID scan has type 0 ", Poco::Message::PRIO_INFORMATION));
    EXPECT_TRUE(log.contains("Scan server does not run", Poco::Message::PRIO_ERROR));
    EXPECT_FALSE(scanJob.HasRun());
    EXPECT_FALSE(scanJob.Running());
    // Nothing runs: stopping changes nothing.
    scanJob.Stop();
    EXPECT_EQ(Status(job), "2");
    EXPECT_TRUE(recorder.Messages().empty());
}

TEST_F(ScanJobTest, AnyTypeAboveTwoIsAFileAction)
{
    auto job = MakeJob({{"JobID", "minus"}, {"JobType", "-1"}});
    ScanJob scanJob({}, job, Context());
    EXPECT_EQ(scanJob.Status(), Poco::Task::TASK_FINISHED);
    scanJob.Invoke("minus");
    // No file named: an error, and no report.
    EXPECT_TRUE(log.contains("Job with ID minus has no file path", Poco::Message::PRIO_ERROR));
    EXPECT_EQ(Status(job), "2");
    EXPECT_TRUE(recorder.Messages().empty());
}

TEST_F(ScanJobTest, FileActionsReportTheirOutcome)
{
    const std::string moved = Write("moved.txt");
    const std::string deleted = Write("deleted.txt");
    const std::string other = Write("other.txt");
    const std::string uncured = Write("uncured.txt", "infected");
    const std::string restoredEntry = Quarantined(Write("restored.txt"), "SOD-1");
    const std::string purgedEntry = Quarantined(Write("purged.txt"), "SOD-2");
    const struct {
        std::string name;
        Values job;
        std::string state;
        std::string first;          // the first line: the profile id
        std::string quarantineFile; // "entry": a content path in the quarantine
    } cases[] = {
        {"move", {{"JobType", "5"}, {"JobFolders", moved}, {"ProfileID", "P"}, {"VirusName", "EICAR-Test-File"}},
         "6", "P", "entry"},
        {"delete", {{"JobType", "6"}, {"JobFolders", deleted}, {"VirusName", "VLTEST-PUP"}}, "5", "", ""},
        {"delete a missing file", {{"JobType", "6"}, {"JobFolders", root("/data/none")}}, "19", "", ""},
        {"an unknown action", {{"JobType", "9"}, {"JobFolders", other}}, "32", "", ""},
        // No scan server, so no cure profile root holds: no cure is tried ("Virus disinfection failed").
        {"cure without the cure profile", {{"JobType", "4"}, {"JobFolders", uncured}}, "4", "", ""},
        // The profile id comes back from the entry.
        {"restore", {{"JobType", "3"}, {"JobFolders", root("/data/restored.txt")}, {"QuarantinePath", restoredEntry}},
         "9", "SOD-1", root("/data/restored.txt")},
        {"restore without an entry named, file present", {{"JobType", "3"}, {"JobFolders", other}}, "32", "", ""},
        {"restore without an entry named, no file", {{"JobType", "3"}, {"JobFolders", root("/data/none")}}, "19", "",
         ""},
        {"restore a missing entry", {{"JobType", "3"}, {"JobFolders", other}, {"QuarantinePath", quarantine + "gone"}},
         "19", "", ""},
        {"delete an entry",
         {{"JobType", "7"}, {"JobFolders", root("/data/purged.txt")}, {"QuarantinePath", purgedEntry}}, "5", "SOD-2",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Values values = c.job;
        values["JobID"] = "job";
        values["UserID"] = "0";
        const FullReport report = Act(values);
        EXPECT_EQ(report.get("State"), c.state);
        EXPECT_EQ(report.first, c.first);
        EXPECT_EQ(report.get("ReportType"), "1");
        EXPECT_EQ(report.get("FileName"), values["JobFolders"]);
        EXPECT_EQ(report.get("UserID"), "0");
        // What was found stays with the outcome.
        EXPECT_EQ(report.get("VirusName"), values["VirusName"]);
        EXPECT_FALSE(report.get("Date").empty());
        if (c.quarantineFile == "entry")
            EXPECT_EQ(report.get("QuarantineFile").rfind(quarantine, 0), 0u) << report.get("QuarantineFile");
        else
            EXPECT_EQ(report.get("QuarantineFile"), c.quarantineFile);
    }
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_FALSE(fs::exists(deleted));
    EXPECT_EQ(root.readFile("/data/uncured.txt"), "infected");
    EXPECT_TRUE(fs::exists(root("/data/restored.txt")));
    EXPECT_FALSE(fs::exists(restoredEntry));
    EXPECT_FALSE(fs::exists(purgedEntry));
    EXPECT_FALSE(fs::exists(purgedEntry + ".ifo"));
}

TEST_F(ScanJobTest, FileActionReportNamesTheJob)
{
    const struct {
        Values job;
        std::string reportGuid, transactionGuid, sender, profile;
    } cases[] = {
        {{{"JobID", "local"}, {"IsLocalJob", "TRUE"}, {"TransactionID", "T-1"}, {"ProfileID", "P"}},
         VELTRA::FastBase64::Encode(root("/data/named.txt")), "", "0", "P"},
        {{{"JobID", "server"}, {"TransactionID", "T-1"}}, "", "T-1", "", ""},
        {{{"JobID", "GUI-7"}, {"IsLocalJob", "TRUE"}}, VELTRA::FastBase64::Encode(root("/data/named.txt")), "GUI-7", "",
         ""},
    };
    for (const auto& c : cases) {
        Values values = c.job;
        SCOPED_TRACE(values["JobID"]);
        values["JobType"] = "6";
        // Backslashes are taken for slashes.
        std::string path = root("/data/named.txt");
        std::replace(path.begin(), path.end(), '/', '\\');
        values["JobFolders"] = path;
        Write("named.txt");
        const FullReport report = Act(values);
        EXPECT_EQ(report.get("State"), "5");
        EXPECT_EQ(report.get("FileName"), root("/data/named.txt"));
        EXPECT_EQ(report.get("ReportGUID"), c.reportGuid);
        EXPECT_EQ(report.get("TransactionGUID"), c.transactionGuid);
        EXPECT_EQ(report.get("Sender"), c.sender);
        EXPECT_EQ(report.get("ProfileID"), c.profile);
        EXPECT_EQ(report.first, c.profile);
    }
}

TEST_F(ScanJobTest, AFileActionIsDoneOnce)
{
    const std::string file = Write("once.txt");
    auto job = MakeJob({{"JobID", "once"}, {"JobType", "6"}, {"JobFolders", file}});
    EXPECT_EQ(Fire(job).size(), 1u);
    EXPECT_EQ(Status(job), "1");
    Write("once.txt");
    EXPECT_TRUE(Fire(job).empty());
    // Under way elsewhere: left alone too.
    job->setString("JobStatus", "6");
    EXPECT_TRUE(Fire(job).empty());
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(ScanJobTest, AUsersFileActionTouchesOnlyWhatTheUserMayWrite)
{
    const std::string roots = Write("roots.txt");
    // His file in his own folder, and one of his in root's folder, which he may write but
    // not take away.
    const std::string users = Write("own/users.txt");
    const std::string stuck = Write("stuck.txt");
    for (const std::string& path : {root(""), root("/data")})
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    for (const std::string& path : {root("/data/own"), users, stuck})
        ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
    const Values user = {{"JobID", "user"}, {"IsLocalJob", "TRUE"}, {"UserID", std::to_string(Nobody)}};
    auto act = [&](Values values, const std::string& type, const std::string& file) {
        values["JobType"] = type;
        values["JobFolders"] = file;
        return Act(values).get("State");
    };
    EXPECT_EQ(act(user, "6", roots), "32");
    EXPECT_EQ(act(user, "5", roots), "32");
    EXPECT_TRUE(fs::exists(roots));
    EXPECT_EQ(act(user, "6", stuck), "32");
    EXPECT_TRUE(fs::exists(stuck));
    EXPECT_EQ(act(user, "6", users), "5");
    EXPECT_FALSE(fs::exists(users));
    // The management server's order (and root's own) acts with root's rights.
    EXPECT_EQ(act({{"JobID", "server"}, {"UserID", std::to_string(Nobody)}}, "6", roots), "5");
    EXPECT_FALSE(fs::exists(roots));
}

// A disinfection the daemon's stop breaks off (its calls to the scan server end at the
// stop signal) did nothing: no report, the status it had, the file or entry as it was.
TEST_F(ScanJobTest, AFileActionTheStopBreaksOffChangesNothingAndReportsNothing)
{
    const std::string file = Write("cure.txt", "infected");
    const std::string entry = Quarantined(Write("entry.txt", "infected"), "SOD-1");
    const Values cases[] = {
        {{"JobType", "4"}, {"JobFolders", file}},
        {{"JobType", "8"}, {"JobFolders", root("/data/entry.txt")}, {"QuarantinePath", entry}},
    };
    for (Values values : cases) {
        SCOPED_TRACE(values["JobType"]);
        values["JobID"] = "cut";
        values["JobStatus"] = "0";
        auto job = MakeJob(values);
        ScanJobContext context = Context();
        context.timings.abort = std::make_shared<VELTRA::AbortSignal>();
        context.timings.abort->raise();
        recorder.Clear();
        ScanJob scanJob({}, job, context);
        scanJob.Invoke("cut");
        EXPECT_TRUE(scanJob.Interrupted());
        EXPECT_EQ(Status(job), "0");
        EXPECT_TRUE(recorder.Messages().empty());
    }
    EXPECT_EQ(root.readFile("/data/cure.txt"), "infected");
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(root("/data/entry.txt")));
    EXPECT_TRUE(log.contains("Job with ID cut is broken off as the daemon stops; it runs again",
                             Poco::Message::PRIO_INFORMATION));
}

// The runner keeps a file action the stop broke off queued, with those behind it, and
// starts none of them.
TEST_F(ScanJobTest, TheRunnerKeepsWhatTheStopBrokeOffAndStartsNothingMore)
{
    ScanJobContext context = Context();
    context.timings.abort = std::make_shared<VELTRA::AbortSignal>();
    context.timings.abort->raise();
    const std::string deleted = Write("later.txt");
    FileActionJobRunner runner(
        [&](const std::shared_ptr<VELTRA::ISettings>& job) {
            return std::make_unique<ScanJob>(ScanJob::Options(), job, context);
        },
        5);
    runner.AddNewJob("a", MakeJob({{"JobID", "a"}, {"JobType", "4"}, {"JobFolders", Write("cure.txt", "infected")}}));
    runner.AddNewJob("b", MakeJob({{"JobID", "b"}, {"JobType", "6"}, {"JobFolders", deleted}}));
    Poco::Thread thread;
    thread.start(runner);
    // The runner ends by itself.
    EXPECT_TRUE(thread.tryJoin(20000));
    runner.cancel();
    if (thread.isRunning())
        thread.join();
    EXPECT_EQ(runner.RetrieveJobs().size(), 2u);
    EXPECT_TRUE(fs::exists(deleted));
    EXPECT_TRUE(recorder.Messages().empty());
}

} // namespace

namespace {

// The scan's end marks the job ended before its JOBDONE reaches the daemon; the relay may
// read the job in between, so the counts must already be the run's.
TEST(ScanJobEnd, TheRunsCountsAreInPlaceWhenTheStatusSaysTheJobEnded)
{
    auto job = std::make_shared<DaemonTest::WatchedJob>();
    job->setEnum("JobType", 1);
    job->setUInt64("ScannedFileCount", 1); // from the progress sent while it ran
    job->setEnum("JobStatus", JobValues::Working);
    job->seen.clear();
    VELTRA::ScanTask::Counts counts;
    counts.scanned = 3;
    counts.infected = 1;
    ScanJob::RecordEnd(job, false, counts);
    ASSERT_EQ(job->seen.size(), 1u);
    EXPECT_EQ(job->seen[0].status, JobValues::Finished);
    EXPECT_EQ(job->seen[0].scanned, 3u);
    EXPECT_EQ(job->seen[0].infected, 1u);
}

// A new run zeroes the counts before the job reads as working: progress recorded once it
// reads so is the new run's and stays, and no client sees the last run's counts with it.
TEST(ScanJobEnd, ANewRunsCountsAreZeroWhenTheStatusSaysWorking)
{
    auto job = std::make_shared<DaemonTest::WatchedJob>();
    job->setEnum("JobType", 1);
    job->setUInt64("ScannedFileCount", 50);
    job->setUInt64("InfectedFileCount", 2);
    job->setEnum("JobStatus", JobValues::Finished);
    job->seen.clear();
    ASSERT_TRUE(JobSetting::SetStatus(job, JobValues::Working));
    ASSERT_EQ(job->seen.size(), 1u);
    EXPECT_EQ(job->seen[0].status, JobValues::Working);
    EXPECT_EQ(job->seen[0].scanned, 0u);
    EXPECT_EQ(job->seen[0].infected, 0u);
    // A change refused leaves the counts as they are.
    job->setUInt64("ScannedFileCount", 7);
    EXPECT_FALSE(JobSetting::SetStatus(job, JobValues::Working, [](int) { return false; }));
    EXPECT_EQ(job->getUInt64("ScannedFileCount", 0), 7u);
}

} // namespace

namespace {

// A job that a client deletes while the run's end is being recorded (between the run's
// look at the status and its writing of the end): the deletion is asked for the way the
// daemon's JOBSTATUS handler asks for it.
class DeletedDuringTheEnd : public DaemonTest::WatchedJob {
public:
    void setUInt64(const std::string& key, const unsigned long long& value) override
    {
        WatchedJob::setUInt64(key, value);
        if (key == "InfectedFileCount" && self)
            JobStatusChange::Set(self, JobValues::DeleteRequested);
    }
    std::shared_ptr<DeletedDuringTheEnd> self;
};

TEST(ScanJobEnd, ADeletionThatComesWhileTheEndIsRecordedStays)
{
    for (const bool cancelled : {false, true}) {
        auto job = std::make_shared<DeletedDuringTheEnd>();
        job->setEnum("JobType", 1);
        job->setEnum("JobStatus", JobValues::Working);
        job->self = job;
        ScanJob::RecordEnd(job, cancelled, VELTRA::ScanTask::Counts{});
        job->self.reset();
        EXPECT_EQ(JobStatusChange::Of(job), JobValues::DeleteRequested) << "cancelled " << cancelled;
        // Nor do a stop, a failure or the scan module's pass write over it.
        ScanJob::RecordFailure(job);
        JobSetting::SetStatus(job, JobValues::Working);
        EXPECT_EQ(JobStatusChange::Of(job), JobValues::DeleteRequested) << "cancelled " << cancelled;
    }
}

} // namespace
