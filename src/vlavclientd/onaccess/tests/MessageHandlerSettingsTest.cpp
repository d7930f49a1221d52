// The message handler's settings work, driven directly: which layer counts, the
// exclusion sources, the scan server's "SOA" profile and the timed disables.
#include "OnAccessTestSupport.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/SettingsManager.h"
#include "vlavclientd/onaccess/MessageHandler.h"
#include "vlavclientintf/KeyTables.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>
#include <Poco/Util/PropertyFileConfiguration.h>

using namespace VELTRA;
using namespace VELTRA::RealTimeProtection;
using OnAccessTest::ManualTimer;
using OnAccessTest::RecordingBackend;

namespace {

// Calls the settings methods of MessageHandler on the test's own thread, without starting its run
// loop, and checks what comes out at the other end. A test writes values into the settings groups,
// then calls the handler, since writing alone sends nothing. The results are read from a recording
// back end, a fake scan server, a manual timer and the properties file. Boot time and the timer
// are injected, so time moves only when a test calls Set or Fire. Two tests outside the fixture
// build their own handler to leave out the scan server or the config file.
const std::string SystemFolders = "/dev /private/var/db /private/var/folders /var/folders";

// The "set" request that brings the scan server's profile "SOA" in line.
std::string ProfileRequest(const std::string& excluded, const std::string& maxFileSize = "0",
                           const std::string& maxArchiveSize = "307200", const std::string& archives = "1",
                           const std::string& heuristic = "1")
{
    // An empty value travels as the bare key.
    return "SOA#set:common.ExcludePaths" + (excluded.empty() ? "" : "=" + excluded) + "|common.Heuristic=" + heuristic +
           "|common.MaxArchiveSize=" + maxArchiveSize + "|common.MaxFileSize=" + maxFileSize +
           "|common.ScanArchives=" + archives;
}

// Gives each test a new handler with recording collaborators. The handler owns the back end and
// the timer; the fixture only keeps raw pointers to look at them.
class HandlerSettings : public testing::Test {
protected:
    void SetUp() override
    {
        root.writeFile("/etc/veltra/avclient.properties", "ReportSocket = /nowhere\n");
        settings->Init();
        auto backendOwned = std::make_unique<RecordingBackend>();
        // Taken before the unique_ptr is moved into the handler; afterwards backendOwned is empty
        // and this is the only way to reach the object. The timer below works the same way.
        backend = backendOwned.get();
        auto timerOwned = std::make_unique<ManualTimer>();
        timer = timerOwned.get();
        MessageHandler::Options options = OnAccessTest::FastOptions(root);
        // Shared with the fixture, so a later boot->Set changes what this handler reads as the
        // boot time.
        options.bootTime = boot;
        options.reenableTimer = std::move(timerOwned);
        // Construction sends nothing to the back end or the profile, so the expected lists in the
        // tests begin with the test's own first call.
        handler = std::make_unique<MessageHandler>(std::make_unique<SOAReportSender>(root("/nowhere"), &cache), settings,
                                                   std::move(backendOwned), std::move(options));
    }
    void TearDown() override
    {
        // Destroys the handler while the settings manager is still running. The raw backend and
        // timer pointers are invalid from here on.
        handler.reset();
        settings->Stop();
    }

    std::shared_ptr<ISettings> Group(unsigned int id) { return settings->Setting(id); }
    // Overwrites the whole monitor state: arguments left out reset type, minutes and stamp, so
    // nothing survives from an earlier call. The handler notices only at the next
    // SendSettingsToBackend.
    void Monitor(unsigned int group, bool enable, int type = 0, unsigned minutes = 0, const std::string& stamp = "")
    {
        auto monitor = Group(group);
        monitor->setBool(MonitorSettingKeys.at(2), enable);
        monitor->setEnum(MonitorSettingKeys.at(0), type);
        monitor->setUInt32(MonitorSettingKeys.at(1), minutes);
        monitor->setString(MonitorSettingKeys.at(4), stamp);
    }
    std::string LastReboot()
    {
        // Loads the file anew on each call, so the result is what the handler has saved. "(none)"
        // tells a missing key from one stored with an empty value.
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> file(
            new Poco::Util::PropertyFileConfiguration(root("/etc/veltra/avclient.properties")));
        return file->getString("lastReboot", "(none)");
    }
    // Keeps only the requests that set values and drops others such as "pid" and "new:SOA", so the
    // indexes count profile updates.
    std::vector<std::string> ProfileRequests()
    {
        std::vector<std::string> sets;
        for (const auto& request : scanServer.requests())
            if (request.rfind("SOA#set:", 0) == 0)
                sets.push_back(request);
        return sets;
    }

