// The scan module with a scheduler on a clock the test moves and no scan server: its job
// lists as the command handlers see them, the minute pass that schedules, stops and
// removes jobs, and the checks it records in the daemon's status.
#include "vlavclientd/ScanPack.h"

#include "JobTestSupport.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/SettingsManager.h"
#include "vlavclientdtest/FakeSchedulerClock.h"
#include "vlavclientdtest/LocalTime.h"
#include "vlavscantest/CommandRecorder.h"
#include "vlavcommon/FastBase64.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using JobTest::Eventually;
using JobTest::MakeJob;
using JobTest::RecordingHost;
using JobTest::Status;
using VELTRA::ModuleId::SCOS;
using VELTRA::ModuleId::SUPD;

class ScanPackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings->Init();
        scheduler.start();
    }

    void TearDown() override
    {
        if (pack)
            pack->stop();
        pack.reset();
        scheduler.stop();
        settings->Stop();
    }

    ScanPack& Start(long runnerWaitMs = 5)
    {
        Make(runnerWaitMs);
        pack->init(&host);
        return *pack;
    }
    // The module as the host makes it, before its init.
    ScanPack& Make(long runnerWaitMs = 5)
    {
        ScanPack::Options options = JobTest::TestOptions(root, scheduler, clock, recorder.Path());
        options.runnerWaitMs = runnerWaitMs;
        // Nothing listens there.
        options.jobContext.scanServerSocket = root("/var/run/veltra/avsock");
        options.jobContext.defaultProfile = [this] { return profile; };
        if (jobDeleted)
            options.jobDeleted = jobDeleted;
        options.peers = peers;
        pack = std::make_unique<ScanPack>(options);
        return *pack;
    }

    std::string StatusKey(const std::string& key)
    {
        return settings->Setting(VELTRA::GroupId::CSTA)->getString(key, "");
    }

    // The job of `id`, filed in `list`.
    std::shared_ptr<VELTRA::ISettings> File(JobMap_Type list, const JobTest::Values& values)
    {
        auto job = MakeJob(values);
        pack->add_job(list, job);
        return job;
    }

    VeltraTesting::TempRoot root;
    std::shared_ptr<VeltraTesting::FakeSchedulerClock> clock =
        std::make_shared<VeltraTesting::FakeSchedulerClock>(VeltraTesting::localTime("2030-03-01 08:00:00"));
    VELTRA::Scheduler scheduler{clock};
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
    RecordingHost host{settings};
    ScanTest::CommandRecorder recorder{root("/var/run/veltra/avclient")};
    Poco::SharedPtr<VELTRA::ScanProfile> profile;
    std::unique_ptr<ScanPack> pack;
    std::function<void(const std::string&, uid_t)> jobDeleted;
    PeerCallLimits peers;
    VeltraTesting::LogCapture log{std::vector<std::string>{"AVClient.Scan.ScanModule", "AVClient.Scan.ScanJob"}};
};

TEST_F(ScanPackTest, CommandHandlersFileFindAndDropJobs)
{
    ScanPack& pack = Start();
    EXPECT_EQ(pack.get_type_id(), 0x534F4353u);
    auto server = File(JOBMAP_SERVER, {{"JobID", "A"}, {"JobType", "1"}});
    auto local = File(JOBMAP_LOCAL, {{"JobID", "A"}, {"JobType", "1"}});
    auto onlyLocal = File(JOBMAP_LOCAL, {{"JobID", "B"}, {"JobType", "2"}});
    File(static_cast<JobMap_Type>(3), {{"JobID", "C"}, {"JobType", "1"}});
    File(JOBMAP_LOCAL, {{"JobType", "1"}});
    pack.add_job(JOBMAP_LOCAL, nullptr);
    EXPECT_EQ(pack.find_job("A"), server);
    EXPECT_EQ(pack.find_job("B"), onlyLocal);
    EXPECT_EQ(pack.find_job("C"), nullptr);
    EXPECT_EQ(pack.RetrieveJobs(JOBMAP_LOCAL).size(), 2u);
    EXPECT_TRUE(pack.RetrieveJobs(static_cast<JobMap_Type>(5)).empty());
    EXPECT_TRUE(log.contains("add Job ID A into HQS job list", Poco::Message::PRIO_INFORMATION));
    EXPECT_TRUE(log.contains("add Job ID B into local job list", Poco::Message::PRIO_INFORMATION));

    // Any type but the management server's names the local list.
    pack.delete_job(JOBMAP_FILEACTION, "A");
    EXPECT_EQ(pack.find_job("A"), server);
    pack.delete_job(JOBMAP_SERVER, "A");
    EXPECT_EQ(pack.find_job("A"), nullptr);

    // A notice after a job-status change waits for the next pass; reason 1 runs one.
    pack.settings_changed(VELTRA::ModuleId::UICN, REASON_SETTINGS_STORED, nullptr);
    EXPECT_FALSE(fs::exists(root("/var/log/veltra/local_job.lst")));
    pack.settings_changed(VELTRA::ModuleId::UICN, REASON_FORCE_UPDATE, nullptr);
    EXPECT_TRUE(fs::exists(root("/var/log/veltra/local_job.lst")));
}

