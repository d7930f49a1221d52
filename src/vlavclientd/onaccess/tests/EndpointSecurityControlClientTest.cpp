// The on-access daemon's control client against a fake daemon on a real socket: the exact
// frames it sends, what it makes of the frames it gets, and how it fails.
#include "testing/FakeOnAccessDaemon.h"

#include "vlavclientd/onaccess/EndpointSecurityControlClient.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <Poco/Path.h>

#include <fstream>
#include <future>

#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace VELTRA::RealTimeProtection;
using OnAccessTest::FakeOnAccessDaemon;
using OnAccessTest::FrameBytes;
using OnAccessTest::Header;

namespace {

const char* const Logger = "OnAccess-MacOS.EndpointSecurity.ControlClient";

// The path of the running test executable, or an empty string if the link cannot be read. readlink
// writes no terminating null, so the string is built from the returned length.
std::string ThisProgram()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Joins a fake daemon and a real client over one socket in a temporary directory. The daemon
// records the frames it receives and sends whatever bytes a test gives it, so both directions are
// checked at the level of frames.
class EndpointSecurityClient : public testing::Test {
protected:
    std::string socketPath() const { return dir / "vlesclientsock"; }

    // Expects the next frames (from `first` on) to be exactly these.
    void ExpectFrames(std::size_t first, const std::vector<std::pair<uint32_t, std::string>>& expected)
    {
        // A failing ASSERT leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_TRUE(daemon.WaitForFrames(first + expected.size()));
        const auto frames = daemon.Frames();
        // Equality, not "at least": a surplus frame that has already arrived fails the test too.
        ASSERT_EQ(frames.size(), first + expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& frame = frames[first + i];
            // The expected header is built from the length of the expected body, so the announced
            // length is checked along with the type.
            EXPECT_EQ(frame.header, Header(expected[i].first, static_cast<uint32_t>(expected[i].second.size()))) << i;
            EXPECT_EQ(frame.body, expected[i].second) << i;
        }
    }

