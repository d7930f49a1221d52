#pragma once
// The program-update module (type id "PUPD"). It decides when the program updater runs
// and hands every run to its VLUpdaterHandler:
// - a full update every day at the configured time (scheduler item
//   "program_update_daily") while the program-update mode (CPUP) is hourly or daily;
// - a full update at once when the mode changes to forced install, and on "PGMUPDATE"
//   (Update(UserRequest));
// - on a machine no management server manages, a check-only run 4 minutes after start
//   and every 4 hours after, recorded in the program-update status (CPUS).
// Full updates are the daemon's business only on macOS; elsewhere the handler logs that
// and does nothing.
//
// The daemon configuration (avclient.properties) may shorten the check's timing with
// "ProgramUpdateCheckDelayMilliSeconds" and "ProgramUpdateCheckIntervalMilliSeconds".
#include "vlavclientd/IClientModule.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientd/IUpdateModule.h"
#include "vlavclientd/Scheduler.h"
#include "vlavclientd/VLUpdaterHandler.h"

#include <Poco/Logger.h>
#include <Poco/Timer.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class PgmUpdate : public IClientModule, public VELTRA::IScheduledItem, public IUpdateModule {
public:
    static constexpr long CheckDelayMilliseconds = 240000;
    static constexpr long CheckIntervalMilliseconds = 14400000;
    static constexpr const char* DailyTask = "program_update_daily";
    static constexpr const char* ForcedTrigger = "FORCEINSTALL";

    struct Options {
        long checkDelayMilliseconds = CheckDelayMilliseconds;
        long checkIntervalMilliseconds = CheckIntervalMilliseconds;
        VLUpdaterHandler::Options updater;
        // The scheduler the daily task goes to; null: the daemon host's.
        VELTRA::Scheduler* scheduler = nullptr;
        // The clock "one hour from now" is read from; null: the wall clock.
        const VELTRA::SchedulerClock* clock = nullptr;
    };

    PgmUpdate();
    explicit PgmUpdate(const Options& options);
    ~PgmUpdate() override;

    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int from, REASON_ENUM reason, void* data) override;
    void Invoke(std::string name) override;
    bool IsUpdateAvailable() override;
    bool Update(TriggerType trigger) override;

    void onTimer(Poco::Timer& timer);

    VLUpdaterHandler& handler() { return m_handler; }
    int updateMode() const { return m_updateMode; }
    // The daily task, when there is one (ids start at 0).
    std::optional<unsigned long> scheduleTask();

private:
    VELTRA::Scheduler* scheduler();
    long now() const;
    void applyDaily(const std::string& time);
    void removeTask();

    Options m_options;
    IHost* m_host = nullptr;
    std::shared_ptr<ISettingsManager> m_settings;
    std::optional<unsigned long> m_scheduleTask;
    int m_updateMode = 0;
    std::string m_updateTime;
    std::mutex m_settingsLock; // two settings commands handled at once apply one after the other
    VLUpdaterHandler m_handler;
    Poco::Timer m_timer;
    Poco::Logger& m_logger;
};
