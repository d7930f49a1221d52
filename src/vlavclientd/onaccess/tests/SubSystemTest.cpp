// The on-access module in a bare host: its back-end choice, its initialisation, the
// scheduler's switch, settings notices and the Time Machine exclusions.
#include "OnAccessTestSupport.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/RealTimeProtectionSubSystem.h"
#include "vlavclientd/SettingsManager.h"
#include "vlavclientdtest/BareHost.h"
#include "vlavclientintf/KeyTables.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

using namespace VELTRA;
using namespace VELTRA::RealTimeProtection;
using Layout = Veltra::ProgramInfo::Layout;
using OnAccessTest::Eventually;
using OnAccessTest::RecordingBackend;

namespace {

// WaitForCall compares whole recorded lines, so the order matters here. RecordingBackend joins a
// std::set in byte order, which puts a Time Machine path in front of these: in "/Volumes/TM1" and
// "/dev" the second characters are 'V' (0x56) and 'd' (0x64).
const std::string SystemFolders = "/dev /private/var/db /private/var/folders /var/folders";

// The rows 10.14.6 and 10.15 pin both sides of the boundary. Linux with "10.4" shows that the
// layout outweighs the version: the number is below 10.15, yet the kernel extension is not chosen.
TEST(OnAccessBackendChoice, TheKernelExtensionServesOnlyMacOsBefore1015)
{
    const struct {
        Layout layout;
        const char* version;
        SubSystem::Backend expected;
    } cases[] = {
        {Layout::MacOS, "10.14.6", SubSystem::Backend::KernelExtension},
        {Layout::MacOS, "10.15", SubSystem::Backend::EndpointSecurity},
        {Layout::MacOS, "11.0", SubSystem::Backend::EndpointSecurity},
        // An unreadable version compares below 10.15.
        {Layout::MacOS, "N/A", SubSystem::Backend::KernelExtension},
        // Every other system answers "not macOS".
        {Layout::Linux, "N/A", SubSystem::Backend::EndpointSecurity},
        {Layout::Linux, "10.4", SubSystem::Backend::EndpointSecurity},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubSystem::ChooseBackend(c.layout, c.version), c.expected) << c.version;
}

TEST(OnAccessModule, IsSCOAAndNeedsAHostWithSettings)
{
    VeltraTesting::TempRoot root;
    VeltraTesting::LogCapture log("OnAccess-MacOS.SubSystem");
    SubSystem module;
    // The id holds its four letters lowest byte first: 0x53 'S', 0x43 'C', 0x4F 'O', 0x41 'A'.
    EXPECT_EQ(module.get_type_id(), 0x414F4353u);
    EXPECT_TRUE(module.is_installed());
    // The same module is initialised three times, each time getting one step further before it
    // fails: no host, no settings manager, no global settings. A failed init logs instead of
    // throwing and must leave the module fit for another init. The three messages differ, so an
    // earlier one cannot satisfy a later check.
    module.init(nullptr);
    EXPECT_TRUE(log.contains("Real Time Protection SubSystem initialization failed: No settings host", Poco::Message::PRIO_ERROR));
    BareHost noSettings(nullptr);
    module.init(&noSettings);
    EXPECT_TRUE(log.contains("Real Time Protection SubSystem initialization failed: No settings manager",
                             Poco::Message::PRIO_ERROR));
    // No daemon configuration file, so no "CAVC" group.
    auto settings = std::make_shared<SettingsManager>();
    settings->Init();
    BareHost host(settings);
    module.init(&host);
    EXPECT_TRUE(log.contains("Real Time Protection SubSystem initialization failed: No global settings",
                             Poco::Message::PRIO_ERROR));
    // Without a handler the module takes its notices and stops quietly.
    module.Invoke("ACTIVATE");
    module.settings_changed(ModuleId::UICN, REASON_SETTINGS_STORED, nullptr);
    EXPECT_TRUE(log.contains("OnAccess-MacOS _messageHandler is a nullptr.", Poco::Message::PRIO_ERROR));
    module.stop();
    settings->Stop();
}

// Runs the module against a RecordingBackend and a scripted tmutil. SetUp prepares files and
// settings but starts no module, so a test can still change a setting before it calls Init. The
// module is declared last because it uses the host, settings and folders above it.
class OnAccessModuleRunning : public testing::Test {
protected:
    void SetUp() override
    {
        // The script prints the file on every run, so Destinations changes tmutil's answer without
        // touching the script.
        tools.Script("tmutil", "cat '" + (tools / "destinations") + "'\n");
        Destinations("/Volumes/TM1");
        Poco::File(root("/Volumes")).createDirectories();
        // Must be written before settings->Init(): without this file there is no "CAVC" group and
        // the module's init fails.
        root.writeFile("/etc/veltra/avclient.properties", "ReportSocket = " + root("/nowhere") + "\n");
        settings->Init();
    }
    void TearDown() override
    {
        // Null when the test never got as far as creating the module. The module stops before the
        // settings it reads do.
        if (module)
            module->stop();
        module.reset();
        settings->Stop();
    }

