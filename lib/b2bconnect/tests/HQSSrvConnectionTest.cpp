// The HTTPS session: request form, answers, failures, certificate checks and answer bounds.
#include "ConnectionFixture.h"

#include "b2bconnect/HQSSrvConnection.h"

#include "testing/SilentPeers.h"

#include <atomic>
#include <chrono>
#include <thread>

using VELTRA::HQSSrvConnection;
using VeltraTesting::HttpAnswer;
using VeltraTesting::TestHttpsServer;

namespace {

class SessionTest : public ConnectionFixture {
protected:
    // The empty method lets the handler serve GET and POST alike. Answers queued with answerNext
    // come before it, for one request each.
    SessionTest() { server.on("", "/echo", [](const auto&) { return HttpAnswer::Bytes("answer"); }); }

    HQSSrvConnection Session(HQSSrvConnection::Options options = {})
    {
        return HQSSrvConnection("127.0.0.1", true, server.port(), options);
    }
};

TEST_F(SessionTest, EmptyPathSendsNothingAndLeavesTheAnswer)
{
    auto session = Session();
    std::string answer = "kept";
    // An empty path counts as success without any traffic. The preset "kept" shows that the answer
    // is not even cleared.
    EXPECT_EQ(session.send_query("", "", "body", answer), 200);
    EXPECT_EQ(answer, "kept");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SessionTest, BodySelectsPostAndHeadersAreThoseOfTheProtocol)
{
    auto session = Session();
    std::string answer;
    // One path comes without a leading slash and one with it; both must reach "/echo", so the
    // session adds the slash where it is missing.
    ASSERT_EQ(session.send_query("echo", "", "", answer), 200);
    ASSERT_EQ(session.send_query("/echo?x=1", "Bearer abc", "Z", answer), 200);
    EXPECT_EQ(answer, "answer");

    const auto requests = server.requestsTo("/echo");
    // An ASSERT, because the indexing below needs both requests to be there.
    ASSERT_EQ(requests.size(), 2u);
    // The request line carries the full URL with scheme, host and port, not just the path.
    const std::string base = "https://127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, base + "/echo");
    // A GET announces no body, and an empty token leaves the header out instead of sending it
    // empty.
    EXPECT_FALSE(requests[0].hasHeader("Content-Length"));
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, base + "/echo?x=1");
    EXPECT_EQ(requests[1].header("Content-Length"), "1");
    EXPECT_EQ(requests[1].body, "Z");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer abc");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("User-Agent"), "Veltra Agent/1.0");
        EXPECT_EQ(request.header("Content-Type"), "application/x-protobuf");
        EXPECT_EQ(request.header("Accept"), "application/x-protobuf, */*");
    }
}

TEST_F(SessionTest, OnlyTwoHundredReplacesTheAnswer)
{
    struct Case {
        HttpAnswer served;
        int expected;
        std::string answer;
        bool notProtobufLogged;
    };
    // Even 204 counts as "not 200" and leaves the answer alone, while an empty 200 does replace
    // it. Only the text/plain answer is reported as not being protobuf.
    const Case cases[] = {
        {HttpAnswer::Bytes(""), 200, "", false},
        {HttpAnswer::Status(404, "gone", "text/plain"), 404, "before", true},
        {HttpAnswer::Status(500, "x", "application/x-protobuf"), 500, "before", false},
        {HttpAnswer::Status(204, "", "application/x-protobuf"), 204, "before", false},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so a message logged for one status cannot satisfy the check of
        // the next.
        VeltraTesting::LogCapture log("HqsSession");
        server.answerNext("/echo", c.served);
        auto session = Session();
        std::string answer = "before";
        EXPECT_EQ(session.send_query("echo", "", "", answer), c.expected);
        EXPECT_EQ(answer, c.answer) << c.expected;
        EXPECT_EQ(log.contains("HQSSrvConnection::send_query response is not protobuf."), c.notProtobufLogged)
            << c.expected;
        // The state line is expected for every status except 200.
        EXPECT_EQ(log.containsPart("send_query state => " + std::to_string(c.expected)), c.expected != 200);
    }
}

TEST_F(SessionTest, AnswerOverTheLimitOrCutShortIsAFailureNotAPartialAnswer)
{
    HQSSrvConnection::Options options;
    // The limit is inclusive: 11 bytes fail, and exactly 10 pass at the end of the test. One
    // session serves all three requests, so a failed one must not spoil the next.
    options.maxAnswerBytes = 10;
    auto session = Session(options);
    std::string answer = "before";
    server.answerNext("/echo", HttpAnswer::Bytes(std::string(11, 'x')));
    EXPECT_EQ(session.send_query("echo", "", "", answer), HQSSrvConnection::ResultHttpError);
    EXPECT_EQ(answer, "before");

    HttpAnswer cut = HttpAnswer::Bytes("0123456789");
    // Ten bytes are promised and four arrive. The four must not be handed out as if they were the
    // answer.
    cut.cutAfter = 4;
    server.answerNext("/echo", cut);
    EXPECT_EQ(session.send_query("echo", "", "", answer), HQSSrvConnection::ResultHttpError);
    EXPECT_EQ(answer, "before");

    server.answerNext("/echo", HttpAnswer::Bytes(std::string(10, 'y')));
    EXPECT_EQ(session.send_query("echo", "", "", answer), 200);
    EXPECT_EQ(answer, std::string(10, 'y'));
}

