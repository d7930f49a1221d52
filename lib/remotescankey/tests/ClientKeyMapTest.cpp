/*
 * Checks how ClientKeyMap loads client keys from SQLite files: the stored cipher format, which
 * files of a folder count as key databases, what a reload keeps or drops, and how the pass phrase
 * and the reload interval act. Most tests write a database with writeDb, build a map on its
 * folder, rewrite the file and compare lookups before and after an update. The tests that depend
 * on the installation root redirect it to a temporary folder before they resolve a path.
 */
#include "remotescankey/ClientKeyMap.h"

#include "testing/TempRoot.h"
#include "vlutil/SystemPath.h"

#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using VELTRA::ClientKeyMap;

namespace {

// Writes a key database the way the agent does: the key encrypted, Base64 text.
void writeDb(const std::string& path, const std::vector<std::pair<std::string, std::string>>& rows,
             bool encrypt = true, const std::string& pass = ClientKeyMap::BuiltInPassPhrase)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The table is dropped and made again in the same file, so each call replaces all rows of an
    // earlier one. It has no unique constraint on client_id, which lets a test store the same id
    // twice.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE IF EXISTS lightagent; CREATE TABLE lightagent (client_id TEXT, aes_key "
                               "TEXT, last_update TEXT);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (const auto& [id, key] : rows) {
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO lightagent(client_id,aes_key) VALUES(?,?)", -1, &stmt, nullptr),
                  SQLITE_OK);
        const std::string stored = encrypt ? ClientKeyMap::EncryptKey(key, pass) : key;
        sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 2, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

// Points VELTRA_ROOT at `path` (created) while it lives.
class ScopedRoot {
public:
    explicit ScopedRoot(const std::string& path)
    {
        std::filesystem::create_directories(path);
        // The old value is copied into a string before setenv runs, because the pointer getenv
        // returns may no longer be valid after the environment changes.
        if (const char* previous = std::getenv("VELTRA_ROOT"))
            m_previous = previous;
        ::setenv("VELTRA_ROOT", path.c_str(), 1);
    }
    ~ScopedRoot()
    {
        if (m_previous)
            ::setenv("VELTRA_ROOT", m_previous->c_str(), 1);
        else
            ::unsetenv("VELTRA_ROOT");
    }
    // A copy would restore VELTRA_ROOT a second time, possibly while another ScopedRoot is in
    // force.
    ScopedRoot(const ScopedRoot&) = delete;
    ScopedRoot& operator=(const ScopedRoot&) = delete;

private:
    // Without a value when the variable was not set before; the destructor then unsets it, which
    // is not the same as setting it to an empty string.
    std::optional<std::string> m_previous;
};

} // namespace

TEST(ClientKeyMapTest, StoredFormatIsWhatPocoCipherWritesWithThePassPhrase)
{
    // The explicit length keeps the zero byte in the middle from ending the text. The 31 bytes
    // also take in the literal's own terminator, so the plain text ends in a zero byte as well.
    const std::string plain("client\0key with binary \xff bytes", 31);
    // The expected text comes from Poco directly. A changed cipher name, iteration count or digest
    // in ClientKeyMap thus shows here even if EncryptKey and DecryptKey still agree with each
    // other.
    Poco::Crypto::CipherKey key("aes-256-cbc", ClientKeyMap::BuiltInPassPhrase, "", 2000, "md5");
    Poco::AutoPtr<Poco::Crypto::Cipher> cipher(Poco::Crypto::CipherFactory::defaultFactory().createCipher(key));
    const std::string agentText = cipher->encryptString(plain, Poco::Crypto::Cipher::ENC_BASE64_NO_LF);
    EXPECT_EQ(ClientKeyMap::EncryptKey(plain, ClientKeyMap::BuiltInPassPhrase), agentText);
    EXPECT_EQ(ClientKeyMap::DecryptKey(agentText, ClientKeyMap::BuiltInPassPhrase), plain);
    EXPECT_EQ(ClientKeyMap::BuiltInPassPhrase.size(), 32u);
    EXPECT_THROW(ClientKeyMap::DecryptKey(agentText, "another pass phrase of 32 bytes!"), Poco::Exception);
    EXPECT_THROW(ClientKeyMap::DecryptKey("not*base64", ClientKeyMap::BuiltInPassPhrase), Poco::Exception);
}

