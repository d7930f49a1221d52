#pragma once
// The quarantine store. Every entry is two files in the quarantine folder: the content
// file, named after the MD5 digest of the profile id followed by the original path,
// which holds the original bytes scrambled (RC4Obfuscator), and the information file
// beside it (content name + ".ifo"), a properties file that the GUI's quarantine page
// reads too: original path, mode, owner, group, size, detection name, profile id,
// format version and the error state of the last failed restore.
//
// An entry is written completely or not at all: content and information file are
// written under private names, synced and renamed into place, and a moved file is
// removed from its place only after its entry is complete. Entry files are reached
// relative to the folder and never through a symbolic link; a restore creates its
// target anew and never writes through a link planted there. A Requester other than
// root may quarantine only files it may write itself, and restore, disinfect or delete
// only entries of files that were its own; with a bound (Bound) his entries together
// take no more than it allows, and each must be filed under an id that is his.
//
// One object serves one operation on one entry; it holds no resources between calls.
#include "vlavquarantine/Requester.h"
#include "vlavquarantine/UserQuarantineBound.h"
#include "vlsocket/CallLimits.h"
#include "vlutil/FileDescriptor.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace VELTRA {

class QuarantineFolder;
class TargetFile;

class Quarantine {
public:
    // Keys of the information file, by their position.
    enum class QuarantineEnum : int {
        FileName = 0,
        FileMode = 1,
        UserID = 2,
        GroupID = 3,
        FileSize = 4,
        VirusName = 5,
        Error = 6,
        ProfileID = 7,
        QuarantineVersion = 8,
    };

    // Report states recorded in "Error" (the numbering the GUI turns into texts).
    enum ErrorState : int32_t {
        NoError = 0,
        DisinfectionFailed = 4,
        MoveBackFailed = 12,
        RestorePathMissing = 90,
    };

    struct Attributes {
        uint32_t userId = 0;
        uint32_t mode = 0; // as stat gives it: file type and permission bits
        uint32_t groupId = 0;
    };

    // `folder` ends with "/" (paths are the folder followed by a name); an empty
    // `scanServerSocket` means the default scan-server socket.
    Quarantine(const std::string& folder, const Requester& requester,
               const std::string& scanServerSocket = std::string());
    ~Quarantine();
    Quarantine(const Quarantine&) = delete;
    Quarantine& operator=(const Quarantine&) = delete;

    // For every "<name>.ifo" in the folder whose content file <name> exists: folder +
    // name, in directory order.
    static std::list<std::string> QuarantineFileList(const std::string& folder);

    void VirusName(const std::string& name) { m_virusName = name; }
    // What the entries of a requester other than root may take (none: no bound).
    void Bound(std::shared_ptr<const UserQuarantineBound> bound) { m_bound = std::move(bound); }
    // The content file name of an existing entry (the last component of a content path).
    void TargetFileName(const std::string& name) { m_targetFileName = name; }
    // How long the calls to the scan server of a disinfection may wait, and the signal that
    // ends them (none of either unless set).
    void LimitCalls(const CallLimits& limits) { m_calls = limits; }

    // Moves (copy false) or copies a file into the quarantine under the profile id. True
    // when the entry is complete; a move removes the original only then.
    bool quarantine(const std::string& file, bool copy, const std::string& profileId);
    // The same for a file its caller opened and checked already (the file operations do).
    bool quarantine(const TargetFile& file, bool copy, const std::string& profileId);

    // Folder + content file name: the content path of the entry.
    std::string TargetFileName() const { return m_folder + m_targetFileName; }
    const std::string& OriginalFileName() const { return m_originalFileName; }
    const std::string& VirusName() const { return m_virusName; }
    const std::string& ProfileID() const { return m_profileId; }
    const std::string& QuarantineVersion() const { return m_version; }
    Attributes FileAttribute() const { return {m_userId, m_mode, m_groupId}; }
    int32_t ErrorType() const { return m_errorState; }

    // Restores the entry to its original place (a free variant of its name), with the
    // recorded mode, owner and group, and removes it from the quarantine.
    bool Restore();
    // The same after the scan server has disinfected a descrambled copy under the scan
    // profile "CURING" with these settings. When the stop signal of LimitCalls ends the
    // disinfection, nothing changes (the copy goes, the entry records no failure): false,
    // and Interrupted() tells.
    bool CureRestore(const std::map<std::string, std::string>& cureParameters);
    bool Interrupted() const { return m_interrupted; }

    // Loads every field of the entry of this content path: 0, or -1 when its
    // information file is missing.
    int LoadOriginalFileInfo(const std::string& contentPath);
    // Loads the entry (TargetFileName) and tells whether the requester may act on it
    // (Requester::MayActOnEntryOf its recorded owner); a refusal is logged.
    bool MayTouchEntry();
    // Loads the original name and version; true when an original name is known.
    bool LoadOriginalFileName();
    // Removes the information file, then the content file.
    bool DeleteOriginalFileInfo();
    // Records the state in the information file ("Error"), converting an information
    // file of older installations into a properties file.
    void AppendErrorinfoForFileInfo(ErrorState state);
    // Chooses the restore target: the original path, else the first free of the
    // original path followed by "(1)" ... "(998)". A name counts as taken when anything,
    // a symbolic link too, lies there. The target folder is reached component by
    // component, following only symbolic links root owns; a link of another user on the
    // way refuses the restore (state 12 recorded, the entry kept).
    bool IsRestoreTargetAvailable();
    // Writes the descrambled copy of the content file to content name + ".tmp".
    bool ExtractTmpFile(std::string& temporaryPath);
    // Moves the descrambled copy to the restore target and removes the entry.
    bool RestoreTmpFile(const std::string& temporaryPath);

private:
    // The checks and the descrambled copy that both kinds of restore begin with; a
    // failed copy is recorded in the entry.
    bool BeginRestore(std::string& temporaryPath);
    // For a bounded requester other than root: whether the entry of `file` (content of
    // `size` bytes, filed under `profileId`) may be made, and how many content bytes it
    // may have at most (`room`); a refusal is logged.
    bool WithinBound(const std::string& file, uint64_t size, const std::string& profileId, uint64_t& room);
    // Gives an information file being written the access of an entry whose file `owner`
    // owned (InformationAccess); a failure is logged and leaves it root's alone.
    void GiveInformationAccess(int fd, uint32_t owner);
    bool SaveOriginalFileInfo(const QuarantineFolder& folder, const std::string& profileId, uint64_t size,
                              const std::string& version, std::string& temporaryName);

    std::string m_folder;
    std::string m_originalFileName;
    std::string m_targetFileName;
    std::string m_virusName;
    std::string m_profileId;
    std::string m_version;
    uint32_t m_userId = 0;
    uint32_t m_mode = 0;
    uint32_t m_groupId = 0;
    int32_t m_errorState = NoError;
    // The folder a restore puts the file into, and the name it takes there, as
    // IsRestoreTargetAvailable chose them.
    Veltra::FileDescriptor m_targetFolder;
    std::string m_targetName;
    Requester m_requester;
    std::shared_ptr<const UserQuarantineBound> m_bound;
    std::string m_scanServerSocket;
    CallLimits m_calls;
    bool m_interrupted = false;
    Poco::Logger& m_logger;
};

// The key names of the information file.
extern const std::map<Quarantine::QuarantineEnum, std::string> QuarantineEnumKeys;

} // namespace VELTRA
