// The stand-ins answer the agent's clients the way the real peers do.
#include "testing/FakeCommandPeer.h"
#include "testing/ManagementServerScenario.h"
#include "testing/RepositoryScenario.h"
#include "testing/TempRoot.h"

#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/AVClientSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

using VeltraTesting::FakeCommandPeer;
using VeltraTesting::ManagementServerScenario;

namespace {

// Checks the peer with the real client connector: a scripted word gets its reply, and an
// unscripted one gives the client an empty string.
TEST(FakeCommandPeer, AnswersTheClientDaemonsWords)
{
    VeltraTesting::TempRoot root;
    FakeCommandPeer daemon(root("/var/run/veltra/avclient"), &FakeCommandPeer::ClientDaemonWord);
    daemon.answer("GETCONFIG", std::string("Y29uZmln"));
    VELTRA::VLAVClientConnector connector(daemon.path());
    EXPECT_EQ(connector.GetConfig(), "Y29uZmln");
    EXPECT_TRUE(connector.SendHQSConfig("dGV4dA=="));
    EXPECT_EQ(connector.GetStatus(), ""); // no reply scripted
    // Waits for the request to be recorded before its text is compared.
    ASSERT_TRUE(daemon.waitFor("HQSCONFIG", 1));
    // On the wire the request is the word, a newline and then the payload just as it was passed
    // in.
    EXPECT_EQ(daemon.requestsWith("HQSCONFIG"), std::vector<std::string>{"HQSCONFIG\ndGV4dA=="});
    // The three requests are those of GetConfig, SendHQSConfig and GetStatus; the one without a
    // scripted reply counts too.
    EXPECT_EQ(daemon.requests().size(), 3u);
}

TEST(FakeCommandPeer, AnswersTheScanServersWords)
{
    VeltraTesting::TempRoot root;
    FakeCommandPeer scanServer(root("/var/run/veltra/avsock"), &FakeCommandPeer::ScanServerWord);
    scanServer.answer("statistics", std::string("{\"NodeName\":[]}"));
    VELTRA::AVClientSocket client(scanServer.path());
    EXPECT_EQ(client.Statistics(), "{\"NodeName\":[]}");
    // The word lies between an optional "#" prefix and the colon: "SMB#set:common.MaxFileSize=1"
    // gives "set", and without a prefix "reload:/etc/..." gives "reload".
    EXPECT_EQ(FakeCommandPeer::ScanServerWord("SMB#set:common.MaxFileSize=1"), "set");
    EXPECT_EQ(FakeCommandPeer::ScanServerWord("reload:/etc/veltra/vlav.ini"), "reload");
}

// A word made slow is answered late, one made to hang never; the others meanwhile as usual.
TEST(FakeCommandPeer, AnswersLateOrNeverWhileServingTheRest)
{
    VeltraTesting::TempRoot root;
    FakeCommandPeer daemon(root("/var/run/veltra/avclient"), &FakeCommandPeer::ClientDaemonWord);
    daemon.answer("GETCONFIG", std::string("Y29uZmln"));
    daemon.answerLate("GETSTATUS", std::string("c3RhdHVz"), std::chrono::milliseconds(300));
    daemon.hold("GETLOGLEVEL");
    std::string late;
    // Taken before the slow thread starts, so the measured time includes the whole 300 ms delay.
    const auto started = std::chrono::steady_clock::now();
    std::thread slow([&] { late = VELTRA::VLAVClientConnector(daemon.path()).GetStatus(); });
    // The time-out is 500000 microseconds, half a second. Without it this client would wait on the
    // held word and the join at the end would hang.
    std::thread hung([&] { VELTRA::VLAVClientConnector(daemon.path(), Poco::Timespan(0, 500000)).GetLogLevel(); });
    // Makes sure the held request has arrived, so that GetConfig below is really asked while
    // another client hangs.
    ASSERT_TRUE(daemon.waitFor("GETLOGLEVEL", 1));
    EXPECT_EQ(VELTRA::VLAVClientConnector(daemon.path()).GetConfig(), "Y29uZmln");
    // The join comes before late is read, as the thread writes it without a lock.
    slow.join();
    EXPECT_EQ(late, "c3RhdHVz");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    hung.join(); // ends by its own time-out
}

// The plain repository, asked by a plain HTTP client.
TEST(RepositoryScenario, ServesItsFilesWithoutAskingForAToken)
{
    VeltraTesting::TestHttpsServer plain(VeltraTesting::TestHttpsServer::Plain{});
    VeltraTesting::RepositoryScenario repository(plain);
    repository.setRelease("1.2.3");
    // The port is taken from the running server, so the test needs no fixed one.
    Poco::Net::HTTPClientSession session("127.0.0.1", plain.port());
    Poco::Net::HTTPRequest request("GET", VeltraTesting::RepositoryScenario::PathOf("Release.xml"));
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::string body;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
    EXPECT_EQ(response.getStatus(), 200);
    // The body is compared with the same generator that setRelease uses, so this checks that the
    // content passes through unchanged.
    EXPECT_EQ(body, VeltraTesting::RepositoryScenario::ReleaseXml("1.2.3"));
}

} // namespace
