// The Samba module: the scan profile "SMB" on the scan server, the installation check and
// the package removal.
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/SmbModule.h"

#include "PluginTestSupport.h"

#include "testing/FakeCommandPeer.h"
#include "testing/FakeScanServer.h"
#include "testing/LogCapture.h"

#include "linux_samba.pb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using VELTRA::SmbModule;
using namespace PluginTest;

namespace {

using Samba = Proto::Linux::ConfModuleSambaMsg;

class SmbModuleTest : public ::testing::Test {
protected:
    SmbModuleTest() : server(root("/var/run/veltra/avsock"), [](const std::string&) { return "OK\n"; }) {}

    VeltraTesting::TempRoot root;
    VeltraTesting::FakeScanServer server;
    SmbModule module;
};

Samba Profile(std::optional<std::uint64_t> archive, std::optional<std::uint64_t> file, std::optional<bool> archives)
{
    Samba message;
    auto* profile = message.mutable_scanprofile();
    if (archive)
        profile->set_max_archive_size(*archive);
    if (file)
        profile->set_max_file_size(*file);
    if (archives)
        profile->set_check_archives(*archives);
    return message;
}

TEST_F(SmbModuleTest, ProfileItemsReachTheScanServer)
{
    struct Case {
        Samba message;
        std::string set;
    };
    const Case cases[] = {
        {Profile(300, 0, true), "SMB#set:common.MaxArchiveSize=300|common.MaxFileSize=0|common.ScanArchives=true"},
        {Profile({}, {}, false), "SMB#set:common.ScanArchives=false"},
        {Profile({}, {}, {}), "SMB#set"},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        EXPECT_TRUE(module.update_setting(Answer(Proto::samba, c.message)));
        expected += 2;
        ASSERT_TRUE(server.waitForRequests(expected));
        const auto requests = server.requests();
        EXPECT_EQ(requests[expected - 2], "new:SMB") << c.set;
        EXPECT_EQ(requests[expected - 1], c.set);
    }
}

TEST_F(SmbModuleTest, OnlyTheFirstSambaEntryCountsAndUnusableOnesSendNothing)
{
    auto answer = Answer(Proto::samba, Profile({}, 1, {}));
    auto* second = answer.add_modules();
    second->set_type(Proto::samba);
    second->set_conf(Profile({}, 2, {}).SerializeAsString());
    EXPECT_TRUE(module.update_setting(answer));
    ASSERT_TRUE(server.waitForRequests(2));

    EXPECT_FALSE(module.update_setting(Answer(Proto::icap, Profile({}, 3, {}))));
    B2B::ConfRespMsg broken;
    broken.add_modules()->set_type(Proto::samba);
    broken.mutable_modules(0)->set_conf("\xff\xff\xff");
    EXPECT_FALSE(module.update_setting(broken));
    EXPECT_TRUE(module.update_setting(Answer(Proto::samba, Samba()))); // no profile: nothing sent
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"new:SMB", "SMB#set:common.MaxFileSize=1"}));
}

// A scan server that has hung holds the module (and the connection module's thread that
// hands it the answer) only for the request's time-out.
TEST(SmbModuleScanServer, AHungScanServerHoldsARequestOnlyForItsTimeOut)
{
    VeltraTesting::TempRoot root;
    VeltraTesting::FakeCommandPeer scanServer(root("/var/run/veltra/avsock"),
                                              &VeltraTesting::FakeCommandPeer::ScanServerWord);
    scanServer.hold("new");
    SmbModule::Options options;
    options.scanServerTimeout = std::chrono::milliseconds(300);
    SmbModule module(options);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(module.update_setting(Answer(Proto::samba, Profile({}, 1, {}))));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(scanServer.waitFor("set", 1)) << "the next request follows";
}

// A Debian machine with the stand-in apt-get first on PATH and a module checking quickly.
class SmbModuleInstall : public ::testing::Test {
protected:
    SmbModuleInstall()
    {
        root.writeFile("/etc/debian_version", "12\n");
        WriteAptGet(bin + "/apt-get");
    }
    SmbModule::Options Quick() const
    {
        SmbModule::Options options;
        options.checkMilliseconds = 20;
        return options;
    }
    // Waits (bounded) until the module's checker has found the plug-in.
    static bool FoundInstalled(SmbModule& module)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!module.is_installed() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return module.is_installed();
    }

    VeltraTesting::TempRoot root;
    const std::string bin = root("/test-bin");
    PathPrefix path{bin};
};

TEST_F(SmbModuleInstall, CheckerAndUninstall)
{
    SmbModule module(Quick());
    EXPECT_EQ(module.get_type_id(), B2B::ModuleId::SMB);

    module.settings_changed(B2B::ModuleId::HQSC, REASON_UNINSTALL_REQUEST, nullptr); // not installed
    EXPECT_TRUE(Calls(bin + "/apt-get").empty());

    root.writeFile("/usr/lib64/samba/vfs/vlvfs.so", "");
    module.init(nullptr);
    ASSERT_TRUE(FoundInstalled(module));
    module.stop();

    module.settings_changed(B2B::ModuleId::HQSC, REASON_SYNC_REQUEST, nullptr);
    EXPECT_TRUE(Calls(bin + "/apt-get").empty());
    // A removal that fails leaves the plug-in installed; a dry run first, then the removal
    // that asks no question.
    root.writeFile("/test-bin/apt-get.exit", "100\n");
    module.settings_changed(B2B::ModuleId::HQSC, REASON_UNINSTALL_REQUEST, nullptr);
    EXPECT_TRUE(module.is_installed());
    EXPECT_EQ(Calls(bin + "/apt-get"), AptGetRemoval("vlvfs"));
    Poco::File(root("/test-bin/apt-get.exit")).remove();
    module.settings_changed(B2B::ModuleId::HQSC, REASON_UNINSTALL_REQUEST, nullptr);
    EXPECT_FALSE(module.is_installed());
    EXPECT_EQ(Calls(bin + "/apt-get").size(), 4u);
}

// A removal that would take other packages along (packages depending on the plug-in) is
// not done: only the dry run runs, and the plug-in stays installed.
TEST_F(SmbModuleInstall, ARemovalThatWouldTakeOtherPackagesAlongIsNotDone)
{
    root.writeFile("/test-bin/apt-get.dependents", "samba-extras\n");
    root.writeFile("/usr/lib/samba/vfs/vlvfs.so", "");
    SmbModule module(Quick());
    module.init(nullptr);
    ASSERT_TRUE(FoundInstalled(module));
    module.stop();
    VeltraTesting::LogCapture log("PackageRemoval");
    module.settings_changed(B2B::ModuleId::HQSC, REASON_UNINSTALL_REQUEST, nullptr);
    EXPECT_TRUE(module.is_installed());
    EXPECT_EQ(Calls(bin + "/apt-get"), (std::vector<std::string>{AptGetRemoval("vlvfs")[0]}));
    EXPECT_TRUE(log.containsPart("would also remove samba-extras")) << log.texts().size();
}

} // namespace
