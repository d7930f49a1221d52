/*
 * Drives the PgmUpdate module in a bare host, with a recording tool standing in for the updater
 * program. The daily task follows a fake clock that advance() moves, while the update check waits
 * in real time, so its tests poll with Eventually. Settings are written with setMode(), and the
 * module learns of them through notify(). Full updates are counted by the log line with which the
 * handler declines them away from macOS, so the tool itself records only checks.
 */
#include "vlavclientd/PgmUpdate.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/SettingsManager.h"
#include "vlavclientdtest/BareHost.h"
#include "vlavclientdtest/Eventually.h"
#include "vlavclientdtest/FakeSchedulerClock.h"
#include "vlavclientdtest/LocalTime.h"
#include "vlavclientdtest/RecordingTool.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/UglyCryptor.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using VeltraTesting::FakeSchedulerClock;
using VeltraTesting::localTime;
// Must equal the handler's message to the letter, since notOnMacOS() compares whole texts.
const std::string NotOnMacOS = "Not on macOS, so we are not responsible for updating.";

using DaemonTest::Eventually;

// Holds the module with all it depends on. A test adjusts options or settings first and then calls
// start(), because the options are handed over when the module is made.
class Module : public ::testing::Test {
protected:
    Module()
    {
        settings->Init();
        auto update = settings->Setting(VELTRA::GroupId::CSUP);
        // Account name and password are stored encrypted, as the updater call passes them on
        // unchanged. Without both, no check would reach the tool.
        update->setString(VELTRA::AccountSettingKeys.at(0), VELTRA::UglyCryptor::Encrypt("customer"));
        update->setString(VELTRA::AccountSettingKeys.at(1), VELTRA::UglyCryptor::Encrypt("secret"));
        tool.printAndExit("{\"SoftwareUpdateAvailable\":true}\n", 0);
        options.scheduler = &scheduler;
        options.clock = clock.get();
    }
    ~Module() override
    {
        // The module is null when a test never called start(). The scheduler is stopped before the
        // module is destroyed, so that no task can call into a deleted object.
        if (module)
            module->stop();
        scheduler.stop();
        module.reset();
        settings->Stop();
    }

    PgmUpdate& start()
    {
        // The module is initialised before the scheduler starts, and the wait for idleness lets
        // its first tasks settle before a test moves the clock.
        module = std::make_unique<PgmUpdate>(options);
        module->init(&host);
        scheduler.start();
        EXPECT_TRUE(clock->waitUntilIdle());
        return *module;
    }
    void setMode(int mode, const std::string& time) const
    {
        // Only writes the values; the module acts on them at start or at the next notify().
        auto settingsGroup = settings->Setting(VELTRA::GroupId::CPUP);
        settingsGroup->setEnum(VELTRA::UpdateSettingKeys.at(1), mode);
        settingsGroup->setString(VELTRA::UpdateSettingKeys.at(2), time);
    }
    void notify() const { module->settings_changed(VELTRA::ModuleId::UICN, REASON_SETTINGS_STORED, nullptr); }
    void advance(long seconds) const
    {
        clock->advance(seconds);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(clock->waitUntilIdle());
    }
    std::size_t notOnMacOS() const
    {
        std::size_t count = 0;
        for (const auto& text : log.texts())
            count += text == NotOnMacOS;
        return count;
    }

    // Declared before the clock, whose start time is converted from local time. The scheduled
    // hours in the log thus do not depend on the machine's time zone.
    VeltraTesting::ScopedTimeZone utc{"UTC0"};
    VeltraTesting::TempRoot root;
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
    BareHost host{settings};
    DaemonTest::RecordingTool tool{root("/opt/veltra/bin/vlupdater"), root("/tool")};
    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>(localTime("2030-03-01 10:00:00"));
    VELTRA::Scheduler scheduler{clock};
    PgmUpdate::Options options;
    std::unique_ptr<PgmUpdate> module;
    // The parser's logger is named too: a logger made while its parent is captured would
    // keep the capture's channel.
    VeltraTesting::LogCapture log{std::vector<std::string>{"ProgramUpdateModule", "AVClient.ProgramUpdate.VLUpdaterHandler",
                                                           "AVClient.ProgramUpdate.VLUpdaterHandler.JSONParser"}};
};

TEST_F(Module, AnUnmanagedMachineChecksAfterTheDelayAndThenPeriodically)
{
    options.checkDelayMilliseconds = 10;
    options.checkIntervalMilliseconds = 50;
    PgmUpdate& pgm = start();
    EXPECT_EQ(pgm.get_type_id(), 0x44505550u);
    // Two calls show that the check repeats after the interval and not only after the delay.
    ASSERT_TRUE(Eventually([&] { return tool.calls().size() >= 2; }));
    EXPECT_THAT(tool.calls()[0].arguments, ::testing::Contains("--check-update-only"));
    // The default of -1 tells a status that was never written from the stored 0.
    EXPECT_EQ(settings->Setting(VELTRA::GroupId::CPUS)->getInt32(VELTRA::UpdateStatusSettingKeys.at(3), -1), 0);
    EXPECT_TRUE(log.contains("Program update is  available"));
}

