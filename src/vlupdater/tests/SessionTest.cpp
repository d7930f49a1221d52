// The HTTPS sessions of both server clients: requests, answers, downloads with their
// checksum, the retry with token renewal, connection reuse and certificate checks.
#include "ServerFixture.h"
#include "StandInTools.h"

#include "vlupdater/UpdateClient.h"
#include "vlupdater/UpdaterExceptions.h"

#include "testing/SilentPeers.h"
#include "testing/UpdateServerScenario.h"

#include <gmock/gmock.h>

#include <Poco/Net/NetException.h>
#include <Poco/String.h>

#include <chrono>
#include <filesystem>

namespace VlUpdaterTesting {
namespace {

using VeltraTesting::HttpAnswer;
using VlUpdater::Update::DownloadClientSession;
using VlUpdater::Update::MetaDataClientSession;
namespace E = VlUpdater::Update::Exception;

// The base client with a scripted token renewal.
class TokenClient : public VlUpdater::Update::Client {
public:
    // Both sessions are built from the same TLS context, so the trust the fixture set up holds for
    // queries and downloads alike.
    explicit TokenClient(VlUpdater::Update::TlsClientContext::Pointer context)
        : Client(std::make_unique<MetaDataClientSession>(context), std::make_unique<DownloadClientSession>(context))
    {
    }
    void RequestVersion() override {}
    // Stands in for asking a server for a token. An empty nextToken plays the renewal that failed.
    std::string UpdateToken() override
    {
        // Counted before the result is known, so a renewal that yields nothing counts too.
        ++renewals;
        return nextToken;
    }
    // The tests call the token loops of the base client directly. The overrides that do nothing
    // are there only so that the class can be instantiated.
    std::string FetchXmlFile(const std::string&) override { return {}; }
    void FetchFile(const std::string&, const std::string&, const std::string&) override {}
    void Confirm(bool) override {}

    using Client::DownloadFileWithToken;
    using Client::RequestQueryWithToken;
    using Client::SendWithToken;

    int renewals = 0;
    std::string nextToken = "fresh";
};

// The base class is built first: it sets the trust, starts the server and makes the TLS context,
// and only then can the client be built from that context.
class Sessions : public ServerFixture {
protected:
    Sessions() : client(context)
    {
        // The empty method matches whatever method is used: the tests reach this route with GET
        // and with POST.
        server.on("", "/q", [](const VeltraTesting::HttpRequestRecord&) { return HttpAnswer::Bytes("answer"); });
        // The handler reads the member when a request arrives, so it serves the content of that
        // moment.
        server.on("GET", "/file", [this](const VeltraTesting::HttpRequestRecord&) { return HttpAnswer::Bytes(content); });
    }

