#include "RememberedAnswers.h"

#include "endpointsecurity/FileState.h"

#include <fcntl.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace VELTRA {
namespace ESPort {

namespace {
constexpr size_t MaxHandleBytes = 128; // MAX_HANDLE_SZ of the kernel
}

RememberedAnswers::RememberedAnswers(int fanotifyFd, std::map<int, std::string> mountPaths, size_t maxEntries)
    : m_fd(fanotifyFd), m_mountPaths(std::move(mountPaths)), m_max(maxEntries == 0 ? 1 : maxEntries)
{
}

bool RememberedAnswers::Remember(int eventFd, const struct stat& state, const struct timespec& readAfter)
{
    if (!S_ISREG(state.st_mode) || !LaterChangesShow(state, readAfter, FineGrainedChangeTimesOf(eventFd)))
        return false;
    std::vector<char> buffer(sizeof(struct file_handle) + MaxHandleBytes);
    auto* handle = reinterpret_cast<struct file_handle*>(buffer.data());
    handle->handle_bytes = MaxHandleBytes;
    int mountId = -1;
    if (::name_to_handle_at(eventFd, "", handle, &mountId, AT_EMPTY_PATH) != 0 || !m_mountPaths.count(mountId))
        return false;
    Key key{mountId, std::string(buffer.data(), sizeof(struct file_handle) + handle->handle_bytes)};
    if (::fanotify_mark(m_fd, FAN_MARK_ADD | FAN_MARK_IGNORED_MASK, FAN_OPEN_PERM, eventFd, nullptr) != 0)
        return false;
    // The mask goes on first and the state is compared after: the kernel drops the mask at
    // any write from here on, and a write before it (while the file was scanned, say)
    // shows in the state.
    struct stat now {};
    if (::fstat(eventFd, &now) != 0 || !SameFileState(now, state)) {
        ::fanotify_mark(m_fd, FAN_MARK_REMOVE | FAN_MARK_IGNORED_MASK, FAN_OPEN_PERM, eventFd, nullptr);
        return false;
    }
    if (m_keys.insert(key).second)
        m_order.push_back(key);
    while (m_order.size() > m_max) {
        const Key oldest = m_order.front();
        m_order.pop_front();
        m_keys.erase(oldest);
        const int mountFd = OpenMount(oldest.mountId);
        Forget(oldest, mountFd);
        if (mountFd >= 0)
            ::close(mountFd);
    }
    return true;
}

int RememberedAnswers::OpenMount(int mountId) const
{
    auto it = m_mountPaths.find(mountId);
    if (it == m_mountPaths.end())
        return -1;
    // A folder: opening it raises no permission event (only files are marked for those).
    return ::open(it->second.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool RememberedAnswers::Forget(const Key& key, int mountFd)
{
    if (mountFd < 0)
        return false;
    std::string bytes = key.handle;
    auto* handle = reinterpret_cast<struct file_handle*>(bytes.data());
    // O_PATH: finds the inode without opening the file, so no event is raised.
    const int fd = ::open_by_handle_at(mountFd, handle, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return errno == ESTALE || errno == ENOENT; // the file is gone, and its mark with it
    // fanotify_mark takes no O_PATH descriptor itself, but follows its /proc link.
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const int removed = ::fanotify_mark(m_fd, FAN_MARK_REMOVE | FAN_MARK_IGNORED_MASK, FAN_OPEN_PERM, AT_FDCWD,
                                        link.c_str());
    const int error = errno;
    ::close(fd);
    return removed == 0 || error == ENOENT; // ENOENT: no mark left (the kernel dropped it)
}

bool RememberedAnswers::ForgetAll()
{
    bool all = true;
    std::map<int, int> mountFds;
    for (const Key& key : m_order) {
        auto it = mountFds.find(key.mountId);
        if (it == mountFds.end())
            it = mountFds.emplace(key.mountId, OpenMount(key.mountId)).first;
        all = Forget(key, it->second) && all;
    }
    for (const auto& entry : mountFds)
        if (entry.second >= 0)
            ::close(entry.second);
    m_order.clear();
    m_keys.clear();
    return all;
}

} // namespace ESPort
} // namespace VELTRA
