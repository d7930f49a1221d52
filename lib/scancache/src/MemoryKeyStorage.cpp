/*
 * Keeps results in process memory, with a map answering lookups by id and a list holding the same
 * ids from first stored to last. Each slot remembers its place in the list, so both are changed
 * together and removal needs no list search.
 */
#include "KeyStorage.h"

#include <map>

namespace VELTRA {

namespace {

// Entries in a map; beyond the size limit the entry stored first goes.
class MemoryKeyStorage : public KeyStorage {
public:
    // At least one: with zero, put would take the front of an empty list.
    explicit MemoryKeyStorage(size_t maxEntries) : m_max(maxEntries ? maxEntries : 1) {}

    bool put(const Entry& entry) override
    {
        auto it = m_entries.find(entry.id);
        // Storing an id again makes it the newest and evicts nothing else: with limit 2, A, B,
        // then A leaves B, A.
        if (it != m_entries.end()) {
            m_order.erase(it->second.orderPos);
            m_entries.erase(it);
        }
        while (m_entries.size() >= m_max) {
            // The key is read from the list node, so the node goes last.
            m_entries.erase(m_order.front());
            m_order.pop_front();
        }
        m_order.push_back(entry.id);
        m_entries.emplace(entry.id, Slot{entry, std::prev(m_order.end())});
        return true;
    }

    bool setChunks(const EntryId& id, const ChunkList& chunks) override
    {
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return false;
        // Age and eviction order stay unchanged.
        it->second.entry.chunks = chunks;
        return true;
    }

    std::optional<Entry> get(const EntryId& id) override
    {
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return std::nullopt;
        return it->second.entry;
    }

    bool removeStoredBefore(std::time_t limit) override
    {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            // An entry stored exactly at the limit stays.
            if (it->second.entry.storedAt < limit) {
                m_order.erase(it->second.orderPos);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }

private:
    struct Slot {
        Entry entry;
        std::list<EntryId>::iterator orderPos;
    };
    size_t m_max;
    std::map<EntryId, Slot> m_entries;
    std::list<EntryId> m_order;
};

} // namespace

std::unique_ptr<KeyStorage> makeMemoryStorage(size_t maxEntries)
{
    return std::make_unique<MemoryKeyStorage>(maxEntries);
}

} // namespace VELTRA
