// JOBDONE ends a job of the scan module: the job's counts must be in place by the time its
// status says it ended, since the relay reads jobs at any moment and reports an ended job's
// counts as final.
#include "vlavclientdtest/BareHost.h"
#include "vlavclientdtest/WatchedJob.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/CommandTask.h"
#include "vlavclientd/IScanModule.h"
#include "vlavclientd/SettingsManager.h"

#include "testing/TempRoot.h"
#include "vlavclientintf/KeyTables.h"
#include "vlsocket/ServerSocket.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace VELTRA;

namespace {

class OneJobScanModule : public IClientModule, public IScanModule {
public:
    void init(IHost*) override {}
    void stop() override {}
    unsigned int get_type_id() override { return ModuleId::SCOS; }
    void settings_changed(unsigned int, REASON_ENUM, void*) override {}
    bool savejob(std::string, JobMap_Type) override { return true; }
    bool loadjob(std::string, JobMap_Type) override { return true; }
    std::list<std::shared_ptr<ISettings>> RetrieveJobs(JobMap_Type) override { return {job}; }
    std::shared_ptr<ISettings> find_job(const std::string& id) override
    {
        return id == job->getString("JobID", "") ? job : nullptr;
    }
    void add_job(JobMap_Type, std::shared_ptr<ISettings>) override {}
    void update_job(JobMap_Type, std::shared_ptr<ISettings>) override {}
    void delete_job(JobMap_Type, std::string) override {}

    std::shared_ptr<DaemonTest::WatchedJob> job = std::make_shared<DaemonTest::WatchedJob>();
};

class ScanHost : public BareHost {
public:
    using BareHost::BareHost;
    std::shared_ptr<IClientModule> get_module_from_id(unsigned int id) override
    {
        return id == ModuleId::SCOS ? scan : nullptr;
    }
    std::shared_ptr<OneJobScanModule> scan = std::make_shared<OneJobScanModule>();
};

class JobDoneCommand : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the command is taken from root's connection here";
        settings->Init();
        started = true;
        job.setString("JobID", "srv-scan-1");
        job.setEnum("JobType", 1); // once
        job.setInt64("ScannedFileCount", 1); // the progress sent while the job ran
        job.seen.clear();
    }
    void TearDown() override
    {
        if (started)
            settings->Stop();
    }

    // JOBDONE with `payload`, from root's connection.
    void Done(const std::string& payload)
    {
        const std::string path = root("/var/run/veltra/test.sock");
        ServerSocket server;
        ASSERT_EQ(server.Bind(path, true), 0);
        ASSERT_EQ(server.Listen(8), 0);
        auto client = std::make_shared<Socket>();
        ASSERT_EQ(client->Connect(path), 0);
        auto accepted = server.Accept();
        CommandTask task(accepted, payload, CMD_JOBDONE, &host);
        accepted.reset();
        task.runTask();
    }

    VeltraTesting::TempRoot root;
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>(3600 * 1000);
    ScanHost host{settings};
    DaemonTest::WatchedJob& job = *host.scan->job;
    bool started = false;
};

TEST_F(JobDoneCommand, TheCountsAreInPlaceWhenTheStatusSaysTheJobEnded)
{
    Done("0\nsrv-scan-1\n3\n1\n0");
    ASSERT_EQ(job.seen.size(), 1u);
    EXPECT_EQ(job.seen[0].status, 1); // finished
    EXPECT_EQ(job.seen[0].scanned, 3u);
    EXPECT_EQ(job.seen[0].infected, 1u);
    EXPECT_FALSE(job.getString("LastExecuteDate", "").empty());
}

// "2": the run failed before it scanned (no scan profile of its own): the job ends in error.
TEST_F(JobDoneCommand, AFailedRunEndsTheJobInError)
{
    Done("2\nsrv-scan-1\n0\n0\n0");
    ASSERT_EQ(job.seen.size(), 1u);
    EXPECT_EQ(job.seen[0].status, 2); // error
    EXPECT_EQ(job.seen[0].infected, 0u);
    EXPECT_FALSE(job.getString("LastExecuteDate", "").empty());
}

} // namespace
