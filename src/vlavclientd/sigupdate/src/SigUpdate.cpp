/*
 * Decides when a signature update runs and keeps the recorded engine versions fresh between runs.
 * Settings changes, scheduled tasks and direct requests all end in Invoke, which lets one run at a
 * time through to the worker. A thread of its own repeats RefreshPass until stop cancels it. Mode,
 * time and task ids are written under m_scheduleLock, which is recursive because removeTask and
 * replaceTask call retireTask while holding it. init must come before a trigger, since it builds
 * the worker and the refresh object that Invoke uses.
 */
#include "vlavclientd/SigUpdate.h"

#include "vlavclientd/AVHost.h"
#include "vlavclientd/DailyUpdateTime.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/VLDateTimeParser.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlutil/PidFileHandler.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Random.h>
#include <Poco/Timestamp.h>

#include <ctime>
#include <exception>

using namespace VELTRA;
namespace Kind = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Agent::UpdateType;

void SigUpdateRunnable::run()
{
    m_module.RefreshPass(true);
    while (m_running) {
        // The wait ends by time-out or by the event, and both lead to a pass. The second look at
        // m_running tells a cancel from a wake-up.
        m_event.tryWait(m_module.refreshMilliseconds());
        if (!m_running)
            break;
        m_module.RefreshPass(false);
    }
}

void SigUpdateRunnable::cancel()
{
    // The flag must fall before the event is set. The other way round, the thread could wake,
    // still see it raised and wait a whole interval more.
    m_running = false;
    m_event.set();
}

SigUpdate::SigUpdate() : SigUpdate(SigUpdateOptions()) {}

SigUpdate::SigUpdate(const SigUpdateOptions& options)
    : m_options(options), m_logger(Poco::Logger::get("AVclient.SigUpdate.SignatureUpdateModule"))
{
}

SigUpdate::~SigUpdate()
{
    // The refresh thread works on this object, so it has to be joined before the members go.
    if (m_refreshThread.isRunning())
        stop();
}

void SigUpdate::init(IHost* host)
{
    m_host = host;
    m_settings = host ? host->get_settings_manager() : nullptr;
    m_scheduleTask.reset();
    m_stopping = false;
    // The daemon's stop ends a question to the scan server that waits.
    m_options.peers = m_options.peers.WithStopOf(host);
    // The worker has to exist before the refresh thread starts, because the first pass calls it at
    // once.
    m_worker = std::make_unique<SignatureUpdate>(host, m_options);
    // The configured schedule applies from the start, not only after the next change of
    // the settings. A forced installation ran when that mode was set, not at every start.
    readSettings();
    m_refresh = std::make_unique<SigUpdateRunnable>(*this);
    m_refreshThread.setName("SigUpdateRefresh");
    m_refreshThread.start(*m_refresh);
    // readSettings above has already stored mode and time, so a plain change notice would find
    // nothing new. The reapply reason skips that comparison and sets the task up.
    if (m_updateMode != UPDATE_MODE_FORCE_INSTALL)
        settings_changed(ModuleId::SUPD, static_cast<REASON_ENUM>(ReasonReapplySchedule), nullptr);
    m_logger.information("SUPD module initialised");
}

void SigUpdate::stop()
{
    // The order matters: the flag keeps waiting triggers from starting, then the task goes, then
    // the worker ends a running tool, and the refresh thread is joined last.
    m_stopping = true;
    if (m_host || m_options.scheduler)
        removeTask();
    if (m_worker)
        m_worker->Stop();
    if (m_refresh)
        m_refresh->cancel();
    if (m_refreshThread.isRunning())
        m_refreshThread.join();
    m_logger.information("SUPD module stopped");
}

unsigned int SigUpdate::get_type_id() { return ModuleId::SUPD; }

void SigUpdate::settings_changed(unsigned int from, REASON_ENUM reason, void*)
{
    m_logger.information(
        Poco::format("SUPD module notified by %s, reason %d", FourCharText(from), static_cast<int>(reason)));
    if (static_cast<int>(reason) == ReasonReapplySchedule) {
        settings_changed_signature_update();
    } else if (reason == REASON_FORCE_UPDATE) {
        Invoke(ForcedTrigger);
    } else if (readSettings()) {
        settings_changed_signature_update();
    }
}

// True when the mode or the time text differs from what was stored. A new update source is taken
// over too but does not count as a change, because no task depends on it.
bool SigUpdate::readSettings()
{
    SignatureUpdateDataBase settings(m_settings, m_options);
    std::lock_guard<std::recursive_mutex> lock(m_scheduleLock);
    m_updateSource = settings.updateSource();
    if (settings.updateMode() == m_updateMode && settings.updateTime() == m_updateTime)
        return false;
    m_updateMode = settings.updateMode();
    m_updateTime = settings.updateTime();
    return true;
}

