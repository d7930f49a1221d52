// The kernel-extension client against the fake extension through the kernel-control
// stand-in; "kextstat" and "kextload" are recording scripts first on PATH.
#include "OnAccessTestSupport.h"

#include "kernctl/FakeKernelExtension.h"
#include "kernctl/UnixKernelControl.h"
#include "vlavclientd/onaccess/KernelExtensionControlClient.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>

#include <sys/stat.h>

using namespace VELTRA::RealTimeProtection;
using VELTRA::FakeKernelExtension;
using Option = FakeKernelExtension::Option;

namespace {

// Joins the client to a fake extension over one socket path and replaces the two system tools by
// scripts that note their calls. Tests drive the extension's side through the fake and read back
// the options it received.
class KernelExtensionClient : public testing::Test {
protected:
    // The line names the extension, so it counts as loaded and kextload is not needed. Tests of a
    // missing extension call Tools again with empty output.
    void SetUp() override { Tools("echo '  12  0 0xffffff 0x1 0x1 xx.lunefold.driver.tsvane (4.0)'", 0); }

    // What "kextstat" prints and how "kextload" ends; each notes its call in a log.
    void Tools(const std::string& kextstatOutput, int kextloadExit)
    {
        // Both scripts append to the same log, so it also shows the order of the calls.
        tools.Script("kextstat", "echo kextstat >> '" + (tools / "log") + "'\n" + kextstatOutput + "\n");
        tools.Script("kextload", "echo \"kextload $*\" >> '" + (tools / "log") + "'\nexit " +
                                     std::to_string(kextloadExit) + "\n");
    }
    std::string ToolLog()
    {
        std::ifstream in(tools / "log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Waits until the fake has taken the connection: what a test sends before that would have no
    // receiver.
    void ConnectClient()
    {
        client.Connect();
        ASSERT_TRUE(extension.WaitForClient(OnAccessTest::WaitMilliseconds));
    }

    OnAccessTest::ToolsOnPath tools;
    VeltraTesting::TempDir dir;
    FakeKernelExtension extension{dir / "kext.sock", KernelExtension::ControlClient::ControlName};
    VeltraTesting::LogCapture log{"OnAccess-MacOS.KernelExtension.ControlClient"};
    // Uses the same socket path as the fake above, which is how the two find each other.
    KernelExtension::ControlClient client{std::make_shared<VELTRA::UnixKernelControl>(dir / "kext.sock")};
    VirusInfo info;
};

TEST_F(KernelExtensionClient, CommandsTravelAsSocketOptions)
{
    ConnectClient();
    // Given out of order on purpose: the options below show "/a" first.
    client.SetExcludeDirs({"/b", "/a"});
    client.SetExcludeDirs({});
    client.ExcludePid(42);
    client.ClearExcludePids();
    client.EnableOnAccessScanning();
    client.DisableOnAccessScanning();
    client.ClearCache(); // the extension keeps no cache: nothing is sent
    // The process id travels as the four raw bytes of an int32_t in the machine's own byte order,
    // not as text.
    const int32_t pid = 42;
    const std::string pidBytes(reinterpret_cast<const char*>(&pid), 4);
    // Option 3 clears the directories and 1 adds one, so SetExcludeDirs replaces the earlier list,
    // and an empty set leaves just the clearing. 9 excludes a process, 10 clears those exclusions,
    // 5 switches on and 4 off.
    EXPECT_EQ(extension.Options(),
              (std::vector<Option>{{3, ""}, {1, "/a"}, {1, "/b"}, {3, ""}, {9, pidBytes}, {10, ""}, {5, ""}, {4, ""}}));

    // Paths of 1024 bytes or more are cut to 1023.
    extension.ClearOptions();
    // 1023 bytes, the longest path that goes through uncut; the next one has 1500.
    const std::string whole = "/" + std::string(1022, 'w');
    const std::string longer = "/" + std::string(1499, 'l');
    client.SetExcludeDirs({whole, longer});
    const auto options = extension.Options();
    ASSERT_EQ(options.size(), 3u);
    // Index 0 is the clearing. The longer path comes first because "l" sorts before "w".
    EXPECT_EQ(options[1].value, longer.substr(0, 1023));
    EXPECT_EQ(options[2].value, whole);
}

TEST_F(KernelExtensionClient, AFailingOptionStopsTheSequenceWithItsTexts)
{
    ConnectClient();
    // Lets the clearing with option 3 succeed and the first added directory fail.
    extension.FailOption(1, EPERM);
    try {
        client.SetExcludeDirs({"/a", "/b"});
        FAIL() << "no exception";
    } catch (const SendFailedException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Send failed: Error while adding exclude directory \"/a\": " + std::string(std::strerror(EPERM)));
    }
    EXPECT_TRUE(log.contains("Adding exclude directory /a failed due to " + std::string(std::strerror(EPERM)),
                             Poco::Message::PRIO_ERROR));
    // The failed option is not recorded, and "/b" was not tried after "/a" had failed.
    EXPECT_EQ(extension.Options(), (std::vector<Option>{{3, ""}}));

    extension.FailOption(5, EIO);
    try {
        client.EnableOnAccessScanning();
        FAIL() << "no exception";
    } catch (const SendFailedException& e) {
        EXPECT_EQ(std::string(e.what()), "Send failed: Error while enabling Real Time Protection in the SubSystem "
                                         "kernel extension: " + std::string(std::strerror(EIO)));
    }
    client.Disconnect();
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_INFORMATION, "Socket disconnect result: 0"));
    // Option 4 was not set to fail, so this exception comes from the missing connection.
    EXPECT_THROW(client.DisableOnAccessScanning(), SendFailedException);
}

