/*
 * Carries out an update or an uninstallation by launching an external program and watching it from
 * a background activity. Update asks the availability check first, then makes sure that a verified
 * install script is on disk, launches it and leaves the target version in a pending file. That
 * file outlives the agent, so CheckLaunchedUpdate can tell later, even in a newly started agent,
 * whether the update arrived. Progress goes into the CPUS settings group and the connection module
 * is notified. The watcher thread reads _program and _arguments, so they are changed only while no
 * watcher runs and before StartWatcher.
 */
#include "vlb2bclientd/ProgramUpdate.h"

#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/BoundedCommand.h"
#include "vlb2bclientd/ChecksumCheck.h"

#include "b2bconnect/HqsConfigFile.h"
#include "b2bconnect/HqsConnectHelper.h"
#include "vlavclientintf/PackageIdentity.h"
#include "vlavcommon/RegularFile.h"
#include "vlutil/SystemPath.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/String.h>
#include <Poco/Timestamp.h>

#include <cerrno>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>

namespace B2B {

namespace {

// The transient unit the installer and the uninstaller run in, away from the agent's own
// unit, which they stop.
const std::vector<std::string> UnitArguments{"--collect", "--unit=update-veltra", "--slice=update-veltra"};
constexpr const char* ScriptName = "repo_install.sh";

// Replaces the file at `path`, creating its folder when missing.
bool WriteFile(const std::string& path, const std::string& content, unsigned mode)
{
    try {
        Poco::File(Poco::Path(path).parent()).createDirectories();
    } catch (const Poco::Exception&) {
        return false;
    }
    // The umask does not apply to chmod, while it can cut a mode given at creation: 0775 under a
    // umask of 022 would become 0755.
    return VELTRA::ReplaceFile(path, content, mode) && ::chmod(path.c_str(), mode) == 0;
}

std::string Now()
{
    return Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::ISO8601_FORMAT);
}

} // namespace

// Compared with the pending target: a match means that the agent now running is the one the update
// was to bring.
std::string ProgramUpdate::InstalledVersion() { return VELTRA::PACKAGE_VERSION; }

ProgramUpdate::ProgramUpdate(IHost* host) : ProgramUpdate(host, Options()) {}

ProgramUpdate::ProgramUpdate(IHost* host, Options options)
    : _host(host),
      _availability(host),
      _repoInstallPath(Veltra::ProgramInfo::RepoInstallShPath(options.layout).toString()),
      _options(options),
      _pendingPath(Veltra::SystemPath(PendingFile)),
      _activity(this, &ProgramUpdate::PocoLaunchCaller),
      _logger(Poco::Logger::get("ProgramUpdate"))
{
}

ProgramUpdate::~ProgramUpdate()
{
    // The watcher thread uses members of this object, so it must have ended before they are
    // destroyed. stop only raises a flag, which the watcher looks at after its current poll.
    _activity.stop();
    _activity.wait();
}

std::shared_ptr<ISettingsManager> ProgramUpdate::settingsManager() const
{
    return _host ? _host->get_settings_manager() : nullptr;
}

// Gives null without a host or a settings manager, so callers test the group before they use it.
std::shared_ptr<VELTRA::ISettings> ProgramUpdate::group(unsigned int id) const
{
    const auto settings = settingsManager();
    return settings ? settings->Setting(id) : nullptr;
}

bool ProgramUpdate::Connected() const
{
    const auto status = group(GroupId::CSTA);
    return status && status->getBool("HQSConnected", false);
}

void ProgramUpdate::SetRepoInstallPath(const std::string& path) { _repoInstallPath = path; }

void ProgramUpdate::Stop() { _activity.stop(); }

