// The HTTPS client on its own: request form, the status and content-type rules, and every
// transport failure turned into 205 with the session usable again afterwards.
#include "SessionFixture.h"

#include "qorupdate/VLClientSession.h"

#include "testing/SilentPeers.h"

#include "update_server.pb.h"

#include <Poco/Net/ServerSocket.h>

#include <gmock/gmock.h>

#include <chrono>
#include <sstream>

namespace {

using namespace QorUpdateTesting;
using VELTRA::VLClientSession;

// The lines at information level and above (the header lines are debug lines).
std::vector<std::string> reported(const VeltraTesting::LogCapture& log)
{
    std::vector<std::string> lines;
    for (const auto& entry : log.entries()) {
        // Poco numbers its priorities from the most severe upwards, with information at 6 and
        // debug at 7, so "at most information" keeps the severe lines and drops the debug ones.
        if (entry.priority <= Poco::Message::PRIO_INFORMATION)
            lines.push_back(entry.text);
    }
    return lines;
}

// Each test gets its own client and server, so a broken session or a scripted answer cannot reach
// the next test.
class VLClientSessionTest : public SessionFixture {
protected:
    VLClientSessionTest()
    {
        // The empty method lets the path answer GET and POST alike. The prefix makes even an empty
        // request give a body of 5 bytes, which the size limits below count on.
        server.on("", "/echo", [](const HttpRequestRecord& r) { return HttpAnswer::Status(200, "echo:" + r.body); });
    }
    VLClientSession client;
};

// The body decides the method: an empty one makes a GET without content headers, any other a POST
// marked as protobuf. The token header is sent only if there is a token.
TEST_F(VLClientSessionTest, RequestForm)
{
    client.connectToHost(Poco::URI(server.url()), 5);
    EXPECT_EQ(client.host(), server.authority());

    auto [getStatus, getBody] = client.requestQuery(server.url("/echo"), "", "");
    EXPECT_EQ(getStatus, 200);
    EXPECT_EQ(getBody, "echo:");
    auto [postStatus, postBody] = client.requestQuery(server.url("/echo"), "tok", "x");
    EXPECT_EQ(postStatus, 200);
    EXPECT_EQ(postBody, ""); // a token asks for a protobuf answer; this one is text

    const auto requests = server.requestsTo("/echo");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    // The request line carries the whole URL as the caller gave it, not just the path.
    EXPECT_EQ(requests[0].target, server.url("/echo"));
    EXPECT_FALSE(requests[0].hasHeader("Content-Type"));
    EXPECT_FALSE(requests[0].hasHeader("Content-Length"));
    EXPECT_FALSE(requests[0].hasHeader("X-App-Token"));
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-protobuf");
    EXPECT_EQ(requests[1].header("Content-Length"), "1");
    EXPECT_EQ(requests[1].header("X-App-Token"), "tok");
    EXPECT_EQ(requests[1].body, "x");
}

TEST_F(VLClientSessionTest, AnswersByStatusAndContentType)
{
    struct Case {
        int status;
        std::string contentType;
        std::string token;
        // Whether the caller gets the body; the status is passed on either way.
        bool bodyHandedOver;
    };
    // With a token, the content type must match a known value as a whole: protobuf with a charset
    // is refused, while JSON with its charset is accepted. Without a token the type is not looked
    // at, so even text/html is handed over. The 401 has an accepted type and still loses its body,
    // because the status comes first.
    const Case cases[] = {
        {200, "application/x-protobuf", "t", true},
        {200, "application/octet-stream", "t", true},
        {200, "application/x-protobuf; charset=utf-8", "t", false},
        {200, "application/json; charset=utf-8", "t", true},
        {200, "text/html", "t", false},
        {200, "text/html", "", true},
        {401, "application/x-protobuf", "t", false},
        {404, "text/plain", "", false},
    };
    client.connectToHost(Poco::URI(server.url()), 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.contentType + " token:" + c.token);
        // The answer has to be queued before the request that is to receive it.
        server.answerNext("/x", HttpAnswer::Status(c.status, "payload", c.contentType));
        auto [status, body] = client.requestQuery(server.url("/x"), c.token, "");
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(body, c.bodyHandedOver ? "payload" : "");
    }
}