// A job the pass deletes leaves its owner for its id: root for root's and the management
// server's (whatever user its text names), the user for his own local job.
TEST_F(ScanPackTest, ADeletedJobLeavesItsOwnerForItsId)
{
    std::map<std::string, uid_t> owners;
    jobDeleted = [&](const std::string& id, uid_t owner) { owners[id] = owner; };
    ScanPack& pack = Start();
    const std::string deleted = "8";
    File(JOBMAP_SERVER,
         {{"JobID", "srv"}, {"JobType", "1"}, {"IsLocalJob", "TRUE"}, {"UserID", "65534"}, {"JobStatus", deleted}});
    File(JOBMAP_LOCAL, {{"JobID", "loc"}, {"JobType", "1"}, {"IsLocalJob", "TRUE"}, {"JobStatus", deleted}});
    File(JOBMAP_LOCAL,
         {{"JobID", "usr"}, {"JobType", "2"}, {"IsLocalJob", "TRUE"}, {"UserID", "65534"}, {"JobStatus", deleted}});
    File(JOBMAP_LOCAL, {{"JobID", "kept"}, {"JobType", "1"}, {"IsLocalJob", "TRUE"}, {"UserID", "65534"},
                        {"JobStatus", "1"}});
    pack.Invoke("scanpack");
    EXPECT_EQ(owners, (std::map<std::string, uid_t>{{"loc", 0}, {"srv", 0}, {"usr", 65534}}));
    EXPECT_EQ(pack.find_job("usr"), nullptr);
    EXPECT_NE(pack.find_job("kept"), nullptr);
}

