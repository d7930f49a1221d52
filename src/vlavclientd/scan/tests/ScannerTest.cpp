// The scanner of a scan job: what it makes of the job's settings, and whole runs against
// the real scan server with a recorder standing in for the daemon's command socket.
#include "vlavclientd/Scanner.h"
#include "vlavclientd/SMBShares.h"

#include "vlavscantest/CommandRecorder.h"
#include "vlavscantest/ScanServerTest.h"

#include "testing/Eventually.h"
#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlutil/SystemPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Poco/Thread.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using testing::ElementsAre;
using Paths = std::set<std::string>;
using Messages = std::vector<std::string>;
using Values = std::map<std::string, std::string>;

namespace {

// Upper bound for one run: 30 seconds and 0 microseconds. It is no fixed delay, since a wait
// returns as soon as the run has ended.
const Poco::Timespan RunPatience(30, 0);

// Job settings reach the scanner as text, flags and numbers included, so the tests write "TRUE" or
// "1". The three key tables together define which keys the job object is built with.
std::shared_ptr<VELTRA::ISettings> makeJob(const Values& values)
{
    auto job = std::make_shared<VELTRA::CombinedSetting>(std::vector<std::vector<std::string>>{
        VELTRA::JobSettingKeys, VELTRA::ScanProfileSettingKeys, VELTRA::JobStatusSettingKeys});
    for (const auto& [key, value] : values)
        job->setString(key, value);
    return job;
}

// The messages of one sender: the file counter's TOTALFILECOUNT or all the scan task's.
Messages ofCounter(const Messages& all, bool counter)
{
    Messages out;
    // rfind with position 0 matches at the start of the message only, so this is a prefix test,
    // and comparing it with `counter` picks one sender or the other. The order within a sender is
    // kept. The split is needed because the counter and the scan task run side by side and their
    // messages may interleave differently each time.
    for (const auto& m : all)
        if ((m.rfind("TOTALFILECOUNT\n", 0) == 0) == counter)
            out.push_back(m);
    return out;
}

// A scanner with short intervals reporting to `commandSocket`.
std::unique_ptr<Scanner> makeScanner(const std::string& commandSocket, bool btrfs = false)
{
    VELTRA::ScanTask::Timings timings;
    // Timespan takes seconds and microseconds: 5000 is a 5 ms poll while paused, and the 1000
    // below is a 1 ms pause after a failed connection.
    timings.pausePoll = Poco::Timespan(0, 5000);
    timings.connectFailurePause = Poco::Timespan(0, 1000);
    // The btrfs question is answered by the caller's flag, so the result does not depend on the
    // file system of the machine running the tests.
    return std::make_unique<Scanner>(commandSocket, timings, [btrfs] { return btrfs; });
}

class ScannerTest : public testing::Test {
protected:
    // The leading `::` is required: inside the class the plain name finds this member, which hides
    // the free function.
    std::unique_ptr<Scanner> makeScanner(bool btrfs = false) { return ::makeScanner(recorder.Path(), btrfs); }

    // Must stay declared before the recorder, whose initializer calls root(). Members are built in
    // the order of declaration and destroyed in reverse, so the folder also outlives the recorder.
    VeltraTesting::TempRoot root;
    ScanTest::CommandRecorder recorder{root("/var/run/veltra/avclient")};
};

TEST_F(ScannerTest, JobFoldersBecomeAbsoluteScanPaths)
{
    // Only [public] has a path. The comment lines and the sections without a path check that the
    // reader passes over them.
    root.writeFile("/etc/samba/smb.conf",
                   "# shares of this machine\n[global]\nworkgroup = OFFICE\n[public]\n; open to all\n"
                   "path = /srv/public\nread only = no\n[printers]\nprintable = yes\n");
    // A part starting with "/" is kept, and blank parts between the bars are dropped. In a
    // relative part the first name is taken as a share: "public/docs/a.txt" becomes
    // "/srv/public/docs/a.txt", while the unknown "elsewhere" is cut off and leaves "/docs/a.txt".
    // No folders at all means "/", but with target type "1" it means "/boot" alone.
    struct Case {
        std::string folders;
        std::string targetType;
        Paths paths;
    } cases[] = {
        {"", "0", {"/"}},
        {"%users%", "0", {"/Users"}},
        {"%USERS%", "0", {"/"}}, // only the word in small letters: a relative path of an unknown share
        {"/Applications|", "0", {"/Applications"}},
        {"/a| |/b||", "0", {"/a", "/b"}},
        {"|", "0", {"/"}},
        {"/Users", "1", {"/boot", "/Users"}},
        {"", "1", {"/boot"}},
        {"public/docs/a.txt|public/", "0", {"/srv/public/docs/a.txt", "/srv/public/"}},
        {"elsewhere/docs/a.txt", "0", {"/docs/a.txt"}},
    };
    // One scanner takes all cases in turn, so paths left over from the case before would show up
    // in the comparison of the whole set.
    auto scanner = makeScanner();
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.folders + "\" type " + c.targetType);
        ASSERT_TRUE(scanner->fromJobSetting(makeJob({{"JobID", "job"}, {"JobFolders", c.folders},
                                                     {"JobTargetType", c.targetType}})));
        EXPECT_EQ(scanner->scanTask().scanPaths(), c.paths);
        // The counter must cover the same paths as the scan task, or its total would not fit the
        // files being scanned.
        EXPECT_EQ(scanner->fileCounter().scanPaths(), c.paths);
    }
    EXPECT_FALSE(scanner->fromJobSetting(nullptr));
}