TEST_F(KernelExtensionClient, TheStateComesFromTheEnableOptionWhileTheExtensionRuns)
{
    ConnectClient();
    extension.EnableState(1);
    EXPECT_EQ(client.Status(), VELTRA::SOA_STATUS_ON);
    extension.EnableState(0);
    EXPECT_EQ(client.Status(), VELTRA::SOA_STATUS_OFF);
    // Neither 0 nor 1: the value is reported as an error and not taken for "on" or "off".
    extension.EnableState(7);
    try {
        client.Status();
        FAIL() << "no exception";
    } catch (const SendFailedException& e) {
        EXPECT_EQ(std::string(e.what()), "Send failed: Received invalid enable state value from the kernel extension: 7?");
    }
    extension.FailOption(FakeKernelExtension::EnableStateOption, EIO);
    EXPECT_THROW(client.Status(), SendFailedException);
    // One kextstat for each of the four Status calls, including the two that threw, and no
    // kextload, since the extension was listed each time.
    EXPECT_EQ(ToolLog(), "kextstat\nkextstat\nkextstat\nkextstat\n");

    // An extension that is neither loaded nor loadable: "not permitted", the option is
    // not read (it would fail).
    Tools("", 71);
    EXPECT_EQ(client.Status(), VELTRA::SOA_STATUS_NOT_PERMITTED);
    EXPECT_TRUE(log.contains("MacOS kernel extension is blocked by system policy.", Poco::Message::PRIO_WARNING));
}

// An exit code of kextload, what IsRtpRunning must answer to it and the line it must log.
struct LoadCase {
    int exitCode;
    bool running;
    const char* logLine; // "" : none
};

TEST_F(KernelExtensionClient, AMissingExtensionIsLoaded)
{
    // Moves the system root to a temporary directory; the path handed to kextload is expected
    // beneath it.
    VeltraTesting::TempRoot root;
    const LoadCase cases[] = {
        {0, true, ""},
        {27, false, "MacOS kernel extension is blocked by system policy."},
        {71, false, "MacOS kernel extension is blocked by system policy."},
        {5, false, "Unexpected return code while loading MacOS Kernel Extension: 5"},
    };
    for (const auto& c : cases) {
        // With no output from kextstat each round has to try kextload. In the first case kextstat
        // still lists nothing afterwards, so the answer "running" rests on the exit code 0 alone.
        Tools("", c.exitCode);
        log.clear();
        EXPECT_EQ(client.IsRtpRunning(), c.running) << c.exitCode;
        if (*c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine)) << c.exitCode;
        }
    }
    EXPECT_NE(ToolLog().find("kextload " + root("/Library/Extensions/Tessvane4.kext") + "\n"), std::string::npos)
        << ToolLog();
    // Neither tool at all.
    tools.Remove();
    log.clear();
    // With the tool missing there is no exit code to read; the -1 logged for it lies outside the 0
    // to 255 a program can return.
    EXPECT_FALSE(client.IsRtpRunning());
    EXPECT_TRUE(log.contains("Unexpected return code while loading MacOS Kernel Extension: -1"));
}

