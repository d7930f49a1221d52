#pragma once
// Carries out what the program-update module decided: a program update of the product, or
// its uninstallation. An update is started only when the management server offers another
// version of the agent's package; on macOS the program updater is launched, elsewhere the
// repository install script, downloaded from the server's repository and run only once its
// SHA-256 digest matches the one the server gave, through systemd-run when that is on the
// search path. One launched program at a time is watched on a thread of the POCO default
// pool; everything else runs on the caller's thread.
//
// The program-update status (CPUS "Status") that the connection module announces says
// UPDATING once the install script is launched. SUCCESS needs evidence: the server's
// version of the package is the running agent's own. The launched update's target version
// is kept in a file, so that the agent started by the installation, or after a restart,
// settles the status: SUCCESS when it runs the target version, ERROR once the install
// script is no longer running without having installed it.
#include "vlb2bclientd/ProgramUpdateData.h"

#include "clientmodule/IHost.h"
#include "vlavcommon/ProgramInfo.h"

#include <Poco/Activity.h>
#include <Poco/Logger.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Path.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace B2B {

class ProgramUpdate {
public:
    // The values of the program-update status.
    enum Status { Success = 0, Updating = 1, Error = 2, Uninstalling = 3 };

    struct Options {
        Veltra::ProgramInfo::Layout layout = Veltra::ProgramInfo::CurrentLayout();
        // How often the launched program is looked at (and a stop request seen).
        std::chrono::milliseconds pollInterval{1000};
        // The limit of the look for a running install script ("pgrep").
        std::chrono::milliseconds commandTimeout{std::chrono::seconds(30)};
    };
    // The version a launched update installs, until the agent saw what became of it.
    static constexpr const char* PendingFile = "/var/log/veltra/pgmupdate.pending";
    // The repository folder of the install script on the management server.
    static constexpr const char* RepositoryFolder = "/veltra/hqs/download/linux/repo/";

    // The version of the agent's package this program is.
    static std::string InstalledVersion();

    explicit ProgramUpdate(IHost* host);
    ProgramUpdate(IHost* host, Options options);
    // Stops the watcher and waits for it (at most about one poll interval).
    virtual ~ProgramUpdate();
    ProgramUpdate(const ProgramUpdate&) = delete;
    ProgramUpdate& operator=(const ProgramUpdate&) = delete;

    virtual bool ProgramUpdateWithRepoInstall(bool shouldReport);
    virtual void SetRepoInstallPath(const std::string& path);
    // Records SUCCESS (`success`) or ERROR when it differs from the status kept, or always
    // with `force`, and has the connection module announce it. Whether the agent is
    // connected to the management server.
    virtual bool SendUpdateStatusToHqs(bool success, bool force);

    bool Update(bool shouldReport);
    // Records and announces UNINSTALLING and launches the uninstall script. False only
    // without host or settings manager, or while a launched program is still watched.
    bool Uninstall();
    // Asks the watcher to end; a launched program goes on running.
    void Stop();
    bool PerformMacOSUpdate();
    bool FetchRepoInstall();
    bool IsLocalRepoInstallUpdateToDate();
    // True when "systemd-run" is on the search path; `path` then holds its full path.
    static bool HasSystemdRun(Poco::Path& path);
    void PocoLaunchCaller();
    int ExternalExitCode() const { return _exitCode; }

    // Settles the status of an update launched earlier (by this agent or before its
    // restart), from the version the agent runs and whether the install script still
    // runs. `announce`: have the connection module send it at once.
    void CheckLaunchedUpdate(bool announce);
    // What the last launch started (tests).
    const std::string& Program() const { return _program; }
    const std::vector<std::string>& Arguments() const { return _arguments; }
    // Waits until the watcher has ended (tests); false when it did not within `limit`.
    bool WaitForWatcher(std::chrono::milliseconds limit);

private:
    std::shared_ptr<ISettingsManager> settingsManager() const;
    std::shared_ptr<VELTRA::ISettings> group(unsigned int id) const;
    bool Connected() const;
    bool RecordStatus(int status, bool force, bool announce = true);
    bool InstallScriptRunning();
    // The launch of `script`: in a transient unit through systemd-run when it is on the
    // search path (true), else the script itself; each way logs its line.
    bool ChooseLaunch(const std::string& script, const char* systemdLine, const char* directLine);
    bool WatcherBusy();
    bool StartWatcher();

    IHost* _host;
    Poco::Net::SocketAddress _address;
    VELTRA::ProgramUpdateAvailability _availability;
    std::string _repoInstallPath;
    std::string _scriptChecksum;
    std::string _program;
    std::vector<std::string> _arguments;
    std::atomic<int> _exitCode{-1};
    const Options _options;
    const std::string _pendingPath;
    Poco::Activity<ProgramUpdate> _activity;
    Poco::Logger& _logger;
};

} // namespace B2B
