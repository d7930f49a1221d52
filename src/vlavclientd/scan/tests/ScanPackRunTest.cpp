// The scan module's jobs run against the real scan server, on a scheduler whose clock the
// test moves, with a recorder standing in for the daemon's command socket.
#include "vlavclientd/ScanPack.h"

#include "JobTestSupport.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/SettingsManager.h"
#include "vlavclientdtest/FakeSchedulerClock.h"
#include "vlavscantest/CommandRecorder.h"
#include "vlavscantest/ScanServerTest.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using JobTest::Eventually;
using JobTest::MakeJob;
using JobTest::Status;
using JobTest::WithWord;
using testing::ElementsAre;

// The fixture puts a whole scan module together around the real scan server, and its tests follow
// a job from filing to its last message. A test writes files, files a job and calls
// Invoke("scanpack"), the pass that hands the job to the scheduler. Moving the shared clock makes
// later jobs due. The run then talks to the scan server and sends its lines to the recorder, while
// its state goes into the job's own settings object, which the test still holds. Runs end in the
// background, so results are polled for.
class ScanPackRunTest : public ScanTest::ScanServerTest {
protected:
    void SetUp() override
    {
        ScanTest::ScanServerTest::SetUp();
        settings->Init();
        scheduler.start();
    }

    void TearDown() override
    {
        Stop();
        scheduler.stop();
        settings->Stop();
    }

    // With a profile source given, the server socket stays as TestOptions set it; without one, the
    // job context gets the running server's socket. The returned reference is good only until Stop
    // or another Start.
    ScanPack& Start(ScanProfileSource profiles = {})
    {
        ScanPack::Options options = JobTest::TestOptions(root, scheduler, clock, recorder.Path());
        if (profiles)
            options.jobContext.defaultProfile = profiles;
        else
            options.jobContext.scanServerSocket = server->SocketPath();
        pack = std::make_unique<ScanPack>(options);
        pack->init(&host);
        return *pack;
    }

    // The module stops as at the daemon's end: its lists written, its jobs gone.
    void Stop()
    {
        // A test may already have stopped the pack itself, in which case TearDown finds it null
        // here.
        if (pack)
            pack->stop();
        pack.reset();
    }

    // The job is looked up anew at each poll, and a job not yet scheduled counts as not ended.
    // HasRun is needed too, since a job that has yet to start is not running either.
    bool Ended(const std::string& id)
    {
        return Eventually([&] {
            ScanJob* job = pack->scheduledJob(id);
            return job && job->HasRun() && !job->Running();
        });
    }

    // Hands back the same object the pack was given, so a test can watch JobStatus change or edit
    // it as a command would.
    std::shared_ptr<VELTRA::ISettings> File(JobMap_Type list, const JobTest::Values& values)
    {
        auto job = MakeJob(values);
        pack->add_job(list, job);
        return job;
    }

    std::shared_ptr<VeltraTesting::FakeSchedulerClock> clock =
        std::make_shared<VeltraTesting::FakeSchedulerClock>(std::time(nullptr));
    VELTRA::Scheduler scheduler{clock};
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
    JobTest::RecordingHost host{settings};
    ScanTest::CommandRecorder recorder{root("/var/run/veltra/avclient")};
    // Declared last, so destroyed first: the pack was given the host's address and works with the
    // scheduler above.
    std::unique_ptr<ScanPack> pack;
};

