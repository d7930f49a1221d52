// The test servers and the test CA themselves: a client that trusts the CA reaches the
// server by name and by address, one that does not is refused; scripted answers, the
// request log and the two scenarios' own rules.
#include "testing/HqsUpdateFilesScenario.h"
#include "testing/SilentServer.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"
#include "testing/UpdateServerScenario.h"
#include "testing/ZipBuilder.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/StreamCopier.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipStream.h>

#include <gtest/gtest.h>

#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace {

using namespace VeltraTesting;

struct Reply {
    int status = 0;
    std::string body;
};

// A plain POCO client that verifies the server against `caFile` (empty: the system's CAs).
Reply fetch(const std::string& host, std::uint16_t port, const std::string& caFile, const std::string& path,
            const std::string& body = std::string())
{
    // The system's CAs are loaded only when no file is given; with a file, trust rests on that CA
    // alone.
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::CLIENT_USE, "", "", caFile,
                                                             Poco::Net::Context::VERIFY_STRICT, 9, caFile.empty());
    Poco::Net::HTTPSClientSession session(host, port, context);
    // Five seconds, so that a server that hangs fails the test instead of blocking it.
    session.setTimeout(Poco::Timespan(5, 0));
    // The body picks the method, so a POST with an empty body cannot be sent through this helper.
    Poco::Net::HTTPRequest request(body.empty() ? "GET" : "POST", path, Poco::Net::HTTPMessage::HTTP_1_0);
    request.setContentLength64(static_cast<Poco::Int64>(body.size()));
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    // An error status does not throw, which lets the tests compare 401, 404 and 500 directly;
    // connection and certificate failures do throw.
    Reply reply{response.getStatus(), {}};
    Poco::StreamCopier::copyToString(in, reply.body);
    return reply;
}

// One CA is shared by the whole suite: made before the first test, deleted after the last. The
// pointer is reset so that a repeated run starts afresh.
class TestServersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ca = new TestCA(); }
    static void TearDownTestSuite()
    {
        delete ca;
        ca = nullptr;
    }
    static TestCA* ca;
};
TestCA* TestServersTest::ca = nullptr;

TEST_F(TestServersTest, ClientsTrustingTheCaReachTheServerByNameAndAddress)
{
    TestHttpsServer server(*ca);
    server.on("GET", "/x", [](const HttpRequestRecord&) { return HttpAnswer::Status(200, "hello"); });
    EXPECT_EQ(fetch("localhost", server.port(), ca->caFile(), "/x").body, "hello");
    EXPECT_EQ(fetch("127.0.0.1", server.port(), ca->caFile(), "/x").body, "hello");
    // Without the CA file the client falls back to the system's CAs, which do not know the test
    // CA, so the handshake fails before a request is sent.
    EXPECT_THROW(fetch("localhost", server.port(), "", "/x"), Poco::Exception);

    // A certificate of the same CA for another name does not pass for "localhost".
    TestHttpsServer other(ca->issue("elsewhere", {"DNS:elsewhere.example"}));
    // The issuer is trusted here, so the refusal can come only from the name in the certificate.
    EXPECT_THROW(fetch("localhost", other.port(), ca->caFile(), "/x"), Poco::Exception);
}

