// The agent's settings groups: which exist, their defaults, the files behind them and the
// parsing of the client daemon's replies.
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/SettingsManager.h"

#include "b2bconnect/HqsConfigFile.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/ConfigSettingParser.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/UpdateStatusSettingParser.h"
#include "vlavcommon/FastBase64.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <sys/stat.h>

using namespace B2B;
using VELTRA::FastBase64;

namespace {

// Permission bits including set-id and sticky bits, or -1 when stat fails, so a missing file
// cannot be confused with a file of mode 0.
int Mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Members are built in declaration order and destroyed in reverse, so the temporary root is in
// place before the manager is constructed and outlives it. Init() is left to the tests, because
// several must put files in place first.
class SettingsTest : public ::testing::Test {
protected:
    VeltraTesting::TempRoot root;
    SettingsManager manager;
};

TEST_F(SettingsTest, FreshInstallationGetsItsGroupsAndDefaults)
{
    manager.Init();
    // The connection file is created empty and private.
    EXPECT_EQ(root.readFile("/etc/veltra/hqs.cfg"), "");
    EXPECT_EQ(Mode(root("/etc/veltra/hqs.cfg")), 0600);
    EXPECT_TRUE(manager.Setting(GroupId::CHQS));
    // The first four groups are backed by files this fresh root lacks; the next test writes those
    // files and finds the groups. HQSC is a module id and names no group.
    for (unsigned int absent : {GroupId::CAVC, GroupId::CB2B, GroupId::CSSR, GroupId::CNET, ModuleId::HQSC})
        EXPECT_FALSE(manager.Setting(absent)) << VELTRA::FourCharText(absent);
    for (unsigned int present : {GroupId::SSOA, GroupId::SSMB, GroupId::SSUS, GroupId::MMVS, GroupId::SSUP,
                                 GroupId::SPUP, GroupId::SSCF, GroupId::CSTA, GroupId::CSUS, GroupId::CSUP,
                                 GroupId::CPUS, GroupId::CMVS, GroupId::CSCF})
        EXPECT_TRUE(manager.Setting(present)) << VELTRA::FourCharText(present);
    // Without a scan profile file the profiles read an empty one of the agent's.
    EXPECT_TRUE(Poco::File(root("/var/log/veltra/vlav.ini")).exists());

    const auto soa = manager.Setting(GroupId::SSOA);
    // The fallback passed to a getter mostly differs from the expected value, so a missing key is
    // noticed: MaxFileSize is asked for with fallback 1 and must return 0.
    EXPECT_EQ(soa->getString("ProfileID", ""), "SOA");
    EXPECT_EQ(soa->getUInt64("MaxArchiveSize", 0), 300u);
    EXPECT_EQ(soa->getUInt64("MaxFileSize", 1), 0u);
    EXPECT_TRUE(soa->getBool("Heuristic", false));
    EXPECT_FALSE(soa->getBool("CheckSystemArea", true));
    EXPECT_EQ(soa->getEnum("FileAction", 9), 0u);
    const auto config = manager.Setting(GroupId::SSCF);
    EXPECT_TRUE(config->getBool("AllowUserSetting", false));
    EXPECT_TRUE(config->getBool("AllowUserUpdate", false));
    EXPECT_FALSE(config->getBool("AllowUserScan", false));
    const auto status = manager.Setting(GroupId::CSTA);
    EXPECT_FALSE(status->getBool("HQSConnected", true));
    EXPECT_FALSE(status->getBool("Activated", true));

    // The command-socket form of a group is never empty, even for a group without values.
    const std::string text = manager.toString(GroupId::SPUP);
    ASSERT_FALSE(text.empty());
    // The text form is the Base64 of the group's own toString(), so decoding it must give that
    // string back.
    EXPECT_EQ(FastBase64::Decode(text), manager.Setting(GroupId::SPUP)->toString());
    // An id without a group gives an empty string, which therefore stands apart from a group that
    // merely has no values.
    EXPECT_EQ(manager.toString(ModuleId::HQSC), "");
    // Both GUI look-ups lead to the one report queue, here for the numbers 501 and 0.
    EXPECT_EQ(manager.GuiReportQueue(501), manager.ReportQueue());
    EXPECT_EQ(manager.GUIJobReportQueue(0), manager.ReportQueue());
}

TEST_F(SettingsTest, FilesPresentAtStartBecomeReadOnlyGroups)
{
    // The files have to exist before Init(), since that is when it is settled which of these
    // groups there are.
    root.writeFile("/etc/veltra/b2bclient.ini", "MaxConcurrentDetectionSync = 5\n");
    root.writeFile("/etc/veltra/avclient.properties", "a = 1\n");
    root.writeFile("/etc/veltra/vlav.ini", "EngineA.LibPath = /x\n");
    root.writeFile("/var/log/veltra/systeminfo.txt", "cpu = x\n");
    manager.Init();
    const auto b2b = manager.Setting(GroupId::CB2B);
    ASSERT_TRUE(b2b);
    // The fallback 100 differs from the file's 5, so the value must come from the file.
    EXPECT_EQ(b2b->getInt32("MaxConcurrentDetectionSync", 100), 5);
    // Re-read at every look-up; writes through the group are ignored.
    root.writeFile("/etc/veltra/b2bclient.ini", "MaxConcurrentDetectionSync = 7\n");
    // A new look-up sees 7 without another Init().
    EXPECT_EQ(manager.Setting(GroupId::CB2B)->getInt32("MaxConcurrentDetectionSync", 100), 7);
    manager.Setting(GroupId::CB2B)->setInt32("MaxConcurrentDetectionSync", 1);
    // The attempt to set 1 leaves the file's text exactly as it was.
    EXPECT_EQ(root.readFile("/etc/veltra/b2bclient.ini"), "MaxConcurrentDetectionSync = 7\n");
    EXPECT_EQ(manager.Setting(GroupId::CSSR)->getString("EngineA.LibPath", ""), "/x");
    EXPECT_TRUE(manager.Setting(GroupId::CAVC));
    EXPECT_TRUE(manager.Setting(GroupId::CNET));
    // With a scan profile of its own under /etc/veltra, the empty substitute is not created.
    EXPECT_FALSE(Poco::File(root("/var/log/veltra/vlav.ini")).exists());
}

TEST_F(SettingsTest, FilesAppearingLaterStayWithoutAGroup)
{
    manager.Init();
    root.writeFile("/etc/veltra/b2bclient.ini", "AllowUserConfigWithoutHQS = true\n");
    // Init() ran without the file, so the id still has no group although the file exists by now.
    EXPECT_FALSE(manager.Setting(GroupId::CB2B));
}

TEST_F(SettingsTest, ConnectionFileIsReadAfreshAndChangedKeyByKey)
{
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = one\n");
    ::chmod(root("/etc/veltra/hqs.cfg").c_str(), 0644); // as an installer may leave it
    manager.Init();
    const auto hqs = manager.Setting(GroupId::CHQS);
    // Another writer (the token refresh) changes the file after the look-up.
    ASSERT_TRUE(VELTRA::HqsConfigFile::Update(manager.HqsPath(),
                                              [](auto& config) { config.setString("Token", "Bearer fresh"); }));
    // This object was looked up before the token was written. Setting one key must not put the
    // older content back, or the fresh token would be lost.
    hqs->setString("SecondaryHQS", "two");
    const auto again = manager.Setting(GroupId::CHQS);
    // Three writers' values stand side by side: the token from the update, the second server set
    // through the group and the first server from the original file.
    EXPECT_EQ(again->getString("Token", ""), "Bearer fresh");
    EXPECT_EQ(again->getString("SecondaryHQS", ""), "two");
    EXPECT_EQ(again->getString("MainHQS", ""), "one");
    // The file began as 0644 and must be owner-only after start-up and the two changes.
    EXPECT_EQ(Mode(manager.HqsPath()), 0600);
}

TEST_F(SettingsTest, ConnectionFileThatCannotBeCreatedEndsStartUp)
{
    // Removes the directory with its content, so there is no place to create hqs.cfg in. Init()
    // must then throw instead of going on without the connection group.
    Poco::File(root("/etc/veltra")).remove(true);
    EXPECT_THROW(manager.Init(), Poco::Exception);
}

TEST_F(SettingsTest, DaemonRepliesBecomeTheirGroups)
{
    manager.Init();
    VeltraTesting::LogCapture log("SettingsManager");
    // An empty reply yields no group and no log entry, unlike the malformed replies further down,
    // which each log an error.
    EXPECT_FALSE(manager.ParseMessage(GroupId::CSUP, ""));
    EXPECT_EQ(log.count(), 0u);

    // A client configuration with the options password: stored, never logged.
    auto local = VELTRA::ConfigSettingParser::CreateConfigSettingPointer();
    local->setBool("AllowUserScan", true);
    local->setString("OptionPassword", "options-secret");
    // A reply is the Base64 of a setting's text, the same form manager.toString() produces.
    const auto config = manager.ParseMessage(GroupId::CSCF, FastBase64::Encode(local->toString()));
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->getBool("AllowUserScan", false));
    // Compares pointers: the look-up returns the very object that ParseMessage() handed out.
    EXPECT_EQ(manager.Setting(GroupId::CSCF), config);
    // Later replies update the object holders already have.
    local->setBool("AllowUserScan", false);
    // The second reply must return the same pointer as the first. The value is then read through
    // the old pointer, so a holder sees the change without a new look-up.
    EXPECT_EQ(manager.ParseMessage(GroupId::CSCF, FastBase64::Encode(local->toString())), config);
    EXPECT_FALSE(config->getBool("AllowUserScan", true));

