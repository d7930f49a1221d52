#include "KeyStorage.h"

#include <Poco/RunnableAdapter.h>
#include <Poco/Thread.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace VELTRA {

namespace {

constexpr int BusyTimeoutMs = 2000;

// The cache tells which files were found clean, with their size and digest: root's files
// among them. Only its owner (the scan server, its one reader) may read it, nor any of the
// files SQLite keeps beside it, which SQLite creates with the database's own mode.
constexpr mode_t OwnerOnly = 0600;
const char* const CompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// Brings an existing regular file to OwnerOnly; with `create`, creates a missing one so.
void KeepToOwner(const std::string& path, bool create)
{
    const int fd = ::open(path.c_str(), (create ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          OwnerOnly);
    if (fd < 0)
        return; // missing: SQLite makes it, with the database's mode
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != OwnerOnly)
        ::fchmod(fd, OwnerOnly);
    ::close(fd);
}

std::string encodeChunks(const ChunkList& chunks)
{
    std::ostringstream out;
    for (const auto& [off, len] : chunks)
        out << off << ':' << len << ';';
    return out.str();
}

// A stored list that does not parse gives an empty list (treated as a miss).
ChunkList decodeChunks(const std::string& text)
{
    ChunkList chunks;
    std::istringstream in(text);
    long long off = 0, len = 0;
    char colon = 0, semi = 0;
    while (in >> off >> colon >> len >> semi) {
        if (colon != ':' || semi != ';')
            return {};
        chunks.emplace_back(static_cast<int>(off), static_cast<int>(len));
    }
    if (!in.eof())
        return {};
    return chunks;
}

// Which entries the database may hold, as a Bloom filter of their ids: a lookup of a file
// never stored (every file of a first scan) is answered without a read of the database.
// A set bit only says "perhaps" (the database is asked then); removed entries keep their
// bits, which only costs such a read.
class PresenceFilter {
public:
    PresenceFilter()
    {
        if (!m_words)
            throw std::bad_alloc();
    }
    void add(const EntryId& id)
    {
        for (uint64_t bit : bits(id))
            m_words[bit / 64] |= uint64_t(1) << (bit % 64);
    }
    bool mayHold(const EntryId& id) const
    {
        for (uint64_t bit : bits(id))
            if (!(m_words[bit / 64] & (uint64_t(1) << (bit % 64))))
                return false;
        return true;
    }

private:
    // 2^21 bits (256 KiB, resident only as entries arrive): under 2 % answer "perhaps"
    // wrongly with 200,000 entries.
    static constexpr uint64_t Bits = uint64_t(1) << 21;

    static uint64_t mix(uint64_t x)
    {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        return x ^ (x >> 33);
    }
    static std::array<uint64_t, 3> bits(const EntryId& id)
    {
        uint64_t h = mix(id.fileId ^ (uint64_t(id.fileSize) << 32));
        h = mix(h ^ id.code ^ (uint64_t(id.archiveLimit) << 32));
        h = mix(h ^ static_cast<uint64_t>(id.signatureTime));
        for (std::size_t i = 0; i < id.digest.size(); i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, id.digest.data() + i, std::min<std::size_t>(8, id.digest.size() - i));
            h = mix(h ^ word);
        }
        const uint64_t second = mix(h ^ 0x9e3779b97f4a7c15ULL) | 1;
        return {h % Bits, (h + second) % Bits, (h + 2 * second) % Bits};
    }

    struct FreeWords {
        void operator()(uint64_t* words) const { std::free(words); }
    };
    // calloc: pages of a large zeroed block stay untouched (not resident) until a bit is set.
    std::unique_ptr<uint64_t[], FreeWords> m_words{static_cast<uint64_t*>(std::calloc(Bits / 64, sizeof(uint64_t)))};
};