    void Destinations(const std::string& mountPoint)
    {
        std::ofstream(tools / "destinations") << "Name : Backup\nKind : Local\nMount Point : " << mountPoint << "\n";
    }
    void Init()
    {
        SubSystem::Dependencies dependencies;
        dependencies.backend = [this] {
            // The module owns the back end and the test keeps only a plain pointer, which is valid
            // until module.reset().
            auto owned = std::make_unique<RecordingBackend>();
            backend = owned.get();
            return owned;
        };
        dependencies.handlerOptions = [this] { return OnAccessTest::FastOptions(root); };
        dependencies.volumesFolder = root("/Volumes");
        module = std::make_unique<SubSystem>(std::move(dependencies));
        module->init(&host);
        ASSERT_TRUE(backend);
        // The handler's thread has connected and pushed.
        ASSERT_TRUE(backend->WaitForCall("Enable"));
        // "Enable" in the record does not yet show that the handler is done with its connection
        // push. Waiting for the count keeps late commands of that push out of the list cleared
        // next, so tests see only calls they caused.
        ASSERT_TRUE(Eventually([&] { return module->Handler()->ConnectionPushes() == 1; }));
        backend->ClearCalls();
    }
    void ScanTimeMachine(bool scanned)
    {
        // Stored before the notice, which carries no data: the module has to read the new value
        // from the settings.
        settings->Setting(GroupId::CSOA)->setBool(ScanProfileSettingKeys.at(16), scanned);
        module->settings_changed(ModuleId::UICN, REASON_SETTINGS_STORED, nullptr);
    }
    OnAccessTest::ToolsOnPath tools;
    VeltraTesting::TempRoot root;
    VeltraTesting::FakeScanServer scanServer{root("/var/run/veltra/avsock"), OnAccessTest::ScanServerAnswer};
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
    BareHost host{settings};
    RecordingBackend* backend = nullptr;
    std::unique_ptr<SubSystem> module;
};

TEST_F(OnAccessModuleRunning, TheSchedulersSwitchAndSettingsNoticesReachTheBackEnd)
{
    Init();
    module->Invoke("ACTIVATE");
    module->Invoke("activate");
    module->Invoke("");
    // Reason 7 causes no work at all.
    module->settings_changed(ModuleId::UICN, static_cast<REASON_ENUM>(SubSystem::IgnoredReason), nullptr);
    module->settings_changed(ModuleId::UICN, REASON_SETTINGS_STORED, nullptr);
    // "ACTIVATE" gives the first Enable; "activate" and "" both give Disable, so the name must
    // match in case. The last Enable comes from the stored-settings notice. The list is read
    // without waiting, so these calls must reach the back end before they return.
    EXPECT_EQ(backend->Calls(), (std::vector<std::string>{"Enable", "Disable", "Disable", "Enable"}));
}

TEST_F(OnAccessModuleRunning, TimeMachineDestinationsAreExcludedUnlessTheProfileScansThem)
{
    Init();
    EXPECT_EQ(module->TimeMachine(), SubSystem::Excluded);
    EXPECT_EQ(module->Handler()->ExcludePaths(MessageHandler::TimeMachine), (std::set<std::string>{"/Volumes/TM1"}));

    // A new destination shows in the volumes folder. The watcher's thread begins to watch a
    // moment after the start (later on a busy machine): the folder changes until it is seen.
    Destinations("/Volumes/TM2");
    Poco::File(root("/Volumes/TM2")).createDirectory();
    bool seen = false;
    for (int i = 0; i < 60 && !seen; ++i) {
        // Up to 60 rounds of 500 ms, about 30 seconds in all. Each missed round creates a folder
        // with a new name, since only a new folder changes the watched one again. The expected
        // line has TM2 but neither TM1 nor a probe folder: what tmutil names counts, not what lies
        // in the folder.
        seen = backend->WaitForCall("SetExcludeDirs /Volumes/TM2 " + SystemFolders, std::chrono::milliseconds(500));
        if (!seen)
            Poco::File(root("/Volumes/probe-" + std::to_string(i))).createDirectory();
    }
    EXPECT_TRUE(seen);

    ScanTimeMachine(true);
    EXPECT_EQ(module->TimeMachine(), SubSystem::Scanned);
    EXPECT_TRUE(module->Handler()->ExcludePaths(MessageHandler::TimeMachine).empty());
    EXPECT_TRUE(backend->WaitForCall("SetExcludeDirs " + SystemFolders));
    // Unchanged settings change nothing.
    backend->ClearCalls();
    ScanTimeMachine(true);
    // The notice still sends Enable, but no SetExcludeDirs, as the exclusions are the same as
    // before.
    EXPECT_EQ(backend->Calls(), (std::vector<std::string>{"Enable"}));

    ScanTimeMachine(false);
    EXPECT_EQ(module->TimeMachine(), SubSystem::Excluded);
    // The calls were cleared after the first TM2 line, so this match can only come from switching
    // the scan off again.
    EXPECT_TRUE(backend->WaitForCall("SetExcludeDirs /Volumes/TM2 " + SystemFolders));
}

TEST_F(OnAccessModuleRunning, AProfileThatScansTimeMachineFromTheStartExcludesNothing)
{
    settings->Setting(GroupId::CSOA)->setBool(ScanProfileSettingKeys.at(16), true);
    Init();
    // The state stays Undecided here, whereas a switch made while the module runs, as in the test
    // above, leads to Scanned.
    EXPECT_EQ(module->TimeMachine(), SubSystem::Undecided);
    EXPECT_TRUE(module->Handler()->ExcludePaths(MessageHandler::TimeMachine).empty());
}

} // namespace
