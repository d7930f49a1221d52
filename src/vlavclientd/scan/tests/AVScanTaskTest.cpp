// The daemon's scan task and file counter against the real scan server, with a recorder
// standing in for the daemon's command socket.
#include "vlavclientd/AVFileCounter.h"
#include "vlavclientd/AVScanTask.h"

#include "vlavscantest/CommandRecorder.h"
#include "vlavscantest/ScanServerTest.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlavcommon/AVClientSocket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using testing::ElementsAre;
using Messages = std::vector<std::string>;

namespace {

const std::string Eicar = "EICAR-Test-File";

// The daemon's scan task with a hook at the start of every file, where a test moves its
// clock, stops the scan server or cancels.
class HookedScanTask : public AVScanTask {
public:
    using AVScanTask::AVScanTask;
    std::function<void(const std::string&)> onFileStart;
    void OnScanFileStart(const std::string& path) override
    {
        AVScanTask::OnScanFileStart(path);
        if (onFileStart)
            onFileStart(path);
    }

private:
    ~HookedScanTask() override = default;
};

class DaemonScanTest : public ScanTest::ScanServerTest {
protected:
    Poco::AutoPtr<HookedScanTask> makeTask(const std::string& jobId)
    {
        VELTRA::ScanTask::Timings timings;
        timings.pausePoll = Poco::Timespan(0, 5000);
        timings.connectFailurePause = Poco::Timespan(0, 1000);
        timings.clock = [this] { return clock; };
        Poco::AutoPtr<HookedScanTask> task(new HookedScanTask(recorder.Path(), timings));
        task->set_profile(jobId);
        return task;
    }

    bool profileStored(const std::string& name) const { return fs::exists(root("/etc/veltra/" + name + ".profile")); }

    static std::string report(const std::string& job, const std::string& path, const std::string& line)
    {
        return "REPORT\n" + job + "\t" + path + "\t" + line;
    }

