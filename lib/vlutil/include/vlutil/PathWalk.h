#pragma once
// Reaches a folder of an absolute path one component at a time: each folder is opened
// relative to the one before it without following a symbolic link (openat with
// O_NOFOLLOW | O_DIRECTORY). A symbolic link on the way is followed only when root owns
// it (such as /var/run -> /run); a link of any other user ends the walk, because that
// user could point it anywhere between a check and its use. What the caller then does
// with the folder it holds concerns that folder, whatever happens to the names later.
//
// The last component of a path is never followed here: callers open it relative to the
// folder with O_NOFOLLOW, so that the file they check is the file they change.
#include "vlutil/FileDescriptor.h"

#include <deque>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace Veltra {

class PathWalk {
public:
    enum class Result {
        Opened,
        Missing,      // a component does not exist or is not a folder
        ForeignLink,  // a symbolic link on the way belongs to a user other than root
        Refused,      // a folder on the way failed the caller's check
        TooManyLinks, // more than MaxLinks links followed
        Invalid,      // not an absolute path, or no last component to hand back
        Failed,       // any other error (errno tells)
    };
    // Most symbolic links one walk follows (the kernel's own bound).
    static constexpr int MaxLinks = 40;
    // Asked about the status of every folder the walk enters, "/" included; true lets
    // the walk go on (an empty check lets every folder pass).
    using FolderCheck = std::function<bool(const struct stat& folder)>;

    explicit PathWalk(FolderCheck check = {});

    // Opens the folder `path` names (O_RDONLY | O_DIRECTORY).
    Result OpenFolder(const std::string& path, FileDescriptor& folder);
    // Opens the folder holding the last component of `path`; `name` gets that
    // component, which is neither "." nor "..".
    Result OpenParent(const std::string& path, FileDescriptor& folder, std::string& name);

    // After ForeignLink: the link as the walk reached it, and its owner.
    const std::string& Link() const { return m_link; }
    uid_t LinkOwner() const { return m_linkOwner; }
    // After Refused: the folder that failed the check, as the walk reached it.
    const std::string& Where() const { return m_where; }

    // A short English text of a result, for log lines.
    static const char* Text(Result result);

private:
    Result Walk(std::deque<std::string> components, FileDescriptor& folder);
    Result Enter(FileDescriptor& current, FileDescriptor next, const std::string& shown);

    FolderCheck m_check;
    std::string m_link;
    uid_t m_linkOwner = 0;
    std::string m_where;
};

} // namespace Veltra
