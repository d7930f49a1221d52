// The whole synchronisation with the real programs: vlb2bclientd and vlavclientd under one
// temporary root, the test management server on loopback. The agent's waits are shortened
// through its configuration file, so a synchronisation and a relay cycle follow each other
// within a fraction of a second.
#include "vlb2bclientdtest/AgentServerTest.h"
#include "vlavclientdtest/DaemonTestSupport.h"

#include "testing/FakeCommandPeer.h"
#include "testing/ManagementServerScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/SocketPaths.h"
#include "vlavcommon/FastBase64.h"

#include "linux_av.pb.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using AgentTest::Agent;
using VeltraTesting::HttpAnswer;
using VeltraTesting::ManagementServerScenario;
using VeltraTesting::TestHttpsServer;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + Agent::Patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

class AgentSync : public AgentTest::AgentServerTest {
protected:
    void SetUp() override
    {
        AgentServerTest::SetUp();
        if (IsSkipped())
            return;
        DaemonTest::WriteLoggingConfig(root);
        AgentTest::WriteConfig(root, "SyncWakeMilliSeconds = 200\nRelayCycleMilliSeconds = 100\n");
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + Address() + "\n");
    }
    // The daemon's management-server configuration layer, as its readers get it.
    std::string DaemonServerConfig() const
    {
        const auto reply = DaemonTest::Request(daemon.SocketPath(), "GETHQSCONFIG\n");
        return reply ? VELTRA::FastBase64::Decode(*reply) : std::string();
    }
    void WritePage(const std::string& name, int reports)
    {
        std::string content;
        for (int i = 0; i < reports; ++i) {
            VELTRA::MapSetting report(VELTRA::ReportKeys);
            report.setEnum("ReportType", 1);
            report.setString("FileName", "/infected/" + std::to_string(i));
            report.setString("VirusName", "EICAR-Test-File");
            content += VELTRA::FastBase64::Encode(report.toString()) + '\x18';
        }
        root.writeFile("/var/log/veltra/" + name, content);
    }
    std::vector<std::string> UploadedFiles() const
    {
        std::vector<std::string> files;
        for (const auto& upload : hqs.reportUploads())
            for (const auto& bytes : upload.ser_reports()) {
                pb::Linux::ReportMsg report;
                report.ParseFromString(bytes);
                files.push_back(report.avr().file_name());
            }
        return files;
    }

    DaemonTest::Daemon daemon{root};
};

