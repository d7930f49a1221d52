/*
 * Remembers for a limited time which file, identified by device, inode and owner, was stored, so
 * that a repeated report can be recognised. One map finds an entry by key and points into a second
 * one ordered by time, from which expired entries are dropped at each store. Both change together
 * under m_cacheMutex.
 */
#include "vlavquarantine/SOAInodeCache.h"

#include <Poco/SingletonHolder.h>

namespace VELTRA {

SOAInodeCache::SOAInodeCache(std::chrono::milliseconds lifetime, Clock clock)
    : m_lifetime(lifetime), m_clock(std::move(clock))
{
}

SOAInodeCache& SOAInodeCache::instance()
{
    static Poco::SingletonHolder<SOAInodeCache> holder;
    return *holder.get();
}

SOAInodeCache::Key SOAInodeCache::KeyOf(const struct stat& status)
{
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
            static_cast<uint32_t>(status.st_uid)};
}

SOAInodeCache::TimePoint SOAInodeCache::Now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

bool SOAInodeCache::hasDuplicateReport(const struct stat& status)
{
    const TimePoint now = Now();
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    const auto it = m_entries.find(KeyOf(status));
    return it != m_entries.end() && now - it->second->first < m_lifetime;
}

void SOAInodeCache::storeFileInfo(const struct stat& status)
{
    // Held from reading the clock to inserting, so concurrent stores enter in the order of their
    // times.
    std::lock_guard<std::mutex> store(m_storeMutex);
    const TimePoint now = Now();
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    const Key key = KeyOf(status);
    const auto it = m_entries.find(key);
    // A key stored again gives up its old time, whose expiry would otherwise remove the renewed
    // entry.
    if (it != m_entries.end())
        m_byTime.erase(it->second);
    m_entries[key] = m_byTime.emplace(now, key);
    // Oldest first, so the loop can stop at the first entry still valid. With a lifetime of 1000
    // ms, an entry aged 999 ms stays and one aged 1000 ms goes, as in hasDuplicateReport.
    while (!m_byTime.empty() && now - m_byTime.begin()->first >= m_lifetime) {
        m_entries.erase(m_byTime.begin()->second);
        m_byTime.erase(m_byTime.begin());
    }
}

void SOAInodeCache::removeFileInfo(const struct stat& status)
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    const auto it = m_entries.find(KeyOf(status));
    if (it == m_entries.end())
        return;
    m_byTime.erase(it->second);
    m_entries.erase(it);
}

std::size_t SOAInodeCache::size() const
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    return m_entries.size();
}

} // namespace VELTRA
