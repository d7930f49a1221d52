#pragma once
// The file actions a detection report can ask for: disinfect (with a quarantine copy as
// backup), delete, and move into the quarantine. The quarantine store carries them out;
// until it is part of the daemon, NoReportFileActions stands in and refuses every action,
// so a report says "action failed" rather than claiming a result nothing produced.
#include <map>
#include <memory>
#include <string>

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

class NoReportFileActions : public IReportFileActions {
public:
    bool execCureFile(const std::map<std::string, std::string>&, std::string&, const std::string&,
                      const std::string&) override;
    bool execDeleteFile(const std::string&) override;
    bool execMoveToQuarantine(std::string&, const std::string&, const std::string&) override;
};

// The daemon's file actions on its quarantine folder.
std::shared_ptr<IReportFileActions> DaemonReportFileActions();
