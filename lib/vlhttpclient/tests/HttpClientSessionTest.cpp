// The HTTP(S) session over loopback against the test servers: certificate and name checks,
// time-outs that fire once at their value against silent and stalling servers, a slow but
// steady answer read to its end, the abort signal, and the tunnel through a proxy.
#include "vlhttpclient/HttpClientSession.h"

#include "testing/SilentPeers.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;
using VELTRA::HttpClientSession;
using VeltraTesting::HttpAnswer;
using VeltraTesting::TestCA;
using VeltraTesting::TestHttpsServer;

// Short enough for quick tests, long enough that a busy machine's scheduling delays stay
// well inside the margin between once and twice the value.
const Poco::Timespan Timeout(2, 0);
constexpr auto TimeoutDuration = std::chrono::milliseconds(2000);

class HttpClientSessionTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { s_ca = std::make_unique<TestCA>(); }
    static void TearDownTestSuite() { s_ca.reset(); }

protected:
    HttpClientSessionTest()
    {
        server.on("", "/hello", [](const auto&) { return HttpAnswer::Bytes("hello"); });
    }

    static std::unique_ptr<HttpClientSession> Session(const std::string& host, std::uint16_t port,
                                                      HttpClientSession::Options options = {})
    {
        auto session = std::make_unique<HttpClientSession>(std::move(options));
        session->setHost(host);
        session->setPort(port);
        session->setTimeout(Timeout);
        return session;
    }

    // One GET; the body of the answer. Throws what the session throws.
    static std::string Get(HttpClientSession& session, const std::string& path)
    {
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_0);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        std::string body;
        Poco::StreamCopier::copyToString(in, body);
        if (const Poco::Exception* failure = session.networkException())
            failure->rethrow();
        return body;
    }

    static inline std::unique_ptr<TestCA> s_ca;
    TestCA::TrustScope trust{*s_ca};
    TestHttpsServer server{*s_ca};
};

TEST_F(HttpClientSessionTest, TrustedServerAnswersOverTlsAndPlainServerOverHttp)
{
    auto session = Session("localhost", server.port());
    EXPECT_EQ(Get(*session, "/hello"), "hello");
    EXPECT_EQ(Get(*session, "/hello"), "hello") << "a second request on the same session";

    TestHttpsServer plain(TestHttpsServer::Plain{});
    plain.on("", "/plain", [](const auto&) { return HttpAnswer::Bytes("plain"); });
    HttpClientSession::Options options;
    options.tls = false;
    auto plainSession = Session("127.0.0.1", plain.port(), options);
    EXPECT_EQ(Get(*plainSession, "/plain"), "plain");
    EXPECT_FALSE(plainSession->secure());
}