TEST_F(SessionTest, UntrustedOrMisnamedServerGetsNothing)
{
    VeltraTesting::TestCA other;
    // Its certificate comes from a CA that this process does not trust, so the handshake has to
    // fail.
    TestHttpsServer stranger(other);
    HQSSrvConnection untrusted("127.0.0.1", true, stranger.port());
    std::string answer;
    EXPECT_EQ(untrusted.send_query("echo", "Bearer secret", "body", answer), HQSSrvConnection::ResultNetError);
    // No request arrived, so neither the token nor the body left the client.
    EXPECT_TRUE(stranger.requests().empty());

    // A certificate of our CA, but for another name only.
    TestHttpsServer misnamed(ca().issue("other.example", {"DNS:other.example"}));
    // Without a server name the certificate is checked against the address, and with one against
    // that name. This certificate lists neither, so both sessions must fail.
    HQSSrvConnection byAddress("127.0.0.1", true, misnamed.port());
    EXPECT_EQ(byAddress.send_query("echo", "Bearer secret", "body", answer), HQSSrvConnection::ResultNetError);
    HQSSrvConnection::Options localhost;
    localhost.serverName = "localhost";
    HQSSrvConnection wrongName("127.0.0.1", true, misnamed.port(), localhost);
    EXPECT_EQ(wrongName.send_query("echo", "Bearer secret", "body", answer), HQSSrvConnection::ResultNetError);
    EXPECT_TRUE(misnamed.requests().empty());
}

TEST_F(SessionTest, ServerNameIsCheckedWhileTheAddressIsConnected)
{
    // The certificate names "localhost" only; the session connects to the resolved address.
    TestHttpsServer named(ca().issue("localhost", {"DNS:localhost"}));
    named.on("", "/echo", [](const auto&) { return HttpAnswer::Bytes("named"); });
    HQSSrvConnection::Options options;
    options.serverName = "localhost";
    HQSSrvConnection session("127.0.0.1", true, named.port(), options);
    std::string answer;
    EXPECT_EQ(session.send_query("echo", "", "", answer), 200);
    EXPECT_EQ(answer, "named");
    // The server name affects the certificate check only; the request still names the address.
    EXPECT_EQ(named.requests().at(0).target, "https://127.0.0.1:" + std::to_string(named.port()) + "/echo");
}

TEST_F(SessionTest, TransportFailuresBecomeResultCodes)
{
    // The server lives only inside the lambda. Its port was free a moment ago and nobody listens
    // on it now, so the connection is refused.
    const std::uint16_t closedPort = [] {
        TestHttpsServer gone(TestHttpsServer::Plain{});
        return gone.port();
    }();
    HQSSrvConnection refused("127.0.0.1", true, closedPort);
    std::string answer = "before";
    EXPECT_EQ(refused.send_query("echo", "", "", answer), HQSSrvConnection::ResultNetError);
    // No connection was made, so there is no local address to report.
    EXPECT_EQ(refused.ipaddress(), "");

    HQSSrvConnection::Options quick;
    // 200000 microseconds are 0.2 s, far below the 5 s the server waits before it answers.
    quick.timeout = Poco::Timespan(0, 200000);
    auto slow = Session(quick);
    HttpAnswer late = HttpAnswer::Bytes("late");
    late.delay = Poco::Timespan(5, 0);
    server.answerNext("/echo", late);
    // A time-out has another result code than the refused connection above.
    EXPECT_EQ(slow.send_query("echo", "", "", answer), HQSSrvConnection::ResultOtherError);
    EXPECT_EQ(answer, "before");
    // The session stays usable.
    EXPECT_EQ(slow.send_query("echo", "", "", answer), 200);
}