VELTRA::Scheduler* SigUpdate::scheduler()
{
    // A scheduler given in the options wins over the daemon's own. Without either the result is
    // null, and replaceTask then reports failure.
    if (m_options.scheduler)
        return m_options.scheduler;
    auto* host = dynamic_cast<AVHost*>(m_host);
    return host ? host->GlobalScheduler() : nullptr;
}

long SigUpdate::now() const
{
    return m_options.clock ? m_options.clock->now() : static_cast<long>(std::time(nullptr));
}

std::optional<unsigned long> SigUpdate::scheduleTask() const
{
    std::lock_guard<std::recursive_mutex> lock(m_scheduleLock);
    return m_scheduleTask;
}

// Called without an id, it just tries again the tasks that could not be removed earlier. With 7
// and 9 on the list and 7 still firing, 9 is erased and 7 stays for the next call. Without a
// scheduler the list is kept as it is.
void SigUpdate::retireTask(std::optional<unsigned long> task)
{
    std::lock_guard<std::recursive_mutex> lock(m_scheduleLock);
    if (task)
        m_retiredTasks.push_back(*task);
    // A task that is firing cannot be removed: it is tried again after its run.
    try {
        VELTRA::Scheduler* tasks = scheduler();
        for (auto it = m_retiredTasks.begin(); tasks && it != m_retiredTasks.end();)
            it = tasks->removeItem(*it) ? m_retiredTasks.erase(it) : it + 1;
    } catch (const std::exception&) {
    }
}

void SigUpdate::removeTask()
{
    std::lock_guard<std::recursive_mutex> lock(m_scheduleLock);
    retireTask(m_scheduleTask);
    m_scheduleTask.reset();
}

bool SigUpdate::replaceTask(const ScheduleTimeSpecification& rule, const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(m_scheduleLock);
    try {
        VELTRA::Scheduler* tasks = scheduler();
        if (!tasks)
            return false;
        // The new task is added before the old one is retired, so when adding throws, the previous
        // schedule goes on.
        const unsigned long id = tasks->addItem(rule, this, name);
        retireTask(m_scheduleTask);
        m_scheduleTask = id;
        return true;
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("can not schedule %s: %s", std::string(name), std::string(e.what())));
        return false;
    }
}

void SigUpdate::settings_changed_signature_update()
{
    int mode;
    std::string time;
    {
        // Mode and time are copied so that the lock is free again before the switch: a forced
        // installation runs a whole update in there.
        std::lock_guard<std::recursive_mutex> lock(m_scheduleLock);
        mode = m_updateMode;
        time = m_updateTime;
    }
    switch (mode) {
    case UPDATE_MODE_MANUAL:
        removeTask();
        m_logger.information("SigUpdate mode set to manual, no automatic SigUpdate will be started");
        break;
    case UPDATE_MODE_HOURLY: {
        std::string last;
        // Element 0 supplies the time stamp. A status without elements leaves the text empty and
        // leads to the random minute below.
        if (auto status = m_settings ? m_settings->Setting(GroupId::CSUS) : nullptr; status &&
                                                                                      status->getSettingsCount() > 0)
            last = status->getRepeatedString(UpdateStatusSettingKeys.at(4), 0, "");
        int minute = 0;
        int second = 0;
        if (!last.empty()) {
            // The same moment of every hour as the last successful update, in local time.
            const Poco::LocalDateTime at(VLDateTimeParser(Poco::DateTimeFormat::ISO8601_FORMAT).parse(last));
            // A last success at 14:25:40 local time gives a run at 25:40 past every hour.
            minute = at.minute();
            second = at.second();
        } else {
            // With no success recorded yet the minute is drawn from 0 to 59 and the second stays
            // 0, which spreads machines over the hour.
            Poco::Random random(256);
            random.seed();
            minute = static_cast<int>(random.next() % 60);
        }
        ScheduleTimeSpecification rule;
        rule.secondEntry = ScheduleTimeSpecification::TimeEntry::one(second);
        rule.minuteEntry = ScheduleTimeSpecification::TimeEntry::one(minute);
        rule.hourEntry = ScheduleTimeSpecification::TimeEntry::step(1);
        if (replaceTask(rule, HourlyTask))
            m_logger.information(Poco::format("SigUpdate runs every hour at %02d:%02d", minute, second));
        break;
    }
    case UPDATE_MODE_DAILY: {
        const auto at = DailyUpdateTime::FromSetting(time, now());
        if (!at) {
            m_logger.error(Poco::format("invalid signature update time %s: the schedule stays as it was", time));
            break;
        }
        if (replaceTask(at->rule(), DailyTask))
            m_logger.information(
                Poco::format("SigUpdate runs every day at %02d:%02d:%02d", at->hour, at->minute, at->second));
        break;
    }
    case UPDATE_MODE_FORCE_INSTALL:
        m_logger.information("Forcing SigUpdate now");
        Invoke(ForcedTrigger);
        break;
    default:
        break;
    }
}