// A scan-server profile is named with the job id's first 40 characters: a user's job gets
// none whose name another owner's job has, or one root's own scans use; root's and the
// management server's jobs make theirs whoever else has the name.
TEST_F(ScanPackTest, AUsersJobHasNoProfileNameOfAnotherOwner)
{
    ScanPack& pack = Start();
    const std::string id40 = "SOS-5b1f0c2e-8d3a-4f67-9e21-0a7c4d9b3e15";
    const auto local = [](const std::string& id, const std::string& user) {
        return JobTest::Values{{"JobID", id}, {"JobType", "1"}, {"IsLocalJob", "TRUE"}, {"UserID", user}};
    };
    File(JOBMAP_SERVER, {{"JobID", "srv-" + id40}, {"JobType", "1"}});
    File(JOBMAP_LOCAL, local(id40, "0"));
    File(JOBMAP_LOCAL, local(id40 + "-a", "65534"));
    File(JOBMAP_LOCAL, local(id40 + "-b", "65534"));
    File(JOBMAP_LOCAL, local("srv-" + id40.substr(0, 36), "2"));
    File(JOBMAP_LOCAL, local("own-long-job-of-user-two-xxxxxxxxxxxxxxx-1", "2"));
    File(JOBMAP_LOCAL, local("own-long-job-of-user-two-xxxxxxxxxxxxxxx-2", "2"));
    File(JOBMAP_LOCAL, local("CURING", "65534"));
    File(JOBMAP_LOCAL, local("default", "65534"));
    File(JOBMAP_LOCAL, local("SOA-x", "65534"));
    File(JOBMAP_LOCAL, local("mine", "65534"));
    const std::string otherOwner = "another owner's job has a scan profile of its name";
    const std::string rootsOwn = "its name is that of a profile the daemon's own scans use";
    const struct {
        std::string id;
        std::string clash;
    } cases[] = {
        {id40, ""},                                           // root's: it takes the name back
        {"srv-" + id40, ""},                                  // the management server's likewise
        {id40 + "-a", otherOwner},                            // root's job's name
        {"srv-" + id40.substr(0, 36), otherOwner},            // the server job's name
        {"own-long-job-of-user-two-xxxxxxxxxxxxxxx-1", ""},   // two jobs of one user share it
        {"CURING", rootsOwn},
        {"default", rootsOwn},
        {"SOA-x", rootsOwn},
        {"mine", ""},
        {"no-such-job", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pack.ProfileNameClash(c.id), c.clash) << c.id;
}

TEST_F(ScanPackTest, PassRecordsTheChecksAndForcesSignatureUpdatesNowAndThen)
{
    root.writeFile("/etc/veltra/jobs.ini", "EngineA.DBPath = " + root("/var/lib/veltra/vlav") + "\n");
    profile = new VELTRA::ScanProfile(root("/etc/veltra/jobs.ini"), "default");
    ScanPack& pack = Start();
    const RecordingHost::Notice forced{SCOS, SUPD, REASON_FORCE_UPDATE};

    pack.Invoke("scanpack");
    EXPECT_EQ(StatusKey("ScanServerRunning"), "FALSE");
    // Without the management agent installed nothing is amiss.
    EXPECT_EQ(StatusKey("B2BClientRunning"), "TRUE");
    EXPECT_TRUE(log.contains("Critical error! No engines yet. Please update signatures once!",
                             Poco::Message::PRIO_ERROR));
    EXPECT_THAT(host.notices(), testing::ElementsAre(forced));
    EXPECT_TRUE(fs::exists(root("/var/log/veltra/job.lst")));

    clock->advance(599);
    pack.Invoke("scanpack");
    EXPECT_EQ(host.notices().size(), 1u);
    clock->advance(1);
    pack.Invoke("scanpack");
    EXPECT_EQ(host.notices().size(), 2u);

    // Signatures in place: nothing is forced.
    root.writeFile("/var/lib/veltra/vlav/basebd.ver", "[BASE]\n");
    clock->advance(600);
    pack.Invoke("scanpack");
    EXPECT_EQ(host.notices().size(), 2u);

    root.writeFile("/usr/sbin/vlb2bclientd", "");
    pack.Invoke("scanpack");
    EXPECT_EQ(StatusKey("B2BClientRunning"), "FALSE");
}

// A scan server that takes connections and never answers, as one stuck in an engine.
class SilentServer {
public:
    explicit SilentServer(const std::string& path)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_listener, 16) != 0)
            throw std::runtime_error("cannot listen on " + path);
        m_thread = std::thread([this] {
            for (;;) {
                const int connection = ::accept(m_listener, nullptr, nullptr);
                if (connection < 0)
                    return;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_connections.push_back(connection);
            }
        });
    }
    ~SilentServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        for (int connection : m_connections)
            ::close(connection);
    }
    std::size_t connections()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections.size();
    }

private:
    int m_listener = -1;
    std::mutex m_mutex;
    std::vector<int> m_connections;
    std::thread m_thread;
};

TEST_F(ScanPackTest, AScanServerThatNeverAnswersHoldsThePassForTheCheckLimitOnly)
{
    SilentServer server(root("/var/run/veltra/avsock"));
    root.writeFile("/var/lib/veltra/vlav/basebd.ver", "[BASE]\n");
    root.writeFile("/etc/veltra/jobs.ini", "EngineA.DBPath = " + root("/var/lib/veltra/vlav") + "\n");
    profile = new VELTRA::ScanProfile(root("/etc/veltra/jobs.ini"), "default");
    peers.check = Poco::Timespan(0, 200 * 1000);
    ScanPack& pack = Start();
    const auto begun = std::chrono::steady_clock::now();
    pack.Invoke("scanpack");
    // The scan-server check and the signature check wait 0.2 s each.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
    EXPECT_EQ(server.connections(), 2u);
    EXPECT_EQ(StatusKey("ScanServerRunning"), "FALSE");
    EXPECT_TRUE(log.contains("ScanServer is not running.", Poco::Message::PRIO_INFORMATION));
    EXPECT_TRUE(fs::exists(root("/var/log/veltra/job.lst"))) << "the rest of the pass ran";
}

