/*
 * Pins the constants that the two ends of a connection and the setting classes share: command
 * words with their numbers, key tables with their sizes and positions, and socket paths. The
 * expected numbers and names are written out here instead of being taken from the headers, so a
 * moved or inserted entry makes a test fail. Command words are checked in both directions, from
 * number to word and from a request text back to number and payload.
 */
#include "vlavclientintf/CommandWords.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/SocketPaths.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <stdexcept>

namespace {

TEST(CommandWords, FortyNineDistinctUpperCaseWords)
{
    ASSERT_EQ(VELTRA::VLAVCLIENTCOMMANDKEYS.size(), 49u);
    ASSERT_EQ(VELTRA::VLAVCLIENTCOMMAND_COUNT, 49);
    std::set<std::string> distinct(VELTRA::VLAVCLIENTCOMMANDKEYS.begin(), VELTRA::VLAVCLIENTCOMMANDKEYS.end());
    EXPECT_EQ(distinct.size(), 49u);
    for (const std::string& word : VELTRA::VLAVCLIENTCOMMANDKEYS) {
        // At least one letter and the line feed; the inner loop stops one short of the end to
        // leave the line feed out. The digit 2 is let through for words such as B2BPGMUPDATEDONE.
        ASSERT_GE(word.size(), 2u);
        EXPECT_EQ(word.back(), '\n') << word;
        for (size_t n = 0; n + 1 < word.size(); ++n)
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(word[n])) || word[n] == '2') << word;
    }
}

TEST(CommandWords, NumbersAndWords)
{
    struct {
        int number;
        const char* word;
    } cases[] = {
        {VELTRA::CMD_GETCONFIG, "GETCONFIG\n"},
        {VELTRA::CMD_CONFIG, "CONFIG\n"},
        {VELTRA::CMD_SIGUPDATESETTING, "SIGUPDATESETTING\n"},
        {VELTRA::CMD_GETSTATUS, "GETSTATUS\n"},
        {VELTRA::CMD_JOBSTATUS, "JOBSTATUS\n"},
        {VELTRA::CMD_GETHQSSIGUPDATESETTING, "GETHQSSIGUPDATESETTING\n"},
        {VELTRA::CMD_STATUS, "STATUS\n"},
        {VELTRA::CMD_B2BPGMUPDATEDONE, "B2BPGMUPDATEDONE\n"},
        {VELTRA::CMD_GETJOBREPORT, "GETJOBREPORT\n"},
    };
    // Runs parallel to the cases above and needs one number for each of them, in the same order.
    // Without it, a constant and its word could move together and the lookup would still agree.
    const int expectedNumbers[] = {0, 10, 17, 21, 27, 36, 37, 41, 46};
    size_t n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.number, expectedNumbers[n++]);
        EXPECT_EQ(VELTRA::CommandWord(c.number), c.word);
        // The payload holds a line feed of its own, so the request must be split at the first one
        // only: "GETCONFIG\npayload\nline" gives command 0 and the payload "payload\nline".
        auto parsed = VELTRA::ParseCommandRequest(std::string(c.word) + "payload\nline");
        ASSERT_TRUE(parsed) << c.word;
        EXPECT_EQ(parsed->command, c.number);
        EXPECT_EQ(parsed->payload, "payload\nline");
    }
    // 22 letters and the line feed.
    EXPECT_EQ(VELTRA::CommandWord(VELTRA::CMD_GETHQSSIGUPDATESETTING).size(), 23u);
    // Valid numbers run from 0 to 48, so these are the first ones outside at either end.
    EXPECT_THROW(VELTRA::CommandWord(49), std::out_of_range);
    EXPECT_THROW(VELTRA::CommandWord(-1), std::out_of_range);
}

TEST(CommandWords, RequestParsingComparesWholeWords)
{
    // SIGUPDATE is also the start of SIGUPDATESETTING; the line feed closes the word and keeps the
    // two apart. An empty payload is accepted.
    auto bare = VELTRA::ParseCommandRequest("SIGUPDATE\n");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->command, VELTRA::CMD_SIGUPDATE);
    EXPECT_EQ(bare->payload, "");

    // In order: no line feed, a word cut short, one too long, lower case, a blank inside, an empty
    // word and an empty request.
    const char* refused[] = {"SIGUPDATE", "CONFI\n", "CONFIGX\n", "config\n", "GET CONFIG\n", "\n", ""};
    for (const char* request : refused)
        EXPECT_FALSE(VELTRA::ParseCommandRequest(request)) << request;
}

