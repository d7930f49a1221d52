/*
 * Holds decrypted client keys and ready ciphers in memory, loaded from the SQLite key databases of
 * one folder. RebuildDBConnections picks and opens the databases, Update reads and decrypts their
 * rows and merges them into m_map, and the getters answer from that map alone. m_updateMutex
 * serialises reloads and changes of the connections, while m_lock guards the map; where both are
 * needed, m_updateMutex comes first. EncryptKey and DecryptKey fix the stored form of a key, so
 * changing them, derive or KeyRounds makes existing rows unreadable.
 */
#include "remotescankey/ClientKeyMap.h"

#include "vlutil/SystemPath.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Base64Encoder.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <Poco/Crypto/Crypto.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/Path.h>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <atomic>
#include <set>
#include <sstream>

namespace VELTRA {

namespace {

// Fixed 32-byte value shared with the management agent, which encrypts the keys
// it stores with the same pass phrase unless both are configured otherwise.
const char BuiltInBytes[32] = {'\x56', '\x6c', '\x74', '\x72', '\x2d', '\x4c', '\x41', '\x6b',
                               '\x65', '\x79', '\x44', '\x42', '\x9a', '\x31', '\xc4', '\x07',
                               '\x5e', '\xd2', '\x68', '\x11', '\xf0', '\x3b', '\x8e', '\x24',
                               '\x77', '\x01', '\xb9', '\x4d', '\x62', '\xe5', '\x13', '\x88'};

constexpr int KeyRounds = 2000;

std::mutex g_defaultMutex;
// Built from the byte array because BuiltInPassPhrase is defined further down and so is
// initialised later. The length is given since the array has no terminating null.
std::string g_defaultPassPhrase(BuiltInBytes, sizeof(BuiltInBytes));
std::atomic<ClientKeyMap*> g_instance{nullptr};

struct DerivedKey {
    unsigned char key[32];
    unsigned char iv[16];
};

// No salt goes in, so one pass phrase gives the same key and IV in every process; that is what
// lets the scan server decrypt what the agent encrypted. The expected 32 is the key length of
// AES-256.
DerivedKey derive(const std::string& passPhrase)
{
    DerivedKey out{};
    if (EVP_BytesToKey(EVP_aes_256_cbc(), EVP_md5(), nullptr,
                       reinterpret_cast<const unsigned char*>(passPhrase.data()), static_cast<int>(passPhrase.size()),
                       KeyRounds, out.key, out.iv) != 32)
        throw Poco::Exception("key derivation failed");
    return out;
}

// Works in both directions with OpenSSL's default padding. A 32-byte key encrypts to 48 bytes,
// because whole blocks get a full block of padding, and those 48 decrypt to 32 again. A wrong pass
// phrase normally shows in the final step, where the padding is checked.
std::string aes(const std::string& in, const std::string& passPhrase, bool encrypt)
{
    const DerivedKey k = derive(passPhrase);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k.key, k.iv, encrypt ? 1 : 0) != 1)
        throw Poco::Exception("cipher set-up failed");
    // The output can exceed the input by up to one block of 16 bytes, so 32 spare bytes suffice;
    // the string is cut to its true length at the end.
    std::string out(in.size() + 32, '\0');
    int len = 0;
    int total = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                         reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1)
        throw Poco::Exception("cipher update failed");
    total = len;
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1)
        throw Poco::Exception("key does not decrypt");
    total += len;
    out.resize(static_cast<size_t>(total));
    return out;
}

// A path as the installation names it: without the root of an installation laid out
// below another folder. A root whose name holds "li" would otherwise make every database
// of the folder a key database, the client daemon's report database among them, and each
// reload then fails on its missing table.
std::string installedPath(const std::string& path)
{
    // With the root "/opt/client", "/opt/client/usr/local/share/report.db" becomes
    // "/usr/local/share/report.db", which no longer holds "li". The slash test keeps a root
    // "/opt/a" from being cut off "/opt/ab/x.db".
    const std::string root = Veltra::InstallRoot();
    if (!root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/')
        return path.substr(root.size());
    return path;
}

} // namespace

const std::string ClientKeyMap::BuiltInPassPhrase(BuiltInBytes, sizeof(BuiltInBytes));
const std::string ClientKeyMap::DefaultFolder = "/usr/local/share/";

