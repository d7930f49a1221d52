// The real vlavclientd under a temporary root, with the real scan server and a fake
// on-access daemon on the control socket: the frames both ways, the scan server's "SOA"
// profile, the switch, the timed disables, detections becoming reports, and reconnection.
#include "OnAccessTestSupport.h"

#include "DemoRoot.h"
#include "ServerProcess.h"
#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavcommon/FastBase64.h"
#include "vlsocket/Socket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>


using OnAccessTest::Eventually;
using OnAccessTest::Frame;
using OnAccessTest::FrameBytes;
using OnAccessTest::Header;
using testing::HasSubstr;
using testing::Not;

namespace {

const std::string C = "==VELTRA=COMBINATEDSETTING=VELTRA==";
const std::string Defaults = R"(["/dev","/private/var/db","/private/var/folders","/var/folders"])";

class OnAccessEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        DaemonTest::WriteLoggingConfig(root);
        // Reports are stored every second, so that the test waits little; each log line
        // begins with its level.
        root.writeFile("/etc/veltra/avclient.properties",
                       root.readFile("/etc/veltra/avclient.properties") +
                           "ReportIntervalSeconds = 1\n"
                           "logging.channels.file.formatter.class = PatternFormatter\n"
                           "logging.channels.file.formatter.pattern = [%p] %t\n");
        root.writeFile("/proc/stat", "cpu  1 2 3\nbtime 1000\n");
        VeltraDemo::PrepareRoot(root.path(), VeltraDemo::BuiltEngines());
        server = std::make_unique<ChildProcess>(VLAVSERVER_PROGRAM, std::vector<std::string>{}, root("/server.out"),
                                                root("/server.err"));
        ASSERT_TRUE(Eventually([&] {
            VELTRA::Socket probe;
            return server->running() && probe.Connect(root("/var/run/veltra/avsock")) == 0;
        })) << ReadFile(root("/server.err"));
        ASSERT_TRUE(daemon.Start());
    }
    void TearDown() override
    {
        if (daemon.Pid() > 0) {
            EXPECT_EQ(daemon.Terminate(), 0);
        }
        server->signal(SIGTERM);
        EXPECT_EQ(server->wait(), 0);
    }

    // One exchange with the scan server.
    std::string AskScanServer(const std::string& request)
    {
        VELTRA::Socket connection;
        connection.SetTimeouts(Poco::Timespan(20, 0));
        if (connection.Connect(root("/var/run/veltra/avsock")) != 0)
            return "(no connection)";
        connection.Send(request);
        std::string reply;
        connection.Read(reply);
        return reply;
    }
    std::string Config()
    {
        auto reply = DaemonTest::Request(daemon.SocketPath(), "GETCONFIG\n");
        return reply ? VELTRA::FastBase64::Decode(*reply) : "no reply";
    }
    // Sends a settings command; returns when the daemon has dealt with it.
    void Command(const std::string& word, const std::string& text)
    {
        DaemonTest::Request(daemon.SocketPath(), word + "\n" + VELTRA::FastBase64::Encode(text));
    }
    void Monitor(const std::string& members) { Command("CONFIG", "{}" + C + "{}" + C + "{" + members + "}"); }

    std::vector<Frame> FramesOf(int connection)
    {
        std::vector<Frame> frames;
        for (const auto& frame : onAccess.Frames())
            if (frame.connection == connection)
                frames.push_back(frame);
        return frames;
    }
    // The push after a connection: the exclusions, then the switch.
    void ExpectPush(int connection, const std::string& exclusions = Defaults, bool enabled = true)
    {
        ASSERT_TRUE(onAccess.WaitForFrame([&](const Frame& f) { return f.connection == connection && f.type == 2; }))
            << "connection " << connection << "\n" << Log();
        const auto frames = FramesOf(connection);
        const std::string excludeBody = R"({"ExcludePath":)" + exclusions + "}";
        const std::string switchBody = enabled ? R"({"Enabled":true})" : R"({"Enabled":false})";
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(frames[0].header, Header(1, static_cast<uint32_t>(excludeBody.size())));
        EXPECT_EQ(frames[0].body, excludeBody);
        EXPECT_EQ(frames[1].header, Header(2, static_cast<uint32_t>(switchBody.size())));
        EXPECT_EQ(frames[1].body, switchBody);
    }
    // Waits for the frame at `index` (counting every connection) and checks it exactly.
    void ExpectFrame(std::size_t index, uint32_t type, const std::string& body)
    {
        ASSERT_TRUE(onAccess.WaitForFrames(index + 1)) << Log();
        const auto frame = onAccess.Frames()[index];
        EXPECT_EQ(frame.header, Header(type, static_cast<uint32_t>(body.size()))) << index;
        EXPECT_EQ(frame.body, body) << index;
    }
    std::string Log() const { return ReadFile(root(DaemonTest::LogFile)); }

    VeltraTesting::TempRoot root;
    OnAccessTest::FakeOnAccessDaemon onAccess{root("/var/run/veltra/vlesclientsock")};
    DaemonTest::Daemon daemon{root};
    std::unique_ptr<ChildProcess> server;
};