    TokenClient client;
    std::string content = "package bytes\n";
};

TEST_F(Sessions, RequestsCarryTokenMethodAndHeaders)
{
    // An empty token means that no token headers are sent at all, rather than headers with an
    // empty value.
    std::string token;
    EXPECT_EQ(client.RequestQueryWithToken(url("/q"), token, ""), "answer");
    token = "Bearer abc";
    // The length is given because the body starts with a zero byte: built from the literal alone
    // the string would be empty, and an empty body goes out as a GET.
    EXPECT_EQ(client.RequestQueryWithToken(url("/q"), token, std::string("\0body", 5)), "answer");

    const auto requests = server.requestsTo("/q");
    // An assertion, because the indexing below needs both records.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, server.url("/q")) << "the whole URI is the target";
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_FALSE(requests[0].hasHeader("X-App-Token"));
    EXPECT_FALSE(requests[0].hasHeader("Content-Type"));
    EXPECT_EQ(requests[0].header("User-Agent"), "Veltra Agent/1.0");
    EXPECT_EQ(requests[0].header("Accept"), "application/x-protobuf, */*");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-protobuf");
    EXPECT_EQ(requests[1].header("Content-Length"), "5");
    EXPECT_EQ(requests[1].body, std::string("\0body", 5));
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer abc");
    EXPECT_EQ(requests[1].header("X-App-Token"), "Bearer abc");
}

TEST_F(Sessions, EmptyAnswersAreTriedThreeTimes)
{
    server.on("", "/empty", [](const VeltraTesting::HttpRequestRecord&) { return HttpAnswer::Bytes(""); });
    std::string token = "t";
    EXPECT_EQ(client.RequestQueryWithToken(url("/empty"), token, ""), "");
    // An empty answer is no error: after the third attempt it is returned as it is.
    EXPECT_EQ(server.countTo("/empty"), 3u);
    // A report is delivered by its first answer, empty or not.
    EXPECT_EQ(client.SendWithToken(url("/empty"), token, "report"), "");
    // The count runs on from the three above, so 4 means that the report was sent once.
    EXPECT_EQ(server.countTo("/empty"), 4u);
}

TEST_F(Sessions, A401RenewsTheTokenAndTriesAgain)
{
    // Replaces one answer only. The second attempt reaches the route set up by the fixture.
    server.answerNext("/q", HttpAnswer::Status(401));
    std::string token = "stale";
    EXPECT_EQ(client.RequestQueryWithToken(url("/q"), token, ""), "answer");
    EXPECT_EQ(client.renewals, 1);
    // The token is passed by reference, so the caller holds the renewed one for its next request.
    EXPECT_EQ(token, "fresh");
    const auto requests = server.requestsTo("/q");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Authorization"), "stale");
    // The renewed token is sent exactly as UpdateToken returned it, with nothing put before it.
    EXPECT_EQ(requests[1].header("Authorization"), "fresh");
}

TEST_F(Sessions, AFailedRenewalKeepsThePreviousToken)
{
    // An empty renewal must not overwrite the held token, or the second attempt would go out
    // without the token headers.
    client.nextToken.clear();
    server.answerNext("/q", HttpAnswer::Status(401));
    std::string token = "Bearer held";
    EXPECT_EQ(client.RequestQueryWithToken(url("/q"), token, ""), "answer");
    EXPECT_EQ(token, "Bearer held");
    // With at(), a missing second request ends the test with an exception instead of reading past
    // the end.
    EXPECT_EQ(server.requestsTo("/q").at(1).header("Authorization"), "Bearer held");
}

TEST_F(Sessions, OtherRefusalsEndTheRequestAtOnce)
{
    server.answerNext("/q", HttpAnswer::Status(404));
    std::string token = "t";
    try {
        client.RequestQueryWithToken(url("/q"), token, "");
        // Does not leave the test by itself, so the counts below are checked as well.
        ADD_FAILURE() << "no exception";
    } catch (const E::WrongHttpResponseException& e) {
        EXPECT_EQ(e.ResponseStatus(), Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
        EXPECT_EQ(e.message(), "HTTP error status: 404");
    }
    // One request and no renewal: of the refusals tested here, only a 401 leads to another
    // attempt.
    EXPECT_EQ(server.countTo("/q"), 1u);
    EXPECT_EQ(client.renewals, 0);
}

TEST_F(Sessions, AnswersMustArriveWholeAndWithinTheirLimit)
{
    // The limit is one byte short: "answer" has six bytes.
    MetaDataClientSession small(context, 5);
    EXPECT_THROW(small.RequestQuery(url("/q"), "", ""), Poco::Net::MessageException);
    // Three of the six bytes arrive, so the client must notice that the body is incomplete instead
    // of returning "ans".
    server.alterNext("/q", [](HttpAnswer& answer) { answer.cutAfter = 3; });
    std::string token;
    EXPECT_THROW(client.RequestQueryWithToken(url("/q"), token, ""), Poco::Exception);
    // The session recovers for the next request.
    EXPECT_EQ(client.RequestQueryWithToken(url("/q"), token, ""), "answer");
}

TEST_F(Sessions, DownloadsAreVerifiedBeforeTheyAppear)
{
    const std::string sha = VeltraTesting::UpdateServerScenario::Sha256Hex(content);
    const std::string destination = dir / "package.pkg";
    std::string token = "t";
    // The checksum is given in capitals here and in small letters below, so the comparison must
    // ignore case.
    client.DownloadFileWithToken(url("/file"), Poco::toUpper(sha), token, destination);
    EXPECT_EQ(ReadWholeFile(destination), content);
    // Removed so that the checks for an empty folder below speak of the failed downloads alone.
    std::filesystem::remove(destination);

    // One byte differs: refused, and nothing is left in the folder.
    server.alterNext("/file", [](HttpAnswer& answer) { answer.body.back() = '!'; });
    // Only one answer was altered. A second attempt would fetch the right bytes, so the exception
    // also shows that a wrong checksum is not retried.
    EXPECT_THROW(client.DownloadFileWithToken(url("/file"), sha, token, destination), E::InvalidFileChecksumException);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // No checksum verifies nothing.
    EXPECT_THROW(client.DownloadFileWithToken(url("/file"), "", token, destination), E::InvalidFileChecksumException);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // Refused three times: the last refusal leaves, after a renewal for each.
    for (int i = 0; i < 3; ++i)
        server.answerNext("/file", HttpAnswer::Status(401));
    try {
        client.DownloadFileWithToken(url("/file"), sha, token, destination);
        ADD_FAILURE() << "no exception";
    } catch (const E::WrongHttpResponseException& e) {
        EXPECT_EQ(e.ResponseStatus(), Poco::Net::HTTPResponse::HTTP_UNAUTHORIZED);
    }
    // The downloads before met no 401, so all three renewals belong to this call. The third is
    // made although no attempt follows it.
    EXPECT_EQ(client.renewals, 3);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Sessions, AnotherPortOnTheSameHostIsAnotherServer)
{
    // Signed by the same trusted CA and on the same host, so only the port tells the two servers
    // apart.
    VeltraTesting::TestHttpsServer second(*ca);
    second.on("GET", "/q", [](const VeltraTesting::HttpRequestRecord&) { return HttpAnswer::Bytes("second"); });
    // One session serves both requests: the connection kept from the first must not carry the
    // second, or "answer" would come back twice.
    MetaDataClientSession session(context);
    EXPECT_EQ(session.RequestQuery(url("/q"), "", ""), "answer");
    EXPECT_EQ(session.RequestQuery(Poco::URI(second.url("/q")), "", ""), "second");
    EXPECT_EQ(server.countTo("/q"), 1u);
    EXPECT_EQ(second.countTo("/q"), 1u);
}

TEST_F(Sessions, ServersThatFailVerificationAreRefused)
{
    // Signed by an authority nobody trusts, and for another name.
    VeltraTesting::TestCA stranger;
    // This certificate fails by its issuer alone, the next one by its name alone, since the
    // trusted CA signed it. Each check is thus tested without help from the other.
    VeltraTesting::TestHttpsServer untrusted(stranger);
    VeltraTesting::TestHttpsServer misnamed(ca->issue("elsewhere", {"DNS:elsewhere.example"}));
    for (auto* bad : {&untrusted, &misnamed}) {
        bad->on("GET", "/q", [](const VeltraTesting::HttpRequestRecord&) { return HttpAnswer::Bytes("x"); });
        MetaDataClientSession session(context);
        EXPECT_THROW(session.RequestQuery(Poco::URI(bad->url("/q")), "", ""), Poco::Exception);
        // The connection must fail before the request is sent. An exception raised only afterwards
        // would already have handed over the request and its headers.
        EXPECT_EQ(bad->countTo("/q"), 0u);
    }
    // Reached by its address, a server must carry it among its certificate's IP entries:
    // a common name that spells the address does not count.
    VeltraTesting::TestHttpsServer byCommonName(ca->issue("127.0.0.1", {"IP:10.9.8.99"}));
    byCommonName.on("GET", "/q", [](const VeltraTesting::HttpRequestRecord&) { return HttpAnswer::Bytes("x"); });
    MetaDataClientSession session(context);
    EXPECT_THROW(session.RequestQuery(Poco::URI("https://127.0.0.1:" + std::to_string(byCommonName.port()) + "/q"),
                                      "", ""),
                 Poco::Exception);
    EXPECT_EQ(byCommonName.countTo("/q"), 0u);
    // The same session accepts the fixture's server by address, so the refusal above came from the
    // certificate and not from the use of an address.
    EXPECT_EQ(session.RequestQuery(Poco::URI("https://127.0.0.1:" + std::to_string(server.port()) + "/q"), "", ""),
              "answer")
        << "an address among the IP entries";
}

// The I/O time-out fires once, at its value, when the server never answers or stops
// half-way through a download; a download that keeps coming, however slowly, is read to
// its end. Connecting has its own time-out, also once.
TEST_F(Sessions, TimeOutsFireOnceAtTheirValueAndASteadyDownloadGoesOn)
{
    using VeltraTesting::SilentPeers;
    // The same value as the 2 seconds given to SetTimeouts below.
    const std::chrono::milliseconds timeout(2000);
    SilentPeers peers(server);
    {
        SCOPED_TRACE("no handshake");
        MetaDataClientSession session(context);
        // The first value is for connecting, which includes the TLS handshake, the second for I/O.
        // The one not under test is set to 600 seconds, so it cannot be what ends the call.
        session.SetTimeouts(2, 600);
        SilentPeers::ExpectGivenUpOnce(timeout, [&] {
            EXPECT_THROW(session.RequestQuery(
                             Poco::URI("https://127.0.0.1:" + std::to_string(peers.silentPort()) + "/q"), "", ""),
                         Poco::TimeoutException);
        });
    }
    {
        SCOPED_TRACE("no answer");
        MetaDataClientSession session(context);
        session.SetTimeouts(600, 2);
        SilentPeers::ExpectGivenUpOnce(timeout, [&] {
            EXPECT_THROW(session.RequestQuery(url(SilentPeers::SilentPath), "", ""), Poco::TimeoutException);
        });
    }
    {
        SCOPED_TRACE("download stops half-way");
        // No checksum is needed here, as the time-out comes before there is a whole file to
        // compare.
        DownloadClientSession session(context);
        session.SetTimeouts(600, 2);
        SilentPeers::ExpectGivenUpOnce(timeout, [&] {
            EXPECT_THROW(session.DownloadFile(url(SilentPeers::StallPath), "", "", dir / "stalled.pkg"),
                         Poco::TimeoutException);
        });
        // The part received before the stall must not show up under the destination name.
        EXPECT_FALSE(std::filesystem::exists(dir / "stalled.pkg"));
    }

    DownloadClientSession session(context);
    session.SetTimeouts(600, 2);
    const auto started = std::chrono::steady_clock::now();
    session.DownloadFile(url(SilentPeers::SlowPath), VeltraTesting::UpdateServerScenario::Sha256Hex(SilentPeers::SlowBody),
                         "", dir / "slow.pkg");
    // The download lasts more than 4 seconds under a 2 second time-out, which is possible only if
    // the limit applies to each wait for data and not to the whole transfer.
    EXPECT_GT(std::chrono::steady_clock::now() - started, timeout * 2);
    EXPECT_EQ(ReadWholeFile(dir / "slow.pkg"), SilentPeers::SlowBody);
}

} // namespace
} // namespace VlUpdaterTesting