TEST_F(KernelExtensionClient, ReadsDetectionRecordsAndTheShutdown)
{
    ConnectClient();
    // A record holds the user id, the path and the scan server's report, separated by "####"; the
    // TAB belongs to the report.
    ASSERT_TRUE(extension.SendToClient(
        FakeKernelExtension::DetectionRecord("1001####/Users/a/x.zip####INFECTED\tEngineA : /Users/a/x.zip : EICAR")));
    EXPECT_EQ(client.ReceiveMessage(info, 20), ControlInterface::Detection);
    EXPECT_EQ(info.UserId(), 1001);
    EXPECT_EQ(info.FilePath(), "/Users/a/x.zip");
    EXPECT_EQ(info.ScanServerReport(), "INFECTED\tEngineA : /Users/a/x.zip : EICAR");
    EXPECT_TRUE(log.contains("User id: 1001 File path: /Users/a/x.zip ScanServer report INFECTED\tEngineA : "
                             "/Users/a/x.zip : EICAR"));

    ASSERT_TRUE(extension.SendToClient(FakeKernelExtension::Command(7)));
    EXPECT_EQ(client.ReceiveMessage(info, 20), ControlInterface::ShuttingDown);
    EXPECT_THROW(client.ReceiveMessage(info, 0), ReceiveTimeoutException);
    // 7 is the shutdown, but 5 is no command the client accepts from the extension.
    ASSERT_TRUE(extension.SendToClient(FakeKernelExtension::Command(5)));
    EXPECT_THROW(client.ReceiveMessage(info, 20), InvalidMessageException);

    // A record of 3000 bytes: 2048 are read, the rest is taken for the next command.
    std::string record = "7####/p####";
    // The prefix has 11 bytes, so 2037 fill characters bring the record to exactly 2048. The
    // shutdown command appended next therefore starts at the first byte that is not read as part
    // of the record.
    record += std::string(2048 - record.size(), 'r');
    record += FakeKernelExtension::Command(7);
    record += std::string(3000 - record.size(), 'x');
    ASSERT_TRUE(extension.SendToClient(FakeKernelExtension::DetectionRecord(record)));
    EXPECT_EQ(client.ReceiveMessage(info, 20), ControlInterface::Detection);
    EXPECT_EQ(info.FilePath(), "/p");
    // The 2048 bytes read less the 11 of user id, path and the two separators.
    EXPECT_EQ(info.ScanServerReport().size(), 2048u - 11u);
    EXPECT_EQ(client.ReceiveMessage(info, 20), ControlInterface::ShuttingDown);
}

TEST_F(KernelExtensionClient, MalformedRecordsAreReceiveFailures)
{
    ConnectClient();
    // A record needs exactly three fields: two are too few and four too many. In the last case the
    // length 0x80000000 is read as a signed 32-bit number, which gives -2147483648 and is refused
    // before any data is read.
    const std::pair<std::string, std::string> cases[] = {
        {FakeKernelExtension::DetectionRecord("1####/only two"),
         "Receive failed: Received ill formatted Virus info packet: 1####/only two"},
        {FakeKernelExtension::DetectionRecord("1####/a####b####c"),
         "Receive failed: Received ill formatted Virus info packet: 1####/a####b####c"},
        {FakeKernelExtension::Command(6) + FakeKernelExtension::Command(0x80000000u),
         "Receive failed: Virus info data length invalid: -2147483648?"},
    };
    for (const auto& [bytes, text] : cases) {
        // All cases share one connection, so each also shows that the malformed record before it
        // was consumed and the connection kept.
        ASSERT_TRUE(extension.SendToClient(bytes));
        try {
            client.ReceiveMessage(info, 20);
            ADD_FAILURE() << text << ": no exception";
        } catch (const ReceiveFailedException& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }
    // The extension going away: the next command cannot be read.
    extension.DropClient();
    // Failing to read a command gives InvalidMessageException, unlike the failures inside a record
    // above, which give ReceiveFailedException.
    EXPECT_THROW(client.ReceiveMessage(info, 20), InvalidMessageException);
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "recv() failed: "));
}