TEST_F(VLClientSessionTest, ErrorAnswersAreLoggedNotReturned)
{
    client.connectToHost(Poco::URI(server.url()), 5);
    // The capture must exist before the requests whose lines it is to collect.
    VeltraTesting::LogCapture log("qorupdate.vlclientsession");
    // A 401 without a body is reported only by its status; nothing is logged at information level
    // or above.
    server.answerNext("/x", HttpAnswer::Status(401, "", "application/x-protobuf"));
    EXPECT_EQ(client.requestQuery(server.url("/x"), "t", "").first, 401);
    EXPECT_TRUE(reported(log).empty());

    Veltra::ZizaDedud::UpdateServer::Service::Protobuf::ErrorResult error;
    error.set_code(7);
    error.set_message("bad");
    server.answerNext("/x", HttpAnswer::Status(500, error.SerializeAsString(), "application/x-protobuf"));
    // The body holds a readable ErrorResult, yet the caller gets the status and an empty string,
    // so error details never pass for an answer.
    EXPECT_EQ(client.requestQuery(server.url("/x"), "", ""), std::make_pair(VLClientSession::Status(500), std::string()));
    EXPECT_EQ(reported(log), std::vector<std::string>{"HTTP response received with status code 500: OK"});

    log.clear();
    // This message breaks off after four bytes. The code 7 is read before parsing fails, so the
    // second log line can still name it, while the message text stays empty.
    server.answerNext("/x", HttpAnswer::Status(500, std::string("\x08\x07\x12\x09", 4), "application/x-protobuf"));
    EXPECT_EQ(client.requestQuery(server.url("/x"), "", "").first, 500);
    EXPECT_THAT(reported(log), testing::ElementsAre("HTTP response received with status code 500: OK",
                                                  "Error parsing result:  (Code: 7)"));
}

TEST_F(VLClientSessionTest, TransportFailuresAre205AndTheSessionRecovers)
{
    std::uint16_t deadPort = 0;
    {
        // Port 0 lets the system choose a free port. The socket closes at the end of the block, so
        // nothing listens there when the client connects.
        Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
        deadPort = probe.address().port();
    }
    // A second authority, which the client has no reason to trust.
    VeltraTesting::TestCA stranger;
    VeltraTesting::TestHttpsServer untrusted(stranger);
    // Issued by the fixture's own authority, but for another name, so only the host name check can
    // refuse it.
    VeltraTesting::TestHttpsServer wrongName(ca->issue("elsewhere", {"DNS:elsewhere.example"}));

    // Three failures at different stages: the connection is refused, the issuer is unknown, the
    // name does not match.
    const std::string targets[] = {"https://localhost:" + std::to_string(deadPort), untrusted.url(), wrongName.url()};
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        VeltraTesting::LogCapture log("qorupdate.vlclientsession");
        client.connectToHost(Poco::URI(target), 5);
        EXPECT_EQ(client.requestQuery(target + "/echo", "", ""),
                  std::make_pair(VLClientSession::TransportFailure, std::string()));
        // One line for each failure. ASSERT ends the test here if there is none, since the next
        // line reads the first entry.
        ASSERT_EQ(reported(log).size(), 1u);
        EXPECT_THAT(reported(log)[0], testing::StartsWith("Failed to send request or receive response : "));

        // The same client object is pointed at a good server again, which shows that nothing of
        // the failed connection is left in it.
        client.connectToHost(Poco::URI(server.url()), 5);
        EXPECT_EQ(client.requestQuery(server.url("/echo"), "", "").second, "echo:");
    }
    // Both servers were given up during the handshake, so no request, and no token in one, ever
    // reached them.
    EXPECT_TRUE(untrusted.requests().empty());
    EXPECT_TRUE(wrongName.requests().empty());
}

