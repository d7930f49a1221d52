/*
 * Runs AVClientSocket against a scripted server on a Unix socket in a temporary directory and
 * compares both the request line sent and the value returned. With the scripted server the order
 * matters: script an answer, make the call, then fetch the recorded exchanges, which add up over
 * the server's life. The failure tests take away one part at a time: the server, its reply, the
 * client's ability to send, or room in the listener's queue. In each of them the call must come
 * back with an empty result or 0 instead of hanging.
 */
#include "vlavcommon/AVClientSocket.h"

#include "testing/LogCapture.h"
#include "testing/TestScanServer.h"
#include "testing/TempRoot.h"
#include "vlavcommon/ProfileManager.h"
#include "vlsocket/AbortSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using VELTRA::AVClientSocket;
using VELTRA::ObjectContainer;
using Server = VeltraTesting::TestScanServer;
using Answer = Server::Answer;

// A short pause after failed connections keeps the failure tests quick.
const Poco::Timespan ShortPause(0, 50 * 1000);

// Entries come out sorted by key, and equal keys keep the order in which they were inserted, so
// the reply "x:1\nx:2" is expected as "x=1;x=2;". An empty map gives an empty string.
std::string render(const std::multimap<std::string, std::string>& map)
{
    std::string out;
    for (const auto& [key, value] : map)
        out += key + "=" + value + ";";
    return out;
}

// A missing object becomes the text "null", so a failed scan shows up as a plain mismatch instead
// of a null dereference. Otherwise the form is state, count and path, as in "2 1 /tmp/x".
std::string render(const ObjectContainer::TPtr& object)
{
    if (!object)
        return "null";
    return std::to_string(object->state()) + " " + std::to_string(object->count()) + " " + object->filePath();
}

// One row of the table: the server answers with reply, must have received request, and the
// rendered return value must equal result.
struct RequestCase {
    const char* title;
    std::function<std::string(AVClientSocket&)> call;
    const char* reply;
    const char* request;
    std::string result;
};

class AVClientSocketTest : public ::testing::Test {
protected:
    // Must stay ahead of path, whose initializer uses it: members are initialized in the order of
    // their declaration.
    VeltraTesting::TempDir dir;
    std::string path = dir / "avsock";
};