// The installation's root is no part of the path that must hold "li": whatever the root's
// name (a random temporary one, or one that holds "li" itself), the same files are key
// databases.
TEST(ClientKeyMapTest, OpensOnlyDatabasesWhosePathHoldsLi)
{
    VeltraTesting::TempDir base;
    for (const std::string name : {"root", "client-lib-root"}) {
        SCOPED_TRACE(name);
        const std::string rootPath = base / name;
        ScopedRoot root(rootPath);
        const std::string folder = Veltra::SystemPath(ClientKeyMap::DefaultFolder);
        std::filesystem::create_directories(folder);
        // Of the three files only clients.db qualifies. ScanReport.db has no "li" in its path
        // below the root; lightagent.sqlite has it, but does not end in ".db". The names are
        // appended without a separator, so DefaultFolder has to end in a slash.
        writeDb(folder + "clients.db", {{"c-1", "key-one"}, {"c-2", "key-two"}});
        writeDb(folder + "ScanReport.db", {{"r-1", "report"}});
        writeDb(folder + "lightagent.sqlite", {{"s-1", "sqlite"}});
        ClientKeyMap map(folder);
        const auto all = map.GetAllKeys();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].clientId, "c-1");
        EXPECT_EQ(all[0].key, "key-one");
        EXPECT_EQ(all[1].clientId, "c-2");
        EXPECT_EQ(map.GetKey("c-2").key, "key-two");
        EXPECT_EQ(map.GetKey("r-1").key, "");
        EXPECT_EQ(map.GetKey("s-1").clientId, "");
        EXPECT_EQ(map.GetGuid(), "c-1");
        EXPECT_TRUE(map.GetCipher("c-1"));
        EXPECT_FALSE(map.GetCipher("nobody"));

        // The report database as the client daemon has it (no key table) does not make
        // a reload fail.
        std::filesystem::remove(folder + "ScanReport.db");
        sqlite3* report = nullptr;
        ASSERT_EQ(sqlite3_open((folder + "ScanReport.db").c_str(), &report), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(report, "CREATE TABLE jobs (id INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(report);
        writeDb(folder + "clients.db", {{"c-1", "key-one"}, {"c-3", "key-three"}});
        map.RebuildDBConnections();
        // A missing table in a key database makes Update return false (see the failed-query test),
        // so true here means that ScanReport.db was not taken for one.
        EXPECT_TRUE(map.Update());
        EXPECT_EQ(map.GetKey("c-3").key, "key-three");
    }
}