TEST_F(OnAccessEndToEnd, KeepsTheOnAccessDaemonAndTheScanProfileInLineAndReportsDetections)
{
    ExpectPush(1);
    // The scan server's profile "SOA" follows the on-access settings.
    EXPECT_TRUE(Eventually([&] {
        return AskScanServer("SOA#dump").find("ExcludePaths = /dev,/private/var/db,/private/var/folders,/var/folders") !=
               std::string::npos;
    })) << AskScanServer("SOA#dump");
    const std::string profile = AskScanServer("SOA#dump");
    EXPECT_THAT(profile, HasSubstr("MaxFileSize = 0\n"));
    EXPECT_THAT(profile, HasSubstr("MaxArchiveSize = 307200\n"));
    EXPECT_THAT(profile, HasSubstr("ScanArchives = 1\n"));
    EXPECT_THAT(profile, HasSubstr("Heuristic = 1\n"));

    // The on-access daemon's state is recorded in the client configuration.
    ASSERT_TRUE(onAccess.Send(FrameBytes(3, R"({"Status":3})")));
    EXPECT_TRUE(Eventually([&] { return Config().find(R"("Status":"3")") != std::string::npos; })) << Config();

    // A new on-access profile: the switch, then the new exclusions; the profile follows.
    Command("SOACONFIG", R"({"ProfileID":"SOA","MaxFileSize":"20480","ExcludePaths":" /Volumes/Data | /tmp||/"})");
    const std::string withProfile = R"(["/Volumes/Data","/dev","/private/var/db","/private/var/folders","/tmp","/var/folders"])";
    // In this order also when the connection push is still at work: it sends the
    // configuration it read, and the change's own push the new one.
    ExpectFrame(2, 2, R"({"Enabled":true})");
    ExpectFrame(3, 1, R"({"ExcludePath":)" + withProfile + "}");
    EXPECT_TRUE(Eventually([&] { return AskScanServer("SOA#dump").find("MaxFileSize = 20971520\n") != std::string::npos; }));
    EXPECT_THAT(AskScanServer("SOA#dump"),
                HasSubstr("ExcludePaths = /Volumes/Data,/dev,/private/var/db,/private/var/folders,/tmp,/var/folders\n"));

    // The user's switch.
    Monitor(R"("Enable":"FALSE")");
    ExpectFrame(4, 2, R"({"Enabled":false})");
    Monitor(R"("Enable":"TRUE")");
    ExpectFrame(5, 2, R"({"Enabled":true})");

    // The on-access daemon announces its end: the client daemon connects again and
    // pushes everything, the unchanged exclusions included.
    ASSERT_TRUE(onAccess.Send(FrameBytes(5, "{}")));
    ExpectPush(2, withProfile);
    EXPECT_THAT(Log(), HasSubstr("Real Time Protection backend is exiting."));

    // A detection becomes a report: queued for its user at once and stored as a row.
    const std::string file = root("/data/eicar.com");
    root.writeFile("/data/eicar.com", "detected on access");
    ASSERT_TRUE(onAccess.Send(FrameBytes(4, R"({"FileName":")" + file +
                                                R"(","ReportResponse":"INFECTED\tEngineB : )" + file +
                                                R"( : EICAR-Test-File","UserID":0})")));
    const std::string db = root("/usr/local/share/ScanReport.db");
    const std::string query = "SELECT CASE WHEN ProfileID GLOB 'SOA-*-*-*-*-*' THEN 'SOA-UUID' ELSE ProfileID END,"
                              " Sender, FileName, VirusName FROM ScanReport";
    ASSERT_TRUE(Eventually([&] { return !VeltraTesting::SqlQuery(db, query).rows.empty(); })) << Log();
    EXPECT_EQ(VeltraTesting::SqlQuery(db, query).rows,
              (std::vector<VeltraTesting::SqlRow>{{"SOA-UUID", "1", file, "EICAR-Test-File"}}));
    const auto queued = DaemonTest::Request(daemon.SocketPath(), "GETREPORT\n0");
    ASSERT_TRUE(queued);
    const std::string report = VELTRA::FastBase64::Decode(queued->substr(0, queued->find('\x18')));
    EXPECT_THAT(report, HasSubstr(R"("FileName":")" + file + "\""));
    EXPECT_THAT(report, HasSubstr(R"("VirusName":"EICAR-Test-File")"));
}