TEST_F(VLClientSessionTest, CutOffOversizedAndSlowAnswersAreFailures)
{
    // The limit counts the bytes of the answer's body: "echo:" with 5 fits, and so does "echo:1"
    // with 6.
    client.setMaxAnswerBytes(8);
    // Zero seconds and 300,000 microseconds, that is 300 ms, which keeps the delayed answer below
    // from holding up the test.
    client.connectToHost(Poco::URI(server.url()), Poco::Timespan(0, 300 * 1000));
    // Only 3 of the 5 bytes arrive. A body that ends early is a failure, not a shorter answer.
    server.alterNext("/echo", [](HttpAnswer& a) { a.cutAfter = 3; });
    EXPECT_EQ(client.requestQuery(server.url("/echo"), "", "").first, VLClientSession::TransportFailure);
    // Nine bytes, one more than the limit of 8.
    server.answerNext("/echo", HttpAnswer::Status(200, "123456789"));
    EXPECT_EQ(client.requestQuery(server.url("/echo"), "", "").first, VLClientSession::TransportFailure);
    // The answer would come after 30 seconds, a hundred times the time-out.
    server.alterNext("/echo", [](HttpAnswer& a) { a.delay = Poco::Timespan(30, 0); });
    EXPECT_EQ(client.requestQuery(server.url("/echo"), "", "").first, VLClientSession::TransportFailure);
    EXPECT_EQ(client.requestQuery(server.url("/echo"), "", "12345678").second, "");  // 13 bytes answered
    // Four failures later the same session answers, without another connectToHost in between.
    EXPECT_EQ(client.requestQuery(server.url("/echo"), "", "1").second, "echo:1");
}

// The time-out of connectToHost fires once, at its value, against a server that never
// shakes hands, never answers or stops half-way through a download; a download that keeps
// coming, however slowly, is read to its end.
TEST_F(VLClientSessionTest, TimeOutsFireOnceAtTheirValueAndASteadyDownloadGoesOn)
{
    using VeltraTesting::SilentPeers;
    const std::chrono::milliseconds timeout(2000);
    SilentPeers peers(server);
    const struct {
        const char* label;
        std::string url;
    } cases[] = {{"no handshake", "https://127.0.0.1:" + std::to_string(peers.silentPort()) + "/echo"},
                 {"no answer", server.url(SilentPeers::SilentPath)},
                 {"download stops half-way", server.url(SilentPeers::StallPath)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Timespan takes microseconds here: 2000 * 1000 is two seconds.
        client.connectToHost(Poco::URI(c.url), Poco::Timespan(timeout.count() * 1000));
        std::ostringstream out;
        std::uint64_t received = 0;
        // connectToHost has already run, so only the request itself falls under the timing check.
        SilentPeers::ExpectGivenUpOnce(timeout, [&] {
            EXPECT_EQ(client.requestToStream(c.url, out, 1000, received), VLClientSession::TransportFailure);
        });
    }

    client.connectToHost(Poco::URI(server.url()), Poco::Timespan(timeout.count() * 1000));
    std::ostringstream out;
    std::uint64_t received = 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.requestToStream(server.url(SilentPeers::SlowPath), out, 1000, received), 200);
    EXPECT_EQ(out.str(), SilentPeers::SlowBody);
    // The download took more than four seconds with a time-out of two. The time-out therefore
    // limits the silence between pieces of data, not the length of the whole transfer.
    EXPECT_GT(std::chrono::steady_clock::now() - started, timeout * 2);
}

// A server reached by its address must carry the address among its certificate's IP
// entries; a common name that spells it does not count.
TEST_F(VLClientSessionTest, AnAddressOnlyInTheCommonNameIsRefused)
{
    // The certificate comes from the trusted authority and its IP entry is another address, so the
    // mismatch is the only ground for refusal.
    VeltraTesting::TestHttpsServer byCommonName(ca->issue("127.0.0.1", {"IP:10.9.8.99"}));
    const std::string url = "https://127.0.0.1:" + std::to_string(byCommonName.port());
    client.connectToHost(Poco::URI(url), 5);
    EXPECT_EQ(client.requestQuery(url + "/echo", "", "").first, VLClientSession::TransportFailure);
    EXPECT_TRUE(byCommonName.requests().empty());
    // The counterpart: the fixture's server is reached by the same address and accepted, so
    // addresses are not refused as such.
    const std::string byAddress = "https://127.0.0.1:" + std::to_string(server.port());
    client.connectToHost(Poco::URI(byAddress), 5);
    EXPECT_EQ(client.requestQuery(byAddress + "/echo", "", "").second, "echo:") << "an address among the IP entries";
}

