/*
 * Checks the SQLite store of light agent keys: inserting, updating, replacing, deleting and
 * listing rows, the stored form of a key, the mode of the file and recovery from a folder that
 * cannot be opened. The fixture gives each test its own temporary folder and reads or alters the
 * database through separate SQLite connections, so results do not rest on the storage's own
 * answers alone. Several tests open the same folder with ClientKeyMap as well, because both
 * classes must agree on file name, format and pass phrase.
 */
#include "remotescankey/LightAgentClientStorage.h"

#include "remotescankey/ClientKeyMap.h"
#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>

using VELTRA::ClientKeyMap;
using VELTRA::LightAgentClientStorage;
using Key = LightAgentClientStorage::ClientKey;

namespace {

class Storage : public testing::Test {
protected:
    // The folder is not created here: the storage has to make it, and it makes only this one level
    // below the existing temporary folder.
    std::string folder() const { return dir / "share"; }
    std::string file() const { return folder() + "/lightagent.db"; }

    // One column of one row, read by SQL of our own (empty when no row).
    std::string column(const std::string& clientId, const std::string& name, int* type = nullptr)
    {
        sqlite3* db = nullptr;
        // Opened read-only, so a missing file is reported as an error instead of being created
        // empty by the check itself.
        EXPECT_EQ(sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        // SQL parameters can stand for values but not for column names, so the name is joined into
        // the text and only the id is bound.
        const std::string sql = "SELECT " + name + ", typeof(" + name + ") FROM lightagent WHERE client_id = ?";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        sqlite3_bind_text(st, 1, clientId.c_str(), -1, SQLITE_TRANSIENT);
        std::string out;
        if (sqlite3_step(st) == SQLITE_ROW) {
            // The text is fetched before its length is asked, so that the byte count belongs to
            // the converted value.
            out.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                       static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            if (type)
                *type = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))) == "blob"
                            ? SQLITE_BLOB
                            : SQLITE_TEXT;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    void exec(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // Starts from a fresh list each time, since SelectAll appends to the list it is given.
    std::list<Key> all(LightAgentClientStorage& storage)
    {
        std::list<Key> keys;
        EXPECT_TRUE(storage.SelectAll(keys));
        return keys;
    }

    // A member of the fixture, so it outlives the storages and maps that a test body creates in
    // it.
    VeltraTesting::TempDir dir;
};

TEST_F(Storage, CreatesTheMissingFolderAndASecretFileThatTheScanServerReads)
{
    LightAgentClientStorage storage(folder());
    Key a{"agent-a", "key of agent a"};
    // The apostrophe would break an SQL text that was put together by joining strings, and the
    // zero byte would cut short a key handled as a C string.
    Key quote{"it's agent b", std::string("bin\0ary\xff", 8)};
    ASSERT_TRUE(storage.InsertKey(a));
    ASSERT_TRUE(storage.InsertKey(quote));

    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The scan server's own reader finds both keys.
    ClientKeyMap map(folder());
    EXPECT_EQ(map.GetKey("agent-a").key, a.key);
    EXPECT_EQ(map.GetKey("it's agent b").key, quote.key);

    // And so does this storage, also after a restart.
    LightAgentClientStorage again(folder());
    Key found{"it's agent b", ""};
    ASSERT_TRUE(again.SelectKey(found));
    EXPECT_EQ(found.key, quote.key);
    EXPECT_EQ(all(again).size(), 2u);
}

TEST_F(Storage, StoresTheKeyAsOneLineOfBase64BoundAsABlob)
{
    LightAgentClientStorage storage(folder());
    struct Case {
        std::string key;
        size_t base64Length;
    };
    // The cipher pads to the next full 16-byte block and Base64 turns each 3 bytes begun into 4
    // characters: 16 bytes become 32, then 44 characters; 0 become 16, then 24; 100 become 112,
    // then 152. None of these block sizes is divisible by 3, hence the closing '='. The last case
    // is long enough to be wrapped by an encoder that breaks lines.
    const Case cases[] = {{std::string(16, 'k'), 44}, {"", 24}, {std::string(100, 'x'), 152}};
    int n = 0;
    for (const Case& c : cases) {
        Key key{"client-" + std::to_string(n++), c.key};
        ASSERT_TRUE(storage.InsertKey(key));
        int type = 0;
        const std::string stored = column(key.clientId, "aes_key", &type);
        EXPECT_EQ(stored.size(), c.base64Length) << c.key.size();
        EXPECT_EQ(stored.find('\n'), std::string::npos);
        EXPECT_EQ(stored.back(), '=');
        EXPECT_EQ(type, SQLITE_BLOB);
        EXPECT_EQ(ClientKeyMap::DecryptKey(stored, ClientKeyMap::BuiltInPassPhrase), c.key);
    }
}

TEST_F(Storage, InsertUpdateReplaceAndDeleteKeepOneRowPerClient)
{
    LightAgentClientStorage storage(folder());
    EXPECT_TRUE(all(storage).empty());
    EXPECT_TRUE(storage.Reset());

    Key a{"a", "k1"};
    ASSERT_TRUE(storage.InsertKey(a));
    // A second insert of the id fails and keeps the stored key.
    VeltraTesting::LogCapture log("remotescankey.LightAgentClientStorage");
    Key again{"a", "other"};
    // InsertKey never overwrites. The refusal shows both as the return value and as exactly one
    // log line, and the key read back is still the first one.
    EXPECT_FALSE(storage.InsertKey(again));
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.texts()[0].rfind("Execution failed: ", 0), 0u) << log.texts()[0];
    Key read{"a", ""};
    ASSERT_TRUE(storage.SelectKey(read));
    EXPECT_EQ(read.key, "k1");

