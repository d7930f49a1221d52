#pragma once
// Who reads a quarantine entry's information file, which names the quarantined file
// (its former path, owner, group, mode and size): root, and the user who owned the file,
// through a POSIX access ACL (user:<owner>:r--, with the mask r--). The file is root's,
// mode 0600 besides that entry (the mode's group bits show the mask, so stat reports
// 0640 while the owning group, root's, reads nothing), so no other user learns of a file
// that was not his, and no user rewrites the path a restore puts the file back to. The
// entry of a file root owned has no ACL. Where the file system takes no ACL the file
// stays 0600: users then read none of their entries, root reads all.
//
// The ACL is written as the kernel's attribute "system.posix_acl_access" itself: the
// one thing the quarantine needs of ACLs, in the kernel's fixed format, without a
// library of its own in the root daemon.
#include <cstdint>
#include <string>

#include <sys/types.h>

namespace VELTRA {

class InformationAccess {
public:
    static constexpr unsigned Mode = 0600;

    enum class Result {
        Granted,  // root's, 0600, and readable by the former owner
        RootOnly, // root's, 0600, and no ACL: the former owner is root
        NoAcl,    // root's, 0600: the file system takes no ACL
        Failed,   // something else failed (errno)
    };

    // Gives the open information file of an entry whose file `owner` owned that access:
    // owner and group root (when the process is root), mode 0600 and the ACL.
    static Result Grant(int fd, uid_t owner);
    // Whether the open file has exactly that access already.
    static bool Holds(int fd, uid_t owner);
    // The access ACL Grant writes for `owner`, in the kernel's attribute format.
    static std::string AccessAcl(uid_t owner);
};

} // namespace VELTRA