    VeltraTesting::TempRoot root;
    VeltraTesting::FakeScanServer scanServer{root("/var/run/veltra/avsock"), OnAccessTest::ScanServerAnswer};
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
    std::shared_ptr<FixedBootTimeSource> boot = std::make_shared<FixedBootTimeSource>(1000);
    SOAInodeCache cache;
    RecordingBackend* backend = nullptr;
    ManualTimer* timer = nullptr;
    std::unique_ptr<MessageHandler> handler;
};

TEST_F(HandlerSettings, ExclusionPathsAreSplitTrimmedAndNeverTheRoot)
{
    // The pieces are "  /Volumes/Data  ", " /tmp", "", "/" and " /tmp ". Trimming makes the two
    // /tmp equal, the empty piece goes, and "/" survives the split: removing it is the job of
    // ExcludePathsSafetyCheck.
    EXPECT_EQ(MessageHandler::SplitExcludePaths("  /Volumes/Data  | /tmp||/| /tmp "),
              (std::set<std::string>{"/", "/Volumes/Data", "/tmp"}));
    EXPECT_EQ(MessageHandler::ExcludePathsSafetyCheck({"", "/", "/a"}), (std::set<std::string>{"/a"}));
    ASSERT_TRUE(handler->SetExcludePaths(MessageHandler::ScanProfile,
                                         MessageHandler::SplitExcludePaths("  /Volumes/Data  | /tmp||/")));
    // The root was in the set passed in but is missing here and in the stored paths, so
    // SetExcludePaths applies the safety check itself.
    EXPECT_EQ(backend->Calls(), (std::vector<std::string>{"SetExcludeDirs /Volumes/Data /tmp"}));
    EXPECT_EQ(handler->ExcludePaths(MessageHandler::ScanProfile), (std::set<std::string>{"/Volumes/Data", "/tmp"}));
}

TEST_F(HandlerSettings, TheUnionOfAllSourcesGoesOutOnceForEachChange)
{
    handler->SetExcludePaths(MessageHandler::SystemFolders, MessageHandler::DefaultExcludeFolders());
    handler->SetExcludePaths(MessageHandler::ScanProfile, {"/b"});
    handler->SetExcludePaths(MessageHandler::ScanProfile, {"/b"}); // unchanged: nothing sent
    handler->SetExcludePaths(MessageHandler::TimeMachine, {"/a"});
    handler->SetExcludePaths(MessageHandler::ScanProfile, {}); // the source goes
    // Five calls give four sends. Each carries the full union in sorted order, not the difference:
    // /a from TimeMachine stays when the ScanProfile source with /b is emptied.
    EXPECT_EQ(backend->Calls(), (std::vector<std::string>{"SetExcludeDirs " + SystemFolders,
                                                          "SetExcludeDirs /b " + SystemFolders,
                                                          "SetExcludeDirs /a /b " + SystemFolders,
                                                          "SetExcludeDirs /a " + SystemFolders}));
    EXPECT_TRUE(handler->ExcludePaths(MessageHandler::ScanProfile).empty());
    // Each accepted change brought the scan server's profile in line.
    const auto sets = ProfileRequests();
    ASSERT_EQ(sets.size(), 4u);
    // The third update follows the TimeMachine change. The profile joins the same sorted union
    // with commas.
    EXPECT_EQ(sets[2], ProfileRequest("/a,/b,/dev,/private/var/db,/private/var/folders,/var/folders"));
    EXPECT_EQ(sets[3], ProfileRequest("/a,/dev,/private/var/db,/private/var/folders,/var/folders"));
    const auto requests = scanServer.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0], "pid");
    EXPECT_EQ(requests[1], "new:SOA");
}