    // Update of an unknown id succeeds and creates nothing; delete of one too.
    Key unknown{"nobody", "k"};
    EXPECT_TRUE(storage.UpdateKey(unknown));
    EXPECT_TRUE(storage.DeleteKey(unknown));
    EXPECT_EQ(all(storage).size(), 1u);

    // The trigger stamps an updated row.
    exec("UPDATE lightagent SET last_update = '2000-01-01 00:00:00'");
    Key changed{"a", "k2"};
    ASSERT_TRUE(storage.UpdateKey(changed));
    // Compared with a fixed date long past rather than with the previous stamp, since two stamps
    // made within the same second could be equal.
    EXPECT_NE(column("a", "last_update"), "2000-01-01 00:00:00");
    exec("UPDATE lightagent SET last_update = '2000-01-01 00:00:00'");
    Key replaced{"a", "k3"};
    ASSERT_TRUE(storage.ReplaceOrInsertKey(replaced));
    EXPECT_NE(column("a", "last_update"), "2000-01-01 00:00:00");
    Key b{"b", "kb"};
    // For an id not yet stored ReplaceOrInsertKey adds a row, where UpdateKey above succeeded
    // without adding one.
    ASSERT_TRUE(storage.ReplaceOrInsertKey(b));

    auto keys = all(storage);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.front().clientId, "a");
    EXPECT_EQ(keys.front().key, "k3");

    ASSERT_TRUE(storage.DeleteKey(b));
    EXPECT_EQ(all(storage).size(), 1u);
    ASSERT_TRUE(storage.Reset());
    EXPECT_TRUE(all(storage).empty());
}

TEST_F(Storage, SelectAllAppendsAndKeepsRowsThatDoNotDecryptWithAnEmptyKey)
{
    LightAgentClientStorage storage(folder());
    Key good{"good", "secret"};
    ASSERT_TRUE(storage.InsertKey(good));
    // Another tool's rows: one stored as text, one not Base64, one another pass phrase's.
    exec("INSERT INTO lightagent (client_id, aes_key) VALUES ('text', '" +
         ClientKeyMap::EncryptKey("as text", ClientKeyMap::BuiltInPassPhrase) + "'), ('junk', 'not*base64'), "
         "('foreign', '" + ClientKeyMap::EncryptKey("x", "another pass phrase") + "')");

    VeltraTesting::LogCapture log("remotescankey.LightAgentClientStorage");
    std::list<Key> keys{{"already", "there"}};
    ASSERT_TRUE(storage.SelectAll(keys));
    // One entry that was in the list before plus four rows: good, text, junk and foreign. Rows
    // that do not decrypt are still listed, so that a caller sees the client exists.
    ASSERT_EQ(keys.size(), 5u);
    std::map<std::string, std::string> byId;
    // Looked up by id, so the test does not depend on the order in which the rows come back.
    for (const Key& k : keys)
        byId[k.clientId] = k.key;
    EXPECT_EQ(byId["already"], "there");
    EXPECT_EQ(byId["good"], "secret");
    EXPECT_EQ(byId["text"], "as text");
    EXPECT_EQ(byId["junk"], "");
    EXPECT_EQ(byId["foreign"], "");
    // At least one line each for the junk and the foreign row; no line may contain the key that
    // did decrypt.
    EXPECT_GE(log.count(), 2u);
    for (const std::string& line : log.texts())
        EXPECT_EQ(line.find("secret"), std::string::npos);
}

TEST_F(Storage, APassPhraseSettingIsSharedWithTheScanServer)
{
    const std::string custom(32, '\x42');
    LightAgentClientStorage storage(folder());
    // Set before the insert, because the key is encrypted with the pass phrase in force at that
    // moment. A map with the built-in one then finds no key for the row.
    storage.SetPassPhrase(custom);
    Key a{"a", "key"};
    ASSERT_TRUE(storage.InsertKey(a));
    ClientKeyMap map(folder(), custom);
    EXPECT_EQ(map.GetKey("a").key, "key");
    ClientKeyMap builtIn(folder());
    EXPECT_EQ(builtIn.GetKey("a").key, "");
}

TEST_F(Storage, AnUnusableFolderIsRetriedOnTheNextUse)
{
    // The folder's parent is missing: only one level is created.
    const std::string deep = dir / "missing/share";
    VeltraTesting::LogCapture log("remotescankey.LightAgentClientStorage");
    LightAgentClientStorage storage(deep);
    ASSERT_FALSE(log.texts().empty());
    EXPECT_EQ(log.texts()[0], "Unable to open database path: " + deep);
    std::list<Key> keys;
    EXPECT_FALSE(storage.SelectAll(keys));
    Key a{"a", "k"};
    EXPECT_FALSE(storage.InsertKey(a));

    // Only the parent is made here. The same storage object must then create "share" and open the
    // database on its next call, without being constructed again.
    std::filesystem::create_directories(dir / "missing");
    EXPECT_TRUE(storage.SelectAll(keys));
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(storage.InsertKey(a));
    // `keys` is still empty at this point, so the single entry is the row just inserted; the
    // insert refused earlier left nothing behind.
    EXPECT_TRUE(storage.SelectAll(keys));
    EXPECT_EQ(keys.size(), 1u);
}

TEST_F(Storage, AnOlderFileKeepsItsRowsAndBecomesPrivate)
{
    {
        LightAgentClientStorage storage(folder());
        Key a{"a", "k"};
        ASSERT_TRUE(storage.InsertKey(a));
    }
    // Loosens the mode as an older file might have it; opening the folder again must bring it back
    // to 0600 without losing the row.
    ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
    LightAgentClientStorage storage(folder());
    EXPECT_EQ(all(storage).size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

} // namespace
