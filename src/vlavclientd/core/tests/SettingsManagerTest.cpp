/*
 * Runs a settings manager against a temporary file tree and looks at both ends of its work: the
 * objects it answers for each group and the Base64 files it keeps under /etc/veltra. Init builds
 * the groups from defaults or saved files, ParseMessage swaps in an object read from a message,
 * and a writer thread carries changes to disk until Stop writes the last state. Because of that
 * thread, a test polls for a file or calls Stop before it reads one.
 */
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/SettingsManager.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/FastBase64.h"

#include <Poco/File.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

using namespace VELTRA;
using VELTRA::FastBase64;

namespace {

// Joins the parts of one settings text before the whole is encoded. The client configuration and
// program-update texts accepted below have three parts, so the separator stands in them twice; a
// single part without it is refused.
const std::string C = "==VELTRA=COMBINATEDSETTING=VELTRA==";
// The writer never wakes by itself within a test.
constexpr long NeverMilliseconds = 3600 * 1000;

// Waits (bounded) until `done` holds; the writer runs on its own thread.
template <typename Condition>
bool Eventually(Condition done)
{
    // The steady clock keeps the limit at twenty seconds even if the system date is set meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string Decoded(const VeltraTesting::TempRoot& root, const std::string& file)
{
    return FastBase64::Decode(root.readFile(file));
}

class SettingsManagerTest : public ::testing::Test {
protected:
    // As a fixture member it is built before a test's manager and destroyed after it, so the tree
    // outlasts the writer thread, and no test sees another's files.
    VeltraTesting::TempRoot root;
};

TEST_F(SettingsManagerTest, InitBuildsEveryGroupWithItsDefaults)
{
    SettingsManager manager(NeverMilliseconds);
    manager.Init();
    for (unsigned int id : {GroupId::CSUS, GroupId::CPUS, GroupId::CSOA, GroupId::CSOD, GroupId::CSMB, GroupId::CSUP,
                            GroupId::CPUP, GroupId::CSCF, GroupId::CSTA, GroupId::SSOA, GroupId::SSCF, GroupId::SSUP,
                            GroupId::SSUS})
        EXPECT_NE(manager.Setting(id), nullptr) << FourCharText(id);
    // No configuration files: the file-backed groups are absent.
    for (unsigned int id : {GroupId::CAVC, GroupId::CB2B, GroupId::CSSR, GroupId::CNET})
        EXPECT_EQ(manager.Setting(id), nullptr) << FourCharText(id);
    EXPECT_TRUE(Poco::File(root("/var/log/veltra/vlav.ini")).exists());
    EXPECT_EQ(manager.toString(FourCharId("NONE")), "");
    EXPECT_EQ(manager.Setting(FourCharId("NONE")), nullptr);

    auto soa = manager.Setting(GroupId::CSOA);
    EXPECT_EQ(soa->getString("ProfileID", ""), "SOA");
    // The fallback passed to the getter differs from the expected value, here 0 against 300, so a
    // missing key cannot pass for a default.
    EXPECT_EQ(soa->getUInt32("MaxArchiveSize", 0), 300u);
    EXPECT_EQ(soa->getString("MaxFileSize", ""), "0");
    EXPECT_NE(FastBase64::Decode(manager.toString(GroupId::CSMB)).find("\"ProfileID\":\"SMB\""), std::string::npos);
    auto config = manager.Setting(GroupId::CSCF);
    EXPECT_TRUE(config->getBool("AllowUserSetting", false));
    EXPECT_TRUE(config->getBool("AllowUserUpdate", false));
    manager.Stop();
}

// One text offered to one group. When `stored` is true the group must get a new object; otherwise
// it must keep the very object it had.
struct ParseCase {
    const char* name;
    unsigned int id;
    std::string text;
    bool stored;
};

TEST_F(SettingsManagerTest, ParseMessageStoresOnlyTextsTheGroupTakes)
{
    const ParseCase cases[] = {
        {"empty text", GroupId::CSCF, "", false},
        {"no Base64", GroupId::CSOA, "%%%", false},
        {"no settings text", GroupId::CSOA, FastBase64::Encode("{not json"), false},
        {"wrong number of parts", GroupId::CSCF, FastBase64::Encode("{\"MainHQS\":\"x\"}"), false},
        {"a scan profile", GroupId::CSOA, FastBase64::Encode("{\"ProfileID\":\"SOA\",\"MaxFileSize\":\"7\"}"), true},
        {"a client configuration", GroupId::SSCF,
         FastBase64::Encode("{\"MainHQS\":\"h\"}" + C + "{}" + C + "{}"), true},
        {"program-update settings", GroupId::CPUP,
         FastBase64::Encode("{\"UpdateMode\":\"3\",\"UpdateTimeStamp\":\"04:30\"}" + C + "{}" + C + "{}"), true},
        {"program-update settings of one part", GroupId::CPUP, FastBase64::Encode("{\"UpdateMode\":\"3\"}"), false},
        {"program-update settings without Base64", GroupId::CPUP, "%%%", false},
    };
    SettingsManager manager(NeverMilliseconds);
    manager.Init();
    for (const auto& c : cases) {
        // Pointers are compared, not contents: a stored text must answer the object the group now
        // holds, and a refused one must answer null and leave the old object in place. The cases
        // share one manager and run in order, so the refused CPUP texts meet the settings stored
        // just before them.
        auto before = manager.Setting(c.id);
        auto result = manager.ParseMessage(c.id, c.text);
        if (c.stored) {
            ASSERT_NE(result, nullptr) << c.name;
            EXPECT_EQ(result, manager.Setting(c.id)) << c.name;
            EXPECT_NE(result, before) << c.name;
        } else {
            EXPECT_EQ(result, nullptr) << c.name;
            EXPECT_EQ(manager.Setting(c.id), before) << c.name;
        }
    }
    EXPECT_EQ(manager.Setting(GroupId::CSOA)->getString("MaxFileSize", ""), "7");
    EXPECT_EQ(manager.Setting(GroupId::SSCF)->getString("MainHQS", ""), "h");
    EXPECT_EQ(manager.Setting(GroupId::CPUP)->getInt32("UpdateMode", 0), 3);
    // The refused one-part text also had UpdateMode 3 but no time stamp, so it is this value that
    // shows the three-part settings survived it.
    EXPECT_EQ(manager.Setting(GroupId::CPUP)->getString("UpdateTimeStamp", ""), "04:30");
    // A group without a parser keeps its object and answers it.
    auto before = manager.Setting(GroupId::CSTA);
    EXPECT_EQ(manager.ParseMessage(GroupId::CSTA, FastBase64::Encode("{}" + C + "{}" + C + "{}")), before);
    manager.Stop();

    // The program-update settings outlive a restart.
    EXPECT_NE(Decoded(root, "/etc/veltra/offline-pgmupdate.cfg").find("\"UpdateTimeStamp\":\"04:30\""),
              std::string::npos);
    // Uses the same root, and only after the first manager has stopped, so the file is complete
    // when Init reads it.
    SettingsManager again(NeverMilliseconds);
    again.Init();
    EXPECT_EQ(again.Setting(GroupId::CPUP)->getInt32("UpdateMode", 0), 3);
    again.Stop();
}

TEST_F(SettingsManagerTest, SavedGroupsReachTheirFilesPrivatelyAndStopWritesTheLastState)
{
    SettingsManager manager(NeverMilliseconds);
    manager.Init();
    auto profile = manager.Setting(GroupId::CSOD);
    profile->setString("BootScan", "TRUE");
    manager.SaveModuleSetting(GroupId::CSOD, profile);
    ASSERT_TRUE(Eventually([&] { return Poco::File(root("/etc/veltra/offline-sod.cfg")).exists(); }));
    EXPECT_NE(Decoded(root, "/etc/veltra/offline-sod.cfg").find("\"BootScan\":\"TRUE\""), std::string::npos);

    // A change made in place is on disk once the manager has stopped.
    manager.Setting(GroupId::CSOA)->setString("Heuristic", "TRUE");
    // No SaveModuleSetting call announced this change. Setting hands out the manager's own object,
    // so setString alters what the manager holds, and Stop has to write it without being told.
    manager.Stop();
    EXPECT_NE(Decoded(root, "/etc/veltra/offline-soa.cfg").find("\"Heuristic\":\"TRUE\""), std::string::npos);
    for (const char* file : {"/etc/veltra/offline-stable.cfg", "/etc/veltra/offline-pgmupdate.cfg",
                             "/etc/veltra/offline-update.cfg", "/etc/veltra/offline-soa.cfg",
                             "/etc/veltra/offline-sod.cfg", "/etc/veltra/offline-machine.cfg",
                             "/etc/veltra/pgm-update-status.cfg"}) {
        struct stat info {};
        ASSERT_EQ(::stat(root(file).c_str(), &info), 0) << file;
        // The mask drops the file type but keeps the set-id and sticky bits along with the
        // permissions, so 0600 means read and write for the owner and nothing else.
        EXPECT_EQ(info.st_mode & 07777, 0600u) << file;
    }
    // No temporary file is left behind.
    std::vector<std::string> names;
    Poco::File(root("/etc/veltra")).list(names);
    for (const auto& name : names)
        EXPECT_TRUE(name.rfind("offline-", 0) == 0 || name == "pgm-update-status.cfg" || name == "vlav.ini") << name;
}

TEST_F(SettingsManagerTest, WriterRestoresADeletedFileAtItsNextPass)
{
    // With a pass every 20 ms the test can rely on the timer alone: no setting changes after the
    // file is removed, so nothing else asks for a write.
    SettingsManager manager(20);
    manager.Init();
    const std::string file = root("/etc/veltra/offline-soa.cfg");
    ASSERT_TRUE(Eventually([&] { return Poco::File(file).exists(); }));
    Poco::File(file).remove();
    EXPECT_TRUE(Eventually([&] { return Poco::File(file).exists(); }));
    manager.Stop();
}

TEST_F(SettingsManagerTest, ChangeThatCannotBeWrittenIsLoggedKeptAndWrittenOnceThereIsRoom)
{
    VeltraTesting::LogCapture log("AVClient.settingsmanager");
    // The usual pass is an hour away, so the retry after a failed write has to come from the
    // second interval, 20 ms.
    SettingsManager manager(NeverMilliseconds, 20);
    const std::string file = root("/etc/veltra/offline-soa.cfg");
    // Something that is no file stands where the file goes: every write fails, as on a
    // full disk.
    Poco::File(file + "/blocked").createDirectories();
    // The directory must already stand in the way here, because the writer may create the file as
    // soon as the manager is initialised.
    manager.Init();
    auto profile = manager.Setting(GroupId::CSOA);
    profile->setString("Heuristic", "TRUE");
    manager.SaveModuleSetting(GroupId::CSOA, profile);
    // Ends at the bracket, since the reason that follows it in the log is not part of the check.
    const std::string failure = "cannot write " + file + " (";
    ASSERT_TRUE(Eventually([&] { return log.containsPart(failure); }));
    EXPECT_EQ(manager.Setting(GroupId::CSOA)->getString("Heuristic", ""), "TRUE");

    // Once there is room again, the next pass, soon after, writes the change.
    Poco::File(file).remove(true);
    // exists() is asked first because isFile() throws for a missing path, which is what the poll
    // finds between the removal and the next write.
    ASSERT_TRUE(Eventually([&] { return Poco::File(file).exists() && Poco::File(file).isFile(); }));
    EXPECT_NE(Decoded(root, "/etc/veltra/offline-soa.cfg").find("\"Heuristic\":\"TRUE\""), std::string::npos);
    EXPECT_TRUE(Eventually([&] { return log.contains(file + " written again"); }));
    manager.Stop();
    // The failure was logged once, not at every retry.
    std::size_t failures = 0;
    // Adds 1 for each text that begins with the failure message. Counting after Stop means no
    // later pass can add another.
    for (const auto& text : log.texts())
        failures += text.rfind(failure, 0) == 0;
    EXPECT_EQ(failures, 1u);
}

// `stableFile` is the raw content of offline-stable.cfg; `loaded` tells whether its values or the
// defaults must show up after Init.
struct LoadCase {
    const char* name;
    std::string stableFile;
    bool loaded;
};

TEST_F(SettingsManagerTest, OfflineFilesReplaceTheDefaultsOnlyWhenTheyParse)
{
    const std::string stable = "{\"MainHQS\":\"saved\"}" + C + "{\"AllowUserScan\":\"FALSE\"}" + C + "{}";
    std::string oneLine = FastBase64::Encode(stable);
    // Takes the line ends out of the encoder's output, two characters at a time, to get the same
    // Base64 text on a single line; the loader must accept both forms.
    for (auto at = oneLine.find("\r\n"); at != std::string::npos; at = oneLine.find("\r\n"))
        oneLine.erase(at, 2);
    ASSERT_GT(FastBase64::Encode(stable).size(), 72u); // the encoder's form spans lines
    const LoadCase cases[] = {
        {"encoder's lines", FastBase64::Encode(stable), true},
        {"one line", oneLine, true},
        {"no client configuration", FastBase64::Encode("{\"a\":\"b\"}"), false},
        {"no Base64 at all", "!!!!", false},
    };
    for (const auto& c : cases) {
        // A root for each case keeps the files written by one manager's Stop from being loaded by
        // the next.
        VeltraTesting::TempRoot caseRoot;
        caseRoot.writeFile("/etc/veltra/offline-stable.cfg", c.stableFile);
        // This profile is valid in every case, which shows that an unreadable stable file does not
        // keep the other files from loading.
        caseRoot.writeFile("/etc/veltra/offline-soa.cfg", FastBase64::Encode("{\"ProfileID\":\"SOA\"}"));
        SettingsManager manager(NeverMilliseconds);
        manager.Init();
        auto config = manager.Setting(GroupId::CSCF);
        EXPECT_EQ(config->getString("MainHQS", ""), c.loaded ? "saved" : "") << c.name;
        // A loaded configuration replaces the defaults as a whole.
        EXPECT_EQ(config->isFilled("AllowUserSetting"), !c.loaded) << c.name;
        // Holds for two different reasons: without a loaded file the default itself is true, and
        // with one the key is absent and the fallback true is answered.
        EXPECT_TRUE(config->getBool("AllowUserSetting", true)) << c.name;
        // The loaded profile carries no sizes, so none are left.
        EXPECT_FALSE(manager.Setting(GroupId::CSOA)->isFilled("MaxArchiveSize")) << c.name;
        manager.Stop();
    }
}

TEST_F(SettingsManagerTest, EachUserHasOneQueueOfEachKind)
{
    // Init is not called: the queues are handed out without it.
    SettingsManager manager(NeverMilliseconds);
    auto* first = manager.GuiReportQueue(1000);
    EXPECT_EQ(manager.GuiReportQueue(1000), first);
    EXPECT_NE(manager.GuiReportQueue(1001), first);
    EXPECT_NE(manager.GUIJobReportQueue(1000), first);
    EXPECT_EQ(first->try_pop(), nullptr);
    // A queued null pointer is an entry like any other. The plain try_pop() answers null for an
    // empty queue too, so only the overload returning bool can tell the two apart: true for the
    // queued null, then false.
    first->push(nullptr);
    std::shared_ptr<ISettings> out;
    EXPECT_TRUE(first->try_pop(out));
    EXPECT_FALSE(first->try_pop(out));
}

} // namespace