    // The order of these members matters: the directory must exist before the daemon binds its
    // socket in it, and the daemon and the log capture are in place before the client is built.
    VeltraTesting::TempDir dir;
    FakeOnAccessDaemon daemon{socketPath()};
    VeltraTesting::LogCapture log{Logger};
    EndpointSecurity::ControlClient client{socketPath(), {dir / "rtp.pid", "/usr/sbin/VLESClientDaemon"}, 200};
    VirusInfo info;
};

TEST_F(EndpointSecurityClient, SendsTheThreeCommandsAsExactFrames)
{
    client.Connect();
    // Given out of order on purpose: the frame below lists "/dev" first, since the paths go out
    // sorted.
    client.SetExcludeDirs({"/private/var/db", "/dev"});
    client.ChangeOnAccessScanning(false);
    client.EnableOnAccessScanning();
    client.ClearCache();
    client.ClearExcludeDirs();
    // Neither kind of process exclusion exists on this back end: nothing is sent.
    client.ExcludePid(42);
    client.ClearExcludePids();
    client.DisableOnAccessScanning();
    // Type 1 carries the excluded paths, 2 the switch and 6 the clearing of the cache. Clearing
    // the directories has no type of its own: it is type 1 with an empty list. The last two frames
    // follow each other directly, which shows that the two process calls between them sent
    // nothing.
    ExpectFrames(0, {{1, R"({"ExcludePath":["/dev","/private/var/db"]})"},
                     {2, R"({"Enabled":false})"},
                     {2, R"({"Enabled":true})"},
                     {6, "{}"},
                     {1, R"({"ExcludePath":[]})"},
                     {2, R"({"Enabled":false})"}});
    // A second Connect keeps the first connection.
    client.Connect();
    client.ClearCache();
    // Index 6 is the first frame after the six above.
    ExpectFrames(6, {{6, "{}"}});
    EXPECT_EQ(daemon.Connections(), 1);
}

TEST_F(EndpointSecurityClient, ReadsStatesDetectionsAndTheShutdown)
{
    client.Connect();
    ASSERT_TRUE(daemon.WaitForConnections(1));
    // Connected, but no state frame read yet: the state is still "none".
    EXPECT_EQ(client.Status(), VELTRA::SOA_STATUS_NONE);
    // 3 is on, 2 off and 1 not permitted; 5 is no known state and becomes "none". The last case
    // shows that a number written as a string is read like a number.
    const std::pair<std::string, VELTRA::ScanOnAccessStatus> states[] = {
        {R"({"Status":3})", VELTRA::SOA_STATUS_ON},   {R"({"Status":1})", VELTRA::SOA_STATUS_NOT_PERMITTED},
        {R"({"Status":5})", VELTRA::SOA_STATUS_NONE}, {R"({"Status":"2"})", VELTRA::SOA_STATUS_OFF},
    };
    for (const auto& [body, expected] : states) {
        ASSERT_TRUE(daemon.Send(FrameBytes(3, body)));
        EXPECT_EQ(client.ReceiveMessage(info, 20), ControlInterface::StatusChanged) << body;
        EXPECT_EQ(client.Status(), expected) << body;
    }
    // The loop ended with "off", so "on" has to be sent again for the log line checked below.
    ASSERT_TRUE(daemon.Send(FrameBytes(3, R"({"Status":3})")));
    client.ReceiveMessage(info, 20);
    // Cleared after the receive, so the line found next was written by Status itself.
    log.clear();
    EXPECT_EQ(client.Status(), VELTRA::SOA_STATUS_ON);
    EXPECT_TRUE(log.contains("OnAccessScanning enabled", Poco::Message::PRIO_INFORMATION));

    // In the raw string the \t is a JSON escape of two characters; the client's parser turns it
    // into the real TAB expected below.
    ASSERT_TRUE(daemon.Send(
        FrameBytes(4, R"({"FileName":"/Users/a/x.zip","ReportResponse":"INFECTED\tEngineA : /Users/a/x.zip : EICAR","UserID":501})")));
    EXPECT_EQ(client.ReceiveMessage(info, 20), ControlInterface::Detection);
    EXPECT_EQ(info.UserId(), 501);
    EXPECT_EQ(info.FilePath(), "/Users/a/x.zip");
    EXPECT_EQ(info.ScanServerReport(), "INFECTED\tEngineA : /Users/a/x.zip : EICAR");

    // The shutdown's body is not looked at.
    ASSERT_TRUE(daemon.Send(FrameBytes(5, "not even JSON")));
    EXPECT_EQ(client.ReceiveMessage(info, 20), ControlInterface::ShuttingDown);

    // Nothing waiting: a time-out of 0 returns at once.
    EXPECT_THROW(client.ReceiveMessage(info, 0), ReceiveTimeoutException);
    // Frames the client daemon only sends are refused; the connection stays usable.
    ASSERT_TRUE(daemon.Send(FrameBytes(1, R"({"ExcludePath":[]})")));
    EXPECT_THROW(client.ReceiveMessage(info, 20), InvalidMessageException);
    // That this second frame is read as a frame of its own also shows that the refusal before it
    // consumed the whole frame, body included.
    ASSERT_TRUE(daemon.Send(FrameBytes(9, "{}")));
    EXPECT_THROW(client.ReceiveMessage(info, 20), InvalidMessageException);
}

// One byte sequence that cannot be read as a frame, with the exact exception text and a part of
// the log line it must lead to.
struct BrokenCase {
    const char* name;
    std::string bytes;
    std::string failure;   // what() of the exception
    std::string logPart;   // part of the error line
};

// A frame that cannot be read ends the connection (logged): the stream no longer stands
// at the start of a frame. The state read before stays.
TEST_F(EndpointSecurityClient, ABrokenFrameIsLoggedAndEndsTheConnection)
{
    // The first header announces one byte more than the limit of 10485760. The second carries
    // protocol version 2 as its third argument. The third announces 50 bytes but only 11 follow,
    // so the client waits for the rest until its deadline.
    const BrokenCase cases[] = {
        {"oversized", Header(4, 10485761) + "{}", "Receive failed: Failed to read message",
         "announced body length 10485761 exceeds 10485760 bytes"},
        {"wrong version", Header(3, 2, 2) + "{}", "Receive failed: Failed to read message", "unknown protocol version 2"},
        {"stalled inside a frame", Header(4, 50) + "{\"FileName\"", "Receive failed: Failed to read message",
         "deadline"},
    };
    // Each case costs the client its connection, so the daemon must have counted one more
    // connection per round.
    int connection = 0;
    for (const auto& c : cases) {
        client.Connect();
        ASSERT_TRUE(daemon.WaitForConnections(++connection)) << c.name;
        // A known state is read first, so that the check at the end of the round can tell that the
        // broken frame left it alone.
        ASSERT_TRUE(daemon.Send(FrameBytes(3, R"({"Status":3})")));
        client.ReceiveMessage(info, 20);
        log.clear();
        ASSERT_TRUE(daemon.Send(c.bytes)) << c.name;
        try {
            client.ReceiveMessage(info, 20);
            // ADD_FAILURE and not FAIL, so that the remaining cases still run. An exception of
            // another type is not caught here and fails the test.
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const ReceiveFailedException& e) {
            EXPECT_EQ(std::string(e.what()), c.failure) << c.name;
        }
        EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, c.logPart)) << c.name;
        EXPECT_TRUE(daemon.WaitForClientGone()) << c.name;
        EXPECT_EQ(client.Status(), VELTRA::SOA_STATUS_ON) << c.name;
        // Every later operation finds no connection.
        EXPECT_THROW(client.ClearCache(), SendFailedException) << c.name;
    }
}

