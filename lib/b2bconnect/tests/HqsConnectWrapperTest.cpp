// The authenticated connection: token requests, the retry after 401, the identity kept in
// the connection file.
#include "ConnectionFixture.h"

#include "b2bconnect/HqsConnectWrapper.h"
#include "b2bconnect/HqsFileSetting.h"

#include "hqs_token.pb.h"

#include <Poco/File.h>
#include <Poco/RegularExpression.h>

#include <fstream>
#include <sstream>

using VELTRA::HqsConnectWrapper;
using VELTRA::HQSSrvConnection;
using VeltraTesting::HttpAnswer;
using VeltraTesting::ManagementServerScenario;
using TokenAnswer = Veltra::ZizaDedud::Business::Server::Service::Protobuf::HqsTokenResp;

namespace {

// Written without a leading slash, as the wrapper takes it; the test servers register and record
// the same path with one.
const char* const Machine = "veltra/hqs/api/linux/machine";

class WrapperTest : public ConnectionFixture {
protected:
    // Port 0 stands for the fixture's own server, whose port is known only at run time. A fresh
    // session is made for each wrapper, so no connection carries over between cases.
    std::shared_ptr<HQSSrvConnection> Session(bool tls = true, std::uint16_t port = 0)
    {
        return std::make_shared<HQSSrvConnection>("127.0.0.1", tls, port ? port : server.port());
    }

    // Reads the connection file with a small parser of its own, so that the checks see what is
    // really on disk and do not depend on the code under test to read back what it wrote.
    std::map<std::string, std::string> Hqs() const
    {
        std::map<std::string, std::string> keys;
        std::ifstream in(HqsPath());
        std::string line;
        while (std::getline(in, line)) {
            // Splits at the first separator only, so later colons stay in the value: "MainHQS =
            // localhost:8443" gives the key MainHQS and the value localhost:8443.
            const auto separator = line.find_first_of(":=");
            if (separator == std::string::npos)
                continue;
            std::string key = line.substr(0, separator);
            // For a key of spaces alone the search gives npos, and adding 1 wraps to 0, so the
            // whole key is erased. The value below is likewise emptied when it holds only spaces.
            key.erase(key.find_last_not_of(' ') + 1);
            std::string value = line.substr(separator + 1);
            value.erase(0, value.find_first_not_of(' '));
            // For a repeated key the last line wins, so the number of keys in the map counts
            // distinct names, not lines.
            keys[key] = value;
        }
        return keys;
    }

    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const auto& request : server.requests())
            paths.push_back(request.path);
        return paths;
    }

    // Builds the serialized token answer. A field given as nullopt is left unset, which the reader
    // can tell apart from a field sent with an empty text; the tests for partial answers depend on
    // this.
    static std::string TokenBytes(std::optional<std::string> token, std::optional<std::string> accessKey,
                                  std::optional<std::string> guid)
    {
        TokenAnswer answer;
        if (token)
            answer.set_token(*token);
        if (accessKey)
            answer.set_access_key(*accessKey);
        if (guid)
            answer.set_machine_guid(*guid);
        return answer.SerializeAsString();
    }
};

