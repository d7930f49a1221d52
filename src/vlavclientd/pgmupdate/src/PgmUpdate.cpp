/*
 * Turns settings, scheduler firings and a timer into runs of the program updater. settings_changed
 * compares the stored mode and time with those last applied and adds or removes the daily task, or
 * asks for an update at once. The scheduler comes back through Invoke, which only queues a full
 * update, while the timer comes through onTimer, which waits for a check. m_settingsLock guards
 * the task id and the applied values. init has to come first, as it supplies the host and settings
 * the rest works with.
 */
#include "vlavclientd/PgmUpdate.h"

#include "vlavclientd/AVHost.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/DailyUpdateTime.h"
#include "vlavclientd/PeerCallLimits.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/SettingValueEnums.h"
#include "vlavcommon/ProgramInfo.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <ctime>
#include <exception>

using namespace VELTRA;

namespace {

// A task whose firing is under way cannot be removed; the firing only queues a run, so
// the wait is short.
constexpr long RemoveRetryMilliseconds = 10;

} // namespace

PgmUpdate::PgmUpdate() : PgmUpdate(Options()) {}

PgmUpdate::PgmUpdate(const Options& options)
    : m_options(options),
      m_handler(options.updater),
      m_timer(options.checkDelayMilliseconds, options.checkIntervalMilliseconds),
      m_logger(Poco::Logger::get("ProgramUpdateModule"))
{
}

// Poco's stop lets a running callback finish first, so onTimer cannot run on a destroyed object.
PgmUpdate::~PgmUpdate() { m_timer.stop(); }

void PgmUpdate::init(IHost* host)
{
    m_host = host;
    m_scheduleTask.reset();
    m_settings = host ? host->get_settings_manager() : nullptr;
    m_handler.SetSettingsManager(m_settings);
    // The daemon's stop ends a check under way before the modules are stopped.
    m_handler.SetStopSignal(PeerCallLimits().WithStopOf(host).stop);
    // Applies the stored mode and time as if they had just changed. It stands before the
    // business-client return, so managed machines get the daily task too and go without only the
    // check timer.
    settings_changed(ModuleId::PUPD, REASON_SETTINGS_STORED, nullptr);
    m_logger.information("PUPD module initialised");
    if (Veltra::ProgramInfo::IsBusinessClient())
        return;
    long delay = m_options.checkDelayMilliseconds;
    long interval = m_options.checkIntervalMilliseconds;
    // An exception keeps what was read before it: if the interval's lookup throws, a delay already
    // read still counts.
    try {
        if (auto daemon = m_settings ? m_settings->Setting(GroupId::CAVC) : nullptr) {
            delay = daemon->getInt32("ProgramUpdateCheckDelayMilliSeconds", static_cast<int>(delay));
            interval = daemon->getInt32("ProgramUpdateCheckIntervalMilliSeconds", static_cast<int>(interval));
        }
    } catch (const std::exception&) {
    }
    // Zero or negative values fall back to the options. A periodic interval of 0 would make a Poco
    // timer fire just once.
    m_timer.setStartInterval(delay > 0 ? delay : m_options.checkDelayMilliseconds);
    m_timer.setPeriodicInterval(interval > 0 ? interval : m_options.checkIntervalMilliseconds);
    m_timer.start(Poco::TimerCallback<PgmUpdate>(*this, &PgmUpdate::onTimer));
}

void PgmUpdate::stop()
{
    // A check in progress is ended, so the timer's callback returns soon.
    m_handler.Stop();
    m_timer.stop();
    std::lock_guard<std::mutex> lock(m_settingsLock);
    try {
        // The scheduler holds a pointer to this object, so the task has to go before the object
        // does.
        removeTask();
    } catch (const std::exception&) {
    }
    m_logger.information("PUPD module stopped");
}

std::optional<unsigned long> PgmUpdate::scheduleTask()
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_scheduleTask;
}

// The caller holds m_settingsLock. The loop waits out a firing under way, which works because
// Invoke does not take that lock; if it did, both sides would wait for ever.
void PgmUpdate::removeTask()
{
    if (!m_scheduleTask)
        return;
    if (VELTRA::Scheduler* tasks = scheduler())
        while (!tasks->removeItem(*m_scheduleTask))
            Poco::Thread::sleep(RemoveRetryMilliseconds);
    m_scheduleTask.reset();
}

unsigned int PgmUpdate::get_type_id() { return ModuleId::PUPD; }

// Null without a host or with one that is not an AVHost, so callers must check.
VELTRA::Scheduler* PgmUpdate::scheduler()
{
    if (m_options.scheduler)
        return m_options.scheduler;
    auto* host = dynamic_cast<AVHost*>(m_host);
    return host ? host->GlobalScheduler() : nullptr;
}

long PgmUpdate::now() const
{
    return m_options.clock ? m_options.clock->now() : static_cast<long>(std::time(nullptr));
}

void PgmUpdate::settings_changed(unsigned int from, REASON_ENUM reason, void*)
{
    m_logger.information(
        Poco::format("PUPD module notified by %s, reason %d", FourCharText(from), static_cast<int>(reason)));
    std::lock_guard<std::mutex> lock(m_settingsLock);
    int mode = UPDATE_MODE_HOURLY;
    std::string time;
    if (auto settings = m_settings ? m_settings->Setting(GroupId::CPUP) : nullptr) {
        mode = static_cast<int>(settings->getEnum(UpdateSettingKeys.at(1), UPDATE_MODE_HOURLY));
        time = settings->getString(UpdateSettingKeys.at(2), "");
    }
    // A repeated notice does nothing: forced install stored twice with the same time starts one
    // update, but a changed time starts another.
    if (mode == m_updateMode && time == m_updateTime)
        return;
    m_updateMode = mode;
    m_updateTime = time;
    switch (mode) {
    case UPDATE_MODE_HOURLY:
    case UPDATE_MODE_DAILY:
        applyDaily(time);
        break;
    case UPDATE_MODE_MANUAL:
        removeTask();
        m_logger.information("program update manual mode was set");
        break;
    case UPDATE_MODE_FORCE_INSTALL:
        Invoke(ForcedTrigger);
        break;
    default:
        break;
    }
}

void PgmUpdate::applyDaily(const std::string& time)
{
    const auto at = DailyUpdateTime::FromSetting(time, now());
    if (!at) {
        m_logger.error(Poco::format("invalid program update time %s: the daily task stays as it was", time));
        return;
    }
    VELTRA::Scheduler* tasks = scheduler();
    if (!tasks)
        return;
    // Added before the old task is removed, so an exception from addItem leaves the old task and
    // its id in place.
    const unsigned long added = tasks->addItem(at->rule(), this, DailyTask);
    removeTask();
    m_scheduleTask = added;
    m_logger.information(Poco::format("Daily/hourly PerformUpdate task added into the scheduler, will perform "
                                      "programm update each day at %?i:%?i:%?i",
                                      at->hour, at->minute, at->second));
}

// The name is ignored: the daily task, the forced trigger and a user's request all queue the same
// full update.
void PgmUpdate::Invoke(std::string) { m_handler.PerformUpdate(); }

bool PgmUpdate::IsUpdateAvailable() { return m_handler.IsUpdateAvailable(); }

bool PgmUpdate::Update(TriggerType)
{
    Invoke(std::string());
    // Says only that the request was passed on, not that an update ran or succeeded.
    return true;
}

// Blocks the timer's thread until the check ends. The answer is dropped here because the handler
// records it.
void PgmUpdate::onTimer(Poco::Timer&) { IsUpdateAvailable(); }