// A frame that arrives whole but whose body cannot be read is logged and dropped alone:
// the connection stays, and the frame behind it is read. A name that is no UTF-8 comes
// byte for byte (its Base64 beside its shown form), a plain one as it always did.
TEST_F(EndpointSecurityClient, AnUnreadableMessageIsLoggedAndDroppedAlone)
{
    // The frames themselves are whole, with a correct length; only their bodies are unusable. In
    // the fourth case the % is no Base64 character, in the fifth the member has the wrong JSON
    // type. Neither falls back to the readable "FileName" beside it.
    const struct {
        const char* name;
        std::string bytes;
        std::string logPart;
    } cases[] = {
        {"status without member", FrameBytes(3, "{}"), "Failed to parse RTP enable state message >{}"},
        {"report not JSON", FrameBytes(4, "{\"FileName\":"), "Failed to parse RTP infection report message >{\"FileName\":"},
        {"report member missing", FrameBytes(4, R"({"FileName":"/a","UserID":1})"),
         "Failed to parse RTP infection report message"},
        {"report whose bytes are not Base64", FrameBytes(4, R"({"FileName":"/a","FileNameBase64":"L2E=%","ReportResponse":"x","UserID":1})"),
         "Failed to parse RTP infection report message"},
        {"report whose bytes are a number", FrameBytes(4, R"({"FileName":"/a","FileNameBase64":7,"ReportResponse":"x","UserID":1})"),
         "Failed to parse RTP infection report message"},
    };
    client.Connect();
    ASSERT_TRUE(daemon.WaitForConnections(1));
    ASSERT_TRUE(daemon.Send(FrameBytes(3, R"({"Status":3})")));
    client.ReceiveMessage(info, 20);
    for (const auto& c : cases) {
        log.clear();
        // Set to recognisable values before each round: the user id must still be -1 afterwards,
        // so a report that is dropped has not filled in its user id.
        info = VirusInfo(-1, "", "");
        ASSERT_TRUE(daemon.Send(c.bytes)) << c.name;
        EXPECT_EQ(client.ReceiveMessage(info, 20), ControlInterface::Unreadable) << c.name;
        EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, c.logPart)) << c.name;
        EXPECT_EQ(info.UserId(), -1) << c.name;
        EXPECT_EQ(client.Status(), VELTRA::SOA_STATUS_ON) << c.name;
    }
    // "/a\xff" in Base64, and its answer.
    ASSERT_TRUE(daemon.Send(FrameBytes(
        4, R"({"FileName":"/a\\xff","FileNameBase64":"L2H/","ReportResponse":"I","ReportResponseBase64":"SU5GRUNURUQJL2H/","UserID":2})")));
    // The Base64 members take precedence over the plain ones: the report comes out in full and not
    // as the "I" of "ReportResponse".
    EXPECT_EQ(client.ReceiveMessage(info, 20), ControlInterface::Detection);
    EXPECT_EQ(info.UserId(), 2);
    EXPECT_EQ(info.FilePath(), "/a\xff");
    EXPECT_EQ(info.ScanServerReport(), "INFECTED\t/a\xff");
    EXPECT_TRUE(daemon.ClientConnected());
}