TEST_F(HandlerSettings, ExclusionsTheBackEndDidNotTakeAreSentWithTheNextChance)
{
    backend->FailSends(true);
    // A failed send returns false and holds back the profile update, but /b is still remembered as
    // this source's value.
    EXPECT_FALSE(handler->SetExcludePaths(MessageHandler::ScanProfile, {"/b"}));
    EXPECT_TRUE(ProfileRequests().empty());
    backend->FailSends(false);
    // Unchanged, but the last union never arrived: it goes out now.
    EXPECT_TRUE(handler->SetExcludePaths(MessageHandler::ScanProfile, {"/b"}));
    // By now the union has been delivered, so this call succeeds without sending; that is why the
    // lists below hold one entry each.
    EXPECT_TRUE(handler->SetExcludePaths(MessageHandler::ScanProfile, {"/b"}));
    EXPECT_EQ(backend->Calls(), (std::vector<std::string>{"SetExcludeDirs /b"}));
    EXPECT_EQ(ProfileRequests(), (std::vector<std::string>{ProfileRequest("/b")}));
}

TEST_F(HandlerSettings, PathsTheRequestLineCannotCarryStayOutOfTheProfileOnly)
{
    VeltraTesting::LogCapture log("OnAccess-MacOS.MessageHandler");
    // In the request line "|" separates assignments and "," separates paths. The first path would
    // read as a second common.Heuristic value, the second as two paths. The back end receives a
    // set of separate strings and can take all three.
    handler->SetExcludePaths(MessageHandler::ScanProfile, {"/x|common.Heuristic=0", "/y,z", "/ok"});
    EXPECT_EQ(backend->Calls(), (std::vector<std::string>{"SetExcludeDirs /ok /x|common.Heuristic=0 /y,z"}));
    EXPECT_EQ(ProfileRequests(), (std::vector<std::string>{ProfileRequest("/ok")}));
    EXPECT_TRUE(log.contains("Exclusion path left out of the scan server's SOA profile: /x|common.Heuristic=0",
                             Poco::Message::PRIO_WARNING));
}

TEST_F(HandlerSettings, TheProfileTakesTheOnAccessSizesAndSwitches)
{
    auto profile = Group(GroupId::CSOA);
    // Sizes are stored in units of 1024 bytes and sent in bytes: 20480 * 1024 = 20971520 for the
    // file limit and 1048576 * 1024 = 1073741824 for the archive limit.
    profile->setUInt64(ScanProfileSettingKeys.at(14), 20480);
    profile->setUInt64(ScanProfileSettingKeys.at(13), 1048576);
    profile->setBool(ScanProfileSettingKeys.at(8), false);
    profile->setBool(ScanProfileSettingKeys.at(7), false);
    EXPECT_TRUE(handler->SetSoaProfileOnScanServer());
    EXPECT_EQ(ProfileRequests(), (std::vector<std::string>{ProfileRequest("", "20971520", "1073741824", "0", "0")}));
}

TEST(HandlerWithoutScanServer, TheProfileIsNotTouched)
{
    VeltraTesting::TempRoot root;
    MessageHandler::Options options;
    options.scanServerSocketPath = root("/var/run/veltra/avsock");
    SOAInodeCache cache;
    // The null settings pointer is accepted here: neither construction nor the profile call needs
    // a settings manager when no server listens on the socket.
    MessageHandler handler(std::make_unique<SOAReportSender>(root("/nowhere"), &cache), nullptr,
                           std::make_unique<RecordingBackend>(), std::move(options));
    EXPECT_FALSE(handler.SetSoaProfileOnScanServer());
}

