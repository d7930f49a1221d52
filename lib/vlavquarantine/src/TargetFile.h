#pragma once
// The file a file action is about, opened once: its folder is reached component by
// component (Veltra::PathWalk, following only links root owns), the file itself is
// opened relative to that folder without following a link, and the requester's rights
// are checked on what was opened: search on every folder on the way, write on the file
// and, for an action that takes the file away, removal from its folder. Everything the
// action then does (copy, write back, remove) goes through these two descriptors.
#include "FileDescriptor.h"

#include "vlavquarantine/Requester.h"

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace VELTRA {

class TargetFile {
public:
    enum class Status {
        Opened,
        Missing,      // the file or a folder on the way does not exist
        NotRegular,   // a folder, a link, a device ... at the last component
        NotWritable,  // the requester may not write the file
        NotRemovable, // the requester may not take the file out of its folder
        Unreachable,  // the requester may not enter a folder on the way
        ForeignLink,  // a link on the way belongs to a user other than root
        Failed,       // anything else (errno)
    };

    // `flags` O_RDONLY or O_RDWR; `removal`: the action takes the file away.
    Status Open(const std::string& path, const Requester& requester, int flags, bool removal);

    const std::string& Path() const { return m_path; }
    int Fd() const { return m_file.get(); }
    int FolderFd() const { return m_folder.get(); }
    const std::string& Name() const { return m_name; }
    const struct stat& FileStatus() const { return m_status; }
    const struct stat& FolderStatus() const { return m_folderStatus; }
    // Whether the requester may take the opened file out of its folder.
    bool Removable() const { return m_requester.MayRemoveFrom(m_folderStatus, m_status); }

    // Whether the name in the folder still leads to the opened file (device and inode).
    bool StillThere() const;
    // Removes the name from the folder, only while it still leads to the opened file;
    // errno ESTALE when it leads elsewhere by now.
    bool Remove() const;

    // Why Open failed, in words for a log line (it may name a folder or link the walk
    // met: escape it).
    std::string Reason(Status status) const;

private:
    std::string m_path;
    Requester m_requester = Requester::Peer(std::nullopt);
    FileDescriptor m_folder;
    FileDescriptor m_file;
    std::string m_name;
    struct stat m_status {};
    struct stat m_folderStatus {};
    std::string m_link;
    uid_t m_linkOwner = 0;
    std::string m_where;
};

} // namespace VELTRA