TEST_F(WrapperTest, EmptyBodyIsNotPosted)
{
    WriteHqs("");
    HqsConnectWrapper wrapper(Session());
    // The caller gets 200 as if the post had succeeded, although nothing was sent and no token was
    // asked for.
    EXPECT_EQ(wrapper.Post(Machine, ""), 200);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WrapperTest, NewMachineEnrolsOnTheFirstRefusal)
{
    WriteHqs("Hostname = agent-host\nHQSPackageID = package-7\nMainHQS = somewhere\n");
    // Capturing starts before the wrapper is built, so messages from its constructor are searched
    // for secrets as well.
    VeltraTesting::LogCapture log(std::vector<std::string>{"HqsConnectWrapper", "HqsSession"});
    HqsConnectWrapper wrapper(Session());
    EXPECT_EQ(wrapper.Post(Machine, "info"), 200);

    // The first post is refused because there is no token yet, the wrapper asks for one, and then
    // the same post is sent again. The caller sees only the final 200.
    EXPECT_EQ(Paths(), (std::vector<std::string>{ManagementServerScenario::MachinePath,
                                                 ManagementServerScenario::TokenPath,
                                                 ManagementServerScenario::MachinePath}));
    const std::string token = hqs.lastToken();
    // An empty text stands for a request without an Authorization header. The first post and the
    // token request both go without one, since the file held no token.
    EXPECT_EQ(hqs.authorizations(ManagementServerScenario::MachinePath),
              (std::vector<std::string>{"", "Bearer " + token}));
    EXPECT_EQ(hqs.authorizations(ManagementServerScenario::TokenPath), std::vector<std::string>{""});

    const auto requests = hqs.tokenRequests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& asked = requests[0];
    // Absent, not empty: with no identity in the file the request leaves both fields out, and the
    // server's answer supplies them.
    EXPECT_FALSE(asked.has_access_key());
    EXPECT_FALSE(asked.has_machine_guid());
    // The Hostname from the file comes first, followed by at least one more name.
    ASSERT_GE(asked.computer_names_size(), 2);
    EXPECT_EQ(asked.computer_names(0), "agent-host");
    EXPECT_EQ(asked.authentication_subject(), asked.Client);
    EXPECT_FALSE(asked.has_reserved_text());
    EXPECT_EQ(asked.client_type(), asked.Mac);
    EXPECT_EQ(asked.package_id(), "package-7");

    // The new identity is added to the file, and the keys that were there before, such as MainHQS
    // and Hostname, must survive the rewrite.
    const auto keys = Hqs();
    EXPECT_EQ(keys.at("Token"), "Bearer " + token);
    EXPECT_EQ(keys.at("AccessKey"), hqs.machine().accessKey);
    EXPECT_EQ(keys.at("MachineGUID"), hqs.machine().machineGuid);
    // The file had no ClientType, so the default Mac type was sent and is now stored as its
    // number.
    EXPECT_EQ(keys.at("ClientType"), "3");
    EXPECT_EQ(keys.at("MainHQS"), "somewhere");
    EXPECT_EQ(keys.at("Hostname"), "agent-host");
    // The time is stored to the second with its zone, either as an offset such as +02:00 or as Z.
    EXPECT_TRUE(Poco::RegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d([+-]\\d\\d:\\d\\d|Z)$")
                    .match(keys.at("LastUpdateTokenTime")));
    EXPECT_EQ(Mode(HqsPath()), 0600);
    EXPECT_EQ(HqsConnectWrapper::GetToken(), "Bearer " + token);

    // Secrets never reach the log.
    for (const auto& text : log.texts()) {
        EXPECT_EQ(text.find(token), std::string::npos) << text;
        EXPECT_EQ(text.find(hqs.machine().accessKey), std::string::npos) << text;
    }
}

TEST_F(WrapperTest, StaleTokenIsRenewedWithTheStoredIdentity)
{
    // Makes the server know this identity beforehand, so that the stored access key and machine
    // GUID are accepted and come back unchanged.
    hqs.enrol({"key-1", "guid-1"});
    WriteHqs("AccessKey = key-1\nMachineGUID = guid-1\nToken = Bearer stale\nClientType = 6\n");
    HqsConnectWrapper wrapper(Session());
    std::string answer;
    EXPECT_EQ(wrapper.Send(Machine, "info", answer), 200);

    ASSERT_EQ(hqs.tokenRequests().size(), 1u);
    const auto asked = hqs.tokenRequests()[0];
    EXPECT_EQ(asked.access_key(), "key-1");
    EXPECT_EQ(asked.machine_guid(), "guid-1");
    EXPECT_EQ(asked.client_type(), asked.MacLightAgent);
    // The stale token goes with the token request.
    EXPECT_EQ(hqs.authorizations(ManagementServerScenario::TokenPath), std::vector<std::string>{"Bearer stale"});
    // The same post goes out twice, first with the stale token and then with the renewed one, so
    // the wrapper must take up the new token before it repeats the request.
    EXPECT_EQ(hqs.authorizations(ManagementServerScenario::MachinePath),
              (std::vector<std::string>{"Bearer stale", "Bearer " + hqs.lastToken()}));
    const auto keys = Hqs();
    EXPECT_EQ(keys.at("Token"), "Bearer " + hqs.lastToken());
    EXPECT_EQ(keys.at("AccessKey"), "key-1");
    EXPECT_EQ(keys.at("ClientType"), "6");
}

TEST_F(WrapperTest, SecondRefusalAfterARefreshIsReturned)
{
    WriteHqs("");
    // Two refusals are queued for the machine path. The second meets the repeated post, although
    // the token it carries has just been issued.
    server.answerNext(ManagementServerScenario::MachinePath, HttpAnswer::Status(401));
    server.answerNext(ManagementServerScenario::MachinePath, HttpAnswer::Status(401));
    HqsConnectWrapper wrapper(Session());
    EXPECT_EQ(wrapper.Post(Machine, "info"), 401);
    // Two posts and one token request: the wrapper renews once per call and then gives up, which
    // keeps a server that always answers 401 from causing an endless loop.
    EXPECT_EQ(server.countTo(ManagementServerScenario::MachinePath), 2u);
    EXPECT_EQ(server.countTo(ManagementServerScenario::TokenPath), 1u);
}