TEST_F(ScanPackTest, TheStopSignalEndsAPassThatWaitsForTheScanServer)
{
    SilentServer server(root("/var/run/veltra/avsock"));
    peers.check = Poco::Timespan(3600, 0);
    peers.stop = std::make_shared<VELTRA::AbortSignal>();
    ScanPack& pack = Start();
    std::thread pass([&] { pack.Invoke("scanpack"); });
    const bool met = Eventually([&] { return server.connections() > 0; });
    peers.stop->raise();
    pass.join(); // with the signal ignored it would wait the hour
    ASSERT_TRUE(met);
    EXPECT_EQ(server.connections(), 1u) << "no further check once the daemon stops";
    // An unanswered check of a stopping daemon tells nothing about the scan server.
    EXPECT_FALSE(log.containsPart(Poco::Message::PRIO_ERROR, "No engines yet"));
    EXPECT_FALSE(log.contains("ScanServer is not running.", Poco::Message::PRIO_INFORMATION));
    EXPECT_TRUE(host.notices().empty());
    EXPECT_TRUE(fs::exists(root("/var/log/veltra/job.lst"))) << "the lists are still written";
}

TEST_F(ScanPackTest, PassWithoutADefaultProfileGoesOnWithTheBuiltInSettings)
{
    ScanPack& pack = Start();
    File(JOBMAP_LOCAL, {{"JobID", "kept"}, {"JobType", "2"}, {"IntervalMode", "2"}});
    pack.Invoke("scanpack");
    EXPECT_FALSE(log.containsPart(Poco::Message::PRIO_ERROR, "failed:"));
    EXPECT_EQ(StatusKey("B2BClientRunning"), "TRUE");
    EXPECT_NE(root.readFile("/var/log/veltra/local_job.lst"), "");
}

TEST_F(ScanPackTest, OneTimeJobFiresAtItsStartTimeAndNotBefore)
{
    ScanPack& pack = Start();
    auto job = File(JOBMAP_LOCAL, {{"JobID", "later"}, {"JobType", "1"},
                                   {"StartDate", JobTest::DateText(clock->now() + 300)}});
    pack.Invoke("scanpack");
    ASSERT_NE(pack.scheduledJob("later"), nullptr);
    EXPECT_TRUE(pack.scheduledJob("later")->has_schedule());
    clock->advance(299);
    ASSERT_TRUE(clock->waitUntilIdle());
    pack.Invoke("scanpack");
    ASSERT_TRUE(clock->waitUntilIdle());
    EXPECT_EQ(Status(job), "");
    EXPECT_FALSE(log.contains("Scan server does not run"));

    // Fired at its time: with no scan server the run fails, which is recorded.
    clock->advance(1);
    EXPECT_TRUE(Eventually([&] { return Status(job) == "2"; }));
    EXPECT_TRUE(log.contains("Scan server does not run", Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(recorder.Messages().empty());
}

TEST_F(ScanPackTest, AJobThatCannotBeScheduledHoldsUpNoOther)
{
    ScanPack& pack = Start();
    auto edited = File(JOBMAP_SERVER, {{"JobID", "b-edited"}, {"JobType", "2"}, {"IntervalMode", "2"}});
    edited->setString("Periodic", "whenever");
    auto due = File(JOBMAP_LOCAL, {{"JobID", "c-due"}, {"JobType", "1"}});
    pack.Invoke("scanpack");
    EXPECT_TRUE(Eventually([&] { return Status(due) == "2"; }));
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "job b-edited is not scheduled"));
    // The pass went on to its end.
    EXPECT_TRUE(fs::exists(root("/var/log/veltra/local_job.lst")));
}