// The name checked is the session's host unless another is given; an address must be an
// IP entry of the certificate, whatever its common name says.
TEST_F(HttpClientSessionTest, ServerNameIsCheckedInTheCertificate)
{
    TestHttpsServer byCommonName(s_ca->issue("127.0.0.1", {"IP:10.9.8.99"}));
    byCommonName.on("", "/hello", [](const auto&) { return HttpAnswer::Bytes("hello"); });
    TestCA other;
    TestHttpsServer stranger(other);
    const struct {
        const char* label;
        std::uint16_t port;
        std::string host;
        std::string serverName;
        bool served;
    } cases[] = {
        {"name", server.port(), "localhost", "", true},
        {"address in the IP entries", server.port(), "127.0.0.1", "", true},
        {"address connected, name checked", server.port(), "127.0.0.1", "localhost", true},
        {"address only in the common name", byCommonName.port(), "127.0.0.1", "", false},
        {"name not in the certificate", server.port(), "127.0.0.1", "other.example", false},
        {"untrusted authority", stranger.port(), "localhost", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HttpClientSession::Options options;
        options.serverName = c.serverName;
        auto session = Session(c.host, c.port, options);
        if (c.served) {
            EXPECT_EQ(Get(*session, "/hello"), "hello");
        } else {
            EXPECT_THROW(Get(*session, "/hello"), Poco::Net::NetException);
        }
    }
    EXPECT_TRUE(byCommonName.requests().empty());
    EXPECT_TRUE(stranger.requests().empty());
}

// Each time-out fires once, at its value (not at twice or three times it), against a server
// that never shakes hands, never answers or stops half-way; an answer that keeps coming, a
// byte at a time, is read to its end though it takes several times the time-out.
TEST_F(HttpClientSessionTest, TimeOutsFireOnceAtTheirValueAndASteadyAnswerGoesOn)
{
    VeltraTesting::SilentPeers peers(server);
    const struct {
        const char* label;
        std::uint16_t port;
        std::string path;
    } cases[] = {
        {"no handshake", peers.silentPort(), "/hello"},
        {"no answer", server.port(), VeltraTesting::SilentPeers::SilentPath},
        {"answer stops half-way", server.port(), VeltraTesting::SilentPeers::StallPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto session = Session("127.0.0.1", c.port);
        VeltraTesting::SilentPeers::ExpectGivenUpOnce(
            TimeoutDuration, [&] { EXPECT_THROW(Get(*session, c.path), Poco::TimeoutException); });
    }
    auto session = Session("localhost", server.port());
    const auto started = Clock::now();
    EXPECT_EQ(Get(*session, VeltraTesting::SilentPeers::SlowPath), VeltraTesting::SilentPeers::SlowBody);
    EXPECT_GT(Clock::now() - started, TimeoutDuration * 2);
}

// Raising the abort signal ends a request that waits for a silent server at once, and
// every later request fails at once.
TEST_F(HttpClientSessionTest, AbortSignalEndsARequestInProgress)
{
    VeltraTesting::SilentPeers peers(server);
    for (const bool handshaking : {true, false}) {
        SCOPED_TRACE(handshaking ? "during the handshake" : "waiting for the answer");
        HttpClientSession::Options options;
        options.abort = std::make_shared<VELTRA::AbortSignal>();
        auto session = Session("localhost", handshaking ? peers.silentPort() : server.port(), options);
        session->setTimeout(Poco::Timespan(600, 0));
        std::atomic<bool> failed{false};
        const auto started = Clock::now();
        std::thread request([&] {
            try {
                Get(*session, VeltraTesting::SilentPeers::SilentPath);
            } catch (const Poco::Net::ConnectionAbortedException&) {
                failed = true;
            }
        });
        // The request waits for the server once it has connected (or been asked).
        const auto reached = [&] {
            return handshaking ? peers.silentAccepted() > 0 : server.countTo(VeltraTesting::SilentPeers::SilentPath) > 0;
        };
        while (!reached() && Clock::now() - started < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        options.abort->raise();
        request.join();
        EXPECT_TRUE(failed.load());
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(60));
        EXPECT_THROW(Get(*session, "/hello"), Poco::Net::ConnectionAbortedException);
    }
}

// A proxy that opens tunnels (CONNECT) and relays bytes both ways; it records the
// requests that opened them.
class TunnelProxy {
public:
    TunnelProxy() : m_listen(Poco::Net::SocketAddress("127.0.0.1", 0)), m_thread([this] { run(); }) {}
    ~TunnelProxy()
    {
        m_stop = true;
        m_thread.join();
    }
    std::uint16_t port() const { return m_listen.address().port(); }
    std::vector<std::string> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void run()
    {
        while (!m_stop) {
            if (!m_listen.poll(Poco::Timespan(0, 20000), Poco::Net::Socket::SELECT_READ))
                continue;
            Poco::Net::StreamSocket client = m_listen.acceptConnection();
            std::string head;
            char c;
            while (head.find("\r\n\r\n") == std::string::npos && client.receiveBytes(&c, 1) == 1)
                head += c;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(head.substr(0, head.find("\r\n")));
            }
            const std::string target = head.substr(8, head.find(' ', 8) - 8); // "CONNECT host:port HTTP/1.x"
            Poco::Net::StreamSocket upstream{Poco::Net::SocketAddress(target)};
            const std::string established = "HTTP/1.0 200 Connection established\r\n\r\n";
            client.sendBytes(established.data(), static_cast<int>(established.size()));
            relay(client, upstream);
        }
    }
    void relay(Poco::Net::StreamSocket& a, Poco::Net::StreamSocket& b)
    {
        pollfd fds[2] = {{static_cast<int>(a.impl()->sockfd()), POLLIN, 0},
                         {static_cast<int>(b.impl()->sockfd()), POLLIN, 0}};
        char buffer[16384];
        while (!m_stop && ::poll(fds, 2, 100) >= 0) {
            for (int i = 0; i < 2; ++i) {
                if (!fds[i].revents)
                    continue;
                Poco::Net::StreamSocket& from = i == 0 ? a : b;
                Poco::Net::StreamSocket& to = i == 0 ? b : a;
                const int n = from.receiveBytes(buffer, sizeof buffer);
                if (n <= 0)
                    return;
                to.sendBytes(buffer, n);
            }
        }
    }

    Poco::Net::ServerSocket m_listen;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(HttpClientSessionTest, ThroughAProxyTheSessionTunnelsAndChecksTheServerItself)
{
    TunnelProxy proxy;
    auto session = Session("localhost", server.port());
    session->setProxy("127.0.0.1", proxy.port());
    session->setProxyCredentials("proxyuser", "proxypass");
    EXPECT_EQ(Get(*session, "/hello"), "hello");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0], "CONNECT localhost:" + std::to_string(server.port()) + " HTTP/1.1");
    const auto requests = server.requestsTo("/hello");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].hasHeader("Proxy-Authorization")) << "the credentials are the proxy's";
}

} // namespace
