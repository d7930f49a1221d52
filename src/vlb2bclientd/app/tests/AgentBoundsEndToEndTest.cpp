// The real vlb2bclientd against a management server that sends what no real one does
// (a compromised or faulty server holding a valid certificate): configuration answers of
// millions of empty entries, or with more servers, modules, elements or settings than a
// server has; an answer trickled a byte at a time; identities of megabytes. The agent
// refuses each as it refuses an answer that does not parse, keeps what it had, tries again
// at the next wake, and ends within seconds of SIGTERM whatever it was handed.
#include "vlb2bclientdtest/AgentServerTest.h"

#include "hqs_token.pb.h"
#include "lightagent.pb.h"
#include "linux_av.pb.h"

#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/Format.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include <unistd.h>

using AgentTest::Agent;
using AgentTest::WaitUntil;
using VeltraTesting::HttpAnswer;
using VeltraTesting::ManagementServerScenario;
namespace AgentBoundsTests {
namespace {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

const std::string QuickPasses = "SyncWakeMilliSeconds = 200\nRelayCycleMilliSeconds = 100\n";
const std::string SavedAnswer = "/var/log/veltra/hqsconf.data";
const std::string ConfRespMsg = "Veltra.ZizaDedud.Business.Server.Service.Protobuf.ConfRespMsg";
constexpr std::size_t SixteenMebi = 16u * 1024 * 1024;

std::string Times(const std::string& piece, std::size_t count)
{
    std::string bytes;
    bytes.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        bytes += piece;
    return bytes;
}

// Field `key` (its key byte, a field below 16) holding `content`, length-delimited.
std::string Field(char key, const std::string& content)
{
    std::string bytes(1, key);
    for (std::size_t length = content.size();; length >>= 7) {
        if (length < 0x80) {
            bytes.push_back(static_cast<char>(length));
            break;
        }
        bytes.push_back(static_cast<char>((length & 0x7F) | 0x80));
    }
    return bytes + content;
}

// The lines of `text` holding `needle`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& needle)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(needle) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// The processor time (user and system) process `pid` has used, in seconds.
double ProcessorSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // After the command name: the state is field 3, user and system time fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Polls `condition` for at most `patience`.
bool WaitLonger(const std::function<bool()>& condition, std::chrono::seconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

class AgentBounds : public AgentTest::AgentServerTest {
protected:
    void SetUp() override
    {
        AgentServerTest::SetUp();
        if (IsSkipped())
            return;
        AgentTest::WriteConfig(root, QuickPasses);
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + Address() + "\n");
    }
    // An answer as a server sends it.
    ManagementServerScenario::ConfigAnswer Sane() const
    {
        ManagementServerScenario::ConfigAnswer answer;
        answer.mutable_hashes()->set_config_volatile("volatile-1");
        answer.mutable_config_volatile()->set_sync_interval_seconds(60);
        auto* server = answer.add_servers();
        server->set_type(pb::ConfRespMsg_ServerMsg::Main);
        server->set_name(Address());
        return answer;
    }
    bool Saved(ManagementServerScenario::ConfigAnswer& answer) const
    {
        return Poco::File(root(SavedAnswer)).exists() && answer.ParseFromString(root.readFile(SavedAnswer));
    }
};

TEST_F(AgentBounds, AnswersBeyondWhatAServerSendsAreRefusedAndTheNextIsTaken)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    std::vector<Case> cases;
    cases.push_back({"16 Mi empty servers", Times(std::string("\x0a\x00", 2), SixteenMebi),
                     "more than 256 entries of " + ConfRespMsg + ".servers"});
    {
        ManagementServerScenario::ConfigAnswer many;
        for (int i = 0; i < 257; ++i)
            many.add_servers()->set_name("hqs-" + std::to_string(i) + ".example");
        cases.push_back({"257 named servers", many.SerializeAsString(),
                         "more than 256 entries of " + ConfRespMsg + ".servers"});
    }
    cases.push_back({"16 Mi module entries without a type", Times(std::string("\x1a\x00", 2), SixteenMebi),
                     "more than 256 entries of " + ConfRespMsg + ".modules"});
    {
        ManagementServerScenario::ConfigAnswer many;
        for (int i = 0; i < 257; ++i)
            many.add_modules()->set_type(pb::av);
        cases.push_back({"257 modules", many.SerializeAsString(), "more than 256 entries of " + ConfRespMsg + ".modules"});
    }
    // config_volatile.module_versions.module_list, each entry empty.
    cases.push_back({"settings of 256 Ki + 1 entries",
                     Field('\x2a', Field('\x2a', Times(std::string("\x12\x00", 2), 262145))),
                     "more than 262144 elements"});
    {
        ManagementServerScenario::ConfigAnswer payload;
        auto* module = payload.add_modules();
        module->set_type(pb::lightagent);
        // LightAgentMsg.remote_servers, each entry empty.
        module->set_conf(Times(std::string("\x0a\x00", 2), 262144));
        cases.push_back({"a light-agent payload of 256 Ki entries", payload.SerializeAsString(),
                         "module lightagent: more than 262144 elements"});
    }
    {
        ManagementServerScenario::ConfigAnswer large = Sane();
        large.mutable_config_stable()->set_responsible_host(std::string(5u * 1024 * 1024, 'h'));
        cases.push_back({"stable settings of 5 MiB", large.SerializeAsString(), "settings larger than 4194304 bytes"});
    }