TEST_F(AVClientSocketTest, SendsEachRequestLineAndReadsItsReply)
{
    using Map = std::map<std::string, std::string>;
    // The rows fix the request format: an optional profile and "#", the command, then ":" and its
    // argument. An empty profile name still sends "new:", while baseInfo without an engine sends
    // no colon. Maps go out in key order joined by "|", and an empty value drops its "=", so {b:
    // "", a: "1"} becomes "a=1|b". A pid that is no number or does not fit gives 0. A scan reply
    // that cannot be read in full gives state 100 but may keep its count, as in "100 1 /tmp/u".
    const RequestCase cases[] = {
        {"pid", [](auto& c) { return std::to_string(c.pid()); }, "4711", "pid", "4711"},
        {"pid not a number", [](auto& c) { return std::to_string(c.pid()); }, "abc", "pid", "0"},
        {"pid out of range", [](auto& c) { return std::to_string(c.pid()); }, "99999999999999", "pid", "0"},
        {"baseinfo", [](auto& c) { return render(c.baseInfo()); }, "Version : 7\nDate: 12:30:05\n", "baseinfo",
         "Date=12:30:05;Version=7;"},
        {"baseinfo of an engine", [](auto& c) { return render(c.baseInfo("EngineA")); }, "a:1", "baseinfo:EngineA",
         "a=1;"},
        {"coreinfo", [](auto& c) { return render(c.coreInfo("EngineB")); }, "x:1\nx:2", "coreinfo:EngineB",
         "x=1;x=2;"},
        {"name", [](auto& c) { return c.name(); }, "BDEngine\nVLEngine", "name", "BDEngine\nVLEngine"},
        {"database", [](auto& c) { return c.database("EngineA"); }, "/db/", "database:EngineA", "/db/"},
        {"engines", [](auto& c) { return c.runningEngines(); }, "EngineA", "engines", "EngineA"},
        {"scan", [](auto& c) { return render(c.scan("/tmp/x", "default")); }, "INFECTED\tEngineA : /tmp/x : Eicar",
         "default#scan:/tmp/x", "2 1 /tmp/x"},
        {"scan keeps the reply", [](auto& c) { c.scan("/tmp/x"); return c.response(); }, "OK", "scan:/tmp/x", "OK"},
        {"scanpath", [](auto& c) { return render(c.scanPath("/home", "SOA")); }, "OK", "SOA#scanpath:/home",
         "0 0 /home"},
        {"skipped scan", [](auto& c) { return render(c.scan("/tmp/s")); }, "SKIP\nObject skipped!\n", "scan:/tmp/s",
         "100 0 /tmp/s"},
        {"unreadable scan reply", [](auto& c) { return render(c.scan("/tmp/u")); },
         "INFECTED\tE : /tmp/u : v\tPackLevel : deep", "scan:/tmp/u", "100 1 /tmp/u"},
        {"scanboot", [](auto& c) { return render(c.scanBoot("boot")); }, "ERROR\nObject invalid!\n", "scanboot",
         "100 0 boot"},
        {"new with empty name", [](auto& c) { return c.newprofile(""); }, "OK\n", "new:", "OK\n"},
        {"dump", [](auto& c) { return c.dumpprofile("p"); }, "[common]\n", "dump:p", "[common]\n"},
        {"delete", [](auto& c) { return c.deleteprofile("p"); }, "OK\n", "delete:p", "OK\n"},
        {"start", [](auto& c) { return c.start(); }, "OK\n", "start", "OK\n"},
        {"stop", [](auto& c) { return c.stop("EngineB"); }, "OK\n", "stop:EngineB", "OK\n"},
        {"reload", [](auto& c) { return c.reload("/etc/x.ini"); }, "OK\n", "reload:/etc/x.ini", "OK\n"},
        {"restart", [](auto& c) { return c.restart(); }, "OK\n", "restart", "OK\n"},
        {"updateVDB", [](auto& c) { return c.updateVDB("EngineB"); }, "0\nWhile", "updateVDB:EngineB", "0\nWhile"},
        {"abort", [](auto& c) { return c.abortScan(); }, "OK\n", "abort", "OK\n"},
        {"keylistchanged", [](auto& c) { return c.keyListChanged(); }, "ERROR\n", "keylistchanged", "ERROR\n"},
        {"remoteserveripport", [](auto& c) { return c.RemoteServerIpPort(); }, "1.2.3.4:7", "remoteserveripport",
         "1.2.3.4:7"},
        {"remotescanfail", [](auto& c) { return c.RemoteScanFail(); }, "x", "remotescanfail", "x"},
        {"statistics", [](auto& c) { return c.Statistics(); }, "{}", "statistics", "{}"},
        {"get under a profile", [](auto& c) { return c.getValue("Profile.CreatorUid", "p"); }, "65534",
         "p#get:Profile.CreatorUid", "65534"},
        {"set without value", [](auto& c) { return c.setValue("Server.MaxThreads", ""); }, "OK\n",
         "set:Server.MaxThreads", "OK\n"},
        {"set under a profile", [](auto& c) { return c.setValue("common.MD5Sum", "1", "SOA"); }, "OK\n",
         "SOA#set:common.MD5Sum=1", "OK\n"},
        {"unset", [](auto& c) { return c.unsetValue("common.MD5Sum", "p"); }, "OK\n", "p#unset:common.MD5Sum",
         "OK\n"},
        {"set a map", [](auto& c) { return c.setValue(Map{{"b", ""}, {"a", "1"}}); }, "OK\n", "set:a=1|b", "OK\n"},
        {"unset a map", [](auto& c) { return c.unsetValue(Map{{"b", ""}, {"a", ""}}, "q"); }, "OK\n", "q#unset:a|b",
         "OK\n"},
    };

    // One server and one client serve all rows, so anything a call leaves behind in the client
    // would disturb the row after it.
    Server server(path);
    AVClientSocket client(path, ShortPause);
    std::size_t done = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The answer is scripted before the call, because the call waits for it and no time-out is
        // set here.
        server.script(Answer::Reply, c.reply);
        EXPECT_EQ(c.call(client), c.result);
        // The server's record is cumulative, so the third row expects three exchanges and looks at
        // the last. The size is asserted first because back() on an empty list is undefined.
        const auto exchanges = server.exchanges(++done);
        ASSERT_EQ(exchanges.size(), done);
        EXPECT_EQ(exchanges.back().request, c.request);
        EXPECT_EQ(client.FileDescriptor(), -1); // closed after every exchange
    }
}