// The queued entries are used up in turn: the first request gets the fixed 500, the second the
// handler's answer with its body altered, and the third the handler's answer untouched.
TEST_F(TestServersTest, LogsRequestsAndAppliesQueuedAnswersOnce)
{
    TestHttpsServer server(*ca);
    server.on("POST", "/echo", [](const HttpRequestRecord& r) { return HttpAnswer::Status(200, r.body); });
    // The empty method lets the handler match regardless of method; the request below is a GET.
    server.onPrefix("", "/any/", [](const HttpRequestRecord& r) { return HttpAnswer::Status(200, r.path); });
    server.answerNext("/echo", HttpAnswer::Status(500, "broken"));
    server.alterNext("/echo", [](HttpAnswer& a) { a.body = "changed:" + a.body; });

    EXPECT_EQ(fetch("localhost", server.port(), ca->caFile(), "/echo", "abc").status, 500);
    EXPECT_EQ(fetch("localhost", server.port(), ca->caFile(), "/echo", "abc").body, "changed:abc");
    EXPECT_EQ(fetch("localhost", server.port(), ca->caFile(), "/echo", "abc").body, "abc");
    // The handler sees the decoded path, so "%20" comes back as a space.
    EXPECT_EQ(fetch("localhost", server.port(), ca->caFile(), "/any/a%20b").body, "/any/a b");
    EXPECT_EQ(fetch("localhost", server.port(), ca->caFile(), "/missing").status, 404);

    const auto log = server.requestsTo("/echo");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].body, "abc");
    // The client sends "Content-Length", so this also shows that header lookup ignores case.
    EXPECT_EQ(log[0].header("content-length"), "3");
    // Three echoes, one prefix match and the unmatched path: a request answered with 404 is logged
    // too.
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(TestServersTest, CutAnswersAnnounceMoreThanTheySend)
{
    TestHttpsServer server(TestHttpsServer::Plain{});
    server.on("GET", "/f", [](const HttpRequestRecord&) { return HttpAnswer::Status(200, "0123456789"); });
    // The cut applies to the bytes sent, while the announced length stays at the full 10.
    server.alterNext("/f", [](HttpAnswer& a) { a.cutAfter = 4; });
    Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
    Poco::Net::HTTPRequest request("GET", "/f", Poco::Net::HTTPMessage::HTTP_1_0);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::string body;
    // The early end of the connection looks like a normal end of the stream here, so only
    // comparing the length with the body reveals the cut.
    Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
    EXPECT_EQ(response.getContentLength64(), 10);
    EXPECT_EQ(body, "0123");
}

