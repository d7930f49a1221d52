// A scan job of the management server through all the real programs under one temporary
// root: the test management server hands the job to vlb2bclientd, the agent relays it to
// vlavclientd, the daemon scans with vlavserver, and the job's progress and the scan's
// detections come back to the test server, which decodes what it received.
#include "vlb2bclientdtest/AgentServerTest.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavscantest/ScanServer.h"


#include "linux_av.pb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include <unistd.h>

using AgentTest::WaitUntil;
using VeltraTesting::ManagementServerScenario;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

class AgentScanJob : public AgentTest::AgentServerTest {
protected:
    void SetUp() override
    {
        AgentServerTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(scanServer.Start()) << scanServer.Errors();
        DaemonTest::WriteLoggingConfig(root);
        // The daemon stores its reports and looks at its jobs every second.
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app)
            << "ReportIntervalSeconds = 1\nScanPackIntervalSeconds = 1\n";
        AgentTest::WriteConfig(root, "SyncWakeMilliSeconds = 200\nRelayCycleMilliSeconds = 100\n");
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + Address() + "\n");
        std::filesystem::create_directories(folder + "/deeper");
        std::ofstream(folder + "/clean.txt") << "nothing to see here\n";
        std::ofstream(folder + "/deeper/clean2.txt") << "nor here\n";
        std::ofstream(eicar) << VeltraTesting::EicarString();
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cout << "agent log:\n" << agent.Log() << "\ndaemon log:\n" << DaemonTest::ReadLog(root) << std::endl;
    }

    // The configuration answer with one scan job of the server over `folder`.
    ManagementServerScenario::ConfigAnswer JobAnswer(const std::string& hash) const
    {
        ManagementServerScenario::ConfigAnswer answer;
        answer.mutable_hashes()->set_config_volatile("volatile-1");
        answer.mutable_config_volatile()->set_allow_user_scan(true);
        auto* av = answer.add_modules();
        av->set_type(pb::av);
        pb::Linux::ConfModuleAvMsg payload;
        auto* job = payload.mutable_jobs()->add_jobs();
        job->mutable_hash_msg()->set_id("srv-scan-1");
        job->mutable_hash_msg()->set_hash(hash);
        job->set_job_type(pb::Linux::JobTypes(1)); // once, at once: no start date
        job->set_job_name("server scan");
        job->set_job_folders(folder);
        job->mutable_scan_params()->set_engine_usage(pb::ENGINE_B);
        job->mutable_scan_params()->set_virus_handling_file(pb::VIRUS_REPORT_ONLY);
        av->set_conf(payload.SerializeAsString());
        return answer;
    }

    // The job's last progress the server received, or none.
    std::optional<pb::Linux::JobStatusMsg> Progress() const
    {
        std::optional<pb::Linux::JobStatusMsg> last;
        for (const auto& upload : hqs.statusUploads())
            for (const auto& status : upload.job_status_msg())
                if (status.id() == "srv-scan-1")
                    last = status;
        return last;
    }

    // The file-scan reports the server received, leaving out the first `refused` uploads.
    std::vector<pb::Linux::ReportMsg> Reports(std::size_t refused = 0) const
    {
        std::vector<pb::Linux::ReportMsg> reports;
        const auto uploads = hqs.reportUploads();
        for (std::size_t i = refused; i < uploads.size(); ++i)
            for (const auto& bytes : uploads[i].ser_reports()) {
                pb::Linux::ReportMsg report;
                if (report.ParseFromString(bytes))
                    reports.push_back(report);
            }
        return reports;
    }

    std::size_t Detections(std::size_t refused = 0) const
    {
        std::size_t found = 0;
        for (const auto& report : Reports(refused))
            found += report.avr().file_name() == eicar ? 1 : 0;
        return found;
    }

    ScanTest::ScanServer scanServer{root};
    DaemonTest::Daemon daemon{root};
    std::string folder = root("/data/job");
    std::string eicar = folder + "/eicar.com";
};