    ASSERT_TRUE(agent.Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hqs.setConfigAnswerBytes(c.bytes);
        const std::string line = Poco::format("conf_holder::Update() cannot parse response =>%z bytes<: ", c.bytes.size());
        EXPECT_TRUE(WaitUntil([&] { return agent.Log().find(line + c.reason) != std::string::npos; }))
            << LinesWith(agent.Log(), "cannot parse response").size() << " refusals; last lines:\n"
            << agent.Log().substr(agent.Log().size() > 3000 ? agent.Log().size() - 3000 : 0);
        EXPECT_FALSE(Poco::File(root(SavedAnswer)).exists()) << "a refused answer is not kept";
    }
    EXPECT_TRUE(LinesWith(agent.Log(), "got response from HQS").empty());

    // The next answer that a server would send is taken at once.
    hqs.setConfigAnswer(Sane());
    ManagementServerScenario::ConfigAnswer saved;
    ASSERT_TRUE(WaitUntil([&] { return Saved(saved); })) << agent.Log();
    EXPECT_EQ(saved.hashes().config_volatile(), "volatile-1");
    EXPECT_TRUE(agent.Running());
    EXPECT_EQ(agent.Terminate(), 0);
    EXPECT_LT(agent.StopTook(), Agent::StopPatience);
}

// What an earlier agent kept of such an answer is not loaded at start: the previous copy,
// when sane, takes its place.
TEST_F(AgentBounds, AKeptAnswerBeyondTheBoundsIsNotLoaded)
{
    root.writeFile(SavedAnswer, Times(std::string("\x0a\x00", 2), SixteenMebi));
    ManagementServerScenario::ConfigAnswer previous;
    previous.mutable_hashes()->set_config_volatile("kept-1");
    root.writeFile(SavedAnswer + ".old", previous.SerializeAsString());
    hqs.setConfigAnswerBytes(Times(std::string("\x0a\x00", 2), SixteenMebi));

    ASSERT_TRUE(agent.Start());
    EXPECT_TRUE(agent.WaitForLog("saved configuration " + root(SavedAnswer) + " refused: more than 256 entries of " +
                                 ConfRespMsg + ".servers"))
        << agent.Log();
    ASSERT_TRUE(agent.WaitForLog("cannot parse response")) << agent.Log();
    // The next answer a server would send is kept; the hostile file never becomes the
    // previous copy.
    hqs.setConfigAnswer(Sane());
    ManagementServerScenario::ConfigAnswer saved;
    ASSERT_TRUE(WaitUntil([&] { return Saved(saved) && saved.hashes().config_volatile() == "volatile-1"; }))
        << agent.Log();
    const std::string old = root.readFile(SavedAnswer + ".old");
    EXPECT_LT(old.size(), 64u * 1024);
    EXPECT_TRUE(ManagementServerScenario::ConfigAnswer().ParseFromString(old));
    EXPECT_EQ(agent.Terminate(), 0);
}

TEST_F(AgentBounds, AModuleEntryWithoutATypeNamesNoModule)
{
    ManagementServerScenario::ConfigAnswer answer = Sane();
    auto* av = answer.add_modules();
    av->set_type(pb::av);
    pb::Linux::ConfModuleAvMsg payload;
    payload.mutable_scanprofile()->set_exclude_paths("X>A>/srv/skip");
    av->set_conf(payload.SerializeAsString());
    // Then two entries without a type: an empty one and one that only says "activated".
    hqs.setConfigAnswerBytes(answer.SerializeAsString() + std::string("\x1a\x00\x1a\x02\x10\x01", 6));

    ASSERT_TRUE(agent.Start());
    ManagementServerScenario::ConfigAnswer saved;
    ASSERT_TRUE(WaitUntil([&] { return Saved(saved); })) << agent.Log();
    ASSERT_EQ(saved.modules_size(), 1) << saved.ShortDebugString();
    EXPECT_TRUE(saved.modules(0).has_type());
    EXPECT_EQ(saved.modules(0).type(), pb::av);
    EXPECT_EQ(saved.modules(0).conf(), payload.SerializeAsString());
    // The relay took the one typed entry, never an empty one.
    ASSERT_TRUE(agent.WaitForLog("conf_holder::Update module >")) << agent.Log();
    EXPECT_TRUE(LinesWith(agent.Log(), "conf_holder::Update module ><").empty()) << agent.Log();
    EXPECT_EQ(agent.Terminate(), 0);
}

TEST_F(AgentBounds, TheAnswerLinesShowTheAnswersSizeAndAClippedText)
{
    ManagementServerScenario::ConfigAnswer answer = Sane();
    // Sub servers do not change the server the agent talks to (the main one wins).
    for (int i = 0; i < 200; ++i) {
        auto* sub = answer.add_servers();
        sub->set_type(pb::ConfRespMsg_ServerMsg::Sub);
        sub->set_name("sub-" + std::to_string(i) + "." + std::string(90, 's') + ".example");
    }
    const std::string bytes = answer.SerializeAsString();
    hqs.setConfigAnswerBytes(bytes);

    ASSERT_TRUE(agent.Start());
    ManagementServerScenario::ConfigAnswer saved;
    ASSERT_TRUE(WaitUntil([&] { return Saved(saved); })) << agent.Log();
    EXPECT_EQ(saved.servers_size(), 201);
    const auto got = LinesWith(agent.Log(), Poco::format("got response from HQS (%z bytes) >", bytes.size()));
    ASSERT_FALSE(got.empty()) << agent.Log().substr(0, 20000);
    const auto kept = LinesWith(agent.Log(), Poco::format("save configuration: (%z bytes) >", root.readFile(SavedAnswer).size()));
    ASSERT_FALSE(kept.empty()) << agent.Log().substr(0, 20000);
    for (const auto& line : {got.front(), kept.front()}) {
        EXPECT_NE(line.find("bytes cut]"), std::string::npos) << line.substr(0, 300);
        EXPECT_LT(line.size(), 9u * 1024) << line.substr(0, 300);
    }
    EXPECT_EQ(agent.Terminate(), 0);
}

// SIGTERM once the agent has been handed an answer of 16 Mi empty entries.
TEST_F(AgentBounds, SigtermDuringAHostileExchangeEndsTheAgentWithinSeconds)
{
    for (const char* entry : {"\x0a", "\x1a"}) {
        SCOPED_TRACE(entry[0] == 0x0a ? "servers" : "modules");
        VeltraTesting::TempRoot scene;
        AgentTest::WriteConfig(scene, QuickPasses);
        scene.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + Address() + "\n");
        server.clearRequests();
        hqs.setConfigAnswerBytes(Times(std::string(entry) + std::string(1, '\0'), SixteenMebi));
        Agent subject(scene, s_ca->environment());
        ASSERT_TRUE(subject.Start());
        // The answer has gone out whole, and the agent has it: it refused it, or it has spent
        // a second of processor time on it since.
        ASSERT_TRUE(WaitUntil([&] { return server.answeredTo(ManagementServerScenario::ConfigPath) > 0; }))
            << subject.Log();
        const double before = ProcessorSeconds(subject.Pid());
        ASSERT_TRUE(WaitUntil([&] {
            return subject.Log().find("cannot parse response") != std::string::npos ||
                   ProcessorSeconds(subject.Pid()) - before >= 1.0;
        })) << subject.Log();
        EXPECT_EQ(subject.Terminate(), 0) << subject.Log();
        EXPECT_LT(subject.StopTook(), Agent::StopPatience) << subject.Log();
    }
}