ClientKeyMap& ClientKeyMap::instance()
{
    // The default is copied under its lock, which is released before the map is built, so a slow
    // first load does not hold up SetDefaultPassPhrase.
    static ClientKeyMap map(Veltra::SystemPath(DefaultFolder), [] {
        std::lock_guard<std::mutex> lock(g_defaultMutex);
        return g_defaultPassPhrase;
    }());
    // The map is announced under the same lock SetDefaultPassPhrase takes: a pass phrase
    // set while the map was being built (after it read the default, before it was
    // announced) is handed to it here, and every later one by SetDefaultPassPhrase.
    static std::once_flag announced;
    std::call_once(announced, [] {
        std::lock_guard<std::mutex> lock(g_defaultMutex);
        g_instance.store(&map);
        if (map.passPhrase() != g_defaultPassPhrase)
            map.SetPassPhrase(g_defaultPassPhrase);
    });
    return map;
}

void ClientKeyMap::SetDefaultPassPhrase(const std::string& passPhrase)
{
    // Held while the map takes the pass phrase, so that two settings reach it in the
    // order they were made.
    std::lock_guard<std::mutex> lock(g_defaultMutex);
    g_defaultPassPhrase = passPhrase;
    if (ClientKeyMap* map = g_instance.load())
        map->SetPassPhrase(passPhrase);
}

ClientKeyMap::ClientKeyMap(const std::string& folder, const std::string& passPhrase,
                           std::chrono::milliseconds minUnknownReloadInterval, Clock clock)
    : m_logger(Poco::Logger::get("remotescankey.ClientKeyMap"))
    , m_folder(folder)
    , m_passPhrase(passPhrase)
    , m_minUnknownReloadInterval(minUnknownReloadInterval)
    , m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    Poco::Crypto::initializeCrypto();
    RebuildDBConnections();
    Update();
}

ClientKeyMap::~ClientKeyMap()
{
    closeConnections();
    m_map.clear();
    Poco::Crypto::uninitializeCrypto();
}

// Takes no lock itself; RebuildDBConnections calls it with m_updateMutex held. Both lists are
// cleared together because m_connectionPaths[i] names the file of m_connections[i].
void ClientKeyMap::closeConnections()
{
    for (sqlite3* db : m_connections)
        sqlite3_close_v2(db);
    m_connections.clear();
    m_connectionPaths.clear();
}

// Leaves m_map alone, so known clients keep their keys until the next Update. It locks
// m_updateMutex itself and must not be called with that mutex held.
void ClientKeyMap::RebuildDBConnections()
{
    std::lock_guard<std::mutex> update(m_updateMutex);
    Poco::ScopedWriteRWLock lock(m_lock);
    closeConnections();
    std::vector<std::string> paths;
    try {
        for (Poco::DirectoryIterator it(m_folder), end; it != end; ++it) {
            const std::string path = it.path().toString();
            // The test takes the whole installed path, folder included: "/usr/local/share/" does
            // not hold "li", "lightagent.db" does.
            if (it.path().getExtension() == "db" && installedPath(path).find("li") != std::string::npos)
                paths.push_back(path);
        }
    } catch (const Poco::Exception& e) {
        // A missing or unreadable folder simply holds no keys.
        m_logger.error("Could not list the key database folder %s: %s", m_folder, e.displayText());
    }
    for (const std::string& path : paths) {
        sqlite3* db = nullptr;
        // Read-only, so a missing file is not created. SQLite usually hands out a handle even when
        // the open fails, so it is closed before the file is skipped.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            m_logger.error("Could not establish DB connection");
            sqlite3_close_v2(db);
            continue;
        }
        sqlite3_busy_timeout(db, 1000);
        m_connections.push_back(db);
        m_connectionPaths.push_back(path);
    }
    if (m_connections.empty())
        m_logger.warning("No data bases available.");
}

std::string ClientKeyMap::passPhrase()
{
    std::lock_guard<std::mutex> lock(m_passPhraseMutex);
    return m_passPhrase;
}

// The lock ends before Update, which reads the pass phrase through passPhrase() and would
// otherwise wait for this very thread.
void ClientKeyMap::SetPassPhrase(const std::string& passPhrase)
{
    {
        std::lock_guard<std::mutex> lock(m_passPhraseMutex);
        m_passPhrase = passPhrase;
    }
    Update();
}