TEST_F(OnAccessEndToEnd, APeerThatRestartsOrSendsBrokenFramesIsConnectedToAgain)
{
    ExpectPush(1);
    onAccess.Stop();
    onAccess.Start();
    ExpectPush(2);

    ASSERT_TRUE(onAccess.Send(Header(4, 10485761)));
    ExpectPush(3);
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("announced body length 10485761 exceeds 10485760 bytes"));
    EXPECT_THAT(log, HasSubstr("A Real Time Protection backend communication error has occurred: Receive failed: "
                               "Failed to read message - trying to reconnect."));
}

// A message that arrives whole but cannot be read (not JSON, a member missing) is logged
// and dropped alone: the connection stays, and the detections before and after it are
// stored. The report of an on-access daemon not yet restarted (a name as a plain JSON
// string) is read as before; a name that is not UTF-8 arrives as its bytes in Base64 and
// is stored in a shown form.
TEST_F(OnAccessEndToEnd, AMessageThatDoesNotParseIsDroppedAloneAndTheNextOneIsStored)
{
    ExpectPush(1);
    const std::string before = root("/data/before.com");
    const std::string after = root("/data/after\xff\xfe.com");
    root.writeFile("/data/before.com", "detected on access");
    root.writeFile("/data/after\xff\xfe.com", "detected on access");
    const auto line = [](const std::string& file) { return "INFECTED\\tEngineB : " + file + " : EICAR-Test-File"; };
    // Base64 on one line, as a JSON string holds it.
    const auto base64 = [](const std::string& bytes) {
        std::string text = VELTRA::FastBase64::Encode(bytes);
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
        return text;
    };
    ASSERT_TRUE(onAccess.Send(FrameBytes(4, R"({"FileName":")" + before + R"(","ReportResponse":")" + line(before) +
                                                R"(","UserID":0})")));
    for (const std::string& garbage : {std::string(R"({"FileName":)"), std::string(R"({"FileName":"/a","UserID":1})"),
                                       std::string(R"({"FileName":"/a","FileNameBase64":"%%%","ReportResponse":"x","UserID":1})")})
        ASSERT_TRUE(onAccess.Send(FrameBytes(4, garbage)));
    ASSERT_TRUE(onAccess.Send(FrameBytes(3, "{}")));
    const std::string response = "INFECTED\tEngineB : " + after + " : EICAR-Test-File";
    ASSERT_TRUE(onAccess.Send(FrameBytes(
        4, R"({"FileName":"after","FileNameBase64":")" + base64(after) +
               R"(","ReportResponse":"INFECTED","ReportResponseBase64":")" + base64(response) +
               R"(","UserID":0})")));

    const std::string db = root("/usr/local/share/ScanReport.db");
    // The command tasks store the two reports side by side, in either order.
    const std::string query = "SELECT FileName, VirusName FROM ScanReport ORDER BY FileName";
    const std::vector<VeltraTesting::SqlRow> expected{{root("/data/after\\xff\\xfe.com"), "EICAR-Test-File"},
                                                      {before, "EICAR-Test-File"}};
    ASSERT_TRUE(Eventually([&] { return VeltraTesting::SqlQuery(db, query).rows.size() == 2; })) << Log();
    EXPECT_EQ(VeltraTesting::SqlQuery(db, query).rows, expected);
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("Failed to parse RTP infection report message >{\"FileName\":"));
    EXPECT_THAT(log, HasSubstr("Failed to parse RTP enable state message >{}"));
    EXPECT_THAT(log, Not(HasSubstr("trying to reconnect"))) << log;
    EXPECT_EQ(onAccess.Connections(), 1);
}

// The on-access daemon announces its end and closes, later the client daemon stops: the
// ends of an ordinary stop of either side leave no failure in the log.
TEST_F(OnAccessEndToEnd, OrdinaryStopsOfEitherSideAreNoFailures)
{
    ExpectPush(1);
    ASSERT_TRUE(onAccess.Send(FrameBytes(5, "{}")));
    onAccess.Stop();
    onAccess.Start();
    ExpectPush(2);
    ASSERT_EQ(daemon.Terminate(), 0);
    ASSERT_TRUE(onAccess.WaitForClientGone());
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("Real Time Protection backend is exiting."));
    EXPECT_THAT(log, HasSubstr("The connection to " + root("/var/run/veltra/vlesclientsock") + " ended"));
    EXPECT_THAT(log, testing::Not(HasSubstr("Failed to read message")));
    EXPECT_THAT(log, testing::Not(HasSubstr("communication error")));
    // Nor does a call of the daemon's that its stop ended.
    EXPECT_THAT(log, testing::Not(HasSubstr("[Error] Failed to read Message length")));
    EXPECT_THAT(log, testing::Not(HasSubstr("[Error] can not ")));
}