TEST_F(ScanPackTest, PassesStartNowStopAndRemoveJobs)
{
    ScanPack& pack = Start();
    // Execute now: fired at once, without waiting for the calendar.
    auto now = File(JOBMAP_SERVER, {{"JobID", "now"}, {"JobType", "2"}, {"IntervalMode", "2"},
                                    {"Periodic", "2030-03-01T23:00:00"}, {"JobStatus", "4"}});
    // Execute now without a schedule: nothing to fire.
    auto unscheduled = File(JOBMAP_SERVER, {{"JobID", "unscheduled"}, {"JobType", "2"}, {"IntervalMode", "0"},
                                            {"JobStatus", "4"}});
    auto stop = File(JOBMAP_LOCAL, {{"JobID", "stop"}, {"JobType", "1"}, {"JobStatus", "7"}});
    auto gone = File(JOBMAP_LOCAL, {{"JobID", "gone"}, {"JobType", "2"}, {"IntervalMode", "2"}});
    pack.Invoke("scanpack");
    EXPECT_TRUE(Eventually([&] { return Status(now) == "2"; }));
    EXPECT_EQ(Status(unscheduled), "4");
    EXPECT_TRUE(log.contains("cannot find job id = unscheduled", Poco::Message::PRIO_ERROR));
    EXPECT_EQ(Status(stop), "5");
    ASSERT_NE(pack.scheduledJob("gone"), nullptr);
    const unsigned long goneItem = pack.scheduledJob("gone")->schedule_id();
    EXPECT_TRUE(scheduler.isItemAvailable(goneItem));

    gone->setString("JobStatus", "8");
    pack.Invoke("scanpack");
    EXPECT_EQ(pack.find_job("gone"), nullptr);
    EXPECT_EQ(pack.scheduledJob("gone"), nullptr);
    EXPECT_FALSE(scheduler.isItemAvailable(goneItem));
    EXPECT_TRUE(log.contains("remove Job by ID gone", Poco::Message::PRIO_INFORMATION));
}

TEST_F(ScanPackTest, UpdatedJobIsScheduledAnew)
{
    ScanPack& pack = Start();
    auto job = File(JOBMAP_LOCAL, {{"JobID", "daily"}, {"JobType", "2"}, {"IntervalMode", "2"},
                                   {"Periodic", "2030-03-01T10:00:00"}});
    pack.Invoke("scanpack");
    ASSERT_NE(pack.scheduledJob("daily"), nullptr);
    const unsigned long before = pack.scheduledJob("daily")->schedule_id();
    job->setString("Periodic", "2030-03-01T11:00:00");
    pack.update_job(JOBMAP_LOCAL, job);
    ASSERT_NE(pack.scheduledJob("daily"), nullptr);
    EXPECT_NE(pack.scheduledJob("daily")->schedule_id(), before);
    EXPECT_FALSE(scheduler.isItemAvailable(before));

    // A job that was never scheduled is only filed.
    auto fresh = MakeJob({{"JobID", "fresh"}, {"JobType", "2"}, {"IntervalMode", "2"}});
    pack.update_job(JOBMAP_LOCAL, fresh);
    EXPECT_EQ(pack.find_job("fresh"), fresh);
    EXPECT_EQ(pack.scheduledJob("fresh"), nullptr);
}

TEST_F(ScanPackTest, LocalFileActionRunsOnceOnTheRunner)
{
    ScanPack& pack = Start();
    root.writeFile("/data/unwanted.txt", "x");
    auto job = MakeJob({{"JobID", "GUI-delete"}, {"JobType", "6"}, {"IsLocalJob", "TRUE"},
                        {"JobFolders", root("/data/unwanted.txt")}});
    pack.add_job(JOBMAP_FILEACTION, job);
    EXPECT_TRUE(Eventually([&] { return !JobTest::FullReports(recorder.Messages()).empty(); }));
    EXPECT_EQ(Status(job), "1");
    EXPECT_FALSE(fs::exists(root("/data/unwanted.txt")));
    const auto reports = JobTest::FullReports(recorder.Messages());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].get("State"), "5");
    // The runner lets go of the job once its run has returned, a moment after the report.
    EXPECT_TRUE(Eventually([&] { return pack.RetrieveJobs(JOBMAP_FILEACTION).empty(); }));
    // A file action is never stored.
    pack.Invoke("scanpack");
    EXPECT_EQ(root.readFile("/var/log/veltra/local_job.lst"), "");
}

