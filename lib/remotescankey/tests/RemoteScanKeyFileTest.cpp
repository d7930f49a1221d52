// Where the key-database pass phrase is read from and how it is written.
#include "remotescankey/RemoteScanKeyFile.h"

#include "remotescankey/ClientKeyMap.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace {

using VELTRA::RemoteScanKeyFile;

// Gives 0 when the file cannot be examined, which cannot be mistaken for the expected 0600.
unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

// Just the start of each warning is compared, with the setting's name already filled in; the rest
// holds a path that differs from run to run.
const std::string ReadFromTheFormerSetting = "The key-database pass phrase is read from the setting "
                                            "RemoteServer.ClientKeyPassword of vlav.ini";
const std::string FormerSettingUnused = "The setting RemoteServer.ClientKeyPassword of vlav.ini, which every user "
                                        "may read, is no longer used";

TEST(RemoteScanKeyFile, TheFileComesFirstThenTheFormerSettingThenTheBuiltInValue)
{
    VeltraTesting::TempRoot root;
    VeltraTesting::LogCapture log("test.RemoteScanKeyFile");
    Poco::Logger& logger = Poco::Logger::get("test.RemoteScanKeyFile");
    EXPECT_EQ(RemoteScanKeyFile::Path(), root("/etc/veltra/remotescan.key"));
    // A null `file` means that no file exists, while "" means one that exists but is empty. Both
    // fall through to the former setting, and to the built-in value when that is empty too.
    const struct {
        const char* name;
        const char* file; // nullptr: no file
        std::string former;
        std::string expected;
        const std::string* warning; // nullptr: none
    } rows[] = {
        {"nothing anywhere", nullptr, "", VELTRA::ClientKeyMap::BuiltInPassPhrase, nullptr},
        {"only the former setting", nullptr, "former", "former", &ReadFromTheFormerSetting},
        {"the file alone", "from the file", "", "from the file", nullptr},
        {"the file and the former setting", "from the file", "former", "from the file", &FormerSettingUnused},
        {"the file with a line end", "edited\n", "", "edited", nullptr},
        {"the file with a carriage return and a line end", "edited\r\n", "", "edited", nullptr},
        {"an empty file", "", "former", "former", &ReadFromTheFormerSetting},
        {"an empty file alone", "\n", "", VELTRA::ClientKeyMap::BuiltInPassPhrase, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts without the file of the row before; remove does not complain when there
        // is none.
        std::filesystem::remove(RemoteScanKeyFile::Path());
        if (row.file)
            root.writeFile("/etc/veltra/remotescan.key", row.file);
        // Cleared for each row, so that a count of 0 proves that this very Read gave no warning.
        log.clear();
        EXPECT_EQ(RemoteScanKeyFile::Read(row.former, logger), row.expected);
        if (row.warning)
            EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_WARNING, *row.warning));
        else
            EXPECT_EQ(log.count(), 0u);
    }
}

TEST(RemoteScanKeyFile, WritingLeavesTheOwnersFileAloneInPlace)
{
    VeltraTesting::TempRoot root;
    Poco::Logger& logger = Poco::Logger::get("test.RemoteScanKeyFile");
    const std::string path = RemoteScanKeyFile::Path();
    // Also a file an administrator left readable by others is replaced by the owner's own.
    root.writeFile("/etc/veltra/remotescan.key", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // The length is given because of the zero byte inside. The value does not end in a line feed,
    // so Read returns it unchanged, byte for byte.
    const std::string binary("\x01\x00\xff pass", 8);
    ASSERT_TRUE(RemoteScanKeyFile::Write(binary));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(root.readFile("/etc/veltra/remotescan.key"), binary);
    EXPECT_EQ(RemoteScanKeyFile::Read("former", logger), binary);
    // Nothing of the writing is left beside it.
    std::size_t entries = 0;
    // Counts every name that begins with remotescan.key, so a temporary file left under the same
    // name with a suffix would raise the count to 2.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root("/etc/veltra")))
        entries += entry.path().filename().string().rfind("remotescan.key", 0) == 0 ? 1 : 0;
    EXPECT_EQ(entries, 1u);

    ASSERT_TRUE(RemoteScanKeyFile::Remove());
    EXPECT_FALSE(std::filesystem::exists(path));
    // The second call finds no file and still reports success. Read afterwards falls back to the
    // built-in value, as no former setting is passed.
    EXPECT_TRUE(RemoteScanKeyFile::Remove());
    EXPECT_EQ(RemoteScanKeyFile::Read("", logger), VELTRA::ClientKeyMap::BuiltInPassPhrase);
}

TEST(RemoteScanKeyFile, TheFormerSettingIsKnownInAnyLetterCase)
{
    EXPECT_TRUE(RemoteScanKeyFile::IsSettingKey("RemoteServer.ClientKeyPassword"));
    EXPECT_TRUE(RemoteScanKeyFile::IsSettingKey("remoteserver.clientkeypassword"));
    // The whole name must match: a longer key that merely begins with the setting's name is a
    // different setting.
    EXPECT_FALSE(RemoteScanKeyFile::IsSettingKey("RemoteServer.ClientKeyPasswordX"));
    EXPECT_FALSE(RemoteScanKeyFile::IsSettingKey("RemoteServer.ServerIpPort"));
}

} // namespace