TEST_F(ScannerTest, SambaSharesWithoutConfiguration)
{
    SMBShares shares;
    shares.readFromSMBConf(root("/etc/samba/missing.conf"));
    EXPECT_TRUE(shares.shares().empty());
    Poco::Path path("share/x.txt");
    // Changes the path in place. The folder "share" is looked up as a share name and, having no
    // folder of its own, is replaced by the root.
    shares.buildAbsolutePath(path);
    EXPECT_EQ(path.toString(), "/x.txt");
    // A name looked up once stays in the table, with no folder.
    EXPECT_EQ(shares.shares().size(), 1u);
}

TEST_F(ScannerTest, JobSettingsBecomeProfileOptions)
{
    // These four options are expected whatever the job says. They are merged into each case's own
    // list below, so the comparison also catches any option too many.
    const Values fixed = {{"common.Enabled", "1"}, {"common.MaxFileSize", "0"}, {"common.MaxArchiveSize", "0"},
                          {"common.Skipable", "False"}};
    // The empty job shows the defaults. The number in "Engines" selects: none given yields
    // EngineA, "1" EngineB and "7" all. "FileTypes" of "1" gives "exec", while "0" gives the same
    // "all" as no value.
    struct Case {
        Values job;
        Values options;
    } cases[] = {
        {{},
         {{"common.Engines", "EngineA"}, {"common.Disinfect", "0"}, {"common.FileTypes", "all"},
          {"common.Heuristic", "1"}, {"common.ScanArchives", "0"}, {"common.DetectPUP", "1"}}},
        {{{"Engines", "1"}, {"Disinfect", "TRUE"}, {"FileTypes", "1"}, {"Heuristic", "FALSE"},
          {"CheckArchives", "TRUE"}, {"DetectPUP", "FALSE"}},
         {{"common.Engines", "EngineB"}, {"common.Disinfect", "1"}, {"common.FileTypes", "exec"},
          {"common.Heuristic", "0"}, {"common.ScanArchives", "1"}, {"common.DetectPUP", "0"}}},
        {{{"Engines", "7"}, {"FileTypes", "0"}},
         {{"common.Engines", "all"}, {"common.Disinfect", "0"}, {"common.FileTypes", "all"},
          {"common.Heuristic", "1"}, {"common.ScanArchives", "0"}, {"common.DetectPUP", "1"}}},
    };
    auto scanner = makeScanner();
    for (const auto& c : cases) {
        Values job = c.job;
        job["JobID"] = "job";
        ASSERT_TRUE(scanner->fromJobSetting(makeJob(job)));
        Values expected = c.options;
        expected.insert(fixed.begin(), fixed.end());
        EXPECT_EQ(scanner->scanOptions(), expected);
    }
}