TEST(ClientKeyMapTest, ReloadFollowsTheDatabase)
{
    VeltraTesting::TempDir dir;
    const std::string db = dir / "lightagent.db";
    writeDb(db, {{"a", "old-a"}, {"b", "key-b"}});
    ClientKeyMap map(dir.path());
    ASSERT_EQ(map.GetKey("a").key, "old-a");

    // A changed key, a removed client, a duplicate id (the last row wins) and a
    // row that does not decrypt (no entry for a new id).
    writeDb(db, {{"a", "first-a"}, {"a", "new-a"}, {"c", "key-c"}});
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    // Both rows fail, but at different steps: '@@@' is not Base64, while 'AAAA' decodes to three
    // bytes, which cannot be a whole 16-byte cipher block.
    ASSERT_EQ(sqlite3_exec(h, "INSERT INTO lightagent(client_id,aes_key) VALUES('d','@@@'),('e','AAAA')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    EXPECT_TRUE(map.Update());
    EXPECT_EQ(map.GetKey("a").key, "new-a");
    EXPECT_EQ(map.GetKey("b").key, "");
    EXPECT_EQ(map.GetKey("c").key, "key-c");
    EXPECT_EQ(map.GetKey("d").clientId, "");
    EXPECT_EQ(map.GetKey("e").clientId, "");
    // Only "a" and "c" are left: "b" is gone from the table, the two rows of "a" make one entry,
    // and "d" and "e" add none.
    EXPECT_EQ(map.GetAllKeys().size(), 2u);
}

TEST(ClientKeyMapTest, FailedQueryLeavesTheMapAndEmptyFolderHoldsNothing)
{
    VeltraTesting::TempDir dir;
    writeDb(dir / "lightagent.db", {{"a", "key-a"}});
    ClientKeyMap map(dir.path());
    ASSERT_EQ(map.GetKey("a").key, "key-a");
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "lightagent.db").c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "DROP TABLE lightagent", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
    EXPECT_FALSE(map.Update());
    // A failed reload must not empty the map: clients known before keep their keys until a query
    // succeeds again.
    EXPECT_EQ(map.GetKey("a").key, "key-a");

    VeltraTesting::TempDir empty;
    ClientKeyMap none(empty.path());
    EXPECT_TRUE(none.GetAllKeys().empty());
    EXPECT_EQ(none.GetGuid(), "");
    // A folder that does not exist is no error: there is nothing to query, so Update succeeds with
    // an empty map.
    ClientKeyMap missing(empty / "no-such-folder");
    EXPECT_TRUE(missing.Update());
    EXPECT_TRUE(missing.GetAllKeys().empty());
}

TEST(ClientKeyMapTest, PassPhraseIsASetting)
{
    VeltraTesting::TempDir dir;
    const std::string custom = "0123456789abcdef0123456789abcdef";
    writeDb(dir / "lightagent.db", {{"a", "key-a"}}, true, custom);
    ClientKeyMap map(dir.path());
    EXPECT_EQ(map.GetKey("a").key, "");
    // The new pass phrase takes effect without an Update call by the test: the very next GetKey
    // finds the row that did not decrypt before.
    map.SetPassPhrase(custom);
    EXPECT_EQ(map.GetKey("a").key, "key-a");
}

// The process-wide map and the pass phrase the remote server sets at its start can meet in
// either order, also while the map is being built: the map always ends up with the pass
// phrase. Each round is a fresh process, whose map does not exist yet.
TEST(ClientKeyMapTest, ThePassPhraseReachesTheProcessWideMapWhateverTheOrder)
{
    VeltraTesting::TempRoot root;
    const std::string custom = "0123456789abcdef0123456789abcdef";
    std::filesystem::create_directories(root("/usr/local/share"));
    // The row is encrypted with the custom pass phrase, so a map left with the built-in one has no
    // key for "a". That is how a child detects a lost pass phrase.
    writeDb(root("/usr/local/share/lightagent.db"), {{"a", "key-a"}}, true, custom);
    int lost = 0;
    for (int round = 0; round < 20; ++round) {
        // The parent must not touch ClientKeyMap::instance() itself, or every later child would
        // inherit a map that is already built and there would be no race to test.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::atomic<int> ready{0};
            std::thread first([&] {
                ++ready;
                // Each thread spins until both have counted themselves in, so that building the
                // map and setting the pass phrase start as close together as possible.
                while (ready < 2) {
                }
                ClientKeyMap::instance();
            });
            std::thread second([&] {
                ++ready;
                while (ready < 2) {
                }
                // In odd rounds the setter gives way first, which favours the order where the map
                // is being built before the pass phrase arrives.
                if (round % 2 == 1)
                    std::this_thread::yield();
                ClientKeyMap::SetDefaultPassPhrase(custom);
            });
            // Both calls must be over before the result is judged. The child then leaves through
            // _exit, so neither the destructor of `root` nor exit handlers taken over from the
            // parent run in it.
            first.join();
            second.join();
            ::_exit(ClientKeyMap::instance().GetKey("a").key == "key-a" ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal fails the test here instead of being counted as a round.
        ASSERT_TRUE(WIFEXITED(status));
        lost += WEXITSTATUS(status);
    }
    EXPECT_EQ(lost, 0) << "rounds whose map lost the pass phrase";
}

TEST(ClientKeyMapTest, UnknownIdentityReloadsAtMostOncePerInterval)
{
    VeltraTesting::TempDir dir;
    const std::string db = dir / "lightagent.db";
    writeDb(db, {{"a", "key-a"}});
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The clock reads `now` by reference, so `now` is declared before the map and outlives it;
    // moving it forward replaces real waiting.
    ClientKeyMap map(dir.path(), ClientKeyMap::BuiltInPassPhrase, std::chrono::milliseconds(5000),
                     [&now] { return now; });
    writeDb(db, {{"a", "key-a"}, {"b", "key-b"}});
    EXPECT_TRUE(map.UpdateForUnknownIdentity());
    EXPECT_EQ(map.GetKey("b").key, "key-b");
    writeDb(db, {{"a", "key-a"}, {"b", "key-b"}, {"c", "key-c"}});
    // 4999 ms after the granted reload is still inside the 5000 ms interval, so the call is
    // refused and "c" stays unknown. One more millisecond reaches exactly 5000, which is enough.
    now += std::chrono::milliseconds(4999);
    EXPECT_FALSE(map.UpdateForUnknownIdentity());
    EXPECT_EQ(map.GetKey("c").key, "");
    now += std::chrono::milliseconds(1);
    EXPECT_TRUE(map.UpdateForUnknownIdentity());
    EXPECT_EQ(map.GetKey("c").key, "key-c");
}
