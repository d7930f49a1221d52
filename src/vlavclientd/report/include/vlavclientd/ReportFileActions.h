#pragma once
// The file actions a detection report can ask for: disinfect (with a quarantine copy as
// backup), delete, and move into the quarantine, carried out for one peer. The daemon's
// are those of the quarantine library on its quarantine folder; tests put others in.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

class IReportFileActions {
public:
    // Why the last action left the file alone on purpose.
    enum class Declined {
        No,                 // it acted or failed
        NotTheDetectedFile, // the file opened is not the one the check of ActOnlyOn accepts
        ProductFile,        // one of the installation's own program, engine or signature files
        NoCureProfile,      // a cure whose scan-server profile root could not hold
        Interrupted,        // a cure the daemon's stop ended before it was done: nothing changed
    };
    // Asked about the status of the file an action opened (device, inode, ...).
    using FileCheck = std::function<bool(const struct stat& file)>;

    virtual ~IReportFileActions() = default;
    // The actions that follow act only on a file `check` accepts (empty: any file).
    virtual void ActOnlyOn(FileCheck check) = 0;
    virtual Declined LastDeclined() const = 0;
    // Has the scan server disinfect a copy of the file with `options` and writes the
    // cleaned bytes back, keeping a quarantine copy while it does; true when the file is
    // clean now. After a failure with a backup copy the original is gone and `path` names
    // the copy; when no copy could be made, or the file may not be removed, `path` is
    // unchanged and the file untouched.
    virtual bool execCureFile(const std::map<std::string, std::string>& options, std::string& path,
                              const std::string& virusName, const std::string& profileId) = 0;
    virtual bool execDeleteFile(const std::string& path) = 0;
    // Moves the file into the quarantine; `path` becomes the name of the entry.
    virtual bool execMoveToQuarantine(std::string& path, const std::string& virusName,
                                      const std::string& profileId) = 0;
};

// The file actions on behalf of a peer (empty: a peer of unknown user id).
using ReportFileActionsFor = std::function<std::shared_ptr<IReportFileActions>(std::optional<uid_t> peerUid)>;

// The daemon's: the quarantine folder "/private/var/veltra/qpath/" below the installation
// root, the default scan-server socket, the peer's rights; a user's entries held to the
// bound of the host's settings (QuarantineOwners; none without a host); the calls to the
// scan server held to the daemon's limits and ended by its stop (PeerCallLimits).
class IHost;
ReportFileActionsFor DaemonReportFileActions(IHost* host = nullptr);