// A server that announces its answer and then sends a byte at a time, each just within
// the receive time-out: the request ends at its deadline (four time-outs) like a request
// that timed out, and the next wake asks again.
TEST_F(AgentBounds, ATrickledAnswerEndsAtTheRequestsDeadlineAndTheNextWakeAsksAgain)
{
    AgentTest::WriteConfig(root, QuickPasses + "ServerTimeoutMilliSeconds = 2000\n");
    HttpAnswer trickle = HttpAnswer::Bytes(std::string(200000, 'x'));
    trickle.pace = Poco::Timespan(0, 1500 * 1000);
    trickle.paceBytes = 1;
    server.answerNext(ManagementServerScenario::ConfigPath, trickle);
    hqs.setConfigAnswer(Sane());

    ASSERT_TRUE(agent.Start());
    // 8 s of deadline; the wait allows for a busy machine.
    ManagementServerScenario::ConfigAnswer saved;
    ASSERT_TRUE(WaitLonger([&] { return Saved(saved); }, std::chrono::seconds(60))) << agent.Log();
    EXPECT_GE(server.countTo(ManagementServerScenario::ConfigPath), 2u);
    EXPECT_TRUE(agent.LogInOrder({"past the deadline of the exchange", "conf_holder::Update() send_ret = 0",
                                  "got response from HQS"}))
        << agent.Log();
    EXPECT_EQ(agent.Terminate(), 0);
}