TEST(KernelExtensionRecord, FieldsAreSplitAtTheSeparatorWithoutEmptyPieces)
{
    // Separators at the start, at the end or doubled add no empty field, so the first three cases
    // give the same result. Text without a separator is one field, and empty text or separators
    // alone give none.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"1001####/p####r", {"1001", "/p", "r"}},
        {"####1001####/p####r", {"1001", "/p", "r"}},
        {"1001########/p####r####", {"1001", "/p", "r"}},
        {"abc", {"abc"}},
        {"", {}},
        {"########", {}},
    };
    for (const auto& [text, fields] : cases)
        EXPECT_EQ(KernelExtension::ControlClient::StringTokenizer(text, "####"), fields) << text;

    // Parsing works on the text alone, so a client without any kernel control is enough.
    KernelExtension::ControlClient client(std::make_shared<VELTRA::NoKernelControl>());
    VirusInfo info;
    client.ParseVirusInfo("letters####/p####r", info);
    // A user id that is no number becomes -1 instead of an error, and the other fields are still
    // filled in. SOAReportSender::run passes over entries with a negative user id.
    EXPECT_EQ(info.UserId(), -1);
    EXPECT_EQ(info.FilePath(), "/p");
    EXPECT_EQ(info.ScanServerReport(), "r");
}

TEST_F(KernelExtensionClient, ConnectFailuresNameTheStepThatFailed)
{
    // The control's name can no longer be resolved, so Connect fails at its first step, with
    // ENOENT.
    extension.Registered(false);
    try {
        client.Connect();
        FAIL() << "no exception";
    } catch (const ConnectFailedException& e) {
        EXPECT_EQ(std::string(e.what()), "Connect failed: Could not get ID for kernel extension control: " +
                                             std::string(std::strerror(ENOENT)));
    }
    EXPECT_TRUE(log.contains("Could not get ID for kernel control: " + std::string(std::strerror(ENOENT)),
                             Poco::Message::PRIO_ERROR));
    // Without a connection even a time-out of 0 is a failure and not "nothing waiting".
    EXPECT_THROW(client.ReceiveMessage(info, 0), ReceiveFailedException);

    // Built without a kernel control of the test's own, so it uses the platform's default; the
    // text expected below is that of a system without this kind of socket.
    KernelExtension::ControlClient onThisPlatform;
    try {
        onThisPlatform.Connect();
        FAIL() << "no exception";
    } catch (const ConnectFailedException& e) {
        EXPECT_EQ(std::string(e.what()), "Connect failed: Socket creation failed: " + std::string(std::strerror(EAFNOSUPPORT)));
    }
}

TEST_F(KernelExtensionClient, DisconnectEndsAWaitingReceiveAtOnce)
{
    ConnectClient();
    // Runs with its own VirusInfo and a time-out far beyond the wait below, so that only
    // Disconnect can end it in time.
    auto receive = std::async(std::launch::async, [&] {
        VirusInfo waiting;
        try {
            client.ReceiveMessage(waiting, 600);
        } catch (const ReceiveTimeoutException&) {
            // The time-out has its own handler ahead of the general one, which would otherwise
            // take it and count it as a wake-up.
            return false;
        } catch (const Poco::Exception&) {
            // Woken by the shutdown (the command read fails), or no connection any more.
            return true;
        }
        return false;
    });
    client.Disconnect();
    // The wait is bounded, so a receive that is not woken shows up as a failed assertion here.
    ASSERT_EQ(receive.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(receive.get());
}

} // namespace
