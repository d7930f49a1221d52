#include "SigUpdateFixture.h"

#include "vlavclientd/SigUpdate.h"
#include "vlavclientdtest/Eventually.h"
#include "vlavclientdtest/FakeSchedulerClock.h"
#include "vlavclientdtest/LocalTime.h"

#include "testing/LogCapture.h"
#include "vlutil/PidFileHandler.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace SigUpdateTest;
using VeltraTesting::FakeSchedulerClock;
using VeltraTesting::localTime;

using DaemonTest::Eventually;

class Module : public SigUpdateFixture {
protected:
    Module()
    {
        options.scheduler = &scheduler;
        options.clock = clock.get();
        setAccount();
    }
    ~Module() override
    {
        if (module)
            module->stop();
        scheduler.stop();
    }
    // A failure shows what the module and the scheduler did, with the fake time; the
    // version lines of the refresh pass, written every few milliseconds, are left out.
    void TearDown() override
    {
        if (!HasFailure())
            return;
        std::cerr << "fake time " << clock->now() - localTime("2030-03-01 10:00:00") << " s after the start, "
                  << tool.calls().size() << " tool calls; the log:\n";
        for (const auto& entry : trace.entries())
            if (entry.text.rfind("Engine ", 0) != 0 || entry.text.find(" version ") == std::string::npos)
                std::cerr << "  " << entry.logger << ": " << entry.text << "\n";
    }

    SigUpdate& start()
    {
        module = std::make_unique<SigUpdate>(options);
        module->init(&host);
        scheduler.start();
        EXPECT_TRUE(clock->waitUntilIdle());
        return *module;
    }
    void setMode(int mode, const std::string& time = std::string()) const
    {
        auto local = group(VELTRA::GroupId::CSUP);
        local->setEnum(VELTRA::UpdateSettingKeys.at(1), mode);
        local->setString(VELTRA::UpdateSettingKeys.at(2), time);
    }
    void notify() const { module->settings_changed(VELTRA::ModuleId::UICN, REASON_SETTINGS_STORED, nullptr); }
    // Moves the clock on; true once the loop has dealt with it.
    void advance(long seconds) const
    {
        clock->advance(seconds);
        ASSERT_TRUE(clock->waitUntilIdle());
    }
    bool ran(std::size_t engines) const
    {
        return Eventually([&] { return tool.calls().size() >= engines; }) && tool.calls().size() == engines;
    }

    VeltraTesting::LogCapture trace{std::vector<std::string>{
        "AVclient.SigUpdate.SignatureUpdateModule", "AVClient.SigUpdate.SignatureUpdate", "Core.Scheduler",
        "Core.Scheduler.exectask"}};
    VeltraTesting::ScopedTimeZone utc{"UTC0"};
    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>(localTime("2030-03-01 10:00:00"));
    VELTRA::Scheduler scheduler{clock};
    std::unique_ptr<SigUpdate> module;
};

TEST_F(Module, HourlyRunsAtTheMomentOfTheLastSuccessfulUpdate)
{
    setMode(VELTRA::UPDATE_MODE_HOURLY);
    group(VELTRA::GroupId::CSUS)->setRepeatedString(VELTRA::UpdateStatusSettingKeys.at(4), 0, "2024-05-01T10:17:42Z");
    SigUpdate& sig = start();
    EXPECT_EQ(sig.get_type_id(), 0x44505553u);
    advance(17 * 60 + 41);
    EXPECT_TRUE(tool.calls().empty());
    const std::uint64_t wakes = clock->wakes();
    advance(1);
    ASSERT_TRUE(ran(2));
    ASSERT_TRUE(Eventually([&] { return status(0) == 2 && status(1) == 2; }));
    // A firing still running at its next moment skips that moment, so the clock moves on
    // only once this one has ended (its end wakes the loop, after the statuses are stored).
    ASSERT_TRUE(clock->waitUntilIdle(wakes + 1));
    // And an hour later again.
    advance(3600);
    EXPECT_TRUE(ran(4));
}

// A failed run leaves the time of the last success, so a schedule made anew (the settings
// changed) still runs at the minute and second of that success.
TEST_F(Module, AfterAFailedRunTheHourlyScheduleKeepsTheMomentOfTheLastSuccess)
{
    const std::string success = "2024-05-01T10:17:42Z";
    setMode(VELTRA::UPDATE_MODE_HOURLY);
    group(VELTRA::GroupId::CSUS)->setRepeatedString(VELTRA::UpdateStatusSettingKeys.at(4), 0, success);
    tool.onRun("printf 5722; exit 1\n");
    start();
    advance(17 * 60 + 41);
    const std::uint64_t wakes = clock->wakes();
    advance(1);
    ASSERT_TRUE(ran(2));
    ASSERT_TRUE(Eventually([&] { return status(0) == 5722; }));
    ASSERT_TRUE(clock->waitUntilIdle(wakes + 1));
    EXPECT_EQ(group(VELTRA::GroupId::CSUS)->getRepeatedString(VELTRA::UpdateStatusSettingKeys.at(4), 0, ""), success);

    setMode(VELTRA::UPDATE_MODE_DAILY, "0300");
    notify();
    setMode(VELTRA::UPDATE_MODE_HOURLY);
    notify();
    advance(3599);
    EXPECT_EQ(tool.calls().size(), 2u);
    advance(1);
    EXPECT_TRUE(ran(4));
}

TEST_F(Module, DailyRunsAtTheConfiguredTime)
{
    setMode(VELTRA::UPDATE_MODE_DAILY, "1130");
    start();
    advance(89 * 60 + 59);
    EXPECT_TRUE(tool.calls().empty());
    advance(1);
    EXPECT_TRUE(ran(2));
}

