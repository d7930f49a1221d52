#pragma once
// The file actions the client daemon takes on detected and quarantined files:
// disinfection through the scan server (with a quarantine copy as backup), copy or move
// into the quarantine, deletion, deletion of a quarantine entry, and restore (plainly or
// after disinfection). Two callers own one each: the handler of incoming detection
// reports and the file actions of a finished scan job, both on the quarantine folder
// (Veltra::SystemPath("/private/var/veltra/qpath/")).
//
// The requester is who asked: a non-root peer's request touches only files that peer
// may write (checked on the open file), and restores only into folders it may write;
// the daemon's own decisions and the management server's orders pass Requester::Root().
//
// Quarantine entries are named to and by the callers by their content path (folder +
// content file name). Every operation returns true when done and never throws.
#include "vlavquarantine/Requester.h"

#include <Poco/Logger.h>

#include <map>
#include <string>

namespace VELTRA {

class FileOperation {
public:
    // `quarantineFolder` ends with "/"; an empty `scanServerSocket` means the default
    // scan-server socket.
    FileOperation(const std::string& quarantineFolder, const Requester& requester,
                  const std::string& scanServerSocket = std::string());

    // Copies the file into the quarantine, then has the scan server disinfect it in
    // place under the profile "CURING" (the parameters, with "common.Disinfect" "1").
    // Cured: the copy is deleted, true. Otherwise the file is deleted and its copy stays
    // (false); `file` then names the copy's content path. A failed copy changes nothing.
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
    bool execCureFileRestoreFromQuarantine(const std::map<std::string, std::string>& cureParameters,
                                           const std::string& contentPath, std::string& profileId);

private:
    // Makes sure the quarantine folder exists (created root-only writable).
    bool PrepareFolder(bool replaceNonFolder);
    bool Quarantined(std::string& file, const std::string& virusName, const std::string& profileId, bool copy);

    std::string m_folder;
    Requester m_requester;
    std::string m_scanServerSocket;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