// While the permission holds, the user's group CSCF decides: its "off" gives Disable twice, even
// after SSCF says "on". With the permission withdrawn the same values give Enable.
TEST_F(HandlerSettings, TheServersPermissionDecidesWhoseSettingsCount)
{
    Monitor(GroupId::CSCF, false);
    handler->SendSettingsToBackend();
    Monitor(GroupId::SSCF, true);
    handler->SendSettingsToBackend();
    // The management server withdraws the user's say: its own values alone count.
    Group(GroupId::SSCF)->setBool(PermissionSettingKeys.at(4), false);
    handler->SendSettingsToBackend();
    EXPECT_EQ(backend->Calls(), (std::vector<std::string>{"Disable", "Disable", "Enable"}));

    // The on-access profile follows the same permission ...
    Group(GroupId::CSOA)->setString(ScanProfileSettingKeys.at(15), "/local");
    Group(GroupId::SSOA)->setString(ScanProfileSettingKeys.at(15), "/server");
    EXPECT_EQ(handler->ScanOnAccessSettings()->getString(ScanProfileSettingKeys.at(15), ""), "/server");
    // ... unless the management server has no profile at all.
    settings->SaveModuleSetting(GroupId::SSOA, nullptr);
    EXPECT_EQ(handler->ScanOnAccessSettings()->getString(ScanProfileSettingKeys.at(15), ""), "/local");
    Group(GroupId::SSCF)->setBool(PermissionSettingKeys.at(4), true);
    EXPECT_EQ(handler->ScanOnAccessSettings()->getString(ScanProfileSettingKeys.at(15), ""), "/local");
}

// Enabled returns whether the wanted state was reached and records the status in the local monitor
// group.
TEST_F(HandlerSettings, TheSwitchReportsWhetherTheBackEndReachedTheWantedState)
{
    EXPECT_TRUE(handler->Enabled(true));
    EXPECT_EQ(Group(GroupId::CSCF)->getInt32(MonitorSettingKeys.at(3), -1), SOA_STATUS_ON);
    EXPECT_TRUE(handler->Enabled(false));
    EXPECT_EQ(Group(GroupId::CSCF)->getInt32(MonitorSettingKeys.at(3), -1), SOA_STATUS_OFF);
    // Each of the two successful switches also updated the profile.
    EXPECT_EQ(ProfileRequests().size(), 2u);
    // A switch that does not reach the back end changes neither the status nor the profile.
    backend->FailSends(true);
    VeltraTesting::LogCapture log("OnAccess-MacOS.MessageHandler");
    EXPECT_FALSE(handler->Enabled(true));
    EXPECT_TRUE(log.contains("Error setting Real Time Protection status to ENABLE: Send failed: Socket not connected",
                             Poco::Message::PRIO_ERROR));
    // Still the value recorded by the earlier successful switch to off.
    EXPECT_EQ(Group(GroupId::CSCF)->getInt32(MonitorSettingKeys.at(3), -1), SOA_STATUS_OFF);
    EXPECT_EQ(ProfileRequests().size(), 2u);
}

