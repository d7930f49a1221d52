// The real daemon under a temporary root, driven over its command socket.
#include "vlavclientdtest/DaemonFixture.h"

#include "vlavcommon/FastBase64.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <chrono>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

using DaemonTest::Daemon;
using DaemonTest::MaskStamps;
using DaemonTest::Request;
using DaemonTest::RequestAsUser;
using VELTRA::FastBase64;

namespace {

// Separates the three parts of a combined setting; an empty part is still written as "{}", so two
// separators are always expected.
const std::string C = "==VELTRA=COMBINATEDSETTING=VELTRA==";
// Separates the elements of a repeated setting, such as the entries of the module version list.
const std::string R = "==VELTRA=REPEATEDSETTING=VELTRA==";
// The update stamp as it looks once MaskStamps has replaced the time with "S", which lets whole
// replies be compared as text.
const std::string S = "\"MAPSETTINGSUPDATETIMESTAMP\":\"S\"";
using DaemonTest::Nobody;

using DaemonTest::Now;

std::string B64(const std::string& text) { return FastBase64::Encode(text); }

// The scan module records at every pass whether the scan server and the management agent
// run; these tests look at the rest of the status.
std::string WithoutScanChecks(std::string text)
{
    // Keys come sorted, with the stamp between these two. The first entry therefore takes the
    // comma behind it along and the second the comma before it, and what remains is still well
    // formed.
    for (const char* entry : {"\"B2BClientRunning\":\"TRUE\",", "\"B2BClientRunning\":\"FALSE\",",
                              ",\"ScanServerRunning\":\"TRUE\"", ",\"ScanServerRunning\":\"FALSE\""}) {
        const auto at = text.find(entry);
        if (at != std::string::npos)
            text.erase(at, std::string(entry).size());
    }
    // A setting without entries reads as "{}" with no stamp. If only the stamp is left, the scan
    // checks were all there was: the stamp followed by ScanServerRunning shrinks to the stamp
    // alone and is then returned as "{}".
    return text == "{" + S + "}" ? "{}" : text;
}

class DaemonEndToEnd : public DaemonTest::DaemonFixture {
protected:
    // Hides the fixture's Get for the tests of this class, so that a scan pass at an arbitrary
    // moment can't change the result.
    std::string Get(const std::string& word)
    {
        const std::string text = DaemonFixture::Get(word);
        // A prefix test, because a caller may put text after the word, as in "GETSTATUS\ntrailing
        // text".
        return word.rfind("GETSTATUS", 0) == 0 ? WithoutScanChecks(text) : text;
    }
};

struct GetCase {
    const char* word;
    std::string expected;
};

TEST_F(DaemonEndToEnd, FreshDaemonAnswersEveryReadWithItsDefaults)
{
    // Only a part that holds entries carries a stamp. Keys are expected in sorted order, which is
    // why the stamp stands between AllowUserUpdate and nothing in one row, but before
    // MaxArchiveSize in another.
    const GetCase cases[] = {
        {"GETCONFIG", "{}" + C + "{\"AllowUserSetting\":\"TRUE\",\"AllowUserUpdate\":\"TRUE\"," + S + "}" + C + "{}"},
        {"GETSOACONFIG", "{" + S + ",\"MaxArchiveSize\":\"300\",\"MaxFileSize\":\"0\",\"ProfileID\":\"SOA\"}"},
        {"GETSODCONFIG", "{" + S + ",\"ProfileID\":\"SOD\"}"},
        {"GETSIGUPDATESETTING", "{}" + C + "{}" + C + "{}"},
        {"GETPGMUPDATESETTING", "{}" + C + "{}" + C + "{}"},
        {"GETHQSCONFIG", "{}" + C + "{}" + C + "{}"},
        {"GETHQSSOACONFIG", "{" + S + ",\"ProfileID\":\"SOA\"}"},
        {"GETHQSSIGUPDATESETTING", "{}" + C + "{}" + C + "{}"},
        {"GETSTATUS", "{}"},
        {"GETSIGUPDATESTATUS", "{}"},
        {"GETPGMUPDATESTATUS", "{}"},
        // The on-access module is installed, so the version element follows it.
        {"GETMODULEVERSION", "{" + S + ",\"Name\":\"6\"}" + R + "{" + S + ",\"Name\":\"1\",\"Version\":\"15.5.1553\"}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(c.word), c.expected) << c.word;
    // Text after the word of a payload-less command is dropped.
    EXPECT_EQ(Get("GETSTATUS\ntrailing text"), "{}");
    // Asked through Request, since the log level is answered as plain text and not as Base64 like
    // the settings.
    EXPECT_EQ(Request(daemon.SocketPath(), "GETLOGLEVEL\n").value_or("no reply"), "information");
}

// Linux has no "/Volumes", where macOS mounts backup volumes: the daemon starts without a
// word about it.
TEST_F(DaemonEndToEnd, AStartWithoutAVolumesFolderSaysNothingOfIt)
{
    ASSERT_FALSE(std::filesystem::exists(root("/Volumes")));
    ASSERT_EQ(daemon.Terminate(), 0);
    // Terminated first, so the log covers the complete run; the expected line proves that the
    // module got through its start and that the silence below means something.
    EXPECT_TRUE(LogInOrder({"SCOA module initialised"})) << Log();
    EXPECT_EQ(Log().find("/Volumes"), std::string::npos) << Log();
}

struct SetCase {
    const char* word;
    std::string payload;
    const char* readWord;
    std::string expected;
};

TEST_F(DaemonEndToEnd, StoredSettingsAreReadBackAndSurviveARestart)
{
    // A profile sent by its own word replaces the stored one: the default MaxArchiveSize of 300 is
    // no longer there after the first row. Entries come back sorted and stamped, whatever order
    // they were sent in. The first three rows are used again by index after the restart, so keep
    // them in place.
    const SetCase cases[] = {
        {"SOACONFIG", "{\"ProfileID\":\"SOA\",\"MaxFileSize\":\"1024\",\"Heuristic\":\"TRUE\"}", "GETSOACONFIG",
         "{\"Heuristic\":\"TRUE\"," + S + ",\"MaxFileSize\":\"1024\",\"ProfileID\":\"SOA\"}"},
        {"SODCONFIG", "{\"ProfileID\":\"SOD\",\"BootScan\":\"TRUE\"}", "GETSODCONFIG",
         "{\"BootScan\":\"TRUE\"," + S + ",\"ProfileID\":\"SOD\"}"},
        {"SIGUPDATESETTING", "{\"UpdateMode\":\"1\"}" + C + "{\"UserName\":\"abc\"}" + C + "{}", "GETSIGUPDATESETTING",
         "{" + S + ",\"UpdateMode\":\"1\"}" + C + "{" + S + ",\"UserName\":\"abc\"}" + C + "{}"},
        {"HQSCONFIG", "{\"MainHQS\":\"hqs.test:443\"}" + C + "{}" + C + "{}", "GETHQSCONFIG",
         "{" + S + ",\"MainHQS\":\"hqs.test:443\"}" + C + "{}" + C + "{}"},
        {"HQSSOACONFIG", "{\"ProfileID\":\"SOA\",\"Disinfect\":\"TRUE\"}", "GETHQSSOACONFIG",
         "{\"Disinfect\":\"TRUE\"," + S + ",\"ProfileID\":\"SOA\"}"},
        {"HQSSIGUPDATESETTING", "{\"UpdateSource\":\"2\"}" + C + "{}" + C + "{}", "GETHQSSIGUPDATESETTING",
         "{" + S + ",\"UpdateSource\":\"2\"}" + C + "{}" + C + "{}"},
        {"STATUS", "{\"HQSConnected\":\"TRUE\",\"Activated\":\"TRUE\"}", "GETSTATUS",
         "{\"Activated\":\"TRUE\",\"HQSConnected\":\"TRUE\"," + S + "}"},
        {"PGMUPDATESETTING", "{\"UpdateMode\":\"1\"}" + C + "{}" + C + "{}", "GETPGMUPDATESETTING",
         "{" + S + ",\"UpdateMode\":\"1\"}" + C + "{}" + C + "{}"},
    };
    for (const auto& c : cases) {
        // Setting words give no reply even when they succeed, and a failed request is silent as
        // well. Only reading the setting back shows that it was stored.
        EXPECT_TRUE(NoReply(std::string(c.word) + "\n" + B64(c.payload))) << c.word;
        EXPECT_EQ(Get(c.readWord), c.expected) << c.word;
    }
    // "CONFIG" is applied to the local configuration and replies it as stored; both
    // modules hear of it, in order.
    const std::string config = "{}" + C + "{\"AllowUserScan\":\"FALSE\"}" + C + "{\"Enable\":\"TRUE\"}";
    // Unlike the profile words, CONFIG merges: the payload names only AllowUserScan, yet the reply
    // still holds the default AllowUserSetting and AllowUserUpdate.
    auto reply = Request(daemon.SocketPath(), "CONFIG\n" + B64(config));
    ASSERT_TRUE(reply);
    const std::string storedConfig = "{}" + C +
                                     "{\"AllowUserScan\":\"FALSE\",\"AllowUserSetting\":\"TRUE\",\"AllowUserUpdate\":\"TRUE\"," +
                                     S + "}" + C + "{\"Enable\":\"TRUE\"," + S + "}";
    // The reply is taken straight from Request, so it has to be decoded and masked here, and the
    // on-access status removed, before it can be compared.
    EXPECT_EQ(DaemonTest::WithoutOnAccessStatus(MaskStamps(FastBase64::Decode(*reply), started, Now())), storedConfig);
    // A second read makes sure that the reply was what is stored and not just an echo of the
    // request.
    EXPECT_EQ(Get("GETCONFIG"), storedConfig);

    // Ends the daemon before its log and files are examined, and serves as the first half of the
    // restart.
    ASSERT_EQ(daemon.Terminate(), 0);
    EXPECT_TRUE(LogInOrder({"SUPD module notified by UICN, reason 0", "SCOA module notified by UICN, reason 0",
                            "PUPD module notified by UICN, reason 0"}));
    for (const char* file : {"/etc/veltra/offline-stable.cfg", "/etc/veltra/offline-soa.cfg",
                             "/etc/veltra/offline-sod.cfg", "/etc/veltra/offline-update.cfg",
                             "/etc/veltra/offline-pgmupdate.cfg", "/etc/veltra/offline-machine.cfg",
                             "/etc/veltra/pgm-update-status.cfg"}) {
        struct stat info {};
        ASSERT_EQ(::stat(root(file).c_str(), &info), 0) << file;
        // The mask 07777 also covers the set-id and sticky bits, so the mode has to be exactly
        // read and write for the owner.
        EXPECT_EQ(info.st_mode & 07777, 0600u) << file;
    }

    // The same temporary root is used again, so whatever is read from here on came from the files.
    ASSERT_TRUE(daemon.Start());
    EXPECT_EQ(Get("GETCONFIG"), storedConfig);
    EXPECT_EQ(Get("GETSOACONFIG"), cases[0].expected);
    EXPECT_EQ(Get("GETSODCONFIG"), cases[1].expected);
    EXPECT_EQ(Get("GETSIGUPDATESETTING"), cases[2].expected);
    // The management server's layers and the status live in memory only.
    EXPECT_EQ(Get("GETHQSCONFIG"), "{}" + C + "{}" + C + "{}");
    EXPECT_EQ(Get("GETSTATUS"), "{}");
}

TEST_F(DaemonEndToEnd, RequestsThatFailBeforeAHandlerGetNoReply)
{
    // Each entry fails at a different stage: finding the word, looking it up, the missing payload,
    // the decoding, and last the parsing of a text that decodes well but is no configuration.
    const std::string requests[] = {
        "GETCONFIG",             // no line feed
        "GETCONFIGX\n",          // a word is recognised only whole
        "NOSUCHWORD\n",          // unknown word
        "RESERVEDCOMMANDA\n",    // a reserved word
        "SOACONFIG\n",           // empty payload
        "SOACONFIG\n%%%%",       // no Base64
        "CONFIG\n" + B64("not a configuration"),
    };
    for (const auto& request : requests)
        EXPECT_TRUE(NoReply(request)) << request;
    // A malformed text changes nothing.
    EXPECT_EQ(Get("GETSOACONFIG"), "{" + S + ",\"MaxArchiveSize\":\"300\",\"MaxFileSize\":\"0\",\"ProfileID\":\"SOA\"}");
    EXPECT_EQ(Get("GETCONFIG"), "{}" + C + "{\"AllowUserSetting\":\"TRUE\",\"AllowUserUpdate\":\"TRUE\"," + S + "}" + C + "{}");
    ASSERT_EQ(daemon.Terminate(), 0);
    // The log line tells a reserved word, which is recognised, from an unknown one; to the client
    // both look the same.
    EXPECT_TRUE(LogInOrder({"command RESERVEDCOMMANDA is reserved and does nothing"}));
}

TEST_F(DaemonEndToEnd, LogLevelChangesEveryLoggerAndRefusesUnknownNames)
{
    // A change is answered with the level now set; an unknown name gets no answer.
    EXPECT_EQ(Request(daemon.SocketPath(), "LOGLEVEL\nDebug").value_or("no reply"), "debug");
    EXPECT_EQ(Request(daemon.SocketPath(), "GETLOGLEVEL\n").value_or("no reply"), "debug");
    // The refusal has to leave the level alone, which the next read confirms: it is still "debug".
    EXPECT_TRUE(NoReply("LOGLEVEL\nloud"));
    EXPECT_EQ(Request(daemon.SocketPath(), "GETLOGLEVEL\n").value_or("no reply"), "debug");
    // A level may also be given as a number; 4 is Poco's priority for a warning, and the answer
    // uses the name.
    EXPECT_EQ(Request(daemon.SocketPath(), "LOGLEVEL\n4").value_or("no reply"), "warning");
    EXPECT_EQ(Request(daemon.SocketPath(), "GETLOGLEVEL\n").value_or("no reply"), "warning");
    ASSERT_EQ(daemon.Terminate(), 0);
    EXPECT_TRUE(LogInOrder({"can not parse log level loud : "}));
}

TEST_F(DaemonEndToEnd, ChangeHqsRewritesOnlyTheServerAddress)
{
    // Written with "=" but expected back with ":", as the whole file is written anew. Token stands
    // for the entries that have to survive this.
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = old.test\nToken = secret\n");
    ::chmod(root("/etc/veltra/hqs.cfg").c_str(), 0644);
    // Sets the flag to TRUE first; otherwise the FALSE that CHANGEHQS leaves behind could not be
    // told from a flag that was never set.
    EXPECT_TRUE(NoReply("STATUS\n" + B64("{\"HQSConnected\":\"TRUE\"}")));
    EXPECT_TRUE(NoReply("CHANGEHQS\nnew.test:8443"));
    EXPECT_EQ(Get("GETSTATUS"), "{\"HQSConnected\":\"FALSE\"," + S + "}");
    // The new address also shows in the first part of the local configuration, while the
    // permissions in the second part stay as they were.
    EXPECT_EQ(Get("GETCONFIG"), "{" + S + ",\"MainHQS\":\"new.test:8443\"}" + C +
                                    "{\"AllowUserSetting\":\"TRUE\",\"AllowUserUpdate\":\"TRUE\"," + S + "}" + C + "{}");
    const std::string file = root.readFile("/etc/veltra/hqs.cfg");
    EXPECT_NE(file.find("MainHQS: new.test:8443"), std::string::npos) << file;
    EXPECT_NE(file.find("Token: secret"), std::string::npos) << file;
    // The file keeps the mode it had: the management agent and the GUI read it.
    struct stat info {};
    ASSERT_EQ(::stat(root("/etc/veltra/hqs.cfg").c_str(), &info), 0);
    // The mode 0644 differs from the 0600 of the daemon's own settings files, so a file created
    // with that mode would be noticed.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// RequestAsUser gives 1 for a request that was answered and 0 for one that was not. As an accepted
// profile change is silent too, 0 alone doesn't mean refused; the read that follows each request
// decides.
TEST_F(DaemonEndToEnd, OtherUsersAreHeldToTheirPermissions)
{
    const std::string defaults = "{}" + C + "{\"AllowUserSetting\":\"TRUE\",\"AllowUserUpdate\":\"TRUE\"," + S + "}" + C + "{}";
    // Reads are open; the management server's words and the server switch are root's.
    EXPECT_EQ(RequestAsUser(daemon.SocketPath(), "GETCONFIG\n", Nobody), 1);
    // The explicit std::string gives all elements of the list one type, without which the loop
    // would not compile.
    for (const std::string& request :
         {"HQSCONFIG\n" + B64("{\"MainHQS\":\"evil.test\"}" + C + "{}" + C + "{}"), std::string("CHANGEHQS\nevil.test"),
          "STATUS\n" + B64("{\"Activated\":\"TRUE\"}"), "HQSSOACONFIG\n" + B64("{\"ProfileID\":\"SOA\",\"Disinfect\":\"TRUE\"}")})
        EXPECT_EQ(RequestAsUser(daemon.SocketPath(), request, Nobody), 0) << request;
    // Read as the test's own user: every setting that the refused requests named must still have
    // its starting value.
    EXPECT_EQ(Get("GETHQSCONFIG"), "{}" + C + "{}" + C + "{}");
    EXPECT_EQ(Get("GETHQSSOACONFIG"), "{" + S + ",\"ProfileID\":\"SOA\"}");
    EXPECT_EQ(Get("GETSTATUS"), "{}");
    EXPECT_EQ(Get("GETCONFIG"), defaults);

    // With AllowUserSetting a user may change a profile ...
    EXPECT_EQ(RequestAsUser(daemon.SocketPath(), "SODCONFIG\n" + B64("{\"ProfileID\":\"SOD\",\"BootScan\":\"TRUE\"}"), Nobody), 0);
    EXPECT_EQ(Get("GETSODCONFIG"), "{\"BootScan\":\"TRUE\"," + S + ",\"ProfileID\":\"SOD\"}");
    // ... but a user's configuration never touches the server address or the permissions,
    // and a user who is no administrator does not switch the monitor off: such a text is
    // refused whole.
    EXPECT_EQ(RequestAsUser(daemon.SocketPath(),
                            "CONFIG\n" + B64("{\"MainHQS\":\"evil.test\"}" + C + "{\"AllowUserSetting\":\"TRUE\",\"AllowUserUpdate\":\"FALSE\"}" + C +
                                             "{\"Enable\":\"FALSE\"}"),
                            Nobody),
              0);
    // Enable set to FALSE condemns the whole text, so even the parts that would merely have been
    // ignored have no effect.
    EXPECT_EQ(Get("GETCONFIG"), defaults);
    // The same text without Enable is answered, but the address and the permissions in it are
    // dropped: AllowUserUpdate stays TRUE.
    EXPECT_EQ(RequestAsUser(daemon.SocketPath(),
                            "CONFIG\n" + B64("{\"MainHQS\":\"evil.test\"}" + C + "{\"AllowUserSetting\":\"TRUE\",\"AllowUserUpdate\":\"FALSE\"}" + C + "{}"),
                            Nobody),
              1);
    EXPECT_EQ(Get("GETCONFIG"), defaults);

    // Once the management server withdraws the permissions, profile changes are refused
    // and the monitor state stays as it is.
    EXPECT_TRUE(NoReply("HQSCONFIG\n" + B64("{}" + C + "{\"AllowUserMonitor\":\"FALSE\",\"AllowUserSetting\":\"FALSE\"}" + C + "{}")));
    // Asks for FALSE where TRUE is stored, so a change that slipped through would be visible in
    // the next read.
    EXPECT_EQ(RequestAsUser(daemon.SocketPath(), "SODCONFIG\n" + B64("{\"ProfileID\":\"SOD\",\"BootScan\":\"FALSE\"}"), Nobody), 0);
    EXPECT_EQ(Get("GETSODCONFIG"), "{\"BootScan\":\"TRUE\"," + S + ",\"ProfileID\":\"SOD\"}");
    // Answered, unlike the attempt to set Enable to FALSE above, yet the value isn't stored: the
    // read below still has an empty third part.
    EXPECT_EQ(RequestAsUser(daemon.SocketPath(), "CONFIG\n" + B64("{}" + C + "{}" + C + "{\"Enable\":\"TRUE\"}"), Nobody), 1);
    EXPECT_EQ(Get("GETCONFIG"), defaults);
    ASSERT_EQ(daemon.Terminate(), 0);
    EXPECT_TRUE(LogInOrder({"command CHANGEHQS refused for user 65534",
                            "CONFIG refused for user 65534: it changes Enable"}));
}

TEST_F(DaemonEndToEnd, TerminationStopsTheModulesInReverseOrder)
{
    ASSERT_EQ(daemon.Terminate(), 0);
    // Start order is PUPD, SCOS, SUPD, SCOA, and the stops run backwards from SCOA. LogInOrder
    // checks the sequence, so moving a module in the start order means changing both halves of
    // this list.
    EXPECT_TRUE(LogInOrder({"PUPD module initialised", "SCOS module initialised", "SUPD module initialised",
                            "SCOA module initialised", "SCOA module stopped", "SUPD module stopped",
                            "SCOS module stopped", "PUPD module stopped", "ReportModule stopped",
                            "Stopped vlavclientd"}))
        << Log();
    // The command socket is gone with the daemon.
    EXPECT_FALSE(Request(daemon.SocketPath(), "GETCONFIG\n"));
}

} // namespace

namespace {

TEST_F(DaemonEndToEnd, SingleZovuEngineWithdrawsTheUpdatePermissionOfTheServerLayer)
{
    // The permission is withdrawn only if ZOVU is the sole engine listed. With a second element,
    // or with another engine alone, the server's layer stays empty.
    const struct {
        const char* name;
        std::string status;
        std::string expected;
    } cases[] = {
        {"only ZOVU", "{\"Name\":\"ZOVU\"}", "{}" + C + "{\"AllowUserUpdate\":\"FALSE\"," + S + "}" + C + "{}"},
        {"ZOVU among two", "{\"Name\":\"ZOVU\"}" + R + "{\"Name\":\"BD\"}", "{}" + C + "{}" + C + "{}"},
        {"another engine", "{\"Name\":\"BD\"}", "{}" + C + "{}" + C + "{}"},
    };
    for (const auto& c : cases) {
        // The engine list is written while the daemon is down and takes effect with the next
        // start, so each case needs a restart of its own.
        ASSERT_EQ(daemon.Terminate(), 0);
        root.writeFile("/etc/veltra/offline-machine.cfg", B64(c.status));
        ASSERT_TRUE(daemon.Start());
        EXPECT_EQ(Get("GETHQSCONFIG"), c.expected) << c.name;
        // Reading must not use up or change the value, hence the second identical request.
        EXPECT_EQ(Get("GETHQSCONFIG"), c.expected) << c.name << " (stays)";
    }
}

TEST_F(DaemonEndToEnd, ManagedClientReportsTheManagementServerVersion)
{
    EXPECT_TRUE(NoReply("HQSCONFIG\n" + B64("{\"MainHQS\":\"hqs.test\"}" + C + "{}" + C + "{}")));
    // With a server address in the server's layer the version has four parts, 15.5.0.1553, where a
    // daemon without one reports 15.5.1553.
    EXPECT_EQ(Get("GETMODULEVERSION"),
              "{" + S + ",\"Name\":\"6\"}" + R + "{" + S + ",\"Name\":\"1\",\"Version\":\"15.5.0.1553\"}");
}

TEST_F(DaemonEndToEnd, TheModuleVersionsReadTheSameFromSecondToSecond)
{
    // Goes around Get on purpose: Get masks the stamps, and a stamp that moves with the clock is
    // just what this test has to notice.
    const auto raw = [&] { return Request(daemon.SocketPath(), "GETMODULEVERSION\n").value_or("no reply"); };
    const std::string first = raw();
    // The list is the same one a second later (at most one second's wait).
    const long long second = Now();
    // Waits for the clock to reach another second; two reads within the same second would agree
    // even if the stamp were made afresh for each reply.
    while (Now() == second)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(raw(), first);
}

// For runs that end by themselves: nothing is started in SetUp, and each test calls RunToEnd after
// preparing the root.
class DaemonLifecycle : public ::testing::Test {
protected:
    void SetUp() override { DaemonTest::WriteLoggingConfig(root); }
    // A log file that doesn't exist gives an empty string, so the searches in it simply find
    // nothing.
    std::string Log() const
    {
        std::ifstream in(root(DaemonTest::LogFile));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Has to stay ahead of the daemon, which is built from it and must be destroyed before the
    // folder goes.
    VeltraTesting::TempRoot root;
    Daemon daemon{root};
};

TEST_F(DaemonLifecycle, OtherUserInitialisesTheModulesStopsThemAgainAndExitsWithZero)
{
    // The other user may write below the temporary root, as root may below "/".
    namespace fs = std::filesystem;
    // The recursive iterator doesn't visit the folder it starts from, so that one is opened
    // separately.
    fs::permissions(root.path(), fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
        fs::permissions(entry.path(), fs::perms::all);
    ASSERT_EQ(daemon.RunToEnd(Nobody), 0);
    const std::string log = Log();
    // Both positions are checked against npos before they are compared, as a missing line would
    // otherwise count as a very late one.
    const auto initialised = log.find("SCOA module initialised");
    const auto stopped = log.find("SCOA module stopped");
    ASSERT_NE(initialised, std::string::npos) << log;
    ASSERT_NE(stopped, std::string::npos) << log;
    EXPECT_LT(initialised, stopped);
    EXPECT_NE(log.find("Stopped vlavclientd"), std::string::npos) << log;
    // The host never started.
    EXPECT_EQ(log.find("poco default thread Pool size"), std::string::npos) << log;
}

TEST_F(DaemonLifecycle, StartUpThatCannotCreateItsPlacesExitsWith70)
{
    // A plain file takes the folder's place, so nothing can be created below it, not even by user
    // 0, whom missing permissions would not stop.
    Poco::File(root("/usr/local/share")).remove(true);
    root.writeFile("/usr/local/share", "not a folder");
    EXPECT_EQ(daemon.RunToEnd(0), 70);
}

} // namespace