TEST_F(ScannerTest, JobExclusionsAndTheBtrfsSnapshots)
{
    // On btrfs the snapshot folder is excluded on top of the job's own paths, except when the job
    // scans the MBR or names a folder below /.snapshots itself. The first case also shows that
    // spaces around a path are trimmed and a blank part is dropped.
    struct Case {
        bool btrfs;
        Values job;
        Paths excluded;
    } cases[] = {
        {false, {{"ExcludePaths", " /a | | /b "}}, {"/a", "/b"}},
        {true, {}, {"/.snapshots"}},
        {true, {{"ScanMBR", "TRUE"}}, {}},
        {true, {{"JobFolders", "/.snapshots/1"}}, {}},
        {true, {{"ExcludePaths", "/c"}}, {"/.snapshots", "/c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.btrfs);
        // Created anew for each case and before the scanner, so that the count below covers this
        // case alone.
        VeltraTesting::LogCapture log("AVClient.Scan.AVScanClient");
        auto scanner = makeScanner(c.btrfs);
        Values job = c.job;
        job["JobID"] = "job";
        ASSERT_TRUE(scanner->fromJobSetting(makeJob(job)));
        EXPECT_EQ(scanner->scanTask().excludePaths(), c.excluded);
        EXPECT_EQ(scanner->fileCounter().excludePaths(), c.excluded);
        // The message depends on the file system only: it is logged even in the two cases where
        // the snapshots are not excluded.
        EXPECT_EQ(log.contains("btrfs file path detected", Poco::Message::PRIO_INFORMATION), c.btrfs);
        EXPECT_EQ(log.count(), c.btrfs ? 1u : 0u);
    }
}

TEST_F(ScannerTest, AbortWithoutARunOnlyForgetsTheId)
{
    VeltraTesting::LogCapture log("AVClient.Scan.AVScanClient");
    auto scanner = makeScanner();
    ASSERT_TRUE(scanner->fromJobSetting(makeJob({{"JobID", "a-rather-long-job-id"}})));
    // With no run under way the three calls still report success, leave the task idle and log
    // nothing. The job id can still be read afterwards.
    EXPECT_TRUE(scanner->abort());
    EXPECT_TRUE(scanner->pause());
    EXPECT_TRUE(scanner->resume());
    EXPECT_EQ(scanner->status(), Poco::Task::TASK_IDLE);
    EXPECT_FALSE(scanner->scanTask().isPaused());
    EXPECT_EQ(scanner->getJobID(), "a-rather-long-job-id");
    EXPECT_EQ(log.count(), 0u);
}

class ScannerRunTest : public ScanTest::ScanServerTest {
protected:
    std::unique_ptr<Scanner> makeScanner() { return ::makeScanner(recorder.Path()); }

    // Waits (bounded) until the scan task runs.
    static bool running(Scanner& scanner)
    {
        // Asks every millisecond for at most RunPatience and yields false when the time is up, so
        // callers have to check the result.
        return VeltraTesting::Eventually([&] { return scanner.status() == Poco::Task::TASK_RUNNING; },
                                         std::chrono::microseconds(RunPatience.totalMicroseconds()),
                                         std::chrono::milliseconds(1));
    }

    ScanTest::CommandRecorder recorder{root("/var/run/veltra/avclient")};
};

TEST_F(ScannerRunTest, RunsTheJobAndEveryLaterRunAfresh)
{
    const auto eicar = write("a/eicar.com", VeltraTesting::EicarString());
    write("a/clean.txt", "clean");
    write("b/excluded.txt", "clean");
    const std::string quarantined = Veltra::SystemPath("/private/var/veltra/qpath/x.dat");
    root.writeFile("/private/var/veltra/qpath/x.dat", VeltraTesting::EicarString());
    auto scanner = makeScanner();
    const auto job = makeJob({{"JobID", "job-run"},
                              {"JobFolders", data + "/a|" + data + "/b|" + root("/private/var/veltra/qpath") + "|"},
                              {"Engines", "1"},
                              {"ExcludePaths", data + "/b"}});
    // The second pass uses the same job object and expects the very same messages, which holds
    // only if counts and state start from zero in each run.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(scanner->fromJobSetting(job));
        ASSERT_TRUE(scanner->start());
        ASSERT_TRUE(scanner->wait(RunPatience));
        EXPECT_EQ(scanner->status(), Poco::Task::TASK_FINISHED);
        const Messages all = recorder.Messages();
        // Without this the second pass would also see the messages of the first.
        recorder.Clear();
        // JOBDONE carries 0 for a finished run, the id, 2 files scanned and 1 infected. The two
        // are eicar.com and clean.txt: b/ is excluded by the job and the quarantine by the scanner
        // itself.
        EXPECT_THAT(ofCounter(all, false),
                    ElementsAre("JOBSTART\njob-run\n",
                                "REPORT\njob-run\t" + eicar + "\tINFECTED\tEngineB : " + eicar + " : EICAR-Test-File",
                                "SCANFILECOUNT\njob-run\n1", "JOBDONE\n0\njob-run\n2\n1\n0"));
        // The counter enters folders excluded by another spelling: the quarantine's
        // exclusion ends in "/", the scan path does not.
        EXPECT_THAT(ofCounter(all, true), ElementsAre("TOTALFILECOUNT\njob-run\n3"));
    }
    EXPECT_TRUE(scanner->scanTask().excludePaths().count(Veltra::SystemPath("/private/var/veltra/qpath/")));
    EXPECT_TRUE(fs::exists(quarantined));
}

// The BD stand-in takes its time over every file, so that a run lasts.
class SlowScannerRunTest : public ScannerRunTest {
protected:
    void prepare() override { root.writeFile("/var/lib/bdav/bdcore.ini", "ScanDelayMs = 20\n"); }

    std::shared_ptr<VELTRA::ISettings> slowJob(const std::string& id)
    {
        // Fifty files at 20 ms each take about a second when scanned one after another. The tests
        // compare the scanned count with this 50, so change them together.
        for (int i = 0; i < 50; ++i)
            write("slow/f" + std::to_string(i), "clean");
        return makeJob({{"JobID", id}, {"JobFolders", data + "/slow"}, {"Engines", "1"}});
    }

    // A scanner whose slow job runs.
    std::unique_ptr<Scanner> runningSlowJob(const std::string& id)
    {
        auto scanner = makeScanner();
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. A
        // failure here is recorded, but the test goes on with the scanner returned.
        EXPECT_TRUE(scanner->fromJobSetting(slowJob(id)));
        EXPECT_TRUE(scanner->start());
        EXPECT_TRUE(running(*scanner));
        return scanner;
    }

    // The JOBDONE the scan task sent, split at its line feeds.
    std::vector<std::string> jobDone()
    {
        for (const auto& m : recorder.Messages()) {
            if (m.rfind("JOBDONE\n", 0) == 0) {
                std::vector<std::string> lines;
                // Skips the 8 characters of "JOBDONE\n". What remains gives five entries: "0" for
                // finished or "1" for cancelled, the id, the files scanned, the infected ones and
                // a last count.
                std::istringstream in(m.substr(8));
                for (std::string line; std::getline(in, line);)
                    lines.push_back(line);
                return lines;
            }
        }
        // Empty when no JOBDONE was recorded, which is why the tests assert the size before they
        // index the result.
        return {};
    }
};

TEST_F(SlowScannerRunTest, AbortEndsTheRunningJobAsCancelled)
{
    VeltraTesting::LogCapture log("AVClient.Scan.AVScanClient");
    auto scanner = runningSlowJob("job-with-a-long-id");
    // A run that has not ended is neither changed nor started again.
    EXPECT_FALSE(scanner->fromJobSetting(makeJob({{"JobID", "other"}})));
    EXPECT_FALSE(scanner->start());
    // Pausing first makes the abort act on a paused run: it has to end without a resume, or the
    // wait below would run out.
    EXPECT_TRUE(scanner->pause());
    EXPECT_TRUE(scanner->abort());
    ASSERT_TRUE(scanner->wait(RunPatience));
    EXPECT_TRUE(log.contains("stop the scanning job-with", Poco::Message::PRIO_INFORMATION));
    const auto done = jobDone();
    ASSERT_EQ(done.size(), 5u);
    EXPECT_EQ(done[0], "1");
    EXPECT_EQ(done[1], "job-with-a-long-id");
    // Fewer than the 50 files of the job shows that the run was cut short and did not merely get a
    // cancelled mark at its end.
    EXPECT_LT(std::stoul(done[2]), 50u);
    EXPECT_EQ(scanner->getJobID(), "job-with-a-long-id");

    // The next run starts afresh.
    recorder.Clear();
    // The folder does not exist, so the run finishes with zero counts. The leading "0" expected
    // below shows that the earlier cancellation does not carry over.
    ASSERT_TRUE(scanner->fromJobSetting(makeJob({{"JobID", "job-with-a-long-id"}, {"JobFolders", data + "/none"}})));
    ASSERT_TRUE(scanner->start());
    ASSERT_TRUE(scanner->wait(RunPatience));
    EXPECT_THAT(jobDone(), ElementsAre("0", "job-with-a-long-id", "0", "0", "0"));
}

TEST_F(SlowScannerRunTest, AbortRightAfterTheStartCancelsTheRun)
{
    auto scanner = makeScanner();
    ASSERT_TRUE(scanner->fromJobSetting(slowJob("quick-stop")));
    ASSERT_TRUE(scanner->start());
    // The tasks may not have begun yet: the cancellation must still hold.
    EXPECT_TRUE(scanner->abort());
    // Even a run cancelled this early must end and send its JOBDONE. The scanned count may then be
    // anything below 50, zero included.
    ASSERT_TRUE(scanner->wait(RunPatience));
    const auto done = jobDone();
    ASSERT_EQ(done.size(), 5u);
    EXPECT_EQ(done[0], "1");
    EXPECT_LT(std::stoul(done[2]), 50u);
}

// The stop signal alone (the daemon's stop, or the ending signal of a user's scan process)
// cuts the scan server's requests short, and the cancellation may come a moment later on
// a busy machine: the run is cancelled all the same, never told as a finished job with
// the files it did not scan.
TEST_F(SlowScannerRunTest, TheStopSignalAloneEndsTheRunningJobAsCancelled)
{
    VELTRA::ScanTask::Timings timings;
    timings.pausePoll = Poco::Timespan(0, 5000);
    timings.connectFailurePause = Poco::Timespan(0, 1000);
    // A shared pointer, so the copy of the timings handed to the scanner refers to the same signal
    // that the test raises later.
    timings.abort = std::make_shared<VELTRA::AbortSignal>();
    VeltraTesting::LogCapture log("AVClient.Scan.ScanTask");
    Scanner scanner(recorder.Path(), timings, [] { return false; });
    ASSERT_TRUE(scanner.fromJobSetting(slowJob("signalled")));
    ASSERT_TRUE(scanner.start());
    ASSERT_TRUE(running(scanner));
    // A running state does not yet show that the job was announced. Waiting for JOBSTART makes
    // sure the signal strikes a job that has begun.
    ASSERT_TRUE(VeltraTesting::Eventually([&] {
        const auto all = recorder.Messages();
        return std::any_of(all.begin(), all.end(), [](const std::string& m) { return m.rfind("JOBSTART\n", 0) == 0; });
    }));
    timings.abort->raise();
    // Nobody calls abort() here, so the wait succeeds in time only if the signal by itself ends
    // the run.
    ASSERT_TRUE(scanner.wait(RunPatience));
    const auto done = jobDone();
    ASSERT_EQ(done.size(), 5u);
    EXPECT_EQ(done[0], "1") << "ended as a finished job";
    EXPECT_LT(std::stoul(done[2]), 50u);
    // The calls the signal cut short never asked the server: no failure of it is logged.
    for (const char* text : {"failed to remove scan profile", "ScanServer is not running", "There is no running Engine"})
        EXPECT_FALSE(log.containsPart(Poco::Message::PRIO_ERROR, text)) << text;
}

TEST_F(SlowScannerRunTest, PausedJobGoesOnWhenResumed)
{
    auto scanner = runningSlowJob("paused");
    EXPECT_TRUE(scanner->pause());
    EXPECT_TRUE(scanner->scanTask().isPaused());
    EXPECT_TRUE(scanner->resume());
    ASSERT_TRUE(scanner->wait(RunPatience));
    // All 50 files are counted and the run ends as finished: the pause neither loses a file nor
    // counts one twice.
    EXPECT_THAT(jobDone(), ElementsAre("0", "paused", "50", "0", "0"));
}

TEST_F(SlowScannerRunTest, DestroyingTheScannerEndsItsRun)
{
    auto scanner = runningSlowJob("dropped");
    // The destructor has to cancel the run and wait for its end: the messages are read right after
    // it with no further waiting, and JOBDONE must already be among them.
    scanner.reset();
    const auto done = jobDone();
    ASSERT_EQ(done.size(), 5u);
    EXPECT_EQ(done[0], "1");
}

} // namespace
