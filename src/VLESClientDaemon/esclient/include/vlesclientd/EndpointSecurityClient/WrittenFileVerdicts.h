#pragma once
// Clean verdicts of files scanned after they were written and closed, so that the next
// open of such a file is answered without scanning the same content again.
//
// A verdict belongs to the state the file was in when its close was reported: device,
// inode, size, modification and change time as read then. Any later change to the file
// (content, size, mode, owner, a rename) sets its change time anew, and an open of a file
// whose state differs from the remembered one finds no verdict and is scanned. That holds
// only where a change made after the time was read always gets a change time of its own:
// file systems with fine-grained change times (tmpfs, ext4, xfs and btrfs from Linux 6.13
// on). Elsewhere change times move in clock ticks, and a verdict is kept only when the
// file's change time was already older than the coarsest tick when its state was read.
//
// A close reported again for the same file drops its verdict at once (before its new
// scan), and a cache clear (new signatures, protection restarted) drops them all.
#include "endpointsecurity/FileState.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Veltra {
namespace EndpointSecurityClient {

class WrittenFileVerdicts {
public:
    static constexpr std::size_t DefaultMaxEntries = 65536;
    static constexpr long CoarseTickMilliseconds = VELTRA::ESPort::CoarseTickMilliseconds;

    explicit WrittenFileVerdicts(std::size_t maxEntries = DefaultMaxEntries);
    WrittenFileVerdicts(const WrittenFileVerdicts&) = delete;
    WrittenFileVerdicts& operator=(const WrittenFileVerdicts&) = delete;

    // The daemon's one instance.
    static WrittenFileVerdicts& Instance();

    // Remembers that the file was clean in the state `file`, which was read after the
    // time `readAfter`. `fineGrained`: the file system gives every change after a read a
    // change time of its own. False when the state cannot carry the verdict (not a
    // regular file, or a change time too recent to tell a later change apart), and when
    // the scan began in an earlier `generation` than the current one (a clear came while it
    // ran, so its signatures may be the old ones).
    bool RememberClean(const struct stat& file, const struct timespec& readAfter, bool fineGrained,
                       std::optional<uint64_t> generation = std::nullopt);
    // Counts the clears; taken when a scan begins.
    uint64_t Generation() const;
    // Drops the verdict of the file (any state of it).
    void Forget(const struct stat& file);
    // True when the file is remembered clean in exactly this state.
    bool IsClean(const struct stat& file) const;
    void Clear();
    std::size_t Size() const;

    // The scan of one file state by one task. The open of a file whose close is being
    // scanned (and the close of one whose open is) would scan the same content again; the
    // second task waits for the first one's scan instead and then looks for its verdict.
    class ScanClaim {
    public:
        ScanClaim(ScanClaim&& other) noexcept;
        ScanClaim(const ScanClaim&) = delete;
        ScanClaim& operator=(const ScanClaim&) = delete;
        ScanClaim& operator=(ScanClaim&&) = delete;
        ~ScanClaim();
        // False: another task was scanning the same state, and its scan has ended (or the
        // wait's bound has passed) by the time the claim returned; the caller scans only
        // when the state is not clean by now.
        bool Owned() const { return m_owned; }

    private:
        friend class WrittenFileVerdicts;
        ScanClaim(WrittenFileVerdicts* owner, const struct stat& file, bool owned);
        WrittenFileVerdicts* m_owner;
        struct stat m_file;
        bool m_owned;
    };
    // Claims the scan of the file in this state; waits (at most `bound`) while another
    // claim of the same state is held. A state that cannot carry a verdict is never waited
    // for.
    ScanClaim ClaimScan(const struct stat& file, std::chrono::milliseconds bound);
    // Tasks waiting in ClaimScan now.
    std::size_t WaitingScans() const;

private:
    struct Key {
        dev_t device;
        ino_t inode;
        bool operator==(const Key& other) const { return device == other.device && inode == other.inode; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            return std::hash<uint64_t>()(uint64_t(key.inode) * 0x9E3779B97F4A7C15ull ^ uint64_t(key.device));
        }
    };
    struct Entry {
        off_t size;
        struct timespec modified;
        struct timespec changed;
        mode_t mode;
        uint64_t serial; // which of the order's records is this entry's
    };
    static Key KeyOf(const struct stat& file) { return {file.st_dev, file.st_ino}; }
    void Trim();
    void EndScan(const struct stat& file);

    const std::size_t m_max;
    mutable std::mutex m_mutex;
    std::unordered_map<Key, Entry, KeyHash> m_entries;
    std::deque<std::pair<Key, uint64_t>> m_order; // oldest first; stale records are skipped
    uint64_t m_serial = 0;
    uint64_t m_generation = 0;
    // The states being scanned now: as many as scans run at once, a few dozen at most.
    std::vector<struct stat> m_scanning;
    std::condition_variable m_scanEnded;
    std::size_t m_waiting = 0;
};

} // namespace EndpointSecurityClient
} // namespace Veltra
