#pragma once
// The management agent's side of the light agents' pre-shared keys: the client-key
// database "lightagent.db" that the remote scan server's ClientKeyMap reads. The agent
// writes it, the scan server only reads it, so both keep exactly one format:
// - table lightagent (client_id TEXT PRIMARY KEY, aes_key TEXT, last_update DATE
//   defaulting to CURRENT_TIMESTAMP) and the trigger UpdateLastTime, which stamps a row
//   on every update;
// - aes_key holds the key encrypted as ClientKeyMap::EncryptKey does it (AES-256-CBC,
//   key and IV from the pass phrase, Base64 on one line), bound as a BLOB.
// The file holds secrets: it is created 0600 and kept so.
#include <Poco/Logger.h>

#include <list>
#include <mutex>
#include <string>

struct sqlite3;

namespace VELTRA {

class LightAgentClientStorage {
public:
    struct ClientKey {
        std::string clientId;
        // The key in plain form; it is encrypted only in the table.
        std::string key;
    };

    static const std::string DefaultFolder; // "/usr/local/share/"
    static const std::string FileName;      // "lightagent.db"

    // The process-wide storage over DefaultFolder below the installation root.
    static LightAgentClientStorage& instance();

    // Never throws for a database failure: the storage then stays uninitialised and the
    // next write or Reset tries again.
    explicit LightAgentClientStorage(const std::string& folder);
    ~LightAgentClientStorage();
    LightAgentClientStorage(const LightAgentClientStorage&) = delete;
    LightAgentClientStorage& operator=(const LightAgentClientStorage&) = delete;

    // The pass phrase that encrypts and decrypts the keys (the built-in one until set).
    // It must be the scan server's, or the scan server cannot read what is written.
    void SetPassPhrase(const std::string& passPhrase);

    bool InitTable();
    bool SelectKey(ClientKey& key);
    bool InsertKey(ClientKey& key);
    bool ReplaceOrInsertKey(ClientKey& key);
    bool UpdateKey(ClientKey& key);
    bool DeleteKey(ClientKey& key);
    bool Reset();
    // Appends every stored row to `keys` (not cleared first), keys decrypted; a key that
    // does not decrypt comes back empty.
    bool SelectAll(std::list<ClientKey>& keys);

private:
    bool ensureInitialised();
    bool write(const char* sql, ClientKey& key);
    bool encrypt(const std::string& plain, std::string& out);
    std::string decrypt(const std::string& stored);
    std::string passPhrase();
    // The connection after retrying a failed initialisation; null (logged) when none.
    sqlite3* usable();

    Poco::Logger& m_logger;
    sqlite3* m_db = nullptr;
    std::string m_folder;
    bool m_initialised = false;
    // Guards re-initialisation (the connection and the flag).
    std::mutex m_initLock;
    std::mutex m_passPhraseLock;
    std::string m_passPhrase;
};

} // namespace VELTRA
