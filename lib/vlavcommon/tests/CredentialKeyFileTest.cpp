// The credential key setting: the root-only file every program reads at start, its
// built-in default, and what a file that holds no key or that other users may read gives.
#include "vlavcommon/CredentialKeyFile.h"
#include "vlavcommon/UglyCryptor.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "testing/UserProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace {

using VELTRA::CredentialKey;
using VELTRA::CredentialKeyFile;
using VELTRA::UglyCryptor;

const std::string Hex = "00112233445566778899aabbccddeeff";

class CredentialKeyFileTest : public ::testing::Test {
protected:
    void TearDown() override { CredentialKey::Reset(); }

    void Write(const std::string& content, mode_t mode) const
    {
        root.writeFile(CredentialKeyFile::Location, content);
        ASSERT_EQ(::chmod(CredentialKeyFile::Path().c_str(), mode), 0);
    }
    bool Load() { return CredentialKeyFile::Load(Poco::Logger::get("CredentialKeyFileTest")); }

    VeltraTesting::TempRoot root;
    VeltraTesting::LogCapture log{"CredentialKeyFileTest"};
};

TEST_F(CredentialKeyFileTest, TheFileLiesBelowTheInstallationRoot)
{
    EXPECT_EQ(CredentialKeyFile::Path(), root("/etc/veltra/credential.key"));
}

TEST_F(CredentialKeyFileTest, WhatEachFileGives)
{
    CredentialKey::Bytes key{};
    ASSERT_TRUE(CredentialKey::SetFromHex(Hex));
    key = CredentialKey::Get();
    const struct {
        const char* name;
        const char* content; // nullptr: no file
        mode_t mode;
        bool fromFile;
        const char* logged; // the start of the one line logged, "" for none
    } cases[] = {
        {"no file", nullptr, 0600, false, ""},
        {"the key", "00112233445566778899aabbccddeeff", 0600, true, ""},
        {"the key and an editor's line end", "00112233445566778899AABBCCDDEEFF\r\n", 0600, true, ""},
        {"the key readable by others", "00112233445566778899aabbccddeeff\n", 0644, true,
         "The credential key file"},
        {"too short", "00112233445566778899aabbccddeef\n", 0600, false, "The credential key file"},
        {"two line ends", "00112233445566778899aabbccddeeff\n\n", 0600, false, "The credential key file"},
        {"no hexadecimal", "the secret of the installation", 0600, false, "The credential key file"},
        {"empty", "", 0600, false, "The credential key file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(CredentialKeyFile::Path());
        if (c.content)
            Write(c.content, c.mode);
        // A key set before never stays: each load starts from the built-in one.
        ASSERT_TRUE(CredentialKey::SetFromHex("ffeeddccbbaa99887766554433221100"));
        log.clear();
        EXPECT_EQ(Load(), c.fromFile);
        EXPECT_EQ(CredentialKey::Get(), c.fromFile ? key : CredentialKey::Default());
        if (*c.logged == '\0') {
            EXPECT_EQ(log.count(), 0u);
        } else {
            ASSERT_EQ(log.count(), 1u);
            EXPECT_EQ(log.entries().front().text.rfind(c.logged, 0), 0u) << log.entries().front().text;
            EXPECT_EQ(log.entries().front().priority,
                      c.fromFile ? Poco::Message::PRIO_WARNING : Poco::Message::PRIO_ERROR);
        }
    }
}

TEST_F(CredentialKeyFileTest, AFolderInItsPlaceGivesTheBuiltInKey)
{
    std::filesystem::create_directories(CredentialKeyFile::Path());
    EXPECT_FALSE(Load());
    EXPECT_TRUE(CredentialKey::IsDefault());
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "cannot be read"));
}

// The GUI and the tray of an ordinary user speak to the daemon in the built-in key, even
// where a careless mode would let them read the file.
TEST_F(CredentialKeyFileTest, AProgramOfAnotherUserKeepsTheBuiltInKey)
{
    Write(Hex + "\n", 0644);
    VeltraTesting::UserProcess user(65534, [this](const std::function<void()>&) {
        const bool loaded = Load();
        return !loaded && CredentialKey::IsDefault() && log.count() == 0 ? 0 : 1;
    });
    EXPECT_EQ(user.wait(), 0);
}

TEST_F(CredentialKeyFileTest, ScramblingWithAKeyGivenIsScramblingWithThatKeySet)
{
    ASSERT_TRUE(CredentialKey::SetFromHex(Hex));
    const CredentialKey::Bytes key = CredentialKey::Get();
    const std::string scrambled = UglyCryptor::Encrypt("password");
    CredentialKey::Reset();
    EXPECT_EQ(UglyCryptor::Encrypt("password", key), scrambled);
    EXPECT_EQ(UglyCryptor::Decrypt(scrambled, key), "password");
    EXPECT_NE(UglyCryptor::Decrypt(scrambled), "password");
    EXPECT_EQ(UglyCryptor::Encrypt("password", CredentialKey::Default()), UglyCryptor::Encrypt("password"));
}

} // namespace