// Connecting, sending and each receive have the time-out once: a silent server is given
// up at the value, not at twice it, while an answer that keeps coming is read to its end.
TEST_F(SessionTest, TimeOutsFireOnceAtTheirValueAndASteadyAnswerGoesOn)
{
    using VeltraTesting::SilentPeers;
    const std::chrono::milliseconds timeout(2000);
    HQSSrvConnection::Options options;
    // Timespan counts microseconds: 2000 ms times 1000 is 2 s.
    options.timeout = Poco::Timespan(timeout.count() * 1000);
    SilentPeers peers(server);
    const struct {
        const char* label;
        std::uint16_t port;
        std::string path;
    } cases[] = {{"no handshake", peers.silentPort(), "echo"},
                 {"no answer", server.port(), SilentPeers::SilentPath},
                 {"answer stops half-way", server.port(), SilentPeers::StallPath}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HQSSrvConnection session("127.0.0.1", true, c.port, options);
        std::string answer = "before";
        SilentPeers::ExpectGivenUpOnce(timeout, [&] {
            EXPECT_EQ(session.send_query(c.path, "", "", answer), HQSSrvConnection::ResultOtherError);
        });
        // The half-received answer of the last case must be dropped as well.
        EXPECT_EQ(answer, "before");
    }

    auto session = Session(options);
    std::string answer;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(session.send_query(SilentPeers::SlowPath, "", "", answer), 200);
    EXPECT_EQ(answer, SilentPeers::SlowBody);
    // The answer took over 4 s, twice the time-out, and still succeeded, so the time-out applies
    // to each receive and not to the whole answer.
    EXPECT_GT(std::chrono::steady_clock::now() - started, timeout * 2);
}

// A server that trickles its answer, each byte well within the receive time-out: the
// request ends at its deadline (four time-outs) as a request that timed out does; without a
// deadline it takes as long as the answer does. The answer lasts 10 s, past the deadline of
// 8 s; a pause between two bytes is 0.1 s, and a busy machine may stretch it by 1.9 s before
// the receive time-out of 2 s counts it as silence.
TEST_F(SessionTest, AWholeRequestEndsAtItsDeadline)
{
    // 100 bytes with 0.1 s between them make the 10 s named above.
    const std::string body(100, 't');
    HttpAnswer trickle = HttpAnswer::Bytes(body);
    trickle.pace = Poco::Timespan(0, 100 * 1000);
    // The factor given at the start, and one set later for the requests that follow (-1:
    // none set), as a caller sets it for a small list and then for large files.
    struct Case {
        int atStart;
        int setLater;
    };
    // The pairs cover both starting values, each alone and then changed to the other, so a later
    // setting has to work in both directions.
    for (const Case c : {Case{HQSSrvConnection::DefaultDeadlineFactor, -1}, Case{0, -1},
                         Case{0, HQSSrvConnection::DefaultDeadlineFactor}, Case{HQSSrvConnection::DefaultDeadlineFactor, 0}}) {
        // The later value wins if there is one: the pair 0 and -1 gives 0, so no deadline, and the
        // default followed by 0 also gives 0.
        const int factor = c.setLater >= 0 ? c.setLater : c.atStart;
        SCOPED_TRACE(std::to_string(c.atStart) + " then " + std::to_string(c.setLater));
        HQSSrvConnection::Options options;
        options.timeout = Poco::Timespan(2, 0);
        options.deadlineFactor = c.atStart;
        auto session = Session(options);
        // Set before the request is sent, as it holds for the requests that follow.
        if (c.setLater >= 0)
            session.setDeadlineFactor(c.setLater);
        server.answerNext("/echo", trickle);
        VeltraTesting::LogCapture log("HqsSession");
        std::string answer = "before";
        if (factor > 0) {
            EXPECT_EQ(session.send_query("echo", "", "", answer), HQSSrvConnection::ResultOtherError);
            EXPECT_EQ(answer, "before");
            // The result code is the same as for a silent server; only the log message shows that
            // the deadline ended the request.
            EXPECT_TRUE(log.containsPart("receiving past the deadline of the exchange"));
        } else {
            EXPECT_EQ(session.send_query("echo", "", "", answer), 200);
            EXPECT_EQ(answer, body);
        }
    }
}

// A time-out of 0 is no limit, so there is no deadline either: the request is answered.
TEST_F(SessionTest, NoTimeOutMeansNoDeadline)
{
    HQSSrvConnection::Options options;
    // The deadline is a multiple of the time-out. Taken literally, a zero would be over before the
    // request began, so this must be answered normally.
    options.timeout = Poco::Timespan(0, 0);
    auto session = Session(options);
    server.answerNext("/echo", HttpAnswer::Bytes("answer"));
    std::string answer;
    EXPECT_EQ(session.send_query("echo", "", "", answer), 200);
    EXPECT_EQ(answer, "answer");
}

