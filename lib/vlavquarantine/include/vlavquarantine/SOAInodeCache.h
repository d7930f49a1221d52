#pragma once
// The client daemon's short memory of files just reported by on-access protection or
// just restored from the quarantine: the on-access report sender drops a detection
// report for a file that was reported, or restored, for the same user less than 30
// seconds ago, so that a file opened again and again gives one report and a file coming
// back from the quarantine gives none at once. Keyed by (device, inode, user id) from a
// file status record; callers that mean another user than the file's owner put that user
// id into the record's owner field. The report intake asks it too: it acts on an
// on-access report only when the file it opened is one the sender recorded. One cache per process (instance()); tests build their
// own with a shorter lifetime or their own clock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>

#include <sys/stat.h>

namespace VELTRA {

class SOAInodeCache {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    static constexpr std::chrono::milliseconds Lifetime{30000};

    // An empty clock means the steady clock.
    explicit SOAInodeCache(std::chrono::milliseconds lifetime = Lifetime, Clock clock = Clock());

    static SOAInodeCache& instance();

    // True when (device, inode, owner) was stored less than the lifetime ago.
    bool hasDuplicateReport(const struct stat& status);
    // Stores (device, inode, owner) with a fresh lifetime and forgets expired entries.
    void storeFileInfo(const struct stat& status);
    // Forgets (device, inode, owner); nothing happens when it is absent.
    void removeFileInfo(const struct stat& status);

    // Entries held, expired ones not yet purged included.
    std::size_t size() const;

private:
    using Key = std::tuple<uint64_t, uint64_t, uint32_t>;
    static Key KeyOf(const struct stat& status);
    TimePoint Now() const;

    std::chrono::milliseconds m_lifetime;
    Clock m_clock;
    // Stores are serialised by their own mutex and then take the cache's lock, always
    // in this order.
    std::mutex m_storeMutex;
    mutable std::mutex m_cacheMutex;
    // Each key with its place in the time order, and the keys in the order they were
    // stored, so that a purge looks at expired entries only.
    std::multimap<TimePoint, Key> m_byTime;
    std::map<Key, std::multimap<TimePoint, Key>::iterator> m_entries;
};

} // namespace VELTRA