TEST_F(Module, DailyWithoutAFourDigitTimeRunsAnHourAfterTheScheduleWasMade)
{
    setMode(VELTRA::UPDATE_MODE_DAILY, "730");
    start();
    advance(3599);
    EXPECT_TRUE(tool.calls().empty());
    advance(1);
    EXPECT_TRUE(ran(2));
}

TEST_F(Module, ScheduleChangesFollowTheSettings)
{
    setMode(VELTRA::UPDATE_MODE_DAILY, "0730");
    SigUpdate& sig = start();
    ASSERT_TRUE(sig.scheduleTask());
    const unsigned long daily = *sig.scheduleTask();
    EXPECT_TRUE(scheduler.isItemAvailable(daily));

    // Only the source changes: the schedule stays.
    group(VELTRA::GroupId::CSUP)->setEnum(VELTRA::UpdateSettingKeys.at(0), 1);
    notify();
    EXPECT_EQ(sig.scheduleTask(), daily);

    // A time out of range leaves the task in place and does not fail.
    VeltraTesting::LogCapture log("AVclient.SigUpdate.SignatureUpdateModule");
    setMode(VELTRA::UPDATE_MODE_DAILY, "2575");
    notify();
    EXPECT_EQ(sig.scheduleTask(), daily);
    EXPECT_TRUE(scheduler.isItemAvailable(daily));
    EXPECT_TRUE(log.contains("invalid signature update time 2575: the schedule stays as it was"));

    setMode(VELTRA::UPDATE_MODE_MANUAL);
    notify();
    EXPECT_FALSE(sig.scheduleTask());
    EXPECT_FALSE(scheduler.isItemAvailable(daily));
    EXPECT_TRUE(log.contains("SigUpdate mode set to manual, no automatic SigUpdate will be started"));
}

TEST_F(Module, TheConfiguredManualModeHoldsFromTheStart)
{
    setMode(VELTRA::UPDATE_MODE_MANUAL);
    SigUpdate& sig = start();
    EXPECT_EQ(sig.updateMode(), VELTRA::UPDATE_MODE_MANUAL);
    EXPECT_FALSE(sig.scheduleTask());
}

TEST_F(Module, ForcedInstallationRunsOncePerChange)
{
    SigUpdate& sig = start();
    setMode(VELTRA::UPDATE_MODE_FORCE_INSTALL, "0100");
    notify();
    EXPECT_EQ(tool.calls().size(), 2u) << "the run ends before the notice returns";
    notify();
    EXPECT_EQ(tool.calls().size(), 2u);
    setMode(VELTRA::UPDATE_MODE_FORCE_INSTALL, "0200");
    notify();
    EXPECT_EQ(tool.calls().size(), 4u);
    // The scan module's request when no signatures exist.
    sig.settings_changed(VELTRA::ModuleId::SCOS, REASON_FORCE_UPDATE, nullptr);
    EXPECT_EQ(tool.calls().size(), 6u);
}

TEST_F(Module, UserAndManagementServerRequests)
{
    SigUpdate& sig = start();
    EXPECT_TRUE(sig.IsUpdateAvailable());
    tool.printAndExit("5722", 1);
    EXPECT_TRUE(sig.Update(IUpdateModule::UserRequest));
    EXPECT_EQ(tool.calls().size(), 2u);
    EXPECT_EQ(status(0), 5722) << "the run's result replaces the starting mark";
    // From the update servers an update the management server orders does nothing.
    EXPECT_TRUE(sig.Update(IUpdateModule::ManagementServerRequest));
    EXPECT_EQ(tool.calls().size(), 2u);
}

TEST_F(Module, NothingRunsWhileAnUpdateToolRuns)
{
    // A process whose program is named like the tool, recorded in the tool's pid file.
    // (The copy is made before other threads start programs that could inherit it open.)
    const std::string sleeper = root("/opt/other/vlavupdate");
    std::filesystem::create_directories(root("/opt/other"));
    std::filesystem::copy_file("/bin/sleep", sleeper);
    SigUpdate& sig = start();
    const int before = status(0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(sleeper.c_str(), sleeper.c_str(), "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(Eventually([&] { return PidFileHandler::ProcessName(pid) == sleeper; }));
    root.writeFile("/var/run/vlavupdate.pid", std::to_string(pid));
    VeltraTesting::LogCapture log("AVclient.SigUpdate.SignatureUpdateModule");
    sig.Update(IUpdateModule::UserRequest);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(tool.calls().empty());
    EXPECT_TRUE(log.contains("vlavupdate is already running. ", Poco::Message::PRIO_ERROR));
    EXPECT_EQ(status(0), before) << "no status change";
}

TEST_F(Module, RequestsBeyondOneWaitingRunAreDropped)
{
    SigUpdate& sig = start();
    tool.hang();
    VeltraTesting::LogCapture log("AVclient.SigUpdate.SignatureUpdateModule");
    auto first = std::async(std::launch::async, [&] { sig.Update(IUpdateModule::UserRequest); });
    ASSERT_TRUE(Eventually([&] { return tool.calls().size() == 1; }));
    auto second = std::async(std::launch::async, [&] { sig.Update(IUpdateModule::UserRequest); });
    ASSERT_TRUE(Eventually([&] { return sig.pendingRuns() == 2; }));
    sig.Update(IUpdateModule::UserRequest); // returns at once
    EXPECT_TRUE(log.contains("a signature update runs and another waits for it: MANUALSIGUPDATE dropped"));
    // Stopping ends the running tool; the waiting run does not start another.
    sig.stop();
    first.get();
    second.get();
    EXPECT_EQ(tool.calls().size(), 1u);
}

} // namespace
