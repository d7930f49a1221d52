// Finding the server: region lookup, the management-server address instead of the update
// servers, the second probe, and what happens without a network or an answer.
#include "SessionFixture.h"

#include "qorupdate/BDUpdateSslSession.h"
#include "qorupdate/UpdateServerHost.h"

#include <Poco/Net/ServerSocket.h>

#include <gmock/gmock.h>

namespace {

using namespace QorUpdateTesting;
using testing::ElementsAre;

class ConnectTest : public SessionFixture {};

// A loopback port nobody listens on.
std::uint16_t deadPort()
{
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
    return probe.address().port();
}

TEST_F(ConnectTest, RegionSetByTheCallerNeedsNoLookup)
{
    VELTRA::BDUpdateSslSession session;
    prepare(session);
    session.setRegion("asjap");
    ASSERT_TRUE(session.connectToServer());
    EXPECT_THAT(paths(server.requests()), ElementsAre("/api/status"));
}

TEST_F(ConnectTest, UndecodableRegionAnswerFallsBackToEurope)
{
    server.answerNext("/api/update/region", HttpAnswer::Bytes(std::string("\x12\x09", 2)));
    VeltraTesting::LogCapture log("AUpdateBase");
    VELTRA::BDUpdateSslSession session;
    prepare(session);
    ASSERT_TRUE(session.connectToServer());
    EXPECT_TRUE(log.contains("Could not parse UpdateRegion response."));
    EXPECT_EQ(server.countTo("/api/update/region"), 1u);
}

TEST_F(ConnectTest, ManagementServerAddressReplacesTheUpdateServers)
{
    VeltraTesting::TestHttpsServer hqs(*ca);
    hqs.on("GET", "/api/status", [](const HttpRequestRecord&) { return HttpAnswer::Status(200, "OK"); });
    VELTRA::BDUpdateSslSession session;
    prepare(session);
    session.setHQSServer(hqs.authority()); // given without a scheme
    session.setProxyHost("127.0.0.1"); // a proxy that would refuse: not used for the management server
    session.setProxyPort(deadPort());
    ASSERT_TRUE(session.connectToServer());
    EXPECT_THAT(paths(hqs.requests()), ElementsAre("/api/status"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ConnectTest, SecondProbeGoesToTheNextHostWhenTheFirstIsSilent)
{
    // The management server is down; the next host is the (test) update server.
    VELTRA::BDUpdateSslSession session;
    prepare(session);
    session.setHQSServer("https://localhost:" + std::to_string(deadPort()));
    ASSERT_TRUE(session.connectToServer());
    EXPECT_THAT(paths(server.requests()), ElementsAre("/api/status"));
}

TEST_F(ConnectTest, TwoSilentProbesFail)
{
    server.answerNext("/api/status", HttpAnswer::Status(200, ""));
    server.answerNext("/api/status", HttpAnswer::Status(503));
    VELTRA::BDUpdateSslSession session;
    prepare(session);
    session.setRegion("europ");
    EXPECT_FALSE(session.connectToServer());
    EXPECT_EQ(server.countTo("/api/status"), 2u);
}

TEST_F(ConnectTest, NoNetworkNoRequest)
{
    VeltraTesting::LogCapture log("AUpdateBase");
    VELTRA::BDUpdateSslSession session;
    prepare(session);
    session.setNetworkCheck([] { return false; });
    EXPECT_FALSE(session.connectToServer());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(log.contains("No valid network interface found!"));
    EXPECT_TRUE(log.contains("Failed to connect to update server."));
}

TEST_F(ConnectTest, TheTestServerMarkerStandsInForANetwork)
{
    EXPECT_TRUE(VELTRA::AUpdateBase::HasNetworkInterface());
}

TEST_F(ConnectTest, UntrustedServerIsNoServer)
{
    // A server whose certificate comes from a CA the client does not trust.
    VeltraTesting::TestCA stranger;
    VeltraTesting::TestHttpsServer impostor(stranger);
    impostor.on("GET", "/api/status", [](const HttpRequestRecord&) { return HttpAnswer::Status(200, "OK"); });
    root.writeFile("/etc/veltra/UseTestServer", ":" + std::to_string(impostor.port()));
    VeltraTesting::LogCapture log("qorupdate.vlclientsession");
    VELTRA::BDUpdateSslSession session;
    prepare(session);
    session.setRegion("europ");
    EXPECT_FALSE(session.connectToServer());
    EXPECT_TRUE(impostor.requests().empty());
    EXPECT_TRUE(log.containsPart("Failed to send request or receive response : "));
}

} // namespace