TEST_F(AVClientSocketTest, NoServerGivesEmptyResultsAfterAPause)
{
    VeltraTesting::LogCapture log("vlavcommon.AVClientSocket");
    AVClientSocket client(path, ShortPause);
    // Just a lower bound is checked, since a busy machine may take longer than the 50 ms pause but
    // must not take less.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.scan("/tmp/x"));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
    EXPECT_EQ(client.response(), "");
    EXPECT_EQ(client.pid(), 0);
    EXPECT_TRUE(client.coreInfo().empty());
    // Three entries for the three calls that tried to connect: scan, pid and coreInfo. Reading
    // response() makes no connection and logs nothing.
    EXPECT_EQ(log.texts(), std::vector<std::string>(3, "can not connect to the socket " + path));

    // Once the server is there, the same object reaches it.
    Server server(path);
    server.script(Answer::Reply, "42");
    EXPECT_EQ(client.pid(), 42);
}

TEST_F(AVClientSocketTest, NoReplyGivesEmptyResults)
{
    Server server(path);
    AVClientSocket client(path, ShortPause);
    // Each scripted answer serves one connection, so it is renewed before every call. The three
    // calls cover the three kinds of result: an object, a number and a map.
    server.script(Answer::Close);
    EXPECT_FALSE(client.scan("/tmp/x", "default"));
    server.script(Answer::Close);
    EXPECT_EQ(client.pid(), 0);
    server.script(Answer::Close);
    EXPECT_TRUE(client.baseInfo().empty());

    // A server that stays silent: the caller bounds the wait with its own time-out.
    ASSERT_EQ(client.SetReceiveTimeout(Poco::Timespan(0, 200 * 1000)), 0);
    server.script(Answer::WaitForClient);
    EXPECT_EQ(client.Statistics(), "");
    // Three closed connections and the silent one make four. Index 3 is the statistics request,
    // where the client hung up by itself once its 200 ms had passed.
    const auto exchanges = server.exchanges(4);
    ASSERT_EQ(exchanges.size(), 4u);
    EXPECT_EQ(exchanges[0].request, "default#scan:/tmp/x");
    EXPECT_TRUE(exchanges[3].clientClosed);

    // The same object still serves the next request.
    server.script(Answer::Reply, "123");
    EXPECT_EQ(client.pid(), 123);
}

TEST_F(AVClientSocketTest, ClearStatisticsDoesNotWaitForAReply)
{
    Server server(path);
    AVClientSocket client(path, ShortPause);
    server.script(Answer::WaitForClient);
    client.ClearStatistics(); // no time-out is set: waiting here would never end
    // The request must have arrived even though nothing was read back, and the client must have
    // closed its end without an answer.
    const auto exchanges = server.exchanges(1);
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].request, "clearstatistics");
    EXPECT_TRUE(exchanges[0].clientClosed);
}

TEST_F(AVClientSocketTest, FailedSendIsLoggedWithoutPasswords)
{
    Server server(path);
    VeltraTesting::LogCapture log("vlavcommon.AVClientSocket");
    AVClientSocket client(path, ShortPause);
    client.Cancel(); // every send now fails
    // The capital R sorts before the small a, so the password comes first in the message. The log
    // line below must show it as *** and leave the harmless a=1 readable.
    EXPECT_EQ(client.setValue({{"RemoteServer.ProxyPassword", "secret"}, {"a", "1"}}, "p"), "");
    EXPECT_EQ(log.texts(), std::vector<std::string>{"can not send message p#set:RemoteServer.ProxyPassword=***|a=1 "
                                                    "to the socket " +
                                                    path});
    // A failed send closes the descriptor just as a finished exchange does.
    EXPECT_EQ(client.FileDescriptor(), -1);
}