TEST_F(ScanPackRunTest, AJobWithAStartTimeScansAtThatTimeAndReportsItsTotals)
{
    const std::string eicar = write("a/eicar.com", VeltraTesting::EicarString());
    write("a/clean1.txt", "clean");
    write("a/sub/clean2.txt", "clean");
    ScanPack& pack = Start();
    auto job = File(JOBMAP_LOCAL, {{"JobID", "at-noon"}, {"JobType", "1"}, {"Engines", "1"},
                                   {"JobFolders", data + "/a"}, {"StartDate", JobTest::DateText(clock->now() + 120)},
                                   {"IsLocalJob", "TRUE"}, {"FileAction", "3"}});
    pack.Invoke("scanpack");
    // The scan server runs an engine: it counts as running, and no update is forced.
    EXPECT_EQ(settings->Setting(VELTRA::GroupId::CSTA)->getString("ScanServerRunning", ""), "TRUE");
    EXPECT_TRUE(host.notices().empty());
    // The job is due at 120 s, so 119 s must leave it waiting. Without waitUntilIdle the empty
    // recorder could merely mean that the scheduler had not looked yet.
    clock->advance(119);
    ASSERT_TRUE(clock->waitUntilIdle());
    EXPECT_TRUE(recorder.Messages().empty());

    clock->advance(1);
    ASSERT_TRUE(Ended("at-noon"));
    // The job recorded its own end; the daemon's JOBDONE handler records the same.
    EXPECT_EQ(Status(job), "1");
    const auto messages = recorder.Messages();
    EXPECT_THAT(WithWord(messages, "JOBSTART"), ElementsAre("JOBSTART\nat-noon\n"));
    EXPECT_THAT(WithWord(messages, "REPORT"),
                ElementsAre("REPORT\nat-noon\t" + eicar + "\tINFECTED\tEngineB : " + eicar + " : EICAR-Test-File"));
    // Three files were scanned, the one in the subfolder included, and one of them was infected.
    EXPECT_THAT(WithWord(messages, "JOBDONE"), ElementsAre("JOBDONE\n0\nat-noon\n3\n1\n0"));
    EXPECT_THAT(WithWord(messages, "TOTALFILECOUNT"), ElementsAre("TOTALFILECOUNT\nat-noon\n3"));

    // Finished: later passes leave it alone, and the list keeps it.
    clock->advance(60);
    pack.Invoke("scanpack");
    ASSERT_TRUE(clock->waitUntilIdle());
    EXPECT_EQ(WithWord(recorder.Messages(), "JOBSTART").size(), 1u);
    // Stopping writes the lists, which a second pack, never initialised, then reads back from
    // disk.
    Stop();
    ScanPack reread(ScanPack::Options{});
    ASSERT_TRUE(reread.loadjob(root("/var/log/veltra/local_job.lst"), JOBMAP_LOCAL));
    ASSERT_NE(reread.find_job("at-noon"), nullptr);
    EXPECT_EQ(Status(reread.find_job("at-noon")), "1");
}

TEST_F(ScanPackRunTest, WithoutADefaultProfileTheJobScansThroughTheBuiltInSettingsAndEnds)
{
    write("b/clean.txt", "clean");
    // The source is there but yields a null profile, unlike an empty source, which Start would
    // pass over.
    ScanPack& pack = Start([] { return Poco::SharedPtr<VELTRA::ScanProfile>(); });
    File(JOBMAP_SERVER, {{"JobID", "plain"}, {"JobType", "1"}, {"JobFolders", data + "/b"}});
    pack.Invoke("scanpack");
    ASSERT_TRUE(Ended("plain"));
    EXPECT_THAT(WithWord(recorder.Messages(), "JOBDONE"), ElementsAre("JOBDONE\n0\nplain\n1\n0\n0"));
}

TEST_F(ScanPackRunTest, AStartUpJobRunsOnceAfterEveryDaemonStart)
{
    write("c/clean.txt", "clean");
    ScanPack* module = &Start();
    auto job = File(JOBMAP_LOCAL, {{"JobID", "boot"}, {"JobType", "2"}, {"IntervalMode", "5"},
                                   {"JobFolders", data + "/c"}});
    module->Invoke("scanpack");
    ASSERT_TRUE(Ended("boot"));
    EXPECT_EQ(Status(job), "3");
    // An unchanged schedule id after the second pass shows that the job was not scheduled anew.
    const unsigned long item = module->scheduledJob("boot")->schedule_id();
    clock->advance(60);
    module->Invoke("scanpack");
    EXPECT_EQ(module->scheduledJob("boot")->schedule_id(), item);
    EXPECT_EQ(WithWord(recorder.Messages(), "JOBSTART").size(), 1u);

    // The next start of the daemon runs it again.
    Stop();
    module = &Start();
    // The job is not filed again: the new pack knows it from the list the old one wrote at its
    // stop. The recorder outlives both packs, so the count below covers both runs.
    module->Invoke("scanpack");
    ASSERT_TRUE(Ended("boot"));
    EXPECT_EQ(WithWord(recorder.Messages(), "JOBSTART").size(), 2u);
}