TEST_F(WrapperTest, RefusedTokenRequestEndsTheRequest)
{
    WriteHqs("Token = Bearer old\n");
    hqs.refuseTokens(401);
    HqsConnectWrapper wrapper(Session());
    // The result is that of the token request. With no new token there is no point in repeating
    // the post, so the machine path is reached only once.
    EXPECT_EQ(wrapper.Post(Machine, "info"), 401);
    EXPECT_EQ(server.countTo(ManagementServerScenario::MachinePath), 1u);
    EXPECT_EQ(server.countTo(ManagementServerScenario::TokenPath), 1u);
    // A refused renewal must leave the stored token as it was.
    EXPECT_EQ(Hqs().at("Token"), "Bearer old");

    hqs.refuseTokens(503);
    std::string answer;
    // Here the post's own refusal would be 401, so 503 shows that the caller gets the status of
    // the failed token request.
    EXPECT_EQ(HqsConnectWrapper(Session()).Get(Machine, answer), 503);
}

TEST_F(WrapperTest, TokenAnswerFieldsAreTakenOneByOne)
{
    struct Case {
        const char* name;
        std::string answer;
        std::string token, accessKey, guid;
    };
    // A token is taken even when it comes alone, and so is a machine GUID, but an access key
    // counts only together with a token: key-9 is ignored and key-0 stays. An answer that cannot
    // be parsed changes nothing. A token with a line break would start a header of its own, so
    // that answer is dropped whole, its key-3 and guid-3 included.
    const Case cases[] = {
        {"token without access key", TokenBytes("t1", std::nullopt, std::nullopt), "Bearer t1", "key-0", "guid-0"},
        {"access key without token", TokenBytes(std::nullopt, "key-9", std::nullopt), "Bearer old", "key-0", "guid-0"},
        {"machine GUID alone", TokenBytes(std::nullopt, std::nullopt, "guid-9"), "Bearer old", "key-0", "guid-9"},
        {"all three", TokenBytes("t2", "key-2", "guid-2"), "Bearer t2", "key-2", "guid-2"},
        {"not a token answer", "\xff\xff garbage", "Bearer old", "key-0", "guid-0"},
        {"a token that would end the header", TokenBytes("t3\r\nX-Evil: 1", "key-3", "guid-3"), "Bearer old", "key-0",
         "guid-0"},
    };
    for (const auto& c : cases) {
        WriteHqs("AccessKey = key-0\nMachineGUID = guid-0\nToken = Bearer old\n");
        // The old token is accepted in this test, so the refusal has to be queued to make the
        // wrapper ask for a new one.
        server.answerNext(ManagementServerScenario::MachinePath, HttpAnswer::Status(401));
        server.answerNext(ManagementServerScenario::TokenPath, HttpAnswer::Bytes(c.answer));
        // The server takes the old token too, so the repeated post succeeds with 200 even when the
        // answer brought no usable token. The token t3 is left out because it must never be sent.
        for (const char* valid : {"old", "t1", "t2"})
            hqs.acceptToken(valid);
        HqsConnectWrapper wrapper(Session());
        EXPECT_EQ(wrapper.Post(Machine, "info"), 200) << c.name;
        EXPECT_EQ(HqsConnectWrapper::GetToken(), c.token) << c.name;
        EXPECT_EQ(wrapper.accessKey(), c.accessKey) << c.name;
        EXPECT_EQ(wrapper.machineGuid(), c.guid) << c.name;
        // The file must agree with what the wrapper holds in memory, or the next wrapper would
        // start from a different identity.
        const auto keys = Hqs();
        EXPECT_EQ(keys.at("Token"), c.token) << c.name;
        EXPECT_EQ(keys.at("AccessKey"), c.accessKey) << c.name;
        EXPECT_EQ(keys.at("MachineGUID"), c.guid) << c.name;
    }
}