TEST_F(HandlerSettings, ADisableForMinutesIsArmedOnceAndSwitchesTheMonitorOnWhenItEnds)
{
    Monitor(GroupId::CSCF, false, DISABLE_FOR_MINUTES, 15, "t1");
    handler->SendSettingsToBackend();
    EXPECT_TRUE(timer->Armed());
    // 15 minutes * 60000 = 900000 milliseconds.
    EXPECT_EQ(timer->Interval(), 900000);
    // The same minutes with the same or no time stamp: the timer keeps running.
    handler->SendSettingsToBackend();
    // An empty stamp counts as no change, so a push that lacks one does not prolong the disable.
    Monitor(GroupId::CSCF, false, DISABLE_FOR_MINUTES, 15, "");
    handler->SendSettingsToBackend();
    EXPECT_EQ(timer->Starts(), 1);
    // Another time stamp starts the full period again.
    Monitor(GroupId::CSCF, false, DISABLE_FOR_MINUTES, 15, "t2");
    handler->SendSettingsToBackend();
    EXPECT_EQ(timer->Starts(), 2);
    // The disable itself goes out with each of the four pushes; only the timer start is held back.
    EXPECT_EQ(backend->Calls(), (std::vector<std::string>{"Disable", "Disable", "Disable", "Disable"}));

    // Firing writes the settings as well as calling the back end: the switch is on and the stamp
    // is cleared, so the next push does not disable again.
    ASSERT_TRUE(timer->Fire());
    EXPECT_EQ(backend->Calls().back(), "Enable");
    EXPECT_TRUE(Group(GroupId::CSCF)->getBool(MonitorSettingKeys.at(2), false));
    EXPECT_EQ(Group(GroupId::CSCF)->getString(MonitorSettingKeys.at(4), "x"), "");
    EXPECT_EQ(Group(GroupId::CSCF)->getInt32(MonitorSettingKeys.at(3), -1), SOA_STATUS_ON);
    // Forgotten once fired: the same disable arms again.
    handler->CheckTimedDisable(DISABLE_FOR_MINUTES, 15, "t2");
    // Same minutes and stamp as the second start, which would have been ignored while that timer
    // was pending.
    EXPECT_EQ(timer->Starts(), 3);
}

TEST_F(HandlerSettings, NoMinutesArmNoTimerAndLargeCountsFitTheTimer)
{
    // With zero minutes the monitor is still disabled, but nothing is scheduled to end it.
    Monitor(GroupId::CSCF, false, DISABLE_FOR_MINUTES, 0, "t1");
    handler->SendSettingsToBackend();
    EXPECT_EQ(timer->Starts(), 0);
    EXPECT_EQ(backend->Calls(), (std::vector<std::string>{"Disable"}));
    handler->CheckTimedDisable(DISABLE_FOR_MINUTES, 100000, "t1");
    // 100000 * 60000 is 6000000000, above the 32-bit unsigned limit of 4294967295, so the product
    // has to be computed in 64 bits.
    EXPECT_EQ(timer->Interval(), 6000000000LL);
}

TEST_F(HandlerSettings, ALaterDisableOfAnotherKindStopsAPendingReenable)
{
    for (const auto type : {DISABLE_UNTIL_ENABLED, DISABLE_UNTIL_RESTART}) {
        // The type in the stamp makes the second round's disable a new one, distinct from the
        // first round's.
        Monitor(GroupId::CSCF, false, DISABLE_FOR_MINUTES, 15, "stamp" + std::to_string(type));
        handler->SendSettingsToBackend();
        ASSERT_TRUE(timer->Armed()) << type;
        Monitor(GroupId::CSCF, false, type);
        handler->SendSettingsToBackend();
        EXPECT_FALSE(timer->Armed()) << type;
        // Fire returns false for a stopped timer and runs nothing, so the last call stays Disable.
        EXPECT_FALSE(timer->Fire()) << type;
        EXPECT_EQ(backend->Calls().back(), "Disable") << type;
    }
    // Switching the monitor on leaves a pending re-enable alone: it only switches on.
    Monitor(GroupId::CSCF, false, DISABLE_FOR_MINUTES, 5, "again");
    handler->SendSettingsToBackend();
    Monitor(GroupId::CSCF, true);
    handler->SendSettingsToBackend();
    EXPECT_TRUE(timer->Armed());
}

