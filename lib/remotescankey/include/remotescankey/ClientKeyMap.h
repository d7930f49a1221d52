#pragma once
// The remote scan server's view of the light agents' pre-shared keys. The
// management agent stores every client's key, encrypted, in SQLite databases in
// "/usr/local/share/"; this map opens them, decrypts each key once and answers
// the TLS handshake's question "which key belongs to this identity?".
//
// Stored keys are AES-256-CBC encrypted (PKCS#7 fill) and Base64 encoded; key and
// IV come from the key-database pass phrase through OpenSSL's EVP_BytesToKey with
// MD5, no salt and 2000 rounds. The pass phrase is a setting of both programs whose
// default is BuiltInPassPhrase.
#include <Poco/Crypto/Cipher.h>
#include <Poco/Logger.h>
#include <Poco/RWLock.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace VELTRA {

struct PeerEntry {
    std::string clientId;
    std::string key;
};

class ClientKeyMap {
public:
    struct ClientKeyTupelEntry {
        std::string key;
        std::shared_ptr<Poco::Crypto::Cipher> cipher;
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The 32-byte default of the key-database pass phrase.
    static const std::string BuiltInPassPhrase;
    // Folder searched by the process-wide map (below the installation root).
    static const std::string DefaultFolder; // "/usr/local/share/"
    // A handshake with an unknown identity reloads the keys at most this often, so
    // a stream of strangers cannot keep the databases busy.
    static constexpr std::chrono::milliseconds MinUnknownReloadInterval{5000};

    // The process-wide map over DefaultFolder, created on first use with the pass
    // phrase given to SetDefaultPassPhrase (or the built-in one).
    static ClientKeyMap& instance();
    // The pass phrase of the process-wide map; when it exists already, it takes
    // the new pass phrase and reloads.
    static void SetDefaultPassPhrase(const std::string& passPhrase);

    explicit ClientKeyMap(const std::string& folder, const std::string& passPhrase = BuiltInPassPhrase,
                          std::chrono::milliseconds minUnknownReloadInterval = MinUnknownReloadInterval,
                          Clock clock = {});
    ~ClientKeyMap();
    ClientKeyMap(const ClientKeyMap&) = delete;
    ClientKeyMap& operator=(const ClientKeyMap&) = delete;

    // Reopens the key databases of the folder: its files with the extension "db" whose
    // path as the installation names it (below the installation root) holds "li".
    void RebuildDBConnections();
    // Reloads every key; false when a query failed (the map is then unchanged).
    bool Update();
    // The reload after a handshake found no usable key: runs Update unless one
    // such reload ran less than the minimum interval ago. True when it reloaded.
    bool UpdateForUnknownIdentity();
    // The client's decrypted key; both texts empty when the id is unknown.
    PeerEntry GetKey(const std::string& clientId);
    std::vector<PeerEntry> GetAllKeys();
    std::shared_ptr<Poco::Crypto::Cipher> GetCipher(const std::string& clientId);
    // The smallest client id; empty for an empty map.
    std::string GetGuid();
    // Builds or replaces the entry of one database row (its key still encrypted).
    void UpdateMapEntry(PeerEntry& row);

    void SetPassPhrase(const std::string& passPhrase);

    // Encrypts a key the way the agent stores it (Base64 text on one line).
    static std::string EncryptKey(const std::string& plainKey, const std::string& passPhrase);
    // The reverse; throws on text that is not Base64 or does not decrypt.
    static std::string DecryptKey(const std::string& storedKey, const std::string& passPhrase);

private:
    static std::shared_ptr<Poco::Crypto::Cipher> makeCipher(const std::string& passPhrase);
    void closeConnections();
    std::string passPhrase();

    Poco::Logger& m_logger;
    std::vector<sqlite3*> m_connections;
    std::vector<std::string> m_connectionPaths;
    std::string m_folder;
    std::map<std::string, std::unique_ptr<ClientKeyTupelEntry>> m_map;
    Poco::RWLock m_lock;
    // Keeps reloads apart, so one never closes a connection another still queries.
    std::mutex m_updateMutex;
    std::mutex m_passPhraseMutex;
    std::string m_passPhrase;
    std::chrono::milliseconds m_minUnknownReloadInterval;
    Clock m_clock;
    std::mutex m_unknownMutex;
    bool m_unknownReloaded = false;
    std::chrono::steady_clock::time_point m_lastUnknownReload{};
};

} // namespace VELTRA