TEST_F(VLClientSessionTest, StreamsDownloadsWithinTheirBound)
{
    client.connectToHost(Poco::URI(server.url()), 5);
    std::ostringstream out;
    std::uint64_t received = 0;
    // The bound is inclusive: "echo:" has exactly the 5 bytes allowed.
    EXPECT_EQ(client.requestToStream(server.url("/echo"), out, 5, received), 200);
    EXPECT_EQ(out.str(), "echo:");
    EXPECT_EQ(received, 5u);
    EXPECT_FALSE(server.requestsTo("/echo").back().hasHeader("X-App-Token"));

    std::ostringstream tooSmall;
    // One byte less than the answer needs, so the download fails instead of ending with a
    // truncated file.
    EXPECT_EQ(client.requestToStream(server.url("/echo"), tooSmall, 4, received), VLClientSession::TransportFailure);
    // The count is set back on failure; it does not keep the 5 of the download before.
    EXPECT_EQ(received, 0u);
    std::ostringstream missing;
    // An error status is passed on as it is, and the body of such an answer must not end up in the
    // caller's stream.
    EXPECT_EQ(client.requestToStream(server.url("/missing"), missing, 100, received), 404);
    EXPECT_EQ(missing.str(), "");
}

TEST_F(VLClientSessionTest, PlainHttpForTheHttpScheme)
{
    VeltraTesting::TestHttpsServer plain(VeltraTesting::TestHttpsServer::Plain{});
    plain.on("GET", "/p", [](const HttpRequestRecord&) { return HttpAnswer::Status(200, "plain"); });
    // The scheme of the address alone chooses between TLS and plain HTTP; no other setting is
    // changed.
    client.connectToHost(Poco::URI(plain.url()), 5);
    EXPECT_EQ(client.requestQuery(plain.url("/p"), "", "").second, "plain");
    // Written in capitals, the scheme still means plain HTTP.
    const std::string upper = "HTTP://" + plain.authority() + "/p";
    client.connectToHost(Poco::URI(upper), 5);
    EXPECT_EQ(client.requestQuery(upper, "", "").second, "plain");
}

TEST_F(VLClientSessionTest, NoProxyWhenTheProxyHostIsEmpty)
{
    // Port, user and password of a proxy that would refuse: without a host they are unused.
    client.set_proxyport(1);
    client.set_proxyusername("proxyuser");
    client.set_proxypassword("proxypass");
    client.connectToHost(Poco::URI(server.url()), 5);
    EXPECT_EQ(client.requestQuery(server.url("/echo"), "", "").second, "echo:");
    // The proxy credentials must not reach the server itself either.
    EXPECT_FALSE(server.requests().back().hasHeader("Proxy-Authorization"));
}

TEST_F(VLClientSessionTest, HostNamesTheDefaultPortOnlyImplicitly)
{
    // Names under .invalid never resolve, so this also shows that host() is set without the server
    // being reached.
    client.connectToHost(Poco::URI("https://example.invalid/x"), 1);
    EXPECT_EQ(client.host(), "example.invalid");
    client.connectToHost(Poco::URI("https://example.invalid:443/x"), 1);
    EXPECT_EQ(client.host(), "example.invalid");
    // 443 is the default port of https and is left out even when written; any other port stays
    // part of the host.
    client.connectToHost(Poco::URI("https://example.invalid:8443/x"), 1);
    EXPECT_EQ(client.host(), "example.invalid:8443");
}

} // namespace