// The first push stores the boot time in the properties file. Later pushes compare it with the
// current one: equal keeps the disable, different ends it.
TEST_F(HandlerSettings, ADisableUntilRestartEndsWithTheNextBootTime)
{
    VeltraTesting::LogCapture log("OnAccess-MacOS.MessageHandler");
    Monitor(GroupId::CSCF, false, DISABLE_UNTIL_RESTART);
    handler->SendSettingsToBackend();
    // The boot time of 1000 seconds after the epoch is 16 * 60 + 40, hence 00:16:40.
    EXPECT_EQ(LastReboot(), "1970-01-01T00:16:40Z");
    handler->SendSettingsToBackend();
    EXPECT_EQ(backend->Calls(), (std::vector<std::string>{"Disable", "Disable"}));

    boot->Set(2000);
    handler->SendSettingsToBackend();
    EXPECT_TRUE(log.contains("System was rebooted then just enable the monitor again ", Poco::Message::PRIO_INFORMATION));
    EXPECT_EQ(backend->Calls().back(), "Enable");
    EXPECT_TRUE(Group(GroupId::CSCF)->getBool(MonitorSettingKeys.at(2), false));
    // The stored time is emptied, not removed: a missing key would read "(none)".
    EXPECT_EQ(LastReboot(), "");
}

// The changed boot time switches on the local group only. As the permission is withdrawn, the
// effective values still come from SSCF, so the second and third pushes send Disable again.
TEST_F(HandlerSettings, TheManagementServersDisableUntilRestartIsNotEndedLocally)
{
    Group(GroupId::SSCF)->setBool(PermissionSettingKeys.at(4), false);
    Monitor(GroupId::SSCF, false, DISABLE_UNTIL_RESTART);
    handler->SendSettingsToBackend();
    boot->Set(2000);
    handler->SendSettingsToBackend();
    handler->SendSettingsToBackend();
    EXPECT_EQ(backend->Calls(), (std::vector<std::string>{"Disable", "Disable", "Disable"}));
    // Only the local layer, which does not count, was switched on.
    EXPECT_TRUE(Group(GroupId::CSCF)->getBool(MonitorSettingKeys.at(2), false));
}

TEST_F(HandlerSettings, APermanentDisableForgetsTheStoredBootTime)
{
    Monitor(GroupId::CSCF, false, DISABLE_UNTIL_RESTART);
    handler->SendSettingsToBackend();
    // Checked first, as the empty value at the end proves something only if a time had been
    // stored.
    ASSERT_EQ(LastReboot(), "1970-01-01T00:16:40Z");
    Monitor(GroupId::CSCF, false, DISABLE_UNTIL_ENABLED);
    handler->SendSettingsToBackend();
    EXPECT_EQ(LastReboot(), "");
}

// Without the properties file there is no stored boot time to compare with, so the change from
// 1000 to 2000 goes unnoticed and the second push still disables.
TEST(HandlerWithoutConfigFile, NeverEndsADisableUntilRestart)
{
    VeltraTesting::TempRoot root;
    VeltraTesting::LogCapture log("OnAccess-MacOS.MessageHandler");
    auto settings = std::make_shared<SettingsManager>();
    settings->Init();
    auto backendOwned = std::make_unique<RecordingBackend>();
    auto* backend = backendOwned.get();
    auto boot = std::make_shared<FixedBootTimeSource>(1000);
    MessageHandler::Options options;
    options.bootTime = boot;
    options.scanServerSocketPath = root("/var/run/veltra/avsock");
    SOAInodeCache cache;
    {
        // The inner scope destroys the handler before settings->Stop(), the order TearDown keeps
        // in the fixture. The backend pointer is valid only inside it.
        MessageHandler handler(std::make_unique<SOAReportSender>(root("/nowhere"), &cache), settings,
                               std::move(backendOwned), std::move(options));
        EXPECT_TRUE(log.contains("Can not find config file " + root("/etc/veltra/avclient.properties"),
                                 Poco::Message::PRIO_ERROR));
        settings->Setting(GroupId::CSCF)->setBool(MonitorSettingKeys.at(2), false);
        settings->Setting(GroupId::CSCF)->setEnum(MonitorSettingKeys.at(0), DISABLE_UNTIL_RESTART);
        handler.SendSettingsToBackend();
        boot->Set(2000);
        handler.SendSettingsToBackend();
        EXPECT_EQ(backend->Calls(), (std::vector<std::string>{"Disable", "Disable"}));
    }
    settings->Stop();
}

} // namespace