// A token answer with a token, access key or machine id longer than a few KiB is no
// server's: refused whole, as a failed token request; nothing of it is kept or stored.
TEST_F(WrapperTest, IdentitiesLongerThanTheBoundAreRefusedWhole)
{
    // The bound is inclusive: a value of exactly MaxIdentityBytes is taken, and one byte more is
    // refused.
    const std::string longest(HqsConnectWrapper::MaxIdentityBytes, 'k');
    const std::string tooLong(HqsConnectWrapper::MaxIdentityBytes + 1, 'k');
    struct Case {
        const char* name;
        std::string answer;
        int result;
    };
    // Each field is put over the bound in turn while the other two stay short, so one long field
    // is enough to refuse the answer.
    const Case cases[] = {
        {"token at the bound", TokenBytes(longest, "key-1", "guid-1"), 200},
        {"token over it", TokenBytes(tooLong, "key-1", "guid-1"), HQSSrvConnection::ResultHttpError},
        {"access key over it", TokenBytes("t1", tooLong, "guid-1"), HQSSrvConnection::ResultHttpError},
        {"machine id over it", TokenBytes("t1", "key-1", tooLong), HQSSrvConnection::ResultHttpError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHqs("AccessKey = key-0\nMachineGUID = guid-0\nToken = Bearer old\n");
        server.answerNext(ManagementServerScenario::MachinePath, HttpAnswer::Status(401));
        server.answerNext(ManagementServerScenario::TokenPath, HttpAnswer::Bytes(c.answer));
        // Lets the repeated post succeed in the case at the bound. In the other cases there is no
        // repeat, because the token request counts as failed.
        hqs.acceptToken(longest);
        VeltraTesting::LogCapture log("HqsConnectWrapper");
        HqsConnectWrapper wrapper(Session());
        EXPECT_EQ(wrapper.Post(Machine, "info"), c.result);
        // The case at the bound replaces the identity, so the checks below, which expect the old
        // one and a logged refusal, do not apply to it.
        if (c.result == 200)
            continue;
        EXPECT_EQ(HqsConnectWrapper::GetToken(), "Bearer old");
        const auto keys = Hqs();
        EXPECT_EQ(keys.at("Token"), "Bearer old");
        EXPECT_EQ(keys.at("AccessKey"), "key-0");
        EXPECT_EQ(keys.at("MachineGUID"), "guid-0");
        // One message for each refused answer, so a refusal is neither silent nor logged twice.
        EXPECT_EQ(log.count(), 1u) << testing::PrintToString(log.texts());
        EXPECT_TRUE(log.containsPart("token answer refused"));
    }
}

TEST_F(WrapperTest, StoredClientTypeIsSentAsAMacType)
{
    struct Case {
        std::string stored;
        int sent;
        std::string saved;
    };
    // Only 3 and 6 are kept. Any other stored number, and a missing one, becomes 3, both in the
    // request and in the file: a stored 7 is sent as 3 and saved as 3.
    const Case cases[] = {{"ClientType = 7\n", 3, "3"}, {"ClientType = 6\n", 6, "6"}, {"", 3, "3"},
                          {"ClientType = 2\n", 3, "3"}};
    for (const auto& c : cases) {
        // Clears the requests of the previous case, so that exactly one token request is expected
        // in each round.
        server.clearRequests();
        WriteHqs(c.stored);
        HqsConnectWrapper wrapper(Session());
        EXPECT_EQ(wrapper.Post(Machine, "info"), 200) << c.stored;
        ASSERT_EQ(hqs.tokenRequests().size(), 1u) << c.stored;
        EXPECT_EQ(hqs.tokenRequests()[0].client_type(), c.sent) << c.stored;
        EXPECT_EQ(Hqs().at("ClientType"), c.saved) << c.stored;
        hqs.expireTokens();
    }
}

TEST_F(WrapperTest, MissingConnectionFileIsNeverCreated)
{
    ASSERT_FALSE(Poco::File(HqsPath()).exists());
    HqsConnectWrapper wrapper(Session());
    // Enrolment works without the file: the new token is used for the repeated post, but there is
    // nowhere to store it.
    EXPECT_EQ(wrapper.Post(Machine, "info"), 200);
    EXPECT_FALSE(Poco::File(HqsPath()).exists());
    // The token lives in memory until the next wrapper reads the (missing) file.
    EXPECT_EQ(HqsConnectWrapper::GetToken(), "Bearer " + hqs.lastToken());
    // GetToken is static, so the token is shared by all wrappers. Building another one reads the
    // file again and replaces the token, here with an empty text.
    HqsConnectWrapper next(Session());
    EXPECT_EQ(HqsConnectWrapper::GetToken(), "");
}

TEST_F(WrapperTest, WithoutRefreshARefusalIsReturnedAtOnce)
{
    WriteHqs("Token = Bearer stale\n");
    // With Never the 401 goes straight to the caller, and the token request count stays at zero.
    HqsConnectWrapper wrapper(Session(), HqsConnectWrapper::TokenRefresh::Never);
    std::string answer;
    EXPECT_EQ(wrapper.Get(Machine, answer), 401);
    EXPECT_EQ(server.countTo(ManagementServerScenario::TokenPath), 0u);
}

TEST_F(WrapperTest, NoTokenTravelsOverPlainHttp)
{
    VeltraTesting::TestHttpsServer plain(VeltraTesting::TestHttpsServer::Plain{});
    // This server has no token handler, and its 401 would start a renewal on an encrypted
    // connection.
    plain.on("", "/veltra/hqs/api/linux/machine", [](const auto&) { return HttpAnswer::Status(401); });
    WriteHqs("Token = Bearer secret\nAccessKey = key\n");
    HqsConnectWrapper wrapper(Session(false, plain.port()));
    EXPECT_EQ(wrapper.Post(Machine, "info"), 401);
    // Asking for a token directly is refused before anything is sent, since the request would
    // carry the access key in clear. The plain server has still seen only the one post.
    EXPECT_EQ(wrapper.UpdateToken(), HQSSrvConnection::ResultOtherError);
    ASSERT_EQ(plain.requests().size(), 1u);
    EXPECT_FALSE(plain.requests()[0].hasHeader("Authorization"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WrapperTest, SendWritesTheAnswerFileOnlyWhenItCan)
{
    WriteHqs("");
    server.on("", "/veltra/hqs/api/linux/config", [](const auto&) { return HttpAnswer::Bytes("configuration"); });
    // Makes the stored token valid from the start, so that each Send is a single exchange and no
    // renewal gets in between.
    hqs.acceptToken("t");
    WriteHqs("Token = Bearer t\n");
    HqsConnectWrapper wrapper(Session());
    std::string answer;
    const std::string file = root("/var/log/veltra/answer.data");
    // Unlike Post, Send with an empty body does reach the server, so it can be used to fetch an
    // answer.
    EXPECT_EQ(wrapper.Send("veltra/hqs/api/linux/config", "", answer, file.c_str()), 200);
    EXPECT_EQ(root.readFile("/var/log/veltra/answer.data"), "configuration");
    // Emptied so that the text checked at the end can only come from the second call.
    answer.clear();
    const std::string missing = root("/no/such/folder/answer.data");
    // The exchange itself succeeds and only the file cannot be opened. The caller gets the file
    // error as the result, but the answer is still handed over in the string.
    EXPECT_EQ(wrapper.Send("veltra/hqs/api/linux/config", "", answer, missing.c_str()),
              HQSSrvConnection::ResultFileNotOpened);
    EXPECT_EQ(answer, "configuration");
}

TEST_F(WrapperTest, ConnectionFileChangesOfOtherWritersSurviveATokenRefresh)
{
    WriteHqs("MainHQS = first\n");
    // A settings group over the file, read before the refresh.
    VELTRA::HqsFileSetting group(HqsPath());
    HqsConnectWrapper wrapper(Session());
    ASSERT_EQ(wrapper.Post(Machine, "info"), 200);
    // The group was loaded when the file had no token. Writing back that old copy would erase the
    // token just stored, so setString has to apply its one key to the file as it is now.
    group.setString("SubnetHQS", "sub");
    const auto keys = Hqs();
    EXPECT_EQ(keys.at("Token"), "Bearer " + hqs.lastToken());
    EXPECT_EQ(keys.at("SubnetHQS"), "sub");
    EXPECT_EQ(keys.at("MainHQS"), "first");
    EXPECT_EQ(Mode(HqsPath()), 0600);
}

TEST_F(WrapperTest, ConcurrentWritersLoseNoKey)
{
    WriteHqs("");
    constexpr int Writers = 4;
    constexpr int Rounds = 25;
    std::vector<std::thread> threads;
    // The writer number is captured by value, because the loop changes it while the threads are
    // running. It also keeps the key names of the writers apart, such as Key0_24 and Key3_24.
    for (int w = 0; w < Writers; ++w)
        threads.emplace_back([&, w] {
            // Each thread has its own group over the same file, so the writers share no object and
            // the file update itself must keep them from overwriting each other.
            VELTRA::HqsFileSetting group(HqsPath());
            for (int r = 0; r < Rounds; ++r)
                group.setString("Key" + std::to_string(w) + "_" + std::to_string(r), "v");
        });
    // All writers must be finished before the file is counted.
    for (auto& thread : threads)
        thread.join();
    // 4 writers with 25 rounds give 100 different keys. If two updates read the same state and
    // both wrote it back, one key would be lost and the count would fall short.
    EXPECT_EQ(Hqs().size(), static_cast<std::size_t>(Writers * Rounds));
}

} // namespace
