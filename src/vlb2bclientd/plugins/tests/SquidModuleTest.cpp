// The Squid/ICAP module: the server's web-filter settings in the plug-in's file, the
// c-icap restart, the installation check and the package removal.
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/SquidModule.h"

#include "PluginTestSupport.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <Poco/Thread.h>

#include <chrono>
#include <thread>

using VELTRA::VLICAP::SquidModule;
using namespace PluginTest;

namespace {

using WebFilter = Proto::Linux::ConfModuleWebFilterMsg;

// The fixture places the configuration file and a recording command script below a temporary root.
// The script notes each call, which lets the tests count restarts, and exits with 0 unless a test
// sets codes. `root` is declared before the two paths because they are built from it, and the
// constructor body writes the script once `script` is set. The configuration file is left for each
// test to create.
class SquidModuleTest : public ::testing::Test {
protected:
    SquidModuleTest() { WriteRecorder(script); }
    std::string file() const { return root.readFile("/etc/veltra/vlicap.cfg"); }
    SquidModule::Options quick() const
    {
        SquidModule::Options options;
        options.checkMilliseconds = 20;
        return options;
    }

    VeltraTesting::TempRoot root;
    const std::string configPath = root("/etc/veltra/vlicap.cfg");
    const std::string script = root("/usr/sbin/vlcmds.sh");
};

TEST_F(SquidModuleTest, ValuesEqualToFileOrDefaultsWriteNothingAndRestartNothing)
{
    // The text is compact on purpose: a save would pretty-print it, so the comparison below
    // notices even a save that changes no value.
    const std::string text = "{\"enableAvScan\":false,\"WhitelistedMimeTypes\":[\"image/png\"]}";
    root.writeFile("/etc/veltra/vlicap.cfg", text);
    SquidModule module(configPath);
    WebFilter message;
    auto* plugin = message.mutable_web_filter_plugin();
    plugin->set_enable_av_scan(false);
    plugin->set_enable_url_bl_scan(true); // the default of a missing member
    // The file has neither this member nor the profile name. The values sent equal what a missing
    // member reads as, 1048576 and "icap", and so count as unchanged.
    plugin->set_max_file_scan_size(1048576);
    plugin->set_av_profile_name("icap");
    plugin->add_whitelisted_mime_types("image/png");
    EXPECT_TRUE(module.update_setting(Answer(Proto::icap, message)));
    EXPECT_EQ(file(), text);
    EXPECT_TRUE(Calls(script).empty());
}

TEST_F(SquidModuleTest, ChangedValuesAreWrittenByteForByteAndCIcapRestartedOnce)
{
    // "Allow204" and "Custom" are not touched by the message; they show that members the answer
    // does not mention survive the rewrite.
    root.writeFile("/etc/veltra/vlicap.cfg",
                   "{\"Allow204\":true,\"WhitelistedDomains\":[\"a\",\"b\"],\"BlacklistedUserIPs\":[\"1.2.3.4\"],"
                   "\"Custom\":{\"kept\":1}}");
    ::chmod(configPath.c_str(), 0640);
    SquidModule module(configPath);
    WebFilter message;
    auto* plugin = message.mutable_web_filter_plugin();
    plugin->set_enable_av_scan(false);
    plugin->set_reports_enabled(true);
    plugin->set_max_file_scan_size(5000);
    plugin->set_bl_profile_name("bl");
    plugin->set_max_send_delay_in_millis(1); // not applied
    plugin->add_whitelisted_domains("b");    // another order counts as different
    plugin->add_whitelisted_domains("a");
    // An empty string is a list entry like others and is written as "".
    plugin->add_blacklisted_mime_types("");
    plugin->add_blacklisted_mime_types("application/x-evil");
    // blacklisted_ips empty against a list in the file: emptied
    EXPECT_TRUE(module.update_setting(Answer(Proto::icap, message)));
    // Members already in the file keep their places. New ones follow in the order the module
    // applies them, not the order of the setters above: "MaxScanFileSize" comes before
    // "enableAvScan", though it was set later.
    EXPECT_EQ(file(), "{\n"
                      "    \"Allow204\": true,\n"
                      "    \"WhitelistedDomains\": [\n        \"b\",\n        \"a\"\n    ],\n"
                      "    \"BlacklistedUserIPs\": [],\n"
                      "    \"Custom\": {\n        \"kept\": 1\n    },\n"
                      "    \"MaxScanFileSize\": 5000,\n"
                      "    \"BLserverProfileName\": \"bl\",\n"
                      "    \"BlacklistedMimeTypes\": [\n        \"\",\n        \"application/x-evil\"\n    ],\n"
                      "    \"enableAvScan\": false,\n"
                      "    \"reportsEnabled\": true\n"
                      "}");
    EXPECT_EQ(Mode(configPath), 0640u);
    // Several members changed, but they are saved together and lead to a single restart.
    EXPECT_EQ(Calls(script), (std::vector<std::string>{"restart c-icap"}));

    // The same answer again finds nothing to change.
    EXPECT_TRUE(module.update_setting(Answer(Proto::icap, message)));
    EXPECT_EQ(Calls(script).size(), 1u);
}

TEST_F(SquidModuleTest, FailedRestartIsLoggedOnceAndNotRetried)
{
    root.writeFile("/etc/veltra/vlicap.cfg", "{}");
    // The script's first call, and later ones too, would exit with 3.
    SetExitCodes(script, {3});
    SquidModule module(configPath);
    VeltraTesting::LogCapture log("SquidModule");
    WebFilter message;
    message.mutable_web_filter_plugin()->set_enable_url_bl_scan(false);
    EXPECT_TRUE(module.update_setting(Answer(Proto::icap, message)));
    // The exit code is also looked up as an errno value, so the message carries both 3 and the
    // system's text for it.
    EXPECT_TRUE(log.contains("restarting c-icap process failed. User intervention required. Error code -->3 {" +
                                 std::string(std::strerror(3)) + "}",
                             Poco::Message::PRIO_ERROR));
    // The first answer's value was kept although the restart failed. The same answer therefore
    // finds no difference, and without a difference no restart is tried.
    EXPECT_TRUE(module.update_setting(Answer(Proto::icap, message)));
    EXPECT_EQ(Calls(script).size(), 1u);
}

TEST_F(SquidModuleTest, AnswersWithoutUsableEntryChangeNothing)
{
    root.writeFile("/etc/veltra/vlicap.cfg", "{}");
    SquidModule module(configPath);
    VeltraTesting::LogCapture log("SquidModule");
    WebFilter message;
    // This value differs from the default of a missing member, so an entry accepted by mistake
    // would show up in the file and as a restart.
    message.mutable_web_filter_plugin()->set_enable_av_scan(false);
    EXPECT_FALSE(module.update_setting(Answer(Proto::amavis, message)));
    B2B::ConfRespMsg broken;
    broken.add_modules()->set_type(Proto::icap);
    // Three bytes that each announce a further one, with none following, cannot be parsed as a
    // protobuf message.
    broken.mutable_modules(0)->set_conf("\xff\xff\xff");
    EXPECT_FALSE(module.update_setting(broken));
    EXPECT_TRUE(log.contains("Failed setting configuration from HQS", Poco::Message::PRIO_ERROR));
    EXPECT_EQ(file(), "{}");
    EXPECT_TRUE(Calls(script).empty());
}

TEST_F(SquidModuleTest, MissingFileIsReportedAndNotCreated)
{
    SquidModule module(configPath);
    VeltraTesting::LogCapture log("SquidModule");
    WebFilter message;
    message.mutable_web_filter_plugin()->set_enable_av_scan(false);
    // The result is true even though nothing could be stored: the answer held a usable entry, and
    // the missing file is only logged.
    EXPECT_TRUE(module.update_setting(Answer(Proto::icap, message)));
    EXPECT_TRUE(log.contains("config is not initialed", Poco::Message::PRIO_ERROR));
    EXPECT_FALSE(Poco::File(configPath).exists());
    EXPECT_TRUE(Calls(script).empty());
}

// Polls every 5 ms and gives up after 10 seconds. The condition is tested before the time, so one
// that already holds returns true without a wait; a time-out returns false, which callers must
// check.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(SquidModuleTest, CheckerFollowsLibraryAndUninstallRemovesPackages)
{
    // This file makes the module remove packages with apt-get; once it is deleted further down,
    // rpm is used instead.
    root.writeFile("/etc/debian_version", "12\n");
    const std::string bin = root("/test-bin");
    PathPrefix path(bin);
    WriteAptGet(bin + "/apt-get");
    WriteRecorder(bin + "/rpm");

    SquidModule module(configPath, quick());
    EXPECT_EQ(module.get_type_id(), B2B::ModuleId::SQID);
    module.settings_changed(B2B::ModuleId::HQSC, REASON_UNINSTALL_REQUEST, nullptr); // not installed: nothing
    EXPECT_TRUE(Calls(bin + "/apt-get").empty());

    module.init(nullptr);
    root.writeFile("/usr/lib64/libvlicap.so", "");
    ASSERT_TRUE(WaitFor([&] { return module.is_installed(); }));
    module.stop();

    module.settings_changed(B2B::ModuleId::HQSC, REASON_ACTIVATION, nullptr);
    EXPECT_TRUE(Calls(bin + "/apt-get").empty());
    root.writeFile("/test-bin/apt-get.exit", "1\n");
    module.settings_changed(B2B::ModuleId::HQSC, REASON_UNINSTALL_REQUEST, nullptr);
    EXPECT_TRUE(module.is_installed());
    Poco::File(root("/test-bin/apt-get.exit")).remove();
    module.settings_changed(B2B::ModuleId::HQSC, REASON_UNINSTALL_REQUEST, nullptr);
    EXPECT_FALSE(module.is_installed());
    const auto once = AptGetRemoval("c-icap vlicap vlblserver");
    auto twice = once;
    // Each request records two lines, a dry run and a removal, so the failed and the successful
    // request make four. The copy is needed because a vector must not be given its own range to
    // insert.
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(Calls(bin + "/apt-get"), twice);

    Poco::File(root("/etc/debian_version")).remove();
    // The removal above cleared the state and the checker is stopped, so it is set by hand; a
    // module that is not installed ignores the request.
    module.Installed(true);
    module.settings_changed(B2B::ModuleId::HQSC, REASON_UNINSTALL_REQUEST, nullptr);
    EXPECT_EQ(Calls(bin + "/rpm"), (std::vector<std::string>{"-e c-icap vlicap vlblserver"}));
}

TEST_F(SquidModuleTest, StopEndsTheCheckerAtOnce)
{
    SquidModule::Options options; // the real minute between passes
    SquidModule module(configPath, options);
    module.init(nullptr);
    const auto start = std::chrono::steady_clock::now();
    module.stop();
    // The limit is far below the wait between passes, so it holds only if stop() wakes the checker
    // instead of waiting for its next pass.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