// Token answers whose token, access key or machine id is megabytes long: nothing of
// them is stored or sent, each is refused with one line, and the agent goes on asking.
TEST_F(AgentBounds, IdentitiesOfMegabytesAreRefusedAsAFailedEnrolment)
{
    const std::string huge(8u * 1024 * 1024, 'k');
    struct Case {
        const char* name;
        std::function<void(pb::HqsTokenResp&)> fill;
    };
    const Case cases[] = {
        {"token", [&](pb::HqsTokenResp& r) { r.set_token(huge); }},
        {"access key", [&](pb::HqsTokenResp& r) { r.set_token("good-token"); r.set_access_key(huge); }},
        {"machine id", [&](pb::HqsTokenResp& r) { r.set_token("good-token"); r.set_machine_guid(huge); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeltraTesting::TempRoot scene;
        AgentTest::WriteConfig(scene, QuickPasses);
        scene.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + Address() + "\n");
        server.clearRequests();
        pb::HqsTokenResp answer;
        c.fill(answer);
        hqs.acceptToken("good-token");
        hqs.setTokenAnswerBytes(answer.SerializeAsString());
        Agent subject(scene, s_ca->environment());
        ASSERT_TRUE(subject.Start());
        // The agent goes on asking: each refusal is a failed enrolment.
        const bool asking = WaitUntil([&] { return hqs.tokenRequests().size() >= 3; });
        EXPECT_EQ(subject.Terminate(), 0);
        if (!asking) {
            ADD_FAILURE() << "fewer than 3 token requests:\n" << subject.Log().substr(0, 4000);
            continue;
        }

        const auto refusals = LinesWith(subject.Log(), "HqsCmd::UpdateToken() token answer refused");
        EXPECT_GE(refusals.size(), 2u);
        EXPECT_LE(refusals.size(), hqs.tokenRequests().size());
        EXPECT_LT(subject.Log().size(), 1024u * 1024);
        EXPECT_LT(scene.readFile("/etc/veltra/hqs.cfg").size(), 16u * 1024) << "nothing of it stored";
        for (const auto& request : server.requests()) {
            EXPECT_LT(request.header("Authorization").size(), 8u * 1024) << request.path;
            EXPECT_LT(request.body.size(), 64u * 1024) << request.path;
        }
    }
}

} // namespace
} // namespace AgentBoundsTests