TEST_F(OnAccessEndToEnd, ADisableUntilTheNextSystemStartEndsWithANewBootTime)
{
    ExpectPush(1);
    Monitor(R"("DisableType":"1","Enable":"FALSE")");
    ExpectFrame(2, 2, R"({"Enabled":false})");
    EXPECT_THAT(root.readFile("/etc/veltra/avclient.properties"), HasSubstr("lastReboot: 1970-01-01T00:16:40Z"));

    // The same system run: the daemon restarts, the monitor stays off.
    ASSERT_EQ(daemon.Terminate(), 0);
    ASSERT_TRUE(daemon.Start());
    ExpectPush(2, Defaults, false);

    // The machine restarted meanwhile: the monitor comes on.
    ASSERT_EQ(daemon.Terminate(), 0);
    root.writeFile("/proc/stat", "cpu  1 2 3\nbtime 2000\n");
    ASSERT_TRUE(daemon.Start());
    ExpectPush(3);
    EXPECT_THAT(Log(), HasSubstr("System was rebooted then just enable the monitor again"));
    EXPECT_THAT(root.readFile("/etc/veltra/avclient.properties"), HasSubstr("lastReboot: \n"));
    EXPECT_THAT(Config(), HasSubstr(R"("Enable":"TRUE")"));

    // A disable for minutes: off now, the timer armed for its minutes.
    Monitor(R"("DisableMinutes":"15","DisableType":"2","Enable":"FALSE","ReactiveTimeStamp":"1")");
    ASSERT_TRUE(onAccess.WaitForFrame([](const Frame& f) { return f.connection == 3 && f.body == R"({"Enabled":false})"; }));
    EXPECT_THAT(Log(), HasSubstr("disableMinutes = 15"));
}

// A TAB in a detected file's name (the daemon splits its report lines at TABs) and a
// line break both reach the file action, which acts on the file that was detected and
// on no other: another user's file whose name differs only where the TAB stands is left
// alone. The row shows the TAB as "\t".
TEST_F(OnAccessEndToEnd, OnlyTheFileThatWasDetectedGetsTheFileAction)
{
    ExpectPush(1);
    Command("SOACONFIG", R"({"ProfileID":"SOA","FileAction":"3"})");
    const std::string shared = root("/w");
    ASSERT_TRUE(std::filesystem::create_directories(shared));
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto make = [](const std::string& path, const std::string& content, uid_t owner) {
        std::ofstream(path, std::ios::binary) << content;
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    };
    const std::string others = shared + "/x?y";
    const std::string tabbed = shared + "/x\ty";
    const std::string broken = shared + "/a\nb";
    make(others, "clean", 4242);
    make(tabbed, VeltraTesting::EicarString(), 65534);
    make(broken, VeltraTesting::EicarString(), 65534);
    const auto json = [](const std::string& text) {
        std::string escaped;
        for (char c : text)
            escaped += c == '\t' ? std::string("\\t") : c == '\n' ? std::string("\\n") : std::string(1, c);
        return escaped;
    };
    for (const std::string& file : {tabbed, broken})
        ASSERT_TRUE(onAccess.Send(FrameBytes(4, R"({"FileName":")" + json(file) + R"(","ReportResponse":")" +
                                                    json("INFECTED\tEngineB : " + file + " : EICAR-Test-File") +
                                                    R"(","UserID":65534})")));

    const std::string db = root("/usr/local/share/ScanReport.db");
    const std::string query = "SELECT FileName, State, QuarFile <> '' FROM ScanReport ORDER BY FileName";
    ASSERT_TRUE(Eventually([&] { return VeltraTesting::SqlQuery(db, query).rows.size() == 2; })) << Log();
    EXPECT_EQ(VeltraTesting::SqlQuery(db, query).rows,
              (std::vector<VeltraTesting::SqlRow>{{broken, "6", "1"}, {shared + "/x\\ty", "6", "1"}}));
    EXPECT_EQ(ReadFile(others), "clean");
    EXPECT_FALSE(std::filesystem::exists(tabbed));
    EXPECT_FALSE(std::filesystem::exists(broken));
}

} // namespace