TEST_F(AVClientSocketTest, SocketPathComesFromTheDefaultProfile)
{
    EXPECT_EQ(AVClientSocket(path).socketPath(), path);
    auto profile = VELTRA::ProfileManager::instance().defaultProfile();
    ASSERT_TRUE(profile);
    // Without an argument the path is taken from the default profile; a path that is given is used
    // unchanged.
    EXPECT_EQ(AVClientSocket().socketPath(), profile->socketPath());
    EXPECT_EQ(AVClientSocket::ConnectFailurePause, Poco::Timespan(1, 0));
}

// A stopping daemon raises its abort signal: the pause after a failed connection, there to
// spare a starting server, must not hold up the stop.
TEST_F(AVClientSocketTest, TheAbortSignalEndsThePauseAfterAFailedConnection)
{
    // The first round raises the signal before the call, the second while the call is under way.
    for (const bool before : {true, false}) {
        // The pause of 60 seconds is twice the 30 second bound below, so a call that sits it out
        // fails the test.
        AVClientSocket client(path, Poco::Timespan(60, 0)); // nobody listens on the path
        auto signal = std::make_shared<VELTRA::AbortSignal>();
        client.SetAbortSignal(signal);
        if (before)
            signal->raise();
        // The thread is started in both rounds so that the join needs no condition; in the first
        // it has nothing to do.
        std::thread raiser([&] {
            if (!before) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50)); // most often during the pause
                signal->raise();
            }
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(client.pid(), 0);
        // The thread uses this round's locals by reference and must end before they go. Destroying
        // it unjoined would also terminate the program, which is why the check above is not an
        // ASSERT.
        raiser.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << before;
    }
}

// A server that hangs takes no connection: once its queue is full, the next connect would
// wait until it takes one. A client that bounds its calls is bounded there too.
TEST_F(AVClientSocketTest, ACallWithATimeOutEndsWhenTheServersQueueIsFull)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure was zeroed, so copying at most one byte less than the field holds leaves the
    // path terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 0), 0); // one waiting connection fills the queue
    const int waiting = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Connecting to a Unix stream socket succeeds as soon as the connection is queued, so this
    // works although nobody accepts it.
    ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    AVClientSocket client(path, ShortPause);
    client.SetTimeouts(Poco::Timespan(0, 200 * 1000));
    // The call runs in a thread of its own so that a connect that hangs can be noticed. The
    // future's destructor waits for that thread, so the listener has to be closed before the test
    // is left.
    auto call = std::async(std::launch::async, [&] { return client.pid(); });
    // 20 seconds against a time-out of 200 ms leaves ample room for a loaded machine.
    const bool ended = call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // A connect still waiting ends when the listener goes.
    ::close(listener);
    ::close(waiting);
    EXPECT_TRUE(ended) << "the connect waited past the time-out";
    EXPECT_EQ(call.get(), 0);
}

struct InfoCase {
    const char* text;
    std::string entries;
};

TEST(AVClientSocketInfoMap, ReadsKeyAndValueLines)
{
    // Parts between colons are trimmed and empty ones dropped; the first that remains is the key,
    // and the rest are joined again by colons. So " Last Update : 12 : 30 : 05 " gives the value
    // "12:30:05", ":x" gives the key x without a value, and "::" gives no entry. Repeated keys are
    // all kept.
    const InfoCase cases[] = {
        {"", ""},
        {"a:1\na:2", "a=1;a=2;"},
        {":x", "x=;"},
        {" Last Update : 12 : 30 : 05 \n\n  \nkey\n", "Last Update=12:30:05;key=;"},
        {"k::v", "k=v;"},
        {"::", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render(AVClientSocket::stringToInfoMap(c.text)), c.entries) << c.text;
    }
}

} // namespace