    ScanTest::CommandRecorder recorder{root("/var/run/veltra/avclient")};
    Poco::Clock clock;
};

// A job over several paths is one job for the daemon: one start, one end with the totals
// of every path, and its profile lives until the last path is done.
TEST_F(DaemonScanTest, RunOverSeveralPathsIsAnnouncedAsOneJob)
{
    const auto eicar = write("one/eicar.com", VeltraTesting::EicarString());
    const auto suspicious = write("two/susp.bin", "a VLTEST-SUSP sample");
    write("three/clean.txt", "clean");
    auto task = makeTask("job-1");
    task->ScanPaths({data + "/one", data + "/two", data + "/three"});
    task->runTask();

    EXPECT_THAT(recorder.Messages(),
                ElementsAre("JOBSTART\njob-1\n",
                            report("job-1", eicar, "INFECTED\tEngineA : " + eicar + " : " + Eicar),
                            "SCANFILECOUNT\njob-1\n1",
                            report("job-1", suspicious, "SUSPICIOUS\tEngineA : " + suspicious + " : VLTEST-SUSP"),
                            "JOBDONE\n0\njob-1\n3\n1\n1"));
    EXPECT_FALSE(profileStored("job-1"));
}

TEST_F(DaemonScanTest, LongJobIdIsCutOnlyForTheProfileName)
{
    const std::string id = "0123456789012345678901234567890123456789-tail";
    const std::string profile = id.substr(0, 40);
    const auto eicar = write("eicar.com", VeltraTesting::EicarString());
    auto task = makeTask(id);
    bool storedDuringTheRun = false;
    task->onFileStart = [&](const std::string&) { storedDuringTheRun = profileStored(profile); };
    task->ScanPaths({data});
    task->runTask();

    EXPECT_TRUE(storedDuringTheRun);
    EXPECT_EQ(task->profile(), id);
    EXPECT_EQ(task->profileName(), profile);
    EXPECT_THAT(recorder.Messages(),
                ElementsAre("JOBSTART\n" + id + "\n", report(id, eicar, "INFECTED\tEngineA : " + eicar + " : " + Eicar),
                            "SCANFILECOUNT\n" + id + "\n1", "JOBDONE\n0\n" + id + "\n1\n1\n0"));
    EXPECT_FALSE(profileStored(profile));
}

// The count goes out with the first answered file of minute 0, 2, 4, ... of a walk.
TEST_F(DaemonScanTest, ProgressGoesOutOnceInEveryEvenMinute)
{
    for (int i = 0; i < 9; ++i)
        write("f" + std::to_string(i), "clean");
    auto task = makeTask("progress");
    // Every file takes half a minute on the task's clock.
    task->onFileStart = [&](const std::string&) { clock += 30 * Poco::Clock::resolution(); };
    task->ScanPaths({data});
    task->runTask();
    EXPECT_THAT(recorder.Messages(),
                ElementsAre("JOBSTART\nprogress\n", "SCANFILECOUNT\nprogress\n1", "SCANFILECOUNT\nprogress\n4",
                            "SCANFILECOUNT\nprogress\n8", "JOBDONE\n0\nprogress\n9\n0\n0"));
}

// The scan server goes away during the job: the file without an answer is an error (not
// in the progress), the job still ends, and the profile removal is only logged.
TEST_F(DaemonScanTest, ScanServerGoneBeforeTheEndOfTheJob)
{
    const auto file = write("a.txt", "clean");
    VeltraTesting::LogCapture log("AVClient.Scan.ScanTask");
    auto task = makeTask("stranded");
    task->onFileStart = [&](const std::string&) { server->Stop(); };
    task->ScanPaths({data});
    task->runTask();
    EXPECT_THAT(recorder.Messages(), ElementsAre("JOBSTART\nstranded\n", "JOBDONE\n0\nstranded\n1\n0\n0"));
    EXPECT_EQ(task->runCounts().errors, 1u);
    EXPECT_TRUE(log.contains("failed to scan File " + file + " due to no answer given", Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(log.contains("failed to remove scan profile stranded, scan server is not available.",
                             Poco::Message::PRIO_ERROR));
}

TEST_F(DaemonScanTest, NoScanServerEndsTheJobAtOnce)
{
    write("a.txt", "clean");
    ASSERT_EQ(server->Stop(), 0);
    auto task = makeTask("no-server");
    task->ScanPaths({data});
    task->runTask();
    EXPECT_THAT(recorder.Messages(), ElementsAre("JOBSTART\nno-server\n", "JOBDONE\n0\nno-server\n0\n0\n0"));
}

TEST_F(DaemonScanTest, CancelledJobSaysSoInItsLastMessage)
{
    for (const char* name : {"a", "b", "c"})
        write(std::string("first/") + name, "clean");
    write("second/d", "clean");
    auto task = makeTask("cancelled");
    task->onFileStart = [&](const std::string&) { task->cancel(); };
    task->ScanPaths({data + "/first", data + "/second"});
    task->runTask();
    EXPECT_THAT(recorder.Messages(), ElementsAre("JOBSTART\ncancelled\n", "SCANFILECOUNT\ncancelled\n1",
                                                 "JOBDONE\n1\ncancelled\n1\n0\n0"));
    EXPECT_FALSE(profileStored("cancelled"));

    // The end of a walk reached while cancelling carries the flag as well.
    recorder.Clear();
    auto alone = makeTask("SOD-alone");
    VELTRA::AVClientSocket(server->SocketPath(), Poco::Timespan(0, 1000)).newprofile("SOD-alone");
    alone->onFileStart = [&](const std::string&) { alone->cancel(); };
    alone->ScanPath(data + "/first");
    EXPECT_THAT(recorder.Messages(), ElementsAre("JOBSTART\nSOD-alone\n", "SCANFILECOUNT\nSOD-alone\n1",
                                                 "JOBDONE\n1\nSOD-alone\n1\n0\n0"));
}

// Outside a run each walked path is a job of its own, ended with its own counts.
TEST_F(DaemonScanTest, PathWalkedAloneIsAJobOfItsOwn)
{
    const auto eicar = write("one/eicar.com", VeltraTesting::EicarString());
    write("two/clean.txt", "clean");
    auto task = makeTask("single");
    VELTRA::AVClientSocket(server->SocketPath(), Poco::Timespan(0, 1000)).newprofile("single");
    task->ScanPath(data + "/one");
    EXPECT_THAT(recorder.Messages(),
                ElementsAre("JOBSTART\nsingle\n", report("single", eicar, "INFECTED\tEngineA : " + eicar + " : " + Eicar),
                            "SCANFILECOUNT\nsingle\n1", "JOBDONE\n0\nsingle\n1\n1\n0"));
    EXPECT_FALSE(profileStored("single"));
}

// Clean, cured and failed files are not reported; errors are logged only.
TEST_F(DaemonScanTest, OnlyDetectionsAreReported)
{
    write("clean.txt", "clean");
    const auto cured = write("cured/eicar.com", VeltraTesting::EicarString());
    const auto skipped = write("skipped/a.txt", "clean");
    VeltraTesting::LogCapture log("AVClient.Scan.ScanTask");
    auto task = makeTask("quiet");
    task->ScanPaths({data});
    task->setScanOption({{"common.Disinfect", "1"}, {"common.Engines", "EngineA"},
                         {"common.ExcludePaths", data + "/skipped/"}});
    task->runTask();
    EXPECT_THAT(recorder.Messages(),
                ElementsAre("JOBSTART\nquiet\n", "SCANFILECOUNT\nquiet\n1", "JOBDONE\n0\nquiet\n3\n0\n0"));
    EXPECT_EQ(fs::file_size(cured), 0u);
    EXPECT_TRUE(log.contains("failed to scan File " + skipped + " due to ERROR", Poco::Message::PRIO_ERROR));
}

// A job scans only with a profile made for its run with its settings: one left under its
// name (here root's own of an earlier run, excluding everything) is made anew; a name the
// scan server refuses fails the run, which scans nothing and tells the daemon so.
TEST_F(DaemonScanTest, TheJobScansOnlyWithAProfileMadeForItsRun)
{
    const auto eicar = write("eicar.com", VeltraTesting::EicarString());
    VELTRA::AVClientSocket admin(server->SocketPath(), Poco::Timespan(0, 1000));
    ASSERT_THAT(admin.newprofile("stale"), testing::StartsWith("OK"));
    ASSERT_THAT(admin.setValue("common.ExcludePaths", "/", "stale"), testing::StartsWith("OK"));
    auto task = makeTask("stale");
    task->ScanPaths({data});
    task->runTask();
    EXPECT_THAT(recorder.Messages(),
                ElementsAre("JOBSTART\nstale\n", report("stale", eicar, "INFECTED\tEngineA : " + eicar + " : " + Eicar),
                            "SCANFILECOUNT\nstale\n1", "JOBDONE\n0\nstale\n1\n1\n0"));

    recorder.Clear();
    VeltraTesting::LogCapture log("AVClient.Scan.ScanTask");
    std::string failure;
    auto refused = makeTask("no..profile");
    refused->setRunFailureListener([&](const std::string& reason) { failure = reason; });
    bool ended = false;
    refused->setJobEndListener([&](bool, const VELTRA::ScanTask::Counts&) { ended = true; });
    refused->ScanPaths({data});
    refused->runTask();
    const auto messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "JOBSTART\nno..profile\n");
    EXPECT_THAT(messages[1], testing::StartsWith("FULLREPORT\nno..profile\n"));
    EXPECT_THAT(messages[1], testing::HasSubstr("\"State\":\"32\""));
    EXPECT_THAT(messages[1], testing::HasSubstr("\"FileName\":\"" + data + "\""));
    EXPECT_EQ(messages[2], "JOBDONE\n2\nno..profile\n0\n0\n0");
    EXPECT_EQ(failure, "another peer keeps taking its name, or the scan server refuses the name");
    EXPECT_FALSE(ended);
    EXPECT_EQ(refused->runCounts().scanned, 0u);
    EXPECT_TRUE(log.contains("scan of job no..profile failed: its scan profile cannot be had (" + failure +
                                 "); nothing is scanned",
                             Poco::Message::PRIO_ERROR));
}

class CountingTest : public testing::Test {
protected:
    VeltraTesting::TempRoot root;
    ScanTest::CommandRecorder recorder{root("/avclient")};
};

TEST_F(CountingTest, FileCounterSendsItsTotalsToTheDaemon)
{
    fs::create_directories(root("/tree/sub"));
    for (int i = 0; i < 250; ++i)
        std::ofstream(root("/tree/" + std::string(i % 2 ? "sub/" : "") + std::to_string(i))) << i;
    Poco::AutoPtr<AVFileCounter> counter(new AVFileCounter(recorder.Path()));
    counter->set_profile("job-7");
    counter->ScanPaths({root("/tree")});
    counter->runTask();
    EXPECT_THAT(recorder.Messages(), ElementsAre("TOTALFILECOUNT\njob-7\n100", "TOTALFILECOUNT\njob-7\n200",
                                                 "TOTALFILECOUNT\njob-7\n250"));
}

// A daemon that is not there loses the messages; the count and the scan go on.
TEST_F(CountingTest, MissingDaemonLosesOnlyTheMessages)
{
    fs::create_directories(root("/tree"));
    std::ofstream(root("/tree/a")) << "a";
    Poco::AutoPtr<AVFileCounter> counter(new AVFileCounter(root("/nobody-listens")));
    counter->ScanPaths({root("/tree")});
    counter->runTask();
    EXPECT_EQ(counter->total(), 1u);
}

} // namespace
