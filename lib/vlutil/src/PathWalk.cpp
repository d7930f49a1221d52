/*
 * Walks an absolute path from "/" one component at a time, holding an open descriptor for the
 * folder reached so far. Both public calls split the path into a queue of components and hand it
 * to one loop, which takes the front component, opens it relative to the current folder and lets
 * the caller's check decide whether to go on. A link owned by root is spliced into the front of
 * the queue as its own components, so whatever it leads to passes the same checks. Failures set
 * errno beside the result.
 */
#include "vlutil/PathWalk.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace Veltra {

namespace {

// Empty pieces are dropped, so "/var//run/" gives "var" and "run", and "/" gives an empty queue.
// "." and ".." are kept for the walk to interpret.
std::deque<std::string> ComponentsOf(const std::string& path)
{
    std::deque<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/a/b" gives "/a"; "/a" and "/" both give "/", so ".." at the root stays there.
std::string ParentOf(const std::string& folder)
{
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// The target of the link open (O_PATH) at `fd`: the link itself, not whatever its name
// leads to by now.
bool LinkTarget(int fd, std::string& target)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlinkat(fd, "", buffer.data(), buffer.size());
        if (n < 0)
            return false;
        // readlinkat cuts a long target silently, so a completely filled buffer may hold only part
        // of it. Only a shorter result is accepted; otherwise the buffer doubles, from 256 up to
        // 65536 bytes.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        if (buffer.size() >= 65536) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

PathWalk::PathWalk(FolderCheck check) : m_check(std::move(check)) {}

const char* PathWalk::Text(Result result)
{
    switch (result) {
    case Result::Opened:
        return "opened";
    case Result::Missing:
        return "a folder on the way does not exist";
    case Result::ForeignLink:
        return "a symbolic link on the way belongs to another user";
    case Result::Refused:
        return "a folder on the way may not be entered";
    case Result::TooManyLinks:
        return "too many symbolic links";
    case Result::Invalid:
        return "not an absolute path of a file";
    case Result::Failed:
        break;
    }
    return "a folder on the way cannot be opened";
}

PathWalk::Result PathWalk::OpenFolder(const std::string& path, FileDescriptor& folder)
{
    if (path.empty() || path.front() != '/') {
        errno = EINVAL;
        return Result::Invalid;
    }
    return Walk(ComponentsOf(path), folder);
}

PathWalk::Result PathWalk::OpenParent(const std::string& path, FileDescriptor& folder, std::string& name)
{
    std::deque<std::string> parts = ComponentsOf(path);
    if (path.empty() || path.front() != '/' || parts.empty() || parts.back() == "." || parts.back() == "..") {
        errno = EINVAL;
        return Result::Invalid;
    }
    // Set before the walk, so the caller gets the name even when the walk then fails. For "/file"
    // the queue is now empty and the folder opened is "/" itself.
    name = parts.back();
    parts.pop_back();
    return Walk(std::move(parts), folder);
}

PathWalk::Result PathWalk::Enter(FileDescriptor& current, FileDescriptor next, const std::string& shown)
{
    struct stat status;
    if (!next || ::fstat(next.get(), &status) != 0)
        return Result::Failed;
    // The status comes from the open descriptor, so the check judges the very folder that is
    // entered. Until it passes, the previous folder stays current.
    if (m_check && !m_check(status)) {
        m_where = shown;
        errno = EACCES;
        return Result::Refused;
    }
    current = std::move(next);
    return Result::Opened;
}

PathWalk::Result PathWalk::Walk(std::deque<std::string> rest, FileDescriptor& folder)
{
    FileDescriptor current;
    std::string shown = "/";
    Result result = Enter(current, FileDescriptor(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), shown);
    int links = 0;
    while (result == Result::Opened && !rest.empty()) {
        const std::string component = std::move(rest.front());
        rest.pop_front();
        if (component == ".")
            continue;
        const std::string next = component == ".." ? ParentOf(shown) : Joined(shown, component);
        FileDescriptor opened(
            ::openat(current.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (opened) {
            result = Enter(current, std::move(opened), next);
            shown = next;
            continue;
        }
        // With these flags a symbolic link can be reported as either error, and a plain file gives
        // ENOTDIR, so both need the closer look below.
        if (errno != ELOOP && errno != ENOTDIR)
            return errno == ENOENT ? Result::Missing : Result::Failed;
        // A link, or something that is no folder: the link itself is looked at, through
        // a descriptor of its own, so that its owner and its target belong together.
        FileDescriptor link(::openat(current.get(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status;
        if (!link || ::fstat(link.get(), &status) != 0)
            return errno == ENOENT ? Result::Missing : Result::Failed;
        if (!S_ISLNK(status.st_mode)) {
            errno = ENOTDIR;
            return Result::Missing;
        }
        if (status.st_uid != 0) {
            m_link = next;
            m_linkOwner = status.st_uid;
            errno = EPERM;
            return Result::ForeignLink;
        }
        // The count covers the whole walk: the 40th link is still followed, the 41st ends it,
        // which also stops links that form a loop.
        if (++links > MaxLinks) {
            errno = ELOOP;
            return Result::TooManyLinks;
        }
        std::string target;
        if (!LinkTarget(link.get(), target))
            return Result::Failed;
        if (target.empty()) {
            errno = ENOENT;
            return Result::Missing;
        }
        const std::deque<std::string> parts = ComponentsOf(target);
        // The target goes ahead of what is left: for "/var/run/app" with "run" linking to "/run",
        // the queue "app" becomes "run", "app". A relative target continues from the current
        // folder, which is the one holding the link.
        rest.insert(rest.begin(), parts.begin(), parts.end());
        if (target.front() == '/') {
            shown = "/";
            result = Enter(current, FileDescriptor(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), shown);
        }
    }
    // The caller's descriptor is replaced only on success; after any failure it still holds what
    // it held before.
    if (result == Result::Opened)
        folder = std::move(current);
    return result;
}

} // namespace Veltra