// The abort signal ends a request that waits for a silent server at once (result 9), and
// every later request fails at once.
TEST_F(SessionTest, AbortSignalEndsARequestInProgress)
{
    using VeltraTesting::SilentPeers;
    SilentPeers peers(server);
    HQSSrvConnection::Options options;
    // The session gets a copy of the options, but the pointer in it is shared, so raising the
    // signal here reaches the session.
    options.abort = std::make_shared<VELTRA::AbortSignal>();
    auto session = Session(options);
    // Written by the request thread and read here, hence atomic; -1 means no result yet.
    std::atomic<int> result{-1};
    const auto started = std::chrono::steady_clock::now();
    std::thread request([&] {
        std::string answer;
        result = session.send_query(SilentPeers::SilentPath, "", "", answer);
    });
    // Waits until the server has seen the request, so that the signal meets one that is waiting
    // for its answer and not one still to be sent. The 30 s bound keeps a failing test from
    // hanging.
    while (server.countTo(SilentPeers::SilentPath) == 0 &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    options.abort->raise();
    request.join();
    EXPECT_EQ(result.load(), HQSSrvConnection::ResultAborted);
    // 25 s lies below the 30 s time-out, so a request that ended only through the time-out would
    // fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25)) << "held by the 30 s time-out";
    std::string answer;
    // The signal stays raised: the next request fails too, and the count of zero shows that it
    // never reached the server.
    EXPECT_EQ(session.send_query("echo", "", "", answer), HQSSrvConnection::ResultAborted);
    EXPECT_EQ(server.countTo("/echo"), 0u);
}

// A server reached by its address must carry the address among its certificate's IP
// entries: a common name that spells it does not count.
TEST_F(SessionTest, AnAddressOnlyInTheCommonNameIsRefused)
{
    // The common name spells the address in use, but the only IP entry is a different one, so the
    // handshake must fail.
    TestHttpsServer byCommonName(ca().issue("127.0.0.1", {"IP:10.9.8.99"}));
    byCommonName.on("", "/echo", [](const auto&) { return HttpAnswer::Bytes("answer"); });
    HQSSrvConnection session("127.0.0.1", true, byCommonName.port());
    std::string answer;
    EXPECT_EQ(session.send_query("echo", "Bearer secret", "body", answer), HQSSrvConnection::ResultNetError);
    EXPECT_TRUE(byCommonName.requests().empty());
    // A name the certificate does not list among its DNS entries fails alike.
    TestHttpsServer ipOnly(ca().issue("server.example", {"IP:127.0.0.1"}));
    HQSSrvConnection::Options named;
    // The reverse case: the address in use is listed, but the session asks for a name that appears
    // only as the common name. The matching IP entry must not make up for that.
    named.serverName = "server.example";
    HQSSrvConnection byName("127.0.0.1", true, ipOnly.port(), named);
    EXPECT_EQ(byName.send_query("echo", "Bearer secret", "body", answer), HQSSrvConnection::ResultNetError);
    EXPECT_TRUE(ipOnly.requests().empty());
}

TEST_F(SessionTest, LocalAddressIsKnownAfterARequest)
{
    auto session = Session();
    // The address is taken from a connection, so it is empty before the first request.
    EXPECT_EQ(session.ipaddress(), "");
    std::string answer;
    ASSERT_EQ(session.send_query("echo", "", "", answer), 200);
    EXPECT_EQ(session.ipaddress(), "127.0.0.1");
}

TEST_F(SessionTest, PlainSessionSpeaksHttp)
{
    TestHttpsServer plain(TestHttpsServer::Plain{});
    // Registered for GET only, which is what a request without a body must be.
    plain.on("GET", "/file", [](const auto&) { return HttpAnswer::Bytes("content"); });
    HQSSrvConnection session("127.0.0.1", false, plain.port());
    std::string answer;
    EXPECT_EQ(session.send_query("file", "", "", answer), 200);
    EXPECT_EQ(answer, "content");
    // The second constructor argument, false, selects plain HTTP, and the scheme in the target has
    // to follow it.
    EXPECT_EQ(plain.requests().at(0).target, "http://127.0.0.1:" + std::to_string(plain.port()) + "/file");
}

TEST_F(SessionTest, ThreadsSharingASessionTakeTurns)
{
    std::atomic<int> inFlight{0};
    std::atomic<int> overlapped{0};
    server.on("", "/turn", [&](const auto&) {
        // Counts the requests being handled at the same moment; a second one arriving before the
        // first has left is an overlap.
        if (++inFlight > 1)
            ++overlapped;
        // Holds each request for 20 ms, so that threads that did not take turns would very likely
        // meet in the handler.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --inFlight;
        return HttpAnswer::Bytes("ok");
    });
    // All four threads use this one session, so it is the session that has to put them in order.
    auto session = Session();
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // Each thread has its own answer, so only the session is shared. A mixed-up answer
            // would show as a missing count in ok.
            std::string answer;
            if (session.send_query("turn", "", "", answer) == 200 && answer == "ok")
                ++ok;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ok, 4);
    EXPECT_EQ(overlapped, 0);
}

} // namespace