// File actions waiting to run are kept in a list of their own: written when they are
// handed over (before any runs) and as each has run, and run when the module starts again.
// Only local file actions are taken from it.
// The command socket opens before the scan module's init: jobs handed over then are kept
// (on disk for a file action) and run once the module runs; a stored job of the same id
// never replaces one handed over.
TEST_F(ScanPackTest, JobsHandedOverBeforeTheModulesInitAreKeptAndRun)
{
    root.writeFile("/var/log/veltra/local_job.lst",
                   VELTRA::FastBase64::Encode(
                       MakeJob({{"JobID", "J"}, {"JobType", "1"}, {"ExcludePaths", "stored"}})->toString()) +
                       '\x18');
    root.writeFile("/data/early.txt", "x");
    ScanPack& pack = Make();
    pack.add_job(JOBMAP_LOCAL, MakeJob({{"JobID", "J"}, {"JobType", "1"}, {"ExcludePaths", "handed over"}}));
    pack.add_jobs(JOBMAP_FILEACTION, {MakeJob({{"JobID", "early"}, {"JobType", "6"}, {"IsLocalJob", "TRUE"},
                                               {"JobFolders", root("/data/early.txt")}})});
    EXPECT_NE(root.readFile("/var/log/veltra/file_action_job.lst"), "");
    pack.init(&host);
    EXPECT_EQ(pack.find_job("J")->getString("ExcludePaths", ""), "handed over");
    EXPECT_TRUE(Eventually([&] { return !fs::exists(root("/data/early.txt")); }));
    EXPECT_TRUE(Eventually([&] { return root.readFile("/var/log/veltra/file_action_job.lst").empty(); }));
}

TEST_F(ScanPackTest, FileActionsWaitingToRunAreKeptOnDiskAndRunAfterAStart)
{
    const std::string list = "/var/log/veltra/file_action_job.lst";
    const auto record = [](const std::shared_ptr<VELTRA::ISettings>& job) {
        return VELTRA::FastBase64::Encode(job->toString()) + '\x18';
    };
    const auto deletion = [this](const std::string& id, const std::string& file, const char* local) {
        root.writeFile("/data/" + file, "x");
        return MakeJob({{"JobID", id}, {"JobType", "6"}, {"IsLocalJob", local}, {"JobFolders", root("/data/" + file)}});
    };
    root.writeFile(list, record(deletion("left", "left.txt", "TRUE")) +
                             record(MakeJob({{"JobID", "scan"}, {"JobType", "1"}, {"IsLocalJob", "TRUE"}})) +
                             record(deletion("server", "server.txt", "FALSE")));
    // The runner looks at its queue at start, then only after an hour.
    ScanPack& pack = Start(3600 * 1000);
    EXPECT_TRUE(Eventually([&] { return !fs::exists(root("/data/left.txt")); }));
    EXPECT_TRUE(Eventually([&] { return root.readFile(list).empty(); }));
    EXPECT_TRUE(fs::exists(root("/data/server.txt")));
    EXPECT_EQ(pack.find_job("scan"), nullptr);

    // Handed over together: on disk at once, in id order, before any has run.
    auto b = deletion("b", "b.txt", "TRUE");
    auto a = deletion("a", "a.txt", "TRUE");
    pack.add_jobs(JOBMAP_FILEACTION, {b, a});
    EXPECT_EQ(root.readFile(list), record(a) + record(b));
    pack.stop();
    EXPECT_EQ(root.readFile(list), record(a) + record(b));
    EXPECT_TRUE(fs::exists(root("/data/a.txt")));

    Start();
    EXPECT_TRUE(Eventually([&] { return !fs::exists(root("/data/a.txt")) && !fs::exists(root("/data/b.txt")); }));
    EXPECT_TRUE(Eventually([&] { return root.readFile(list).empty(); }));
}

} // namespace
