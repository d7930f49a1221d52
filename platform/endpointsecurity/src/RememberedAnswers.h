#pragma once
// Allowed opens the kernel answers by itself: an ignore mask for FAN_OPEN_PERM on the
// file's inode (dropped by the kernel when the file is modified). Each one is kept as a
// file handle, so it can be removed again exactly, also after a rename, without holding
// the file open. Forgetting removes the masks one by one: a flush would also remove the
// marks that protect the mounts.
#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>

namespace VELTRA {
namespace ESPort {

class RememberedAnswers {
public:
    // mountPaths: mount id -> a folder on that mount (for reopening handles).
    RememberedAnswers(int fanotifyFd, std::map<int, std::string> mountPaths, size_t maxEntries);

    // Sets the ignore mask on the file of an event descriptor, whose state `state` was read
    // at or after `readAfter` and found allowed. False when the file cannot be found again
    // later (no file handles on its file system, unknown mount), or when it may have
    // changed since that state (a write while it was being scanned): such a file is not
    // remembered at all.
    bool Remember(int eventFd, const struct stat& state, const struct timespec& readAfter);
    // Removes every ignore mask; false when one could not be removed.
    bool ForgetAll();
    size_t size() const { return m_order.size(); }

private:
    struct Key {
        int mountId;
        std::string handle; // struct file_handle, bytes
        bool operator==(const Key& other) const { return mountId == other.mountId && handle == other.handle; }
    };
    // Looked up at every remembered answer, under the client's lock, among up to
    // maxEntries handles that mostly share their first bytes: hashed, not ordered.
    struct KeyHash {
        size_t operator()(const Key& key) const
        {
            return std::hash<std::string>()(key.handle) ^ static_cast<size_t>(key.mountId);
        }
    };
    bool Forget(const Key& key, int mountFd);
    int OpenMount(int mountId) const;

    int m_fd;
    std::map<int, std::string> m_mountPaths;
    size_t m_max;
    std::unordered_set<Key, KeyHash> m_keys;
    std::deque<Key> m_order;
};

} // namespace ESPort
} // namespace VELTRA