// A statement prepared once for the life of the connection. Each use binds afresh
// and leaves it reset, so that no read keeps a snapshot of the database open.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() { return m_stmt; }
    void bindId(const EntryId& id)
    {
        sqlite3_bind_int64(m_stmt, 1, id.fileId);
        sqlite3_bind_int64(m_stmt, 2, id.fileSize);
        sqlite3_bind_int64(m_stmt, 3, id.code);
        sqlite3_bind_int64(m_stmt, 4, id.signatureTime);
        sqlite3_bind_int64(m_stmt, 5, id.archiveLimit);
        sqlite3_bind_blob(m_stmt, 6, id.digest.data(), static_cast<int>(id.digest.size()), SQLITE_TRANSIENT);
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// One use of a prepared statement: reset and unbound again at the end of the scope.
class Use {
public:
    explicit Use(Statement& st) : m_st(st) {}
    ~Use()
    {
        sqlite3_reset(m_st.get());
        sqlite3_clear_bindings(m_st.get());
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    Statement& m_st;
};

constexpr const char* IdWhere =
    " WHERE file_id=?1 AND file_size=?2 AND code=?3 AND sig_time=?4 AND archive_limit=?5 AND digest=?6";

// The layout of the table. A database of another layout holds entries whose key no
// longer decides anything (version 1 told local files apart by a 32-bit hash, which a
// crafted file can match): its entries are dropped, never trusted. Version 2 held the
// same entries in a table with row ids, so that every store wrote two B-trees (the rows
// and the key's index); its entries are carried over.
constexpr int SchemaVersion = 3;
constexpr int CarriedVersion = 2;

std::string tableLayout(const std::string& name)
{
    return "CREATE TABLE " + name +
           " ("
           " file_id INTEGER NOT NULL, file_size INTEGER NOT NULL, code INTEGER NOT NULL,"
           " sig_time INTEGER NOT NULL, archive_limit INTEGER NOT NULL, digest BLOB NOT NULL,"
           " content_hash INTEGER NOT NULL, chunks TEXT NOT NULL DEFAULT '',"
           " stored_at INTEGER NOT NULL,"
           " PRIMARY KEY (file_id, file_size, code, sig_time, archive_limit, digest)) WITHOUT ROWID;";
}

// Stores are written behind (see WriteBehind): the first store after opening, and after
// a write that failed, is written at once, so that a disk that cannot take entries is
// reported at the store; from the first one that succeeds on, entries wait in memory, where
// lookups find them, until the writer thread commits a batch in one transaction. A batch
// that cannot be written is dropped (its files are scanned again) and reported by the next
// store, which is then written at once again.
class SQLiteKeyStorage : public KeyStorage {
public:
    SQLiteKeyStorage(const std::string& path, WriteBehind writeBehind)
        : m_writeBehind(writeBehind), m_writerRun(*this, &SQLiteKeyStorage::writeBehind)
    {
        if (m_writeBehind.batchSize == 0)
            m_writeBehind.batchSize = 1;
        KeepToOwner(path, true);
        for (const char* suffix : CompanionSuffixes)
            KeepToOwner(path + suffix, false);
        int rc = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            throw std::runtime_error(msg);
        }
        sqlite3_busy_timeout(m_db, BusyTimeoutMs);
        // The cache only remembers work that can be done again: write-ahead logging
        // without a sync per entry keeps each store cheap, and a crash can lose at
        // most the last entries (those files are scanned again), never answer wrongly.
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        int version = -1;
        try {
            version = schemaVersion();
        } catch (...) {
            sqlite3_close(m_db);
            throw;
        }
        if (version == CarriedVersion) {
            exec("BEGIN IMMEDIATE; DROP TABLE IF EXISTS clean_files_carried; " + tableLayout("clean_files_carried") +
                 " INSERT INTO clean_files_carried (file_id, file_size, code, sig_time, archive_limit, digest,"
                 " content_hash, chunks, stored_at) SELECT file_id, file_size, code, sig_time, archive_limit,"
                 " digest, content_hash, chunks, stored_at FROM clean_files;"
                 " DROP TABLE clean_files; ALTER TABLE clean_files_carried RENAME TO clean_files;"
                 " PRAGMA user_version = " +
                 std::to_string(SchemaVersion) + "; COMMIT;");
        } else if (version != SchemaVersion) {
            exec("BEGIN IMMEDIATE; DROP TABLE IF EXISTS clean_files; " + tableLayout("clean_files") +
                 " PRAGMA user_version = " + std::to_string(SchemaVersion) + "; COMMIT;");
        }
        try {
            m_put = std::make_unique<Statement>(
                m_db, "INSERT OR REPLACE INTO clean_files (file_id, file_size, code, sig_time, archive_limit,"
                      " digest, content_hash, chunks, stored_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)");
            m_setChunks = std::make_unique<Statement>(m_db, std::string("UPDATE clean_files SET chunks=?7") + IdWhere);
            m_get = std::make_unique<Statement>(
                m_db, std::string("SELECT content_hash, chunks, stored_at FROM clean_files") + IdWhere);
            m_removeBefore = std::make_unique<Statement>(m_db, "DELETE FROM clean_files WHERE stored_at < ?1");
            m_begin = std::make_unique<Statement>(m_db, "BEGIN IMMEDIATE");
            m_commit = std::make_unique<Statement>(m_db, "COMMIT");
            m_rollback = std::make_unique<Statement>(m_db, "ROLLBACK");
            Statement ids(m_db, "SELECT file_id, file_size, code, sig_time, archive_limit, digest FROM clean_files");
            while (sqlite3_step(ids.get()) == SQLITE_ROW) {
                EntryId id;
                id.fileId = static_cast<unsigned>(sqlite3_column_int64(ids.get(), 0));
                id.fileSize = static_cast<unsigned>(sqlite3_column_int64(ids.get(), 1));
                id.code = static_cast<unsigned>(sqlite3_column_int64(ids.get(), 2));
                id.signatureTime = sqlite3_column_int64(ids.get(), 3);
                id.archiveLimit = static_cast<unsigned>(sqlite3_column_int64(ids.get(), 4));
                const void* digest = sqlite3_column_blob(ids.get(), 5);
                id.digest.assign(static_cast<const char*>(digest ? digest : ""),
                                 static_cast<std::size_t>(sqlite3_column_bytes(ids.get(), 5)));
                m_present.add(id);
            }
        } catch (...) {
            finalize();
            throw;
        }
        m_writer.setName("ScanCacheWriter");
        m_writer.start(m_writerRun);
    }

    ~SQLiteKeyStorage() override
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_writer.join();
        {
            std::lock_guard<std::mutex> g(m_lock);
            flushLocked();
        }
        finalize();
    }

    bool put(const Entry& e) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_lostReason.empty()) {
            const std::string reason = std::move(m_lostReason);
            m_lostReason.clear();
            throw std::runtime_error(reason);
        }
        m_present.add(e.id);
        if (m_writeThrough) {
            writeOne(e);
            m_writeThrough = false;
            remember(e);
            return true;
        }
        m_pending[e.id] = e;
        if (m_pending.size() == 1 || m_pending.size() == m_writeBehind.batchSize)
            m_wake.notify_one();
        // The writer does not keep up: the store waits for the batch to be written.
        if (m_pending.size() >= MaxBatchesWaiting * m_writeBehind.batchSize)
            flushLocked();
        return true;
    }

    bool setChunks(const EntryId& id, const ChunkList& chunks) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (auto waiting = m_pending.find(id); waiting != m_pending.end()) {
            waiting->second.chunks = chunks;
            return true;
        }
        Statement& st = *m_setChunks;
        Use use(st);
        st.bindId(id);
        std::string text = encodeChunks(chunks);
        sqlite3_bind_text(st.get(), 7, text.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st.get()) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        if (sqlite3_changes(m_db) == 0)
            return false;
        if (Known* known = recent(id))
            known->chunks = chunks;
        return true;
    }

    std::optional<Entry> get(const EntryId& id) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (auto waiting = m_pending.find(id); waiting != m_pending.end())
            return waiting->second;
        // Whatever is kept in memory was stored, and the filter knows it.
        if (!m_present.mayHold(id))
            return std::nullopt;
        if (const Known* known = recent(id)) {
            Entry e;
            e.id = id;
            e.contentHash = known->contentHash;
            e.chunks = known->chunks;
            e.storedAt = known->storedAt;
            return e;
        }
        Statement& st = *m_get;
        Use use(st);
        st.bindId(id);
        if (sqlite3_step(st.get()) != SQLITE_ROW)
            return std::nullopt;
        Entry e;
        e.id = id;
        e.contentHash = static_cast<unsigned>(sqlite3_column_int64(st.get(), 0));
        const unsigned char* text = sqlite3_column_text(st.get(), 1);
        e.chunks = decodeChunks(text ? reinterpret_cast<const char*>(text) : "");
        e.storedAt = static_cast<std::time_t>(sqlite3_column_int64(st.get(), 2));
        remember(e);
        return e;
    }

    bool removeStoredBefore(std::time_t limit) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        flushLocked();
        // Read again from the database from now on.
        m_recent.clear();
        m_older.clear();
        Statement& st = *m_removeBefore;
        Use use(st);
        sqlite3_bind_int64(st.get(), 1, limit);
        return sqlite3_step(st.get()) == SQLITE_DONE;
    }

