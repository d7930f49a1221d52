/*
 * Opens a file on behalf of a requester in two stages: a handle that only identifies it, on which
 * type and rights are checked, and then the real descriptor made from that handle. The folder
 * descriptor, the name and the recorded device and inode are kept, and the later checks and the
 * removal rely on them. A failed Open also leaves behind the details from which Reason builds its
 * text.
 */
#include "TargetFile.h"

#include "vlutil/PathWalk.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace VELTRA {

TargetFile::Status TargetFile::Open(const std::string& path, const Requester& requester, int flags, bool removal)
{
    m_path = path;
    m_requester = requester;
    Veltra::PathWalk walk([&requester](const struct stat& folder) { return requester.MaySearch(folder); });
    switch (walk.OpenParent(path, m_folder, m_name)) {
    case Veltra::PathWalk::Result::Opened:
        break;
    case Veltra::PathWalk::Result::Missing:
        return Status::Missing;
    case Veltra::PathWalk::Result::ForeignLink:
        m_link = walk.Link();
        m_linkOwner = walk.LinkOwner();
        return Status::ForeignLink;
    case Veltra::PathWalk::Result::Refused:
        m_where = walk.Where();
        return Status::Unreachable;
    // A path the walk rejects as invalid is reported like one that does not exist.
    case Veltra::PathWalk::Result::Invalid:
        return Status::Missing;
    default:
        return Status::Failed;
    }
    if (::fstat(m_folder.get(), &m_folderStatus) != 0)
        return Status::Failed;
    // Looked at before it is opened for reading or writing: opening a device or a pipe
    // may itself do something.
    FileDescriptor handle(::openat(m_folder.get(), m_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!handle)
        return errno == ENOENT ? Status::Missing : Status::Failed;
    if (::fstat(handle.get(), &m_status) != 0)
        return Status::Failed;
    if (!S_ISREG(m_status.st_mode))
        return Status::NotRegular;
    // The rights are judged on the status taken from the handle, so they concern the same inode
    // that is opened below.
    if (!requester.MayWrite(m_status))
        return Status::NotWritable;
    if (removal && !requester.MayRemoveFrom(m_folderStatus, m_status))
        return Status::NotRemovable;
    // The very file looked at, opened through its handle rather than by its name again.
    const std::string self = "/proc/self/fd/" + std::to_string(handle.get());
    // Only the access mode is taken from the caller, so a flag such as O_TRUNC has no effect here.
    // O_NOFOLLOW must stay out, since the /proc entry is itself a link. O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    m_file = FileDescriptor(::open(self.c_str(), (flags & O_ACCMODE) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (!m_file || ::fstat(m_file.get(), &opened) != 0)
        return Status::Failed;
    if (opened.st_dev != m_status.st_dev || opened.st_ino != m_status.st_ino) {
        // No system call failed at this point, so errno is set by hand for the caller's message.
        errno = ESTALE;
        return Status::Failed;
    }
    // Taken anew because size or mode may have changed since the first look.
    m_status = opened;
    return Status::Opened;
}

bool TargetFile::StillThere() const
{
    struct stat now;
    // Compares the entry itself, not what a link there points to. Before a successful walk there
    // is no folder, and the answer is false.
    return m_folder && ::fstatat(m_folder.get(), m_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == m_status.st_dev && now.st_ino == m_status.st_ino;
}

bool TargetFile::Remove() const
{
    if (!StillThere()) {
        errno = ESTALE;
        return false;
    }
    return ::unlinkat(m_folder.get(), m_name.c_str(), 0) == 0;
}

// The folder and link texts are filled in by Open only for Unreachable and ForeignLink, so the
// status must come from the latest Open of this object.
std::string TargetFile::Reason(Status status) const
{
    const auto uid = m_requester.Uid();
    const std::string user = uid ? std::to_string(*uid) : std::string("unknown");
    switch (status) {
    case Status::Opened:
        return "opened";
    case Status::Missing:
        return "it does not exist";
    case Status::NotRegular:
        return "it is not a regular file";
    case Status::NotWritable:
        return "user " + user + " may not write it";
    case Status::NotRemovable:
        return "user " + user + " may not remove it from its folder";
    case Status::Unreachable:
        return "user " + user + " may not enter " + m_where;
    case Status::ForeignLink:
        return "the symbolic link " + m_link + " on the way belongs to user " + std::to_string(m_linkOwner);
    case Status::Failed:
        break;
    }
    return "it cannot be opened";
}

} // namespace VELTRA