// Reloads all databases as one step: if one cannot be read, the result is false and m_map stays as
// it was. With no database open there are no rows, so the map is emptied and the result is true.
bool ClientKeyMap::Update()
{
    // Checked in a scope of its own, because RebuildDBConnections locks m_updateMutex again.
    bool empty;
    {
        std::lock_guard<std::mutex> update(m_updateMutex);
        empty = m_connections.empty();
    }
    if (empty)
        RebuildDBConnections();

    // Held to the end, so that reloads cannot overlap and an older reading cannot replace a newer
    // one.
    std::lock_guard<std::mutex> update(m_updateMutex);
    std::vector<PeerEntry> rows;
    for (size_t i = 0; i < m_connections.size(); ++i) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(m_connections[i], "SELECT client_id,aes_key FROM lightagent;", -1, &stmt, nullptr);
        while (rc == SQLITE_OK) {
            const int step = sqlite3_step(stmt);
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW) {
                rc = step;
                break;
            }
            PeerEntry row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const std::string name = sqlite3_column_name(stmt, c);
                // The agent binds aes_key as a BLOB. It is read as text first and its length asked
                // for afterwards, so that the length fits the converted value.
                const unsigned char* text = sqlite3_column_text(stmt, c);
                const std::string value = text ? std::string(reinterpret_cast<const char*>(text),
                                                             static_cast<size_t>(sqlite3_column_bytes(stmt, c)))
                                               : std::string();
                if (name == "client_id")
                    row.clientId = value;
                else if (name == "aes_key")
                    row.key = value;
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_OK) {
            m_logger.information("Failed sql: on %s", Poco::Path(m_connectionPaths[i]).getFileName());
            m_logger.information(Poco::format("SELECT %s, %s FROM %s;", std::string("client_id"),
                                              std::string("aes_key"), std::string("lightagent")));
            m_logger.error("SQL error: %s", std::string(sqlite3_errmsg(m_connections[i])));
            sqlite3_finalize(stmt);
            return false;
        }
        sqlite3_finalize(stmt);
    }

    // Decrypting (thousands of digest rounds per key) happens before the write lock
    // is taken, so handshakes are not held up by a reload.
    struct Decrypted {
        std::string clientId;
        std::unique_ptr<ClientKeyTupelEntry> entry;
    };
    const std::string phrase = passPhrase();
    std::vector<Decrypted> decrypted;
    std::set<std::string> seen;
    for (const PeerEntry& row : rows) {
        // Noted before decrypting, so a client whose key does not decrypt keeps its former entry.
        // With A and B in the map and rows for an undecryptable A and a new C, A keeps its old
        // key, C is added and B is erased below.
        seen.insert(row.clientId);
        try {
            auto entry = std::make_unique<ClientKeyTupelEntry>();
            entry->key = DecryptKey(row.key, phrase);
            m_logger.information("Client %s has a key of %z bytes", row.clientId, entry->key.size());
            entry->cipher = makeCipher(entry->key);
            decrypted.push_back({row.clientId, std::move(entry)});
        } catch (const Poco::Exception& e) {
            m_logger.error("Poco::Exception while initializing cipher: %s", e.displayText());
        } catch (const std::exception& e) {
            m_logger.error("Std::exception no cipher: %s", std::string(e.what()));
        }
    }

    Poco::ScopedWriteRWLock lock(m_lock);
    for (Decrypted& d : decrypted) {
        auto it = m_map.find(d.clientId);
        // An unchanged key keeps its entry and with it the same cipher object. If two databases
        // hold one client, the row read last wins.
        if (it == m_map.end() || it->second->key != d.entry->key) {
            m_logger.information("Create new cipher for peer: %s", d.clientId);
            m_map[d.clientId] = std::move(d.entry);
        }
    }
    for (auto it = m_map.begin(); it != m_map.end();) {
        if (!seen.count(it->first))
            it = m_map.erase(it);
        else
            ++it;
    }
    return true;
}

// An Update limited in rate: with an interval of 5000 ms and a reload at 0, a call at 4999 returns
// false and one at 5000 reloads. True means that a reload was tried, not that it succeeded.
bool ClientKeyMap::UpdateForUnknownIdentity()
{
    {
        std::lock_guard<std::mutex> lock(m_unknownMutex);
        const auto now = m_clock();
        if (m_unknownReloaded && now - m_lastUnknownReload < m_minUnknownReloadInterval)
            return false;
        // Noted before the reload, so that calls arriving within the interval return at once
        // instead of queueing for m_updateMutex.
        m_unknownReloaded = true;
        m_lastUnknownReload = now;
    }
    Update();
    return true;
}