TEST_F(AgentSync, FullCycleBringsTheServerConfigurationIntoTheDaemonAndTheReportsToTheServer)
{
    ManagementServerScenario::ConfigAnswer answer;
    answer.mutable_hashes()->set_config_stable("stable-1");
    answer.mutable_hashes()->set_config_volatile("volatile-1");
    // The server names itself, as it does in every answer: no change of server.
    answer.mutable_config_stable()->mutable_hqs()->set_hqs_main_name(Address());
    answer.mutable_config_stable()->set_options_password("opt-secret");
    answer.mutable_config_volatile()->set_allow_user_scan(false);
    answer.mutable_config_volatile()->set_sync_interval_seconds(60);
    auto* soa = answer.add_modules();
    soa->set_type(pb::soa);
    pb::Linux::ConfModuleAvMsg onAccess;
    onAccess.mutable_scanprofile()->set_exclude_paths("X>A>/srv/skip");
    soa->set_conf(onAccess.SerializeAsString());
    hqs.setConfigAnswer(answer);
    WritePage("report-20240101-0001.lst", 3);

    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(agent.Start());
    ASSERT_TRUE(WaitUntil([&] { return DaemonServerConfig().find("\"AllowUserScan\":\"FALSE\"") != std::string::npos; }))
        << DaemonServerConfig() << agent.Log();
    EXPECT_NE(DaemonServerConfig().find("\"MainHQS\":\"" + Address() + "\""), std::string::npos);
    // The on-access profile reaches the daemon too, without the server's path markers.
    ASSERT_TRUE(WaitUntil([&] {
        const auto reply = DaemonTest::Request(daemon.SocketPath(), "GETHQSSOACONFIG\n");
        return reply && VELTRA::FastBase64::Decode(*reply).find("\"ExcludePaths\":\"/srv/skip\"") != std::string::npos;
    })) << agent.Log();
    ASSERT_TRUE(WaitUntil([&] { return UploadedFiles().size() >= 3; })) << agent.Log();

    // The configuration request: the agent's module types, each with an empty hash, av
    // among them; no common hashes.
    const auto requests = hqs.configRequests();
    ASSERT_FALSE(requests.empty());
    bool av = false;
    for (const auto& plugin : requests[0].hashes().plugins()) {
        EXPECT_TRUE(plugin.has_hash());
        EXPECT_EQ(plugin.hash(), "");
        av = av || plugin.type() == pb::av;
    }
    EXPECT_TRUE(av);
    EXPECT_FALSE(requests[0].hashes().has_config_stable());
    // The machine information came first, then the reports, then the configuration.
    std::vector<std::string> paths;
    for (const auto& request : server.requests())
        paths.push_back(request.path);
    const auto first = [&](const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) - paths.begin();
    };
    EXPECT_LT(first(ManagementServerScenario::MachinePath), first(ManagementServerScenario::ReportPath));
    EXPECT_LT(first(ManagementServerScenario::ReportPath), first(ManagementServerScenario::ConfigPath));
    EXPECT_LT(first(ManagementServerScenario::ConfigPath), static_cast<long>(paths.size()));

    EXPECT_EQ(UploadedFiles(), (std::vector<std::string>{"/infected/0", "/infected/1", "/infected/2"}));
    EXPECT_FALSE(Poco::File(root("/var/log/veltra/report-20240101-0001.lst")).exists());
    // A synchronisation that succeeded is saved; the server naming itself did not fail it.
    ASSERT_TRUE(WaitUntil([&] { return Poco::File(root("/var/log/veltra/hqsconf.data")).exists(); })) << agent.Log();
    ManagementServerScenario::ConfigAnswer saved;
    EXPECT_TRUE(saved.ParseFromString(root.readFile("/var/log/veltra/hqsconf.data")));
    EXPECT_EQ(saved.hashes().config_stable(), "stable-1");
    EXPECT_EQ(agent.Log().find("opt-secret"), std::string::npos);

    // A later change of the server reaches the daemon at a following synchronisation.
    answer.mutable_config_volatile()->set_allow_user_scan(true);
    hqs.setConfigAnswer(answer);
    ASSERT_TRUE(WaitUntil([&] { return DaemonServerConfig().find("\"AllowUserScan\":\"TRUE\"") != std::string::npos; }))
        << DaemonServerConfig();
    EXPECT_EQ(agent.Terminate(), 0);
    EXPECT_TRUE(agent.LogInOrder({"B2BHost::stop() start", "AVClientConnect stopped", "HQSConnect stopped"}));
    EXPECT_EQ(daemon.Terminate(), 0);
}

TEST_F(AgentSync, ServerOutageLosesNoReportAndTheNextSynchronisationCatchesUp)
{
    ASSERT_TRUE(daemon.Start());
    WritePage("report-20240101-0001.lst", 2);
    // The server is down for the first synchronisation's reports and configuration.
    server.answerNext(ManagementServerScenario::ReportPath, HttpAnswer::Status(503, "down"));
    server.answerNext(ManagementServerScenario::ConfigPath, HttpAnswer::Status(503, "down"));
    ASSERT_TRUE(agent.Start());
    ASSERT_TRUE(agent.WaitForLog("hqs_connector_task::runTask sync_settings() ERROR")) << agent.Log();
    EXPECT_TRUE(Poco::File(root("/var/log/veltra/report-20240101-0001.lst")).exists());
    // Back up: the next wake synchronises again at once and sends the kept page.
    ASSERT_TRUE(WaitUntil([&] { return Poco::File(root("/var/log/veltra/hqsconf.data")).exists(); })) << agent.Log();
    ASSERT_TRUE(WaitUntil([&] {
        return !Poco::File(root("/var/log/veltra/report-20240101-0001.lst")).exists();
    })) << agent.Log();
    const auto files = UploadedFiles();
    // The refused post reached the server too (its request log keeps it); what the server
    // accepted is the whole page.
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(files.end() - 2, files.end()),
              (std::vector<std::string>{"/infected/0", "/infected/1"}));
    EXPECT_EQ(agent.Terminate(), 0);
    EXPECT_EQ(daemon.Terminate(), 0);
}