// Runs the update on the calling thread and returns when it is over. A trigger is dropped without
// an error to the caller when the daemon stops, the tool already runs or too many runs are
// pending.
void SigUpdate::Invoke(std::string name)
{
    // Nothing starts once the daemon stops (its stop signal comes before this module's stop).
    if (m_stopping || m_options.peers.Stopped())
        return;
    // Only root's process holds the tool's pid file rightly: a user's program of that name
    // holding a stale file's number blocks no update.
    if (PidFileHandler::IsRootOrOwnProcessRunning(Veltra::ProgramInfo::VlavupdatePidPath().toString().c_str(),
                                                  Veltra::ProgramInfo::VlavupdatePath().toString().c_str())) {
        m_logger.error("vlavupdate is already running. ");
        return;
    }
    // The count covers the run in progress and those waiting for m_lock. It is raised before the
    // comparison, so two triggers arriving together cannot both take the last place; a refused one
    // takes its own count back.
    if (++m_pendingRuns > MaxPendingRuns) {
        --m_pendingRuns;
        m_logger.warning(Poco::format("a signature update runs and another waits for it: %s dropped", name));
        return;
    }
    // Gives the place back on every way out, exceptions included. Being declared before the lock,
    // it is destroyed after it, so a run counts until the lock is free.
    struct Pending {
        std::atomic<int>& count;
        ~Pending() { --count; }
    } pending{m_pendingRuns};
    m_logger.information("vlavupdate is not running, start signature update");
    Poco::FastMutex::ScopedLock lock(m_lock);
    // Asked again because the stop may have come while this trigger waited for the lock.
    if (m_stopping || m_options.peers.Stopped())
        return;
    run(name);
    // Wakes the refresh thread so that the versions are read again now and not after the rest of
    // its interval.
    if (!m_stopping)
        m_refresh->wake();
}

void SigUpdate::run(const std::string& name)
{
    // An order of the management server does not force new time stamps and keeps the worker from
    // turning to the update servers; other triggers do the opposite.
    const bool ordered = name == ManagementServerTrigger;
    auto status = m_settings ? m_settings->Setting(GroupId::CSUS) : nullptr;
    // The mark goes into element 0 alone. The worker's SetStatus replaces it with the result when
    // the run ends.
    if (name == ManualTrigger && status && status->getSettingsCount() > 0)
        status->setRepeatedInt32(UpdateStatusSettingKeys.at(3), 0, SignatureUpdate::StatusStarting);
    std::string started;
    try {
        started = Poco::DateTimeFormatter::format(Poco::Timestamp(), "%Y-%m-%dT%H:%M:%S%z");
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("can not time of day due to %s", e.displayText()));
    }
    try {
        if (!m_worker->SigUpdate(!ordered, ordered))
            m_logger.error(Poco::format("signature update failed trigger by %s at %s", name, started));
    } catch (const std::exception& e) {
        // A run that broke off must not leave the "starting" mark: it would block the
        // GUI's update button and the version refresh for good.
        m_logger.error(Poco::format("signature update trigger by %s at %s broke off: %s", name, started,
                                    std::string(e.what())));
        if (status)
            m_worker->SetStatus(status, SignatureUpdate::ResultFailed, true);
    }
}

bool SigUpdate::IsUpdateAvailable() { return true; }

// The result is true even for a dropped trigger or a failed update; the outcome is found in the
// status.
bool SigUpdate::Update(TriggerType trigger)
{
    if (trigger == UserRequest)
        Invoke(ManualTrigger);
    else if (trigger == ManagementServerRequest)
        Invoke(ManagementServerTrigger);
    else
        Invoke(std::string());
    return true;
}

void SigUpdate::RefreshPass(bool first)
{
    // The question is left out of the first pass, and it applies just to manual mode with the
    // update servers as source. In the other modes the runs themselves turn to the source.
    if (!first && !m_availabilityChecked && m_updateMode == UPDATE_MODE_MANUAL &&
        m_updateSource == UPDATE_SOURCE_UPDATE_SERVERS) {
        // The daemon's own question to the update server, once per thread life.
        m_availabilityChecked = true;
        m_worker->IsUpdateAvailable(Kind::BitDefender64Bit);
    }
    // Tasks that were firing when they were retired get another try at removal with each pass.
    retireTask(std::nullopt);
    try {
        // An exception is logged here so that it does not end the refresh thread.
        m_worker->RetrieveSignatureVersion();
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("refreshing the signature versions failed: %s", std::string(e.what())));
    }
}
