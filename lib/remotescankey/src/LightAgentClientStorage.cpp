/*
 * Keeps clients' pre-shared keys in one SQLite table, encrypting them on the way in and decrypting
 * them on the way out with ClientKeyMap's functions. Reads and writes first obtain the connection,
 * retrying InitTable if it failed before, and report database errors as false with a log line.
 * m_initLock covers only opening and set-up; the statements run outside it on one shared
 * connection, opened with SQLITE_OPEN_FULLMUTEX so that SQLite serialises the calls on it.
 */
#include "remotescankey/LightAgentClientStorage.h"

#include "remotescankey/ClientKeyMap.h"
#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

namespace {

const char* const CreateTable = "CREATE TABLE IF NOT EXISTS lightagent ("
                                "client_id TEXT NOT NULL PRIMARY KEY, "
                                "aes_key TEXT NOT NULL, "
                                "last_update DATE NOT NULL DEFAULT CURRENT_TIMESTAMP);";
// Recursive triggers are off by default in SQLite, so the inner UPDATE does not fire the trigger
// again. New rows get their time from the column default.
const char* const CreateTrigger = "CREATE TRIGGER IF NOT EXISTS UpdateLastTime AFTER UPDATE ON lightagent "
                                  "FOR EACH ROW BEGIN "
                                  "UPDATE lightagent SET last_update = CURRENT_TIMESTAMP "
                                  "WHERE client_id = OLD.client_id; END;";

// A statement that is finalised on every path.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// A NULL column gives an empty string. The length is asked for after the text, because reading a
// BLOB as text may convert it.
std::string columnText(sqlite3_stmt* stmt, int column)
{
    const unsigned char* text = sqlite3_column_text(stmt, column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

} // namespace

const std::string LightAgentClientStorage::DefaultFolder = "/usr/local/share/";
// ClientKeyMap opens only files with the extension "db" and "li" in their path; this name meets
// both conditions.
const std::string LightAgentClientStorage::FileName = "lightagent.db";

LightAgentClientStorage& LightAgentClientStorage::instance()
{
    // A function-local static is created once, under the language's own lock.
    static LightAgentClientStorage storage(Veltra::SystemPath(DefaultFolder));
    return storage;
}

LightAgentClientStorage::LightAgentClientStorage(const std::string& folder)
    : m_logger(Poco::Logger::get("remotescankey.LightAgentClientStorage"))
    , m_folder(folder)
    , m_passPhrase(ClientKeyMap::BuiltInPassPhrase)
{
    std::lock_guard<std::mutex> lock(m_initLock);
    m_initialised = InitTable();
}

LightAgentClientStorage::~LightAgentClientStorage()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

// Applies to later calls only. Stored rows are not encrypted anew, so they still need the pass
// phrase they were written with.
void LightAgentClientStorage::SetPassPhrase(const std::string& passPhrase)
{
    std::lock_guard<std::mutex> lock(m_passPhraseLock);
    m_passPhrase = passPhrase;
}

std::string LightAgentClientStorage::passPhrase()
{
    std::lock_guard<std::mutex> lock(m_passPhraseLock);
    return m_passPhrase;
}

sqlite3* LightAgentClientStorage::usable()
{
    // Reads retry the initialisation too, not only writes: a storage that could not open
    // its file at start would otherwise fail every later pass of its callers.
    std::lock_guard<std::mutex> lock(m_initLock);
    if (!m_initialised)
        m_initialised = InitTable();
    // m_db can be set although InitTable failed, namely when the file opened but the schema
    // statements did not succeed. The connection is then still returned, and the caller's own
    // statement shows whether it works.
    if (!m_db)
        m_logger.error("Db is nullptr");
    return m_db;
}

// Called with m_initLock held (or from the constructor).
bool LightAgentClientStorage::InitTable()
{
    // createDirectory makes only the last level, so a missing parent folder ends here with false.
    try {
        Poco::File folder(m_folder);
        if (!folder.exists())
            folder.createDirectory();
    } catch (const std::exception&) {
        m_logger.error("Unable to open database path: %s", m_folder);
        return false;
    }
    // Both "/data" and "/data/" lead to "/data/lightagent.db".
    std::string path = m_folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += FileName;

    if (!m_db) {
        // Created 0600 before SQLite sees it (its journals take the file's mode), and an
        // older file is brought to 0600 too: the keys are secrets.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Without O_TRUNC an existing database keeps its content. The mode given to open counts
        // only for a new file, hence the fchmod, and O_NOFOLLOW makes the open fail if the name is
        // a symbolic link.
        if (fd < 0 || ::fchmod(fd, 0600) != 0) {
            if (fd >= 0)
                ::close(fd);
            m_logger.error("Unable to open database: %s", path);
            return false;
        }
        ::close(fd);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            m_logger.error("Unable to open database: %s", path);
            return false;
        }
        // The scan server reads the file from its own process at any time.
        sqlite3_busy_timeout(db, 5000);
        // Set before the schema statements, so a retry after their failure keeps this connection
        // and goes straight to them.
        m_db = db;
    }
    // Both statements say IF NOT EXISTS and can run again on a finished file. SQLite allocates the
    // message, so it goes back through sqlite3_free.
    char* error = nullptr;
    int rc = sqlite3_exec(m_db, CreateTable, nullptr, nullptr, &error);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(m_db, CreateTrigger, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        m_logger.error("create Table schema error %s", std::string(error ? error : sqlite3_errmsg(m_db)));
        sqlite3_free(error);
        return false;
    }
    return true;
}

// Stricter than usable(), as it asks for the schema and not just a connection. The lock is
// released on return because write() takes it again through usable().
bool LightAgentClientStorage::ensureInitialised()
{
    std::lock_guard<std::mutex> lock(m_initLock);
    if (!m_initialised)
        m_initialised = InitTable();
    return m_initialised;
}

bool LightAgentClientStorage::encrypt(const std::string& plain, std::string& out)
{
    try {
        out = ClientKeyMap::EncryptKey(plain, passPhrase());
        return true;
    } catch (const Poco::Exception& e) {
        m_logger.error("Poco::Exception while initializing cipher: %s", e.displayText());
    } catch (const std::exception& e) {
        m_logger.error("Std::exception no cipher: %s", std::string(e.what()));
    }
    return false;
}

// An empty result means either a failed decryption or an empty stored key; only the log tells them
// apart.
std::string LightAgentClientStorage::decrypt(const std::string& stored)
{
    try {
        return ClientKeyMap::DecryptKey(stored, passPhrase());
    } catch (const Poco::Exception& e) {
        m_logger.error("Poco::Exception while initializing cipher: %s", e.displayText());
    } catch (const std::exception& e) {
        m_logger.error("Std::exception no cipher: %s", std::string(e.what()));
    }
    return {};
}

// Runs a statement in which ?1 is the client id and ?2 the encrypted key; the numbers let
// UpdateKey name them in the other order. Encrypting comes first, so a failure there never reaches
// the table.
bool LightAgentClientStorage::write(const char* sql, ClientKey& key)
{
    std::string encrypted;
    if (!encrypt(key.key, encrypted))
        return false;
    sqlite3* db = usable();
    if (!db)
        return false;
    Statement st;
    if (sqlite3_prepare_v2(db, sql, -1, &st.stmt, nullptr) != SQLITE_OK) {
        m_logger.error("Prepare failed: %s", std::string(sqlite3_errmsg(db)));
        return false;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes. A BLOB stays a BLOB even in a TEXT column.
    if (sqlite3_bind_text(st.stmt, 1, key.clientId.data(), static_cast<int>(key.clientId.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK ||
        sqlite3_bind_blob(st.stmt, 2, encrypted.data(), static_cast<int>(encrypted.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK) {
        m_logger.error("Bind failed: %s", std::string(sqlite3_errmsg(db)));
        return false;
    }
    if (sqlite3_step(st.stmt) != SQLITE_DONE) {
        m_logger.error("Execution failed: %s", std::string(sqlite3_errmsg(db)));
        return false;
    }
    return true;
}

// A client id that is already stored breaks the primary key: the step fails, the old row stays and
// the result is false.
bool LightAgentClientStorage::InsertKey(ClientKey& key)
{
    if (!ensureInitialised())
        return false;
    return write("INSERT INTO lightagent (client_id, aes_key) VALUES (?1, ?2);", key);
}

// REPLACE deletes the old row and inserts a new one, so last_update comes from the column default
// and not from the trigger.
bool LightAgentClientStorage::ReplaceOrInsertKey(ClientKey& key)
{
    if (!ensureInitialised())
        return false;
    return write("INSERT OR REPLACE INTO lightagent (client_id, aes_key) VALUES (?1, ?2);", key);
}

// True also when no row has this client id, since an UPDATE that matches nothing completes
// normally.
bool LightAgentClientStorage::UpdateKey(ClientKey& key)
{
    if (!ensureInitialised())
        return false;
    return write("UPDATE lightagent SET aes_key = ?2 WHERE client_id = ?1;", key);
}

// True means that the query ran, not that a key was found. On false, key.key keeps what the caller
// put there.
bool LightAgentClientStorage::SelectKey(ClientKey& key)
{
    sqlite3* db = usable();
    if (!db)
        return false;
    Statement st;
    int rc = sqlite3_prepare_v2(db, "SELECT aes_key FROM lightagent WHERE client_id = ?1;", -1, &st.stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(st.stmt, 1, key.clientId.data(), static_cast<int>(key.clientId.size()),
                               SQLITE_TRANSIENT);
    std::string stored;
    bool found = false;
    // client_id is the primary key, so at most one row comes and the next step ends the loop.
    while (rc == SQLITE_OK) {
        const int step = sqlite3_step(st.stmt);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW) {
            rc = step;
            break;
        }
        stored = columnText(st.stmt, 0);
        found = true;
    }
    if (rc != SQLITE_OK) {
        m_logger.error("SQL error: %s", std::string(sqlite3_errmsg(db)));
        return false;
    }
    // A client without a row gets an empty key, never its own argument "decrypted".
    if (!found)
        m_logger.error("No key stored for client %s", key.clientId);
    key.key = found ? decrypt(stored) : std::string();
    return true;
}

// Deleting a client that has no row succeeds too.
bool LightAgentClientStorage::DeleteKey(ClientKey& key)
{
    sqlite3* db = usable();
    if (!db)
        return false;
    Statement st;
    int rc = sqlite3_prepare_v2(db, "DELETE FROM lightagent WHERE client_id = ?1;", -1, &st.stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(st.stmt, 1, key.clientId.data(), static_cast<int>(key.clientId.size()),
                               SQLITE_TRANSIENT);
    if (rc != SQLITE_OK || sqlite3_step(st.stmt) != SQLITE_DONE) {
        m_logger.error("SQL error: %s", std::string(sqlite3_errmsg(db)));
        return false;
    }
    return true;
}

// Removes the rows only; the table, its trigger and the connection stay in use.
bool LightAgentClientStorage::Reset()
{
    sqlite3* db = usable();
    if (!db)
        return false;
    char* error = nullptr;
    if (sqlite3_exec(db, "DELETE FROM lightagent;", nullptr, nullptr, &error) != SQLITE_OK) {
        m_logger.error("SQL error: %s", std::string(error ? error : sqlite3_errmsg(db)));
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool LightAgentClientStorage::SelectAll(std::list<ClientKey>& keys)
{
    sqlite3* db = usable();
    if (!db)
        return false;
    Statement st;
    int rc = sqlite3_prepare_v2(db, "SELECT client_id, aes_key FROM lightagent;", -1, &st.stmt, nullptr);
    while (rc == SQLITE_OK) {
        const int step = sqlite3_step(st.stmt);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW) {
            rc = step;
            break;
        }
        // Rows appended before a failing step stay in the list although the result is false.
        // Without ORDER BY their order is not fixed.
        keys.push_back({columnText(st.stmt, 0), decrypt(columnText(st.stmt, 1))});
    }
    if (rc != SQLITE_OK) {
        m_logger.error("SQL error: %s", std::string(sqlite3_errmsg(db)));
        return false;
    }
    return true;
}

} // namespace VELTRA