// After a restart with the server out of reach, the daemon gets the kept configuration,
// not the groups' start values.
TEST_F(AgentSync, KeptConfigurationIsRelayedWhileTheServerIsOutOfReach)
{
    ManagementServerScenario::ConfigAnswer kept;
    kept.mutable_hashes()->set_config_volatile("v");
    kept.mutable_config_volatile()->set_allow_user_scan(false);
    root.writeFile("/var/log/veltra/hqsconf.data", kept.SerializeAsString());
    const std::uint16_t unused = [] {
        TestHttpsServer gone(TestHttpsServer::Plain{});
        return gone.port();
    }();
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = 127.0.0.1:" + std::to_string(unused) + "\n");
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(agent.Start());
    ASSERT_TRUE(WaitUntil([&] { return DaemonServerConfig().find("\"AllowUserScan\":\"FALSE\"") != std::string::npos; }))
        << DaemonServerConfig() << agent.Log();
    EXPECT_TRUE(agent.WaitForLog("hqs_connector_task::runTask sync_settings() ERROR"));
    EXPECT_EQ(agent.Terminate(), 0);
    EXPECT_EQ(daemon.Terminate(), 0);
}

// The server's scan job through the real agent to the client daemon's command socket (a
// stand-in that plays the daemon's job list), and its progress back to the server.
TEST_F(AgentSync, ServerJobReachesTheDaemonAndItsProgressTheServer)
{
    VeltraTesting::FakeCommandPeer jobs(root("/var/run/veltra/avclient"), &VeltraTesting::FakeCommandPeer::ClientDaemonWord);
    ManagementServerScenario::ConfigAnswer answer;
    auto* av = answer.add_modules();
    av->set_type(pb::av);
    pb::Linux::ConfModuleAvMsg payload;
    auto* job = payload.mutable_jobs()->add_jobs();
    job->mutable_hash_msg()->set_id("job-1");
    job->mutable_hash_msg()->set_hash("hash-1");
    job->set_job_type(pb::Linux::JobTypes(1));
    job->set_job_folders("/srv/data");
    av->set_conf(payload.SerializeAsString());
    hqs.setConfigAnswer(answer);
    ManagementServerScenario::JobProgressAnswer orders;
    orders.add_job_status_resp_msg()->set_id("job-1");
    orders.mutable_job_status_resp_msg(0)->set_start_now(true);
    hqs.setJobProgressAnswer(orders);

    ASSERT_TRUE(agent.Start());
    ASSERT_TRUE(jobs.waitFor("JOBTASKLIST", 1)) << agent.Log();
    const std::string list = jobs.requestsWith("JOBTASKLIST")[0];
    EXPECT_NE(list.find("\"JobID\":\"job-1\""), std::string::npos) << list;
    EXPECT_NE(list.find("\"JobFolders\":\"/srv/data\""), std::string::npos) << list;

    // The daemon holds the job now and has scanned with it.
    VELTRA::CombinedSetting copy({VELTRA::JobSettingKeys, VELTRA::ScanProfileSettingKeys, VELTRA::JobStatusSettingKeys});
    copy.setString("JobID", "job-1");
    copy.setString("JobHash", "hash-1");
    copy.setEnum("JobType", 1);
    copy.setEnum("JobStatus", 1);
    copy.setUInt32("ScannedFileCount", 12);
    copy.setUInt32("InfectedFileCount", 1);
    jobs.answer("GETHQSTASK", VELTRA::FastBase64::Encode(copy.toString()));
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& upload : hqs.statusUploads())
            if (upload.job_status_msg_size() == 1 && upload.job_status_msg(0).scanned_files() == 12)
                return true;
        return false;
    })) << agent.Log();
    const auto upload = hqs.statusUploads().back();
    EXPECT_EQ(upload.job_status_msg(0).id(), "job-1");
    EXPECT_EQ(upload.job_status_msg(0).job_status(), 1);
    EXPECT_EQ(upload.job_status_msg(0).infected_files(), 1u);
    // The server's order to start it again reaches the daemon.
    ASSERT_TRUE(jobs.waitFor("JOBSTATUS", 1)) << agent.Log();
    EXPECT_NE(jobs.requestsWith("JOBSTATUS")[0].find("\"JobStatus\":\"4\""), std::string::npos);
    EXPECT_EQ(agent.Terminate(), 0);
}

} // namespace