TEST_F(AgentScanJob, ServerJobRunsInTheDaemonAndItsProgressAndDetectionsReachTheServer)
{
    hqs.setConfigAnswer(JobAnswer("hash-1"));
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(agent.Start());

    // The daemon holds the server's job as one of the server's, not as a local job.
    ASSERT_TRUE(WaitUntil([&] {
        const auto listed = DaemonTest::Request(daemon.SocketPath(), "GETHQSTASK\n");
        return listed && !listed->empty();
    }));

    // The run ends, and its end with the counts reaches the server at a synchronisation.
    ASSERT_TRUE(WaitUntil([&] {
        const auto progress = Progress();
        return progress && progress->job_status() == pb::JOB_STATUS_FINISHED;
    }));
    const auto progress = *Progress();
    EXPECT_EQ(progress.scanned_files(), 3u);
    EXPECT_EQ(progress.infected_files(), 1u);
    EXPECT_TRUE(progress.has_last_execute_date());

    // The detection arrives as a file-scan report; the clean files are not reported.
    ASSERT_TRUE(WaitUntil([&] { return Detections() > 0; }));
    for (const auto& report : Reports()) {
        EXPECT_NE(report.avr().file_name(), folder + "/clean.txt");
        EXPECT_NE(report.avr().file_name(), folder + "/deeper/clean2.txt");
        if (report.avr().file_name() != eicar)
            continue;
        EXPECT_EQ(report.type(), pb::REPORT_TYPE_FILESYSTEM_SCAN);
        EXPECT_NE(report.avr().virus_name().find("EICAR"), std::string::npos) << report.ShortDebugString();
    }
    // Reported only: the file is where it was.
    EXPECT_TRUE(std::filesystem::exists(eicar));

    // The server drops the job: it leaves the daemon's list of the server's jobs.
    hqs.setConfigAnswer([] {
        ManagementServerScenario::ConfigAnswer empty;
        empty.mutable_hashes()->set_config_volatile("volatile-2");
        auto* av = empty.add_modules();
        av->set_type(pb::av);
        pb::Linux::ConfModuleAvMsg payload;
        payload.mutable_jobs(); // a job list, empty: no job is left (no list: no change)
        av->set_conf(payload.SerializeAsString());
        return empty;
    }());
    EXPECT_TRUE(WaitUntil([&] {
        const auto listed = DaemonTest::Request(daemon.SocketPath(), "GETHQSTASK\n");
        return !listed || listed->empty();
    }));
    EXPECT_EQ(agent.Terminate(), 0);
    EXPECT_EQ(daemon.Terminate(), 0);
}

// The server refuses the first uploads of reports and progress (out of service): the
// daemon's detection and the job's end reach it later, the detection once.
TEST_F(AgentScanJob, UploadsRefusedWhileTheServerIsDownAreSentAgainAndNothingIsLost)
{
    constexpr std::size_t Refused = 3;
    for (std::size_t i = 0; i < Refused; ++i) {
        server.answerNext(ManagementServerScenario::ReportPath, VeltraTesting::HttpAnswer::Status(503, "down"));
        server.answerNext(ManagementServerScenario::StatusPath, VeltraTesting::HttpAnswer::Status(503, "down"));
    }
    hqs.setConfigAnswer(JobAnswer("hash-1"));
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(agent.Start());
    ASSERT_TRUE(WaitUntil([&] { return server.countTo(ManagementServerScenario::ReportPath) > Refused; }));
    ASSERT_TRUE(WaitUntil([&] { return Detections(Refused) > 0; }));
    EXPECT_EQ(Detections(Refused), 1u);
    // The refused uploads carried it too (the server's request log keeps them).
    EXPECT_GT(Detections(), Detections(Refused));
    ASSERT_TRUE(WaitUntil([&] {
        const auto uploads = hqs.statusUploads();
        for (std::size_t i = Refused; i < uploads.size(); ++i)
            for (const auto& status : uploads[i].job_status_msg())
                if (status.id() == "srv-scan-1" && status.job_status() == pb::JOB_STATUS_FINISHED)
                    return status.scanned_files() == 3 && status.infected_files() == 1;
        return false;
    }));
    EXPECT_EQ(agent.Terminate(), 0);
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace
