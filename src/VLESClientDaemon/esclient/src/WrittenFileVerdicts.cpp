/*
 * Remembers file states whose scan found nothing, so that an unchanged file need not be scanned
 * again, and keeps two scans of the same state from running side by side. A caller takes a claim
 * with ClaimScan, and the claim's destructor ends the scan and wakes those waiting. RememberClean
 * stores a verdict, IsClean compares a file with it, and Forget and Clear remove verdicts. One
 * mutex guards the verdicts, their order, the running scans and the generation.
 */
#include "vlesclientd/EndpointSecurityClient/WrittenFileVerdicts.h"

#include "endpointsecurity/FileState.h"

#include <algorithm>

namespace Veltra {
namespace EndpointSecurityClient {

namespace {

bool Equal(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

WrittenFileVerdicts::ScanClaim::ScanClaim(WrittenFileVerdicts* owner, const struct stat& file, bool owned)
    : m_owner(owner), m_file(file), m_owned(owned)
{
}

WrittenFileVerdicts::ScanClaim::ScanClaim(ScanClaim&& other) noexcept
    : m_owner(other.m_owner), m_file(other.m_file), m_owned(other.m_owned)
{
    // Leaves one owner, so that EndScan runs once for the scan and not when the moved-from claim
    // goes.
    other.m_owned = false;
}

WrittenFileVerdicts::ScanClaim::~ScanClaim()
{
    if (m_owned)
        m_owner->EndScan(m_file);
}

// The claim is owned if no equal state is being scanned. Otherwise the call waits, at most for the
// bound, and returns an unowned claim whether the other scan ended or time ran out. A file that is
// not regular or has inode 0 gets an unowned claim without waiting.
WrittenFileVerdicts::ScanClaim WrittenFileVerdicts::ClaimScan(const struct stat& file, std::chrono::milliseconds bound)
{
    if (!S_ISREG(file.st_mode) || file.st_ino == 0)
        return ScanClaim(this, file, false);
    std::unique_lock<std::mutex> lock(m_mutex);
    auto scanning = [&] {
        return std::any_of(m_scanning.begin(), m_scanning.end(),
                           [&](const struct stat& other) { return VELTRA::ESPort::SameFileState(other, file); });
    };
    if (!scanning()) {
        m_scanning.push_back(file);
        return ScanClaim(this, file, true);
    }
    // Counted under the lock that also covered the search, so EndScan either sees this waiter or
    // had already removed the state.
    ++m_waiting;
    m_scanEnded.wait_for(lock, bound, [&] { return !scanning(); });
    --m_waiting;
    return ScanClaim(this, file, false);
}

std::size_t WrittenFileVerdicts::WaitingScans() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

void WrittenFileVerdicts::EndScan(const struct stat& file)
{
    bool waited;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // ClaimScan adds a state only when no equal one is listed, so the first match is the one
        // to remove.
        for (auto it = m_scanning.begin(); it != m_scanning.end(); ++it)
            if (VELTRA::ESPort::SameFileState(*it, file)) {
                m_scanning.erase(it);
                break;
            }
        waited = m_waiting > 0;
    }
    // Most scans have nobody waiting for them.
    if (waited)
        m_scanEnded.notify_all();
}

// With a maximum of 0, Trim would remove each verdict as soon as it was stored.
WrittenFileVerdicts::WrittenFileVerdicts(std::size_t maxEntries) : m_max(maxEntries == 0 ? 1 : maxEntries) {}

WrittenFileVerdicts& WrittenFileVerdicts::Instance()
{
    static WrittenFileVerdicts instance;
    return instance;
}

bool WrittenFileVerdicts::RememberClean(const struct stat& file, const struct timespec& readAfter, bool fineGrained,
                                        std::optional<uint64_t> generation)
{
    // Inode 0 names no file (a platform that reports none).
    if (!S_ISREG(file.st_mode) || file.st_ino == 0)
        return false;
    // A change in the same tick as the one the file already carries could keep its change
    // time; only a change time older than the tick running when the state was read
    // guarantees that a later change shows.
    if (!VELTRA::ESPort::LaterChangesShow(file, readAfter, fineGrained))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A verdict from before a Clear is refused: if the scan began at generation 4 and Clear made
    // it 5, nothing is stored. Without a generation the test is skipped.
    if (generation && *generation != m_generation)
        return false;
    const Key key = KeyOf(file);
    m_entries[key] = Entry{file.st_size, file.st_mtim, file.st_ctim, file.st_mode, ++m_serial};
    m_order.emplace_back(key, m_serial);
    Trim();
    return true;
}

void WrittenFileVerdicts::Trim()
{
    while (m_entries.size() > m_max && !m_order.empty()) {
        // A record whose serial differs is outdated and removes nothing. With a maximum of 2,
        // storing A, B, A, C gives serials 1 to 4: record 1 is skipped because A now has 3, then
        // record 2 removes B.
        const auto oldest = m_order.front();
        m_order.pop_front();
        auto it = m_entries.find(oldest.first);
        if (it != m_entries.end() && it->second.serial == oldest.second)
            m_entries.erase(it);
    }
    // Records of replaced or forgotten entries are dropped once they outnumber the live ones.
    if (m_order.size() > 2 * m_entries.size() + 64) {
        std::deque<std::pair<Key, uint64_t>> live;
        for (const auto& record : m_order) {
            auto it = m_entries.find(record.first);
            if (it != m_entries.end() && it->second.serial == record.second)
                live.push_back(record);
        }
        m_order.swap(live);
    }
}

void WrittenFileVerdicts::Forget(const struct stat& file)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Its record in m_order stays behind until Trim drops it.
    m_entries.erase(KeyOf(file));
}

bool WrittenFileVerdicts::IsClean(const struct stat& file) const
{
    if (!S_ISREG(file.st_mode))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(KeyOf(file));
    if (it == m_entries.end())
        return false;
    const Entry& entry = it->second;
    // One difference is enough to refuse the verdict, so a change of permissions alone also calls
    // for a new scan.
    return entry.size == file.st_size && entry.mode == file.st_mode && Equal(entry.modified, file.st_mtim) &&
           Equal(entry.changed, file.st_ctim);
}

uint64_t WrittenFileVerdicts::Generation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

void WrittenFileVerdicts::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Raised under the same lock as the removal, so no verdict of the old generation can slip in
    // between. Running scans keep their claims.
    ++m_generation;
    m_entries.clear();
    m_order.clear();
}

std::size_t WrittenFileVerdicts::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

} // namespace EndpointSecurityClient
} // namespace Veltra
