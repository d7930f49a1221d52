/*
 * Turns the program-update part of a server answer into stored settings and, where called for,
 * into a launched update or uninstallation. update_setting writes the request to the SPUP group
 * first, because the decisions that follow read it back from there through ProgramUpdateDataBase.
 * Forced modes are handled before automatic loading, and both ways to an update meet in
 * manual_invoke_pgm, which lets one request through at a time and drops outdated ones. init has to
 * run first, since it creates the runner that does the work.
 */
#include "vlb2bclientd/PgmUpdate.h"

#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/ProgramUpdateData.h"

#include "vlavclientintf/VLDateTimeParser.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Timestamp.h>

// Forced installs pass this value and automatic loading its negation: with true the runner renews
// the recorded status even when it is unchanged.
bool SHOULD_REPORT = true;

namespace B2B {

namespace {

// Releases the module's mutex on every way out of a request.
class Release {
public:
    // Takes over a mutex that the caller has locked already; it does not lock it.
    explicit Release(Poco::FastMutex& mutex) : m_mutex(mutex) {}
    ~Release() { m_mutex.unlock(); }
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;

private:
    Poco::FastMutex& m_mutex;
};

} // namespace

PgmUpdate::PgmUpdate() : PgmUpdate(ProgramUpdate::Options()) {}

PgmUpdate::PgmUpdate(ProgramUpdate::Options options)
    : _options(options), _logger(Poco::Logger::get("ProgramUpdateModule"))
{
}

// The runner goes last: its destructor waits for the watcher.
PgmUpdate::~PgmUpdate() = default;

void PgmUpdate::init(IHost* host)
{
    _host = host;
    _settingsManager = host ? host->get_settings_manager() : nullptr;
    _programUpdate = std::make_unique<ProgramUpdate>(host, _options);
    // An update launched before this start (the agent this one replaces, or before a
    // restart) is settled now; the connection module announces it with its first
    // machine information.
    _programUpdate->CheckLaunchedUpdate(false);
}

void PgmUpdate::stop()
{
    if (_programUpdate)
        _programUpdate->Stop();
}

unsigned int PgmUpdate::get_type_id() { return ModuleId::PUPD; }

bool PgmUpdate::update_setting(const ConfRespMsg& answer)
{
    if (!answer.has_config_stable())
        return false;
    const auto stable = answer.config_stable();
    // Settling comes first, because a launch further down overwrites the file that names the
    // earlier update's target.
    if (_programUpdate)
        _programUpdate->CheckLaunchedUpdate(true);
    if (stable.has_update()) {
        const auto& update = stable.update();
        if (auto request = _settingsManager ? _settingsManager->Setting(GroupId::SPUP) : nullptr) {
            request->setEnum("UpdateSource", 1); // the management server
            const int mode = update.has_pgm_update_mode() ? static_cast<int>(update.pgm_update_mode()) : Manual;
            request->setEnum("UpdateMode", mode);
            request->setString("UpdateTimeStamp", update.pgm_update_time_stamp());
            request->setBool("AutoUpdateBySync", update.auto_load_pgm_update());
            settings_changed_pgm_update();
        }
    }
    // Read again from the settings, so an answer without an update part goes by what an earlier
    // answer stored.
    if (auto request = _settingsManager ? _settingsManager->Setting(GroupId::SPUP) : nullptr) {
        const bool automatic = request->getBool("AutoUpdateBySync", false);
        const int mode = static_cast<int>(request->getEnum("UpdateMode", Manual));
        // Forced modes are left to settings_changed_pgm_update; without this test one answer with
        // mode ForceInstall would ask for the update twice.
        if (automatic && mode != ForceInstall && mode != ForceUninstall)
            manual_invoke_pgm(!SHOULD_REPORT);
    }
    return true;
}

void PgmUpdate::settings_changed_pgm_update()
{
    const ProgramUpdateDataBase data(_settingsManager);
    const int mode = data._updateMode;
    // Other modes count only when they change, while a forced mode acts at each call: two answers
    // with ForceInstall make two attempts.
    if (mode != ForceInstall && mode != ForceUninstall && mode == _lastMode) {
        _logger.information("PerformUpdate::settings_changed_pgm_update() does not changed. return.");
        return;
    }
    _logger.information(Poco::format("Program update Mode changed to %d", mode));
    _lastMode = mode;
    if (mode == ForceUninstall) {
        _logger.information("PerformUpdate::settings_changed_pgm_update() program uninstall request from HQS!");
        if (_programUpdate)
            _programUpdate->Uninstall();
    } else if (mode == ForceInstall) {
        manual_invoke_pgm(SHOULD_REPORT);
    }
}

void PgmUpdate::manual_invoke_pgm(bool shouldReport)
{
    // A request while another is being decided is dropped; tryLock throws "cannot lock
    // mutex" on any other failure.
    if (!_mutex.tryLock())
        return;
    // Built only after tryLock succeeded, so a dropped request never unlocks the mutex that
    // another one holds.
    Release release(_mutex);

    std::string now;
    try {
        now = Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::ISO8601_FORMAT);
    } catch (const Poco::SystemException& e) {
        _logger.error(Poco::format("can not get time of the day because of  %s", e.displayText()));
    }
    const ProgramUpdateDataBase data(_settingsManager);
    const std::string& requested = data._updateTimeStamp;
    const std::string& last = data._lastUpdateTimeStamp;
    _logger.information(Poco::format("manual program update pgm_update_time_stamp %s", requested));
    _logger.information(Poco::format("manual program update pgm_update_time_stamp %s", last));

    const VLDateTimeParser parser(Poco::DateTimeFormat::ISO8601_FORMAT);
    // One instant serves both fallbacks, so a request without a stamp counts as made now.
    const Poco::Timestamp current;
    const Poco::Timestamp requestTime = requested.empty() ? current : parser.parse(requested).timestamp();
    const Poco::Timestamp lastTime = last.empty() ? current : parser.parse(last).timestamp();
    // A request must be later than the last recorded time: one of 10:00 is dropped when the last
    // is 10:00 or 11:00. With no last time nothing is dropped.
    if (!last.empty() && lastTime >= requestTime) {
        _logger.information("manual program update last pgm update time is newer then the request time");
        return;
    }
    if (_programUpdate && !_programUpdate->Update(shouldReport))
        _logger.error(Poco::format("manual program update ERROR !!! at %s", now));
}

} // namespace B2B
