#pragma once
// The file actions the client daemon takes on detected and quarantined files:
// disinfection through the scan server (with a quarantine copy as backup), copy or move
// into the quarantine, deletion, deletion of a quarantine entry, and restore (plainly or
// after disinfection). Two callers own one each: the handler of incoming detection
// reports and the file actions of a finished scan job, both on the quarantine folder
// (Veltra::SystemPath("/private/var/veltra/qpath/")).
//
// What was checked is what is changed: the file of an action is opened once, relative
// to its folder, which was reached component by component following only links root
// owns, and without following a link at the file's own place. The requester is who
// asked: a non-root peer's request touches only files that peer may write (checked on
// the open file), takes a file away (quarantine, deletion, the removal after a failed
// cure) only when he may remove it from that folder (write and search on it, the
// sticky-bit rule), and restores only into folders he may write; the daemon's own
// decisions and the management server's orders pass Requester::Root(). A disinfection
// never hands the scan server the file's own path: the scan server cleans a copy in the
// quarantine folder, which only root may change, and the cleaned bytes are written back
// through the descriptor that was checked. A removal removes the name only while it
// still leads to the checked file. The installation's own program, engine and signature
// files are never acted on (ProductFiles).
//
// The entries a requester other than root makes (a quarantine, the backup of a cure)
// take no more together than the bound set with BoundUserEntries allows.
//
// A disinfection's calls to the scan server are held to the limits of LimitCalls: its
// profile's set-up to the check limit, its scan to none (it takes as long as it takes),
// both ended by the stop signal. A disinfection the stop ends changes nothing: the file
// stays as it was, its backup and the scan server's copy go, a quarantine entry records
// no failure, and LastDeclined() says Interrupted, so that the action can run again.
//
// Quarantine entries are named to and by the callers by their content path (folder +
// content file name). Every operation returns true when done and never throws.
#include "vlavquarantine/Requester.h"
#include "vlavquarantine/UserQuarantineBound.h"
#include "vlsocket/CallLimits.h"

#include <Poco/Logger.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace VELTRA {

class TargetFile;

class FileOperation {
public:
    // Why the last action on a file left it alone on purpose (it returned false).
    enum class Declined {
        No,                 // it acted, failed, or was refused for the requester's rights
        NotTheDetectedFile, // the file opened is not the one ActOnlyOn accepts
        ProductFile,        // one of the installation's own files
        NoCureProfile,      // a cure whose profile "CURING" root could not hold
        Interrupted,        // a cure the stop signal ended before it was done
    };
    // Asked about the status of the opened file; true lets the action go on.
    using FileCheck = std::function<bool(const struct stat& file)>;

    // `quarantineFolder` ends with "/"; an empty `scanServerSocket` means the default
    // scan-server socket.
    FileOperation(const std::string& quarantineFolder, const Requester& requester,
                  const std::string& scanServerSocket = std::string());

    // From now on an action on a file (cure, copy, move, delete) acts only on a file
    // `check` accepts; an empty check accepts every file.
    void ActOnlyOn(FileCheck check) { m_check = std::move(check); }
    Declined LastDeclined() const { return m_declined; }
    // From now on the entries a requester other than root makes are held to `bound`
    // (empty: none).
    void BoundUserEntries(std::shared_ptr<const UserQuarantineBound> bound) { m_bound = std::move(bound); }
    const std::shared_ptr<const UserQuarantineBound>& UserEntriesBound() const { return m_bound; }
    // From now on the calls to the scan server are held to `limits` (none unless set).
    void LimitCalls(const CallLimits& limits) { m_calls = limits; }

    // Copies the file into the quarantine as a backup, has the scan server disinfect a
    // second copy under the profile "CURING" (the parameters, with "common.Disinfect"
    // "1"; root's own, HeldProfile) and writes the cleaned bytes back into the file. When
    // root cannot hold the profile nothing is done (false, Declined::NoCureProfile), nor
    // when the stop ends the cure (false, Declined::Interrupted). Cured: the backup is
    // deleted, true. Otherwise the file is removed and its backup stays (false, `file`
    // names the backup's content path); when it may not be removed, or no backup could
    // be made, nothing changes (false, `file` unchanged), except that a file the cleaned
    // bytes were only partly written back to keeps its backup.
    bool execCureFile(const std::map<std::string, std::string>& cureParameters, std::string& file,
                      std::string& virusName, std::string& profileId);
    // `file` becomes the entry's content path (also when quarantining failed).
    bool execCopyToQuarantine(std::string& file, const std::string& virusName, const std::string& profileId);
    bool execMoveToQuarantine(std::string& file, const std::string& virusName, const std::string& profileId);
    // Deletes a regular file.
    bool execDeleteFile(const std::string& file);
    // Deletes the entry of a content path directly inside the quarantine folder;
    // `profileId` gets the profile id it was quarantined under.
    bool execDeleteFileInQuarantine(const std::string& contentPath, std::string& profileId);
    // Restore the entry whose content file name is the last component of the path.
    bool execRestoreFromQuarantine(const std::string& contentPath, std::string& profileId);
    // A cure the stop ends leaves the entry as it was (false, Declined::Interrupted).
    bool execCureFileRestoreFromQuarantine(const std::map<std::string, std::string>& cureParameters,
                                           const std::string& contentPath, std::string& profileId);

private:
    enum class Cure { Cured, NotCured, WriteBackFailed, Interrupted };

    // Makes sure the quarantine folder exists (created root-only writable).
    bool PrepareFolder(bool replaceNonFolder);
    // Opens the file of an action and checks it; false (logged) when the action must not
    // go on.
    bool OpenTarget(const std::string& file, int flags, bool removal, TargetFile& target);
    bool Quarantined(const TargetFile& target, std::string& file, const std::string& virusName,
                     const std::string& profileId, bool copy);
    // Makes sure root holds the profile "CURING", set for this cure; false (logged,
    // Declined::NoCureProfile) when it cannot.
    bool HoldCureProfile(const std::map<std::string, std::string>& cureParameters, const std::string& file);
    // Has the scan server disinfect a copy of the file with the profile HoldCureProfile
    // made, and writes the result back.
    Cure CureCopy(const TargetFile& target);

    std::string m_folder;
    Requester m_requester;
    std::string m_scanServerSocket;
    FileCheck m_check;
    std::shared_ptr<const UserQuarantineBound> m_bound;
    CallLimits m_calls;
    Declined m_declined = Declined::No;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
