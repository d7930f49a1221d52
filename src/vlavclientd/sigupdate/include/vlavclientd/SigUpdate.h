#pragma once
// The signature-update module (type id "SUPD"). It decides when a signature update runs:
// on its schedule (hourly at the minute and second of the last successful update, daily
// at the configured time, never in manual mode, at once when forced), when the user asks
// ("SIGUPDATE": Update(UserRequest)), when the management server asks ("SIGUPDATEHQS":
// Update(ManagementServerRequest)) and when the scan module finds no signatures
// (settings_changed with REASON_FORCE_UPDATE). Runs go through its SignatureUpdate
// worker one at a time, never while an update tool already runs. A refresh thread
// records the installed signature versions in the status every minute and right after
// each run.
#include "vlavclientd/IClientModule.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientd/IUpdateModule.h"
#include "vlavclientd/Scheduler.h"
#include "vlavclientd/SigUpdateOptions.h"
#include "vlavclientd/SignatureUpdate.h"

#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SigUpdate;

// Refreshes the installed versions every interval; a wake-up refreshes at once.
class SigUpdateRunnable : public Poco::Runnable {
public:
    explicit SigUpdateRunnable(SigUpdate& module) : m_module(module) {}
    void run() override;
    void cancel();
    void wake() { m_event.set(); }

private:
    SigUpdate& m_module;
    Poco::Event m_event{Poco::Event::EVENT_AUTORESET};
    std::atomic<bool> m_running{true};
};

class SigUpdate : public IClientModule, public VELTRA::IScheduledItem, public IUpdateModule {
public:
    // Trigger texts: the argument of Invoke.
    static constexpr const char* ManualTrigger = "MANUALSIGUPDATE";
    static constexpr const char* ManagementServerTrigger = "HQSSIGUPDATE";
    static constexpr const char* ForcedTrigger = "FORCEINSTALL";
    static constexpr const char* HourlyTask = "signature_hourly";
    static constexpr const char* DailyTask = "signature_daily";
    // Reason of settings_changed that reapplies the schedule.
    static constexpr int ReasonReapplySchedule = 4;
    // Runs that may be in the module at once: the one running and one waiting for it.
    // Further triggers are dropped, so requests cannot pile up on command threads.
    static constexpr int MaxPendingRuns = 2;

    SigUpdate();
    explicit SigUpdate(const SigUpdateOptions& options);
    ~SigUpdate() override;

    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int from, REASON_ENUM reason, void* data) override;
    void Invoke(std::string name) override;
    bool IsUpdateAvailable() override;
    bool Update(TriggerType trigger) override;

    // Recreates the schedule task from the stored mode and time.
    void settings_changed_signature_update();

    // What the refresh thread does in one pass.
    void RefreshPass(bool afterWait);
    long refreshMilliseconds() const { return m_options.refreshMilliseconds; }

    // The stored schedule (tests).
    int updateMode() const { return m_updateMode; }
    int updateSource() const { return m_updateSource; }
    // The schedule task, when there is one (ids start at 0).
    std::optional<unsigned long> scheduleTask() const;
    int pendingRuns() const { return m_pendingRuns; }

private:
    // Takes mode, time and source from the settings; true when mode or time changed.
    bool readSettings();
    VELTRA::Scheduler* scheduler();
    long now() const;
    // Replaces the schedule task by one with this rule; false when the rule is refused.
    bool replaceTask(const VELTRA::ScheduleTimeSpecification& rule, const char* name);
    void removeTask();
    // Removes a replaced task (none: only the earlier ones that were firing then).
    void retireTask(std::optional<unsigned long> task);
    void run(const std::string& name);

    SigUpdateOptions m_options;
    IHost* m_host = nullptr;
    std::shared_ptr<ISettingsManager> m_settings;
    std::optional<unsigned long> m_scheduleTask;
    std::vector<unsigned long> m_retiredTasks;
    std::atomic<int> m_updateMode{VELTRA::UPDATE_MODE_HOURLY};
    std::atomic<int> m_updateSource{VELTRA::UPDATE_SOURCE_BOTH};
    std::string m_updateTime;
    std::unique_ptr<SignatureUpdate> m_worker;
    Poco::FastMutex m_lock;        // held for the whole of one run
    mutable std::recursive_mutex m_scheduleLock; // the stored mode, time and task id
    std::atomic<int> m_pendingRuns{0};
    std::atomic<bool> m_stopping{false};
    bool m_availabilityChecked = false; // the refresh thread's one check per thread life
    std::unique_ptr<SigUpdateRunnable> m_refresh;
    Poco::Thread m_refreshThread;
    Poco::Logger& m_logger;
};