    auto status = VELTRA::UpdateStatusSettingParser::CreateUpdateStatusSettingPtr();
    // Repeated values are addressed by index; entry 0 must survive encoding, parsing and a fresh
    // look-up.
    status->setRepeatedString("Name", 0, "BD");
    status->setRepeatedString("Version", 0, "7.1");
    const auto parsed = manager.ParseMessage(GroupId::CSUS, FastBase64::Encode(status->toString()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(manager.Setting(GroupId::CSUS)->getRepeatedString("Version", 0, ""), "7.1");

    // Two kinds of bad reply: text that is not an encoded setting, and valid Base64 around broken
    // content. Both give an empty result and an error naming the configuration concerned.
    EXPECT_FALSE(manager.ParseMessage(GroupId::CSUP, "not base64 settings"));
    EXPECT_FALSE(manager.ParseMessage(GroupId::CSCF, FastBase64::Encode("{broken")));
    EXPECT_TRUE(log.contains("signature update configuration parser error", Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(log.contains("Stable Configuration parser error", Poco::Message::PRIO_ERROR));
    // The content is well formed here; it is refused because SSOA is not among the types
    // ParseMessage() handles.
    EXPECT_FALSE(manager.ParseMessage(GroupId::SSOA, FastBase64::Encode(local->toString())));
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "can not parse the given message. type not included."));
    // Base64 can be reversed by anyone, so a log line quoting the encoded reply would reveal the
    // password in it.
    for (const auto& text : log.texts())
        EXPECT_EQ(text.find(FastBase64::Encode(local->toString())), std::string::npos) << text;
}

} // namespace