TEST(KeyTables, SizesAndPositionsOthersRelyOn)
{
    // Each row refers to the real table and pins one position in it; a table with several
    // positions to pin has several rows. Index 8 of 9 in HQSInfoKeys, for example, is the last
    // key.
    struct {
        const std::vector<std::string>& table;
        size_t size;
        size_t index;
        const char* key;
    } cases[] = {
        {VELTRA::StatusKeys, 6, 3, "ScanServerRunning"},
        {VELTRA::HQSInfoKeys, 9, 8, "ScriptCheckSum"},
        {VELTRA::ModuleVersionKeys, 4, 2, "LastSuccessfulUpdateTimeStamp"},
        {VELTRA::MonitorSettingKeys, 5, 4, "ReactiveTimeStamp"},
        {VELTRA::PermissionSettingKeys, 6, 5, "OptionPassword"},
        {VELTRA::AccountSettingKeys, 8, 6, "MultiDeviceUrl"},
        {VELTRA::AccountSettingKeys, 8, 7, "Language"},
        {VELTRA::ProxySettingKeys, 5, 3, "ProxyPassword"},
        {VELTRA::UpdateSettingKeys, 4, 3, "AutoUpdateBySync"},
        {VELTRA::UpdateStatusSettingKeys, 9, 8, "UpdateServerVersion"},
        {VELTRA::JobStatusSettingKeys, 6, 5, "LastExecuteDate"},
        {VELTRA::JobSettingKeys, 35, 9, "UseAllCPU"},
        {VELTRA::JobSettingKeys, 35, 20, "StartDate"},
        {VELTRA::JobSettingKeys, 35, 34, "UserID"},
        {VELTRA::ScanProfileSettingKeys, 20, 15, "ExcludePaths"},
        {VELTRA::ScanProfileSettingKeys, 20, 19, "NoRootKit"},
        {VELTRA::ReportKeys, 27, 12, "UserIp"},
        {VELTRA::ReportKeys, 27, 23, "URL"},
        {VELTRA::ReportKeys, 27, 26, "ReportProfileIDs"},
        {VELTRA::HostAddressKeys, 2, 1, "Port"},
        {VELTRA::AESKeyKeys, 2, 0, "ClientGUID"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.table.size(), c.size) << c.key;
        // at() throws if a table has become too short, where an index operator would read past its
        // end.
        EXPECT_EQ(c.table.at(c.index), c.key);
        std::set<std::string> distinct(c.table.begin(), c.table.end());
        EXPECT_EQ(distinct.size(), c.table.size()) << "duplicate key in the table of " << c.key;
    }
    EXPECT_EQ(VELTRA::AESKeyKeysMap.at(VELTRA::AESKeyClientKey), "ClientKey");
    EXPECT_EQ(VELTRA::AESKeyKeysMap.at(VELTRA::AESKeyClientGUID), "ClientGUID");

    // The update settings combine account, proxy and update tables: the
    // reserved account positions must not collide with any of their keys.
    std::set<std::string> combined;
    for (const auto* table : {&VELTRA::AccountSettingKeys, &VELTRA::ProxySettingKeys, &VELTRA::UpdateSettingKeys})
        combined.insert(table->begin(), table->end());
    // The set drops repeated keys, so 8 + 5 + 4 = 17 entries remain only if no key occurs in two
    // of the tables.
    EXPECT_EQ(combined.size(), 8u + 5u + 4u);
}

TEST(SocketPaths, LieBelowTheInstallationRoot)
{
    // The root has to be in place before the paths are asked for, and it also builds the expected
    // paths.
    VeltraTesting::TempRoot root;
    EXPECT_EQ(VELTRA::ScanserverSocketPath(), root("/var/run/veltra/avsock"));
    EXPECT_EQ(VELTRA::AVClientSocketPath(), root("/var/run/veltra/avclient"));
    EXPECT_EQ(VELTRA::MSSocketPath(), root("/var/run/veltra/mssock"));
}

} // namespace