// The BD stand-in (the first engine) takes its time over every file, so that a run lasts:
// the jobs scan with it alone, and no two files are alike, so the scan cache answers none.
class SlowScanPackRunTest : public ScanPackRunTest {
protected:
    void prepare() override { root.writeFile("/var/lib/bdav/bdcore.ini", "ScanDelayMs = 20\n"); }
    void writeSlowFiles()
    {
        // The number in the text makes each file's content different. At 20 ms a file, fifty files
        // take about a second if scanned one by one.
        for (int i = 0; i < 50; ++i)
            write("slow/f" + std::to_string(i), "clean " + std::to_string(i));
    }
};

TEST_F(SlowScanPackRunTest, ARunningJobIsNotStartedAgainByThePass)
{
    writeSlowFiles();
    ScanPack& pack = Start();
    // Execute now.
    auto job = File(JOBMAP_SERVER, {{"JobID", "slow"}, {"JobType", "1"}, {"Engines", "0"}, {"JobStatus", "4"},
                                    {"JobFolders", data + "/slow"}});
    pack.Invoke("scanpack");
    // Status 4 must have turned into 6 before the next pass, or that pass would not meet a running
    // job.
    ASSERT_TRUE(Eventually([&] {
        ScanJob* scanJob = pack.scheduledJob("slow");
        return scanJob && scanJob->Running() && Status(job) == "6";
    }));
    // Progress as the daemon's handlers record it.
    job->setUInt64("ScannedFileCount", 7);
    clock->advance(60);
    pack.Invoke("scanpack");
    // The 7 set above serves as a marker: a pass that started the job afresh or reset its progress
    // would lose it.
    EXPECT_EQ(job->getString("ScannedFileCount", ""), "7");
    EXPECT_EQ(Status(job), "6");
    ASSERT_TRUE(Ended("slow"));
    EXPECT_EQ(Status(job), "1");
    EXPECT_THAT(WithWord(recorder.Messages(), "JOBSTART"), ElementsAre("JOBSTART\nslow\n"));
    EXPECT_THAT(WithWord(recorder.Messages(), "JOBDONE"), ElementsAre("JOBDONE\n0\nslow\n50\n0\n0"));
}

TEST_F(SlowScanPackRunTest, AStoppedJobIsCancelled)
{
    writeSlowFiles();
    ScanPack& pack = Start();
    auto job = File(JOBMAP_LOCAL, {{"JobID", "halt"}, {"JobType", "1"}, {"Engines", "0"},
                                   {"JobFolders", data + "/slow"}});
    pack.Invoke("scanpack");
    // Waiting for 6 makes sure the stop reaches a run in progress, not a job still to start.
    ASSERT_TRUE(Eventually([&] { return Status(job) == "6"; }));
    // As the job-status command asks.
    job->setString("JobStatus", "7");
    pack.Invoke("scanpack");
    EXPECT_EQ(Status(job), "5");
    ASSERT_TRUE(Ended("halt"));
    // The pass sets 5 at once, and the run's own end must not overwrite it with the 1 of a
    // finished job.
    EXPECT_EQ(Status(job), "5");
    const auto done = WithWord(recorder.Messages(), "JOBDONE");
    ASSERT_EQ(done.size(), 1u);
    // Only the start of the message is compared, with 1 where a completed run has 0, because the
    // totals after it depend on how far the scan got.
    EXPECT_EQ(done[0].rfind("JOBDONE\n1\nhalt\n", 0), 0u) << done[0];
}

} // namespace