TEST_F(Module, WithoutSettingsTheDailyTaskRunsAnHourAfterStart)
{
    start();
    EXPECT_TRUE(log.contains("Daily/hourly PerformUpdate task added into the scheduler, will perform programm update "
                             "each day at 11:0:0"));
    // From 10:00:00 this leads to 10:59:59, one second short of the task; the next step reaches
    // 11:00:00.
    advance(3599);
    EXPECT_EQ(notOnMacOS(), 0u);
    advance(1);
    EXPECT_TRUE(Eventually([&] { return notOnMacOS() == 1; }));
    EXPECT_TRUE(tool.calls().empty()) << "no check within 4 minutes of real time";
}

TEST_F(Module, TheDailyTaskFollowsTheSettings)
{
    setMode(VELTRA::UPDATE_MODE_DAILY, "0830");
    PgmUpdate& pgm = start();
    ASSERT_TRUE(pgm.scheduleTask());
    const unsigned long first = *pgm.scheduleTask();
    // 08:30 has passed when the clock starts at 10:00, so the task is due the next day, 22 h 30
    // min later. This step stops one second before.
    advance(22 * 3600 + 29 * 60 + 59);
    EXPECT_EQ(notOnMacOS(), 0u);
    advance(1);
    EXPECT_TRUE(Eventually([&] { return notOnMacOS() == 1; }));

    // The same settings again change nothing.
    notify();
    EXPECT_EQ(pgm.scheduleTask(), first);
    // A three-character time means an hour from now.
    setMode(VELTRA::UPDATE_MODE_DAILY, "830");
    // The clock now stands at 08:30, so an hour from now is 9:30. The task is replaced: a new id
    // appears and the old item leaves the scheduler.
    notify();
    EXPECT_NE(pgm.scheduleTask(), first);
    EXPECT_FALSE(scheduler.isItemAvailable(first));
    EXPECT_TRUE(log.contains("Daily/hourly PerformUpdate task added into the scheduler, will perform programm update "
                             "each day at 9:30:0"));
    // A time out of range keeps the task.
    const auto kept = pgm.scheduleTask();
    // Both hour 25 and minute 75 are out of range.
    setMode(VELTRA::UPDATE_MODE_DAILY, "2575");
    notify();
    EXPECT_EQ(pgm.scheduleTask(), kept);
    EXPECT_TRUE(log.contains("invalid program update time 2575: the daily task stays as it was"));
    // Forced uninstall and unknown modes leave it too; manual removes it.
    setMode(5, "0100");
    notify();
    EXPECT_EQ(pgm.scheduleTask(), kept);
    setMode(VELTRA::UPDATE_MODE_MANUAL, "");
    notify();
    EXPECT_FALSE(pgm.scheduleTask());
    // Checks the scheduler as well as the module, since clearing the id alone would leave the task
    // running.
    EXPECT_FALSE(scheduler.isItemAvailable(*kept));
    EXPECT_TRUE(log.contains("program update manual mode was set"));
}

TEST_F(Module, ForcedInstallAndCommandsStartFullUpdates)
{
    PgmUpdate& pgm = start();
    setMode(VELTRA::UPDATE_MODE_FORCE_INSTALL, "");
    notify();
    // Read without waiting: the update is declined within the notification itself, so the line is
    // there when notify() returns.
    EXPECT_EQ(notOnMacOS(), 1u);
    notify();
    EXPECT_EQ(notOnMacOS(), 1u) << "once per change";
    // A direct command is not held back by unchanged settings, unlike the second notify().
    EXPECT_TRUE(pgm.Update(IUpdateModule::UserRequest));
    EXPECT_EQ(notOnMacOS(), 2u);
}

TEST_F(Module, AManagedMachineHasNoCheck)
{
    // Written before start(); the file is empty, so its presence alone makes the machine count as
    // managed.
    root.writeFile("/etc/veltra/hqs.cfg", "");
    options.checkDelayMilliseconds = 1;
    start();
    // The check would have run long before the daily task was scheduled an hour ahead.
    EXPECT_TRUE(log.contains("Daily/hourly PerformUpdate task added into the scheduler, will perform programm update "
                             "each day at 11:0:0"));
    // Stopped before the calls are looked at, so that no later check can slip in.
    module->stop();
    EXPECT_TRUE(tool.calls().empty());
}

} // namespace
