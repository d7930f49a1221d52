#pragma once
// The file actions a detection report can ask for: disinfect (with a quarantine copy as
// backup), delete, and move into the quarantine, carried out for one peer. The daemon's
// are those of the quarantine library on its quarantine folder; tests put others in.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

class IReportFileActions {
public:
    virtual ~IReportFileActions() = default;
    // Has the scan server disinfect the file in place with `options`, keeping a quarantine
    // copy while it does; true when the file is clean now. After a failure with a backup
    // copy the original is gone and `path` names the copy; when no copy could be made
    // `path` is unchanged and the file untouched.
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
// root, the default scan-server socket, the peer's rights.
ReportFileActionsFor DaemonReportFileActions();
