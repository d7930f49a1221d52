// The real vlb2bclientd with its plug-ins installed below the root, against the test
// management server: the server's Samba, Amavis and Squid/ICAP settings end up in the scan
// server's profile and in the plug-ins' files exactly, and the plug-ins are restarted
// through the recording stand-in of the installation's command script.
#include "vlb2bclientdtest/AgentProcess.h"
#include "vlb2bclientdtest/StandIns.h"

#include "testing/FakeScanServer.h"
#include "testing/ManagementServerScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"

#include "linux_amavis.pb.h"
#include "linux_samba.pb.h"
#include "linux_web.pb.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include <unistd.h>

using AgentTest::Agent;
using AgentTest::WaitUntil;
using namespace AgentTest::StandIns;
using VeltraTesting::ManagementServerScenario;
using VeltraTesting::TestHttpsServer;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

template <typename Message>
void AddModule(ManagementServerScenario::ConfigAnswer& answer, pb::ModuleType type, const Message& conf)
{
    auto* entry = answer.add_modules();
    entry->set_type(type);
    entry->set_conf(conf.SerializeAsString());
    auto* hash = answer.mutable_hashes()->add_plugins();
    hash->set_type(type);
    hash->set_hash("hash-" + std::to_string(type));
}

TEST(AgentPluginSettings, ServerSettingsEndUpInThePluginsFilesExactly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the agent runs as root only";
    VeltraTesting::TestCA ca;
    VeltraTesting::TempRoot root;
    TestHttpsServer server{ca};
    ManagementServerScenario hqs{server};
    const std::string address = "localhost:" + std::to_string(server.port());
    AgentTest::WriteConfig(root, "SyncWakeMilliSeconds = 200\n");
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + address + "\n");
    // The three plug-ins, the ICAP file they read, and the command script.
    root.writeFile("/usr/lib64/samba/vfs/vlvfs.so", "");
    root.writeFile("/usr/lib64/libvlicap.so", "");
    root.writeFile("/usr/local/lib/site_perl/Amavis/AV/VLAVScanner.pm", "1;\n");
    root.writeFile("/etc/veltra/vlicap.cfg",
                   "{\"Allow204\":true,\"WhitelistedDomains\":[\"a\"],\"enableAvScan\":true}");
    ::chmod(root("/etc/veltra/vlicap.cfg").c_str(), 0640);
    const std::string script = root("/usr/sbin/vlcmds.sh");
    WriteRecorder(script);
    VeltraTesting::FakeScanServer scanServer(root("/var/run/veltra/avsock"), [](const std::string&) { return "OK\n"; });

    ManagementServerScenario::ConfigAnswer answer;
    answer.mutable_hashes()->set_config_stable("stable");
    answer.mutable_config_stable()->mutable_hqs()->set_hqs_main_name(address);
    pb::Linux::ConfModuleSambaMsg samba;
    samba.mutable_scanprofile()->set_max_archive_size(300);
    samba.mutable_scanprofile()->set_max_file_size(0);
    samba.mutable_scanprofile()->set_check_archives(true);
    AddModule(answer, pb::samba, samba);
    pb::Linux::ConfModuleAmavisMsg amavis;
    amavis.set_enable_vir_scan(true);
    amavis.set_max_mail_scan_size(4096);
    amavis.set_disclaimer_text("Hello");
    amavis.add_blacklist_senders("spam@example.com");
    AddModule(answer, pb::amavis, amavis);
    pb::Linux::ConfModuleWebFilterMsg web;
    web.mutable_web_filter_plugin()->set_enable_av_scan(false);
    web.mutable_web_filter_plugin()->set_max_file_scan_size(5000);
    web.mutable_web_filter_plugin()->add_whitelisted_domains("b");
    web.mutable_web_filter_plugin()->add_whitelisted_domains("a");
    AddModule(answer, pb::icap, web);
    hqs.setConfigAnswer(answer);

    Agent agent(root, ca.environment());
    ASSERT_TRUE(agent.Start());
    // Both plug-ins that need one are restarted, each once its module has written its files;
    // the modules learn at their own pace whether their plug-in is installed, so the order
    // is theirs.
    const auto restarted = [&] {
        const auto calls = Calls(script);
        return std::set<std::string>(calls.begin(), calls.end());
    };
    ASSERT_TRUE(WaitUntil([&] {
        const auto seen = restarted();
        return seen.count("restart amavis") && seen.count("restart c-icap");
    })) << agent.Log();
    const std::string expectedIcap = "{\n"
                                     "    \"Allow204\": true,\n"
                                     "    \"WhitelistedDomains\": [\n        \"b\",\n        \"a\"\n    ],\n"
                                     "    \"enableAvScan\": false,\n"
                                     "    \"MaxScanFileSize\": 5000\n"
                                     "}";
    EXPECT_EQ(root.readFile("/etc/veltra/vlicap.cfg"), expectedIcap);
    struct stat st {};
    ASSERT_EQ(::stat(root("/etc/veltra/vlicap.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const auto amavisFile = AgentTest::ReadProperties(root("/etc/veltra/amavis/hqs.cfg"));
    EXPECT_EQ(amavisFile.at("policyMaxMailBytesToScan"), "4096");
    EXPECT_EQ(amavisFile.at("enableVlAv"), "true");
    EXPECT_EQ(root.readFile("/etc/veltra/amavis/sender_bl.conf"), "spam@example.com\n");
    EXPECT_EQ(root.readFile("/etc/veltra/amavis/disclaimer.txt"), "Hello\r\n");
    EXPECT_EQ(restarted(), (std::set<std::string>{"restart amavis", "restart c-icap"})) << agent.Log();
    // The scan server hears from the role modules too: the profile's setting after its
    // creation.
    const auto profile = [&] {
        const auto requests = scanServer.requests();
        const auto created = std::find(requests.begin(), requests.end(), "new:SMB");
        const auto set =
            std::find_if(created, requests.end(), [](const std::string& r) { return r.rfind("SMB#", 0) == 0; });
        return set == requests.end() ? std::string() : *set;
    };
    ASSERT_TRUE(WaitUntil([&] { return !profile().empty(); })) << agent.Log();
    EXPECT_EQ(profile(), "SMB#set:common.MaxArchiveSize=300|common.MaxFileSize=0|common.ScanArchives=true");
    EXPECT_EQ(agent.Terminate(), 0);
}

} // namespace