private:
    // Batches allowed to wait before a store writes them itself.
    static constexpr std::size_t MaxBatchesWaiting = 4;

    // Entries written or found lately stay in memory: a file looked up again soon (the
    // usual case: the same files are opened again and again) is answered without a query,
    // which costs far more than the rest of a lookup. They are kept in two generations of
    // at most RecentEntries each: when the newer one is full it becomes the older, and
    // the older is forgotten; an entry found in the older one moves to the newer. They
    // always hold what the database holds for their ids (kept on a write that succeeded,
    // changed with the database, forgotten when entries are removed). m_lock is held.
    static constexpr std::size_t RecentEntries = 8192;

    // What a lookup answers besides the id it was asked with.
    struct Known {
        unsigned contentHash = 0;
        ChunkList chunks;
        std::time_t storedAt = 0;
    };

    Known* recent(const EntryId& id)
    {
        if (auto found = m_recent.find(id); found != m_recent.end())
            return &found->second;
        auto older = m_older.find(id);
        if (older == m_older.end())
            return nullptr;
        auto moved = m_older.extract(older);
        return &keep(std::move(moved.key()), std::move(moved.mapped()));
    }

    void remember(const Entry& e) { keep(e.id, Known{e.contentHash, e.chunks, e.storedAt}); }

    Known& keep(EntryId id, Known known)
    {
        if (m_recent.size() >= RecentEntries && m_recent.find(id) == m_recent.end()) {
            m_older = std::move(m_recent);
            m_recent.clear();
        }
        m_older.erase(id);
        auto& kept = m_recent[std::move(id)];
        kept = std::move(known);
        return kept;
    }

    // Writes one entry in a transaction of its own; m_lock is held.
    void writeOne(const Entry& e)
    {
        Statement& st = *m_put;
        Use use(st);
        st.bindId(e.id);
        sqlite3_bind_int64(st.get(), 7, e.contentHash);
        std::string chunks = encodeChunks(e.chunks);
        sqlite3_bind_text(st.get(), 8, chunks.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st.get(), 9, e.storedAt);
        if (sqlite3_step(st.get()) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }

    bool stepOnce(Statement& st)
    {
        Use use(st);
        return sqlite3_step(st.get()) == SQLITE_DONE;
    }

    // Writes the waiting entries in one transaction; m_lock is held. When that fails they
    // are dropped, the next store reports it and is written at once.
    void flushLocked()
    {
        if (m_pending.empty())
            return;
        const std::size_t count = m_pending.size();
        std::string failure;
        if (!stepOnce(*m_begin)) {
            failure = sqlite3_errmsg(m_db);
        } else {
            try {
                for (const auto& [id, entry] : m_pending)
                    writeOne(entry);
                if (!stepOnce(*m_commit))
                    failure = sqlite3_errmsg(m_db);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            if (!failure.empty() && !sqlite3_get_autocommit(m_db))
                stepOnce(*m_rollback);
        }
        if (failure.empty()) {
            for (auto& [id, entry] : m_pending)
                keep(id, Known{entry.contentHash, std::move(entry.chunks), entry.storedAt});
        }
        m_pending.clear();
        if (!failure.empty()) {
            m_lostReason = std::to_string(count) + " entries waiting to be written were lost: " + failure;
            m_writeThrough = true;
        }
    }

    // The writer thread: a batch is written when it is full or the interval after its
    // first entry has passed, and whatever waits at the end.
    void writeBehind()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_stopping) {
            m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            if (m_stopping)
                break;
            m_wake.wait_for(lock, m_writeBehind.flushInterval,
                            [this] { return m_stopping || m_pending.size() >= m_writeBehind.batchSize; });
            flushLocked();
        }
    }

    int schemaVersion()
    {
        Statement st(m_db, "PRAGMA user_version");
        return sqlite3_step(st.get()) == SQLITE_ROW ? sqlite3_column_int(st.get(), 0) : -1;
    }

    // Runs statements that must succeed; a failure closes the database and throws.
    void exec(const std::string& sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK)
            return;
        std::string msg = err ? err : "cannot prepare the scan cache table";
        sqlite3_free(err);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::runtime_error(msg);
    }

    void finalize()
    {
        m_put.reset();
        m_setChunks.reset();
        m_get.reset();
        m_removeBefore.reset();
        m_begin.reset();
        m_commit.reset();
        m_rollback.reset();
        sqlite3_close(m_db);
    }

    sqlite3* m_db = nullptr;
    WriteBehind m_writeBehind;
    // Guards the prepared statements, which one thread at a time may step, and the
    // write-behind state below.
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::map<EntryId, Entry> m_pending;
    std::map<EntryId, Known> m_recent; // see the comment of RecentEntries
    std::map<EntryId, Known> m_older;
    PresenceFilter m_present;
    bool m_writeThrough = true;
    std::string m_lostReason;
    bool m_stopping = false;
    Poco::RunnableAdapter<SQLiteKeyStorage> m_writerRun;
    Poco::Thread m_writer;
    std::unique_ptr<Statement> m_put;
    std::unique_ptr<Statement> m_setChunks;
    std::unique_ptr<Statement> m_get;
    std::unique_ptr<Statement> m_removeBefore;
    std::unique_ptr<Statement> m_begin;
    std::unique_ptr<Statement> m_commit;
    std::unique_ptr<Statement> m_rollback;
};

} // namespace

std::unique_ptr<KeyStorage> makeSQLiteStorage(const std::string& path, WriteBehind writeBehind)
{
    return std::make_unique<SQLiteKeyStorage>(path, writeBehind);
}

} // namespace VELTRA