// Polls until the watcher has ended and gives false at the limit, without stopping it. The state
// is looked at before the clock, so a limit of zero still gives true for a watcher that has ended.
bool ProgramUpdate::WaitForWatcher(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (_activity.isRunning()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// True means that the request was dealt with, which includes finding nothing to install or being
// unable to tell; false means that no update could be started.
bool ProgramUpdate::Update(bool shouldReport)
{
    try {
        _address = VELTRA::HqsConnectHelper::HqsServerAddress(VELTRA::HqsConfigFile::Path());
    } catch (const Poco::Exception& e) {
        _logger.error(Poco::format("Cannot parse HQS Address due to %s", e.displayText()));
        return false;
    }
    const int availability = _availability.IsUpdateAvailable();
    if (availability != VELTRA::ProgramUpdateAvailability::Available) {
        // UpToDate is recorded as Success and CannotTell as Error.
        SendUpdateStatusToHqs(availability != VELTRA::ProgramUpdateAvailability::CannotTell, shouldReport);
        return true;
    }
    if (_options.layout == Veltra::ProgramInfo::Layout::MacOS) {
        _logger.information("Mac OS X detected, just start program update automatically");
        return PerformMacOSUpdate();
    }
    if (FetchRepoInstall())
        return ProgramUpdateWithRepoInstall(shouldReport);
    _logger.error("repo_install.sh is not available on this machine.");
    return false;
}

bool ProgramUpdate::PerformMacOSUpdate()
{
    if (!_activity.isStopped())
        return true;
    if (WatcherBusy()) // stopped, but its last poll is still under way
        return false;
    const std::string updater = Veltra::ProgramInfo::VlUpdaterPath(_options.layout).toString();
    if (updater.empty() || !Poco::File(updater).exists()) {
        _logger.error(Poco::format("Update binary to be located at: %s, does not exist.", updater));
        return false;
    }
    const auto repository = VELTRA::HqsConnectHelper::RepositoryServerAddress(VELTRA::HqsConfigFile::Path());
    _program = updater;
    _arguments = {"--hqs-address=" + repository.host().toString()};
    return StartWatcher();
}

bool ProgramUpdate::IsLocalRepoInstallUpdateToDate()
{
    // Without a digest from the server the local script never counts as current, so
    // FetchRepoInstall goes on to the download.
    if (_scriptChecksum.empty() || !Poco::File(_repoInstallPath).exists() ||
        !VELTRA::ChecksumCheck::VerifySha256(_repoInstallPath, _scriptChecksum))
        return false;
    _logger.information("local repo_install file is already uptodated");
    return true;
}

// Relies on IsUpdateAvailable having run before, since that call finds the repository version used
// in the download path. True means that a script matching the digest lies at _repoInstallPath.
bool ProgramUpdate::FetchRepoInstall()
{
    if (!settingsManager())
        return false;
    if (const auto server = group(GroupId::SSCF))
        _scriptChecksum = server->getString("ScriptCheckSum", "");
    if (IsLocalRepoInstallUpdateToDate())
        return true;
    const std::string version = _availability.HqsRepositoryVersion();
    if (version.empty())
        return false;
    std::string body;
    try {
        // The script lies in a folder named after the version: for 15.5.2 the path is
        // RepositoryFolder followed by "15.5.2/repo_install.sh".
        const auto repository = VELTRA::HqsConnectHelper::RepositoryServerAddress(VELTRA::HqsConfigFile::Path());
        body = VELTRA::HqsConnectHelper::FetchFileFromServer(repository,
                                                             RepositoryFolder + version + "/" + ScriptName);
    } catch (const Poco::Exception&) {
        return false;
    }
    if (body.empty()) {
        // Forced, so the time stamp is renewed even when the status is Error already.
        SendUpdateStatusToHqs(false, true);
        _logger.error("can not fetch repo_install from HQS");
        return false;
    }
    // The download is checked before it is written: code that does not match the server's
    // digest never lies at the path that is run, and a half-written script never does.
    if (!VELTRA::ChecksumCheck::VerifySha256Content(body, _scriptChecksum)) {
        _logger.information("repo_install checksum mismatch!!!");
        try {
            // The file still lying here did not pass the check above either, so it is not kept. If
            // its removal fails, false is returned all the same and this request runs nothing.
            Poco::File stale(_repoInstallPath);
            if (stale.exists())
                stale.remove();
        } catch (const Poco::Exception&) {
            _logger.error("delete repo_install.sh failed with exception.");
        }
        return false;
    }
    // The execute bits are needed because the script is launched by its path, not handed to a
    // shell.
    if (!WriteFile(_repoInstallPath, body, 0775)) {
        _logger.error("save repo_install.sh on the disk ERROR with exception");
        return false;
    }
    _logger.information(Poco::format("save repo_install.sh on the disk %s", _repoInstallPath));
    return true;
}

bool ProgramUpdate::InstallScriptRunning()
{
    // Only root runs the installation: any user can start a program of that name (or with
    // that name in its command line), which must not hold the update back. The agent's own
    // launch is its watcher's business.
    return BoundedCommand::Run({"pgrep", "-u", "0", "-x", ScriptName}, _options.commandTimeout) == 0;
}

bool ProgramUpdate::ProgramUpdateWithRepoInstall(bool shouldReport)
{
    if (!Poco::File(_repoInstallPath).exists()) {
        _logger.error("repo_install.sh does not exist!");
        SendUpdateStatusToHqs(false, shouldReport);
        return false;
    }
    // Nothing is recorded yet: the status says UPDATING only once a script runs.
    if (!Connected() || !group(GroupId::CPUS)) {
        _logger.error("No connection to HQS");
        return false;
    }
    if (WatcherBusy())
        return false;
    // The agent's own watcher is idle here, so this is a script launched some other way, for
    // example by an agent that ran earlier. It counts as the update in progress and no second one
    // is started.
    if (InstallScriptRunning()) {
        _logger.warning("repo_install is already running. ");
        RecordStatus(Updating, shouldReport);
        return true;
    }
    ChooseLaunch(_repoInstallPath, "Systemd detected, will run the update using: %s",
                 "We are running on a Linux without systemd - which is not guaranteed to work! The update may fail.");
    // Appended last, so they reach the script in both cases: "systemd-run --collect
    // --unit=update-veltra --slice=update-veltra SCRIPT -l -u -s ADDRESS" or "SCRIPT -l -u -s
    // ADDRESS".
    _arguments.insert(_arguments.end(), {"-l", "-u", "-s", _address.toString()});
    // The program is started on the watcher's thread, so a failure to start it does not show here.
    // CheckLaunchedUpdate finds the pending file later, with nothing running, and records Error.
    if (!StartWatcher())
        return false;
    // What the installation must bring, for the agent that it starts.
    const std::string target = _availability.HqsPackageVersion();
    if (!WriteFile(_pendingPath, target + "\n", 0600))
        _logger.error(Poco::format("cannot keep the target version of the update in %s", _pendingPath));
    RecordStatus(Updating, shouldReport);
    _logger.information("Successfully launched the update process.");
    return true;
}

bool ProgramUpdate::Uninstall()
{
    // A settings manager exists only with a host, so _host can be used below without another test.
    if (!settingsManager() || WatcherBusy())
        return false;
    if (const auto status = group(GroupId::CPUS)) {
        try {
            status->setString("LastSuccessfulUpdateTimeStamp", Now());
        } catch (const std::exception&) {
            _logger.error("Failed to set time stamp for uninstall request. Just continue.");
        }
        status->setEnum("Status", Uninstalling);
    }
    // Announced before the launch, because the uninstaller stops the agent and a later message
    // might not get out.
    _host->notify_modules(ModuleId::PUPD, ModuleId::HQSC, REASON_SYNC_REQUEST, nullptr);

    const std::string script = Veltra::ProgramInfo::VlavuninstallShPath(_options.layout).toString();
    const bool systemd = ChooseLaunch(script, "Systemd detected, will run the uninstallation using: %s",
                                      "We are running on an OS without systemd - which is not guaranteed to work! "
                                      "The uninstallation may be incomplete.");
    if (!systemd && _options.layout == Veltra::ProgramInfo::Layout::MacOS) {
        _logger.information("Uninstalling on macOS. Using uninstaller from Utility app with additional parameters.");
        // Replaces the empty list that ChooseLaunch left; other systems without systemd run the
        // script with no arguments.
        _arguments = {"-c", "av", "-w", "files", "-w", "quarantine"};
    }
    if (!StartWatcher())
        return false;
    _logger.information(Poco::format("Successfully launched the uninstaller %s - Goodbye!", script));
    return true;
}

bool ProgramUpdate::SendUpdateStatusToHqs(bool success, bool force)
{
    return RecordStatus(success ? Success : Error, force);
}

// Writes the status when it differs or when forced, and notifies the connection module even if
// nothing was written, unless announce is false. The result tells whether the server is connected,
// not whether something was stored.
bool ProgramUpdate::RecordStatus(int status, bool force, bool announce)
{
    const auto pgm = group(GroupId::CPUS);
    if (!pgm)
        return false;
    if (force || static_cast<int>(pgm->getEnum("Status", Success)) != status) {
        pgm->setEnum("Status", status);
        try {
            const std::string now = Now();
            // Written with each status recorded here, Error and Updating included, not only after
            // a success.
            pgm->setString("LastSuccessfulUpdateTimeStamp", now);
            _logger.information(Poco::format("ProgramUpdate::SendUpdateStatusToHqs %s with status = ", now));
        } catch (const std::exception&) {
            _logger.error("can not get current timestamp");
        }
    }
    if (announce)
        _host->notify_modules(ModuleId::PUPD, ModuleId::HQSC, REASON_SYNC_REQUEST, nullptr);
    return Connected();
}

// Judges the launch that the pending file names. With "15.5.9999" in it the result is Success if
// that version runs now, Updating if the watcher or an install script is still at work, and Error
// otherwise. Without the file there is nothing to judge.
void ProgramUpdate::CheckLaunchedUpdate(bool announce)
{
    std::string target;
    if (!VELTRA::ReadRegularFile(_pendingPath, target, 4096))
        return;
    Poco::trimInPlace(target);
    bool settled = true;
    if (!target.empty() && target == InstalledVersion()) {
        _logger.information(Poco::format("program update to %s installed", target));
        RecordStatus(Success, true, announce);
    } else if (!target.empty() && (_activity.isRunning() || InstallScriptRunning())) {
        RecordStatus(Updating, false, announce);
        // The file stays, so the next call judges the same launch again.
        settled = false;
    } else {
        // An empty pending file ends here too, since neither branch above accepts an empty target.
        _logger.error(Poco::format("program update to %s failed: the install script ended and version %s runs",
                                   target, InstalledVersion()));
        RecordStatus(Error, true, announce);
    }
    if (settled) {
        try {
            // Removed so that one launch is settled once; a later call would otherwise record the
            // same result again.
            Poco::File(_pendingPath).remove();
        } catch (const Poco::Exception&) {
        }
    }
}

bool ProgramUpdate::HasSystemdRun(Poco::Path& path)
{
    // The agent's own search path, as its application configuration ("system.env.PATH")
    // gives it.
    const std::string searchPath = Poco::Environment::get("PATH", "");
    return Poco::Path::find(searchPath, "systemd-run", path);
}

// Sets _program and _arguments for a launch in a unit of its own or, without systemd-run on the
// search path, for a direct one. Callers may append arguments for the script afterwards. True
// means that systemd-run is used.
bool ProgramUpdate::ChooseLaunch(const std::string& script, const char* systemdLine, const char* directLine)
{
    Poco::Path systemdRun;
    if (HasSystemdRun(systemdRun)) {
        _program = systemdRun.toString();
        _logger.information(Poco::format(systemdLine, _program));
        _arguments = UnitArguments;
        // systemd-run takes the first word that is not an option as the command, so the script has
        // to follow the unit options.
        _arguments.push_back(script);
        return true;
    }
    _logger.warning(directLine);
    _program = script;
    _arguments.clear();
    return false;
}

bool ProgramUpdate::WatcherBusy()
{
    // One launched program is watched at a time: a request while the last one is still
    // watched launches nothing instead of claiming a launch.
    if (!_activity.isRunning())
        return false;
    _logger.error(Poco::format("%s is still running; nothing else is launched now", _program));
    return true;
}

bool ProgramUpdate::StartWatcher()
{
    if (WatcherBusy())
        return false;
    // -1 stands for "not ended yet" and must be set before the start: a 0 left from the last run
    // would end the watch loop after one look.
    _exitCode = -1;
    _activity.start();
    return true;
}

// Runs on the activity's thread: starts the program, then polls until it ends or a stop is
// requested. A stop ends only the watching; nothing here ends the program.
void ProgramUpdate::PocoLaunchCaller()
{
    _logger.information(
        Poco::format("The started program is: %s. HQS address is: %s", _program, _address.toString()));
    try {
        std::vector<std::string> command{_program};
        command.insert(command.end(), _arguments.begin(), _arguments.end());
        const int pid = BoundedCommand::Start(command);
        if (pid < 0)
            throw Poco::SystemException("cannot start " + _program);
        do {
            int status = 0;
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            // A program ended by a signal gets 128 plus the signal number, as in a shell: SIGKILL,
            // 9, gives 137.
            if (done == pid)
                _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else if (done < 0 && errno != EINTR)
                throw Poco::SystemException("cannot watch " + _program);
            else
                std::this_thread::sleep_for(_options.pollInterval);
        } while (_exitCode == -1 && !_activity.isStopped());
        // -1, when watching stopped early, is no failure. Under systemd-run the code only tells
        // whether the unit was started, because without --wait it does not stay until the script
        // ends.
        if (_exitCode > 0)
            _logger.error(Poco::format("Failed to launch update with exit code %[1]?d: %[0]s", _program,
                                       _exitCode.load()));
    } catch (const Poco::Exception& e) {
        _logger.error(Poco::format("Failed to launch update with error %s", e.displayText()));
    }
}

} // namespace B2B