TEST_F(EndpointSecurityClient, WithoutAConnectionEveryOperationFails)
{
    // ExcludePid and ClearExcludePids send nothing on this back end, yet they too fail without a
    // connection, so a caller notices the loss whichever operation it uses.
    const std::vector<std::pair<std::string, std::function<void()>>> operations = {
        {"Send failed: Socket not connected", [&] { client.SetExcludeDirs({"/a"}); }},
        {"Send failed: Socket not connected", [&] { client.EnableOnAccessScanning(); }},
        {"Send failed: Socket not connected", [&] { client.ClearCache(); }},
        {"Send failed: Socket not connected", [&] { client.ExcludePid(1); }},
        {"Send failed: Socket not connected", [&] { client.ClearExcludePids(); }},
        {"Receive failed: Socket not connected", [&] { client.ReceiveMessage(info, 0); }},
    };
    // Caught by the common base class, since the list mixes send and receive failures; the text
    // tells them apart.
    for (const auto& [text, operation] : operations) {
        try {
            operation();
            ADD_FAILURE() << text << ": no exception";
        } catch (const FailedException& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }
    daemon.Stop();
    try {
        client.Connect();
        FAIL() << "connected to nothing";
    } catch (const ConnectFailedException& e) {
        // rfind with position 0 tests for a prefix. The rest of the text depends on the cause and
        // is not compared.
        EXPECT_EQ(std::string(e.what()).rfind("Connect failed: ", 0), 0u) << e.what();
    }
}

TEST_F(EndpointSecurityClient, DisconnectEndsAWaitingReceiveAtOnce)
{
    client.Connect();
    // Uses a VirusInfo of its own, so the second thread does not share the fixture's. The long
    // time-out makes sure that only Disconnect can end the receive within the wait below.
    auto receive = std::async(std::launch::async, [&] {
        VirusInfo waiting;
        try {
            client.ReceiveMessage(waiting, 600);
        } catch (const ReceiveFailedException&) {
            return true;
        } catch (...) {
        }
        return false;
    });
    ASSERT_TRUE(daemon.WaitForConnections(1));
    // The receive may already be waiting or may start only after this call; both ways end in
    // ReceiveFailedException, so the test does not depend on which thread is faster.
    client.Disconnect();
    ASSERT_EQ(receive.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(receive.get());
    EXPECT_TRUE(daemon.WaitForClientGone());
}

TEST_F(EndpointSecurityClient, TheBackEndRunsWhileItsPidFileNamesALiveProcessOfItsProgram)
{
    // Program and pid file both name this test process, so the pid is alive and belongs to the
    // expected program.
    EndpointSecurity::ControlClient self(socketPath(), {dir / "self.pid", ThisProgram()});
    std::ofstream(dir / "self.pid") << ::getpid();
    EXPECT_TRUE(self.IsRtpRunning());
    // Finding the back end running does not change the state; only finding it gone does, as the
    // client below shows.
    EXPECT_EQ(self.Status(), VELTRA::SOA_STATUS_NONE);
    // No pid file: not running, and the state becomes "off".
    EXPECT_FALSE(client.IsRtpRunning());
    EXPECT_EQ(client.Status(), VELTRA::SOA_STATUS_OFF);
}

// The client looks at the user id of the process behind the socket, so the listener has to run as
// another user: a forked child gives up root and listens, and the parent connects to it. This
// needs a test run as root; otherwise the child exits with 3 before it listens.
TEST(EndpointSecurityClientPeer, APeerThatIsNotRootIsRefused)
{
    // Opened to everyone below, because the child creates its socket in here under the other user
    // id.
    VeltraTesting::TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = dir / "vlesclientsock";
    // The child writes one byte once it listens, so the parent does not connect too early. The
    // parent closes its own write end before reading: if the child dies first, the read returns 0
    // instead of waiting for ever.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        // The group goes first, since after setuid the process may no longer change it. _exit
        // skips the destructors and exit handlers copied from the parent, which would otherwise
        // remove the shared directory.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts zeroed and one byte is held back, so the path stays terminated even
        // if it is cut.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 1) != 0)
            ::_exit(4);
        (void)!::write(ready[1], "r", 1);
        const int connection = ::accept(listener, nullptr, nullptr);
        char byte;
        // Keeps the child alive until the client closes its end, so that the peer still exists
        // while it is being checked.
        while (::read(connection, &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EndpointSecurity::ControlClient client(path);
    try {
        client.Connect();
        ADD_FAILURE() << "a non-root peer was taken";
    } catch (const ConnectFailedException& e) {
        EXPECT_NE(std::string(e.what()).find("does not run as root (user id 65534)"), std::string::npos) << e.what();
    }
    // The child ends only when its connection is closed, while the client object still exists
    // here. The refused Connect must therefore have closed its socket itself, or waitpid would not
    // return.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