// The slow and silent modes the clients' time-out tests rely on, seen by a plain client.
TEST_F(TestServersTest, AnswersComeSlowlyStallOrNeverAsScripted)
{
    TestHttpsServer server(TestHttpsServer::Plain{});
    server.on("GET", "/x", [](const HttpRequestRecord&) { return HttpAnswer::Status(200, "abcd"); });
    // Appends to the caller's string byte by byte, so what arrived before a failure can still be
    // checked after the exception.
    const auto get = [&](Poco::Timespan timeout, std::string& body) {
        Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
        session.setTimeout(timeout);
        Poco::Net::HTTPRequest request("GET", "/x", Poco::Net::HTTPMessage::HTTP_1_0);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        char c;
        while (in.get(c))
            body += c;
        // The stream swallows a network error and merely stops, so the session has to be asked for
        // it; without this a time-out would pass for the end of the body.
        if (const Poco::Exception* failure = session.networkException())
            failure->rethrow();
    };
    // Paced: every byte comes, a pause before each but the first.
    server.alterNext("/x", [](HttpAnswer& a) { a.pace = Poco::Timespan(0, 100000); });
    std::string body;
    const auto started = std::chrono::steady_clock::now();
    get(Poco::Timespan(5, 0), body);
    EXPECT_EQ(body, "abcd");
    // Four bytes have three pauses of 100 ms between them, hence at least 300 ms. There is no
    // upper limit, as a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    // Stalled: two bytes, then nothing while the connection stays open.
    server.alterNext("/x", [](HttpAnswer& a) { a.stallAfter = 2; });
    body.clear();
    // The client gives up after 300 ms without data; the two bytes it had already read are checked
    // next.
    EXPECT_THROW(get(Poco::Timespan(0, 300000), body), Poco::TimeoutException);
    EXPECT_EQ(body, "ab");
    // A standing change alters every answer until it is taken back.
    server.alterEvery([](HttpAnswer& a) { a.body = "every"; });
    // Two rounds, because a change queued for one answer would pass the first and fail the second.
    for (int i = 0; i < 2; ++i) {
        body.clear();
        get(Poco::Timespan(5, 0), body);
        EXPECT_EQ(body, "every");
    }
    // An empty function takes the standing change back, and the handler's own body returns.
    server.alterEvery({});
    body.clear();
    get(Poco::Timespan(5, 0), body);
    EXPECT_EQ(body, "abcd");

    // The silent server takes the connection and never says a word.
    SilentServer silent;
    Poco::Net::StreamSocket socket(Poco::Net::SocketAddress(silent.authority()));
    // Sending succeeds although nobody replies, so the time-out below shows silence after a
    // request and not a refused connection.
    socket.sendBytes("hello", 5);
    socket.setReceiveTimeout(Poco::Timespan(0, 200000));
    char byte;
    EXPECT_THROW(socket.receiveBytes(&byte, 1), Poco::TimeoutException);
    // Its thread takes the connection from the queue when it runs, perhaps after the
    // client's wait on a busy machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls the counter, with a limit so that a server thread that does not run ends in a failed
    // expectation instead of an endless wait.
    while (silent.accepted() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(silent.accepted(), 1);
}

TEST_F(TestServersTest, UpdateScenarioServesZippedListsAndChecksTokens)
{
    TestHttpsServer server(*ca);
    UpdateServerScenario scenario(server);
    scenario.configure([](auto& s) {
        s.files = {{"a.dat", "alpha"}};
        s.acceptedTokens = {"good"};
    });
    // fetch() sends no token header, so a non-empty set of accepted tokens refuses it.
    EXPECT_EQ(fetch("localhost", server.port(), ca->caFile(), "/files/upfilessha.xml").status, 401);

    // Clearing the set turns the token check off; the file configured before stays in the script.
    scenario.configure([](auto& s) { s.acceptedTokens.clear(); });
    const Reply zipped = fetch("localhost", server.port(), ca->caFile(), "/files/upfilessha.xml.zip");
    std::istringstream in(zipped.body);
    Poco::Zip::ZipArchive archive(in);
    const auto header = archive.findHeader("upfilessha.xml");
    ASSERT_NE(header, archive.headerEnd());
    // Reading the archive's directory may leave the stream at its end with the flags set, and
    // seeking back to the member would then fail.
    in.clear();
    // The last argument makes the stream move to the member's start first, which is needed because
    // the archive has already read through it.
    Poco::Zip::ZipInputStream member(in, header->second, true);
    std::string list;
    Poco::StreamCopier::copyToString(member, list);
    // The unpacked member must equal the list built from the same script, so zipping changes
    // nothing in it.
    EXPECT_EQ(list, UpdateServerScenario::ListDocument(scenario.script()));
    EXPECT_NE(list.find("<sha>" + UpdateServerScenario::Sha256Hex("alpha") + "</sha>"), std::string::npos);

    const std::string sha = UpdateServerScenario::Sha256Hex("alpha");
    // The same file is reached by its hash here and by its name below: the folder is the first two
    // digits of the hash.
    EXPECT_EQ(fetch("localhost", server.port(), ca->caFile(), "/sha/" + sha.substr(0, 2) + "/" + sha + ".bin").body,
              "alpha");
    EXPECT_EQ(fetch("localhost", server.port(), ca->caFile(), "/files/a.dat").body, "alpha");
}

TEST_F(TestServersTest, ManagementFileServiceListsChecksumsAndServesFiles)
{
    EXPECT_EQ(HqsUpdateFilesScenario::Checksum(""), "0");
    // A checksum is a decimal string, the form that comes back in the file information below.
    EXPECT_EQ(HqsUpdateFilesScenario::Checksum("abc"), "1027066658");

    TestHttpsServer server(*ca);
    HqsUpdateFilesScenario scenario(server);
    scenario.configure([](auto& s) {
        s.files = {{"x/y/a.vdb", "abc"}};
        s.requiredToken = "t";
    });
    // The "x" is there to make fetch() send a POST; the missing token is refused, so it need not
    // be a valid request message.
    EXPECT_EQ(fetch("localhost", server.port(), ca->caFile(), HqsUpdateFilesScenario::FileInfosPath, "x").status, 401);
    scenario.configure([](auto& s) { s.requiredToken.clear(); });

    Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux::UpdateFileInfosReq request;
    // A non-zero type also makes the serialized request non-empty, which fetch() needs to choose
    // POST.
    request.set_update_type(13);
    const Reply reply =
        fetch("localhost", server.port(), ca->caFile(), HqsUpdateFilesScenario::FileInfosPath, request.SerializeAsString());
    Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux::UpdateFileInfosResp answer;
    ASSERT_TRUE(answer.ParseFromString(reply.body));
    ASSERT_EQ(answer.file_infos_size(), 1);
    EXPECT_EQ(answer.file_infos(0).crc(), "1027066658");
    EXPECT_EQ(answer.file_infos(0).length(), 3);
    // The refused request is in the log as well, so the last entry is the one to decode; its type
    // must come back as 13.
    EXPECT_EQ(HqsUpdateFilesScenario::decodeRequest(server.requestsTo(HqsUpdateFilesScenario::FileInfosPath).back())
                  .update_type(),
              13);
    // The file is found under its full relative path, subfolders included.
    EXPECT_EQ(fetch("localhost", server.port(), ca->caFile(), HqsUpdateFilesScenario::FilesPath + "x/y/a.vdb").body,
              "abc");
}

} // namespace