// An unknown client gives an entry with both fields empty, and no reload. The key returned is the
// decrypted one, whereas the rows in Update carry the stored form in the same type.
PeerEntry ClientKeyMap::GetKey(const std::string& clientId)
{
    Poco::ScopedReadRWLock lock(m_lock);
    auto it = m_map.find(clientId);
    if (it == m_map.end()) {
        m_logger.error("No cipher for: %s", clientId);
        return {};
    }
    return {clientId, it->second->key};
}

std::vector<PeerEntry> ClientKeyMap::GetAllKeys()
{
    Poco::ScopedReadRWLock lock(m_lock);
    std::vector<PeerEntry> out;
    for (const auto& [id, entry] : m_map)
        out.push_back({id, entry->key});
    return out;
}

// The caller shares ownership, so the cipher outlives a reload that replaces or erases the entry.
std::shared_ptr<Poco::Crypto::Cipher> ClientKeyMap::GetCipher(const std::string& clientId)
{
    Poco::ScopedReadRWLock lock(m_lock);
    auto it = m_map.find(clientId);
    if (it == m_map.end()) {
        m_logger.error("No cipher for: %s", clientId);
        return {};
    }
    return it->second->cipher;
}

std::string ClientKeyMap::GetGuid()
{
    Poco::ScopedReadRWLock lock(m_lock);
    if (m_map.empty()) {
        m_logger.error("Map <= 0");
        return {};
    }
    return m_map.begin()->first;
}

// Expects the stored, encrypted form in row.key. If it does not decrypt, the former entry stays.
// An entry that no database holds lasts only until the next successful Update.
void ClientKeyMap::UpdateMapEntry(PeerEntry& row)
{
    try {
        auto entry = std::make_unique<ClientKeyTupelEntry>();
        entry->key = DecryptKey(row.key, passPhrase());
        m_logger.information("Client %s has a key of %z bytes", row.clientId, entry->key.size());
        entry->cipher = makeCipher(entry->key);
        Poco::ScopedWriteRWLock lock(m_lock);
        m_map[row.clientId] = std::move(entry);
    } catch (const Poco::Exception& e) {
        m_logger.error("Poco::Exception while initializing cipher: %s", e.displayText());
    } catch (const std::exception& e) {
        m_logger.error("Std::exception no cipher: %s", std::string(e.what()));
    }
}

// The argument here is a client's decrypted key, not the database's pass phrase; Poco derives the
// AES key and IV from it.
std::shared_ptr<Poco::Crypto::Cipher> ClientKeyMap::makeCipher(const std::string& passPhrase)
{
    Poco::Crypto::CipherKey key("aes-256-cbc", passPhrase, "", KeyRounds, "md5");
    return std::shared_ptr<Poco::Crypto::Cipher>(Poco::Crypto::CipherFactory::defaultFactory().createCipher(key));
}

std::string ClientKeyMap::EncryptKey(const std::string& plainKey, const std::string& passPhrase)
{
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    // Zero turns line breaks off. The close further down writes the last Base64 group, without
    // which the end of the text would be missing. A 32-byte key gives 48 encrypted bytes and so 64
    // characters.
    encoder.rdbuf()->setLineLength(0);
    encoder << aes(plainKey, passPhrase, true);
    encoder.close();
    return out.str();
}

std::string ClientKeyMap::DecryptKey(const std::string& storedKey, const std::string& passPhrase)
{
    for (char c : storedKey) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/' || c == '=' || c == '\r' || c == '\n';
        if (!ok)
            throw Poco::DataFormatException("stored key is not Base64");
    }
    std::istringstream in(storedKey);
    Poco::Base64Decoder decoder(in);
    std::string cipherText((std::istreambuf_iterator<char>(decoder)), std::istreambuf_iterator<char>());
    // Padding turns even an empty key into one block of 16 bytes, so EncryptKey never yields an
    // empty or uneven length. Its 64 characters decode to 48 bytes, three blocks.
    if (cipherText.empty() || cipherText.size() % 16 != 0)
        throw Poco::DataFormatException("stored key has no whole cipher blocks");
    return aes(cipherText, passPhrase, false);
}

} // namespace VELTRA
