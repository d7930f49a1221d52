// The configuration exchange against the test management server: the request it sends,
// how the answer reaches the modules, the connection file and the saved copies.
#include "vlb2bclientd/B2BHost.h"
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/ConfHolder.h"
#include "vlb2bclientd/SettingsManager.h"

#include "testing/LogCapture.h"
#include "testing/ManagementServerScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"
#include "vlavclientintf/KeyTables.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <sys/stat.h>

using namespace B2B;
using VeltraTesting::HttpAnswer;
using VeltraTesting::ManagementServerScenario;
using VeltraTesting::TestHttpsServer;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

// Calls to all recording modules in the order they happened. It is global because the modules are
// created by factories that take no arguments; the fixture empties it before each test.
std::vector<std::string> g_events;

// Spells an id as its four characters, lowest byte first: 0x20424D53 gives "SMB ". The padding
// blank is why the expected events read "SMB  update" with two blanks.
std::string Name(unsigned int id)
{
    std::string name(4, ' ');
    for (int i = 0; i < 4; ++i)
        name[i] = static_cast<char>((id >> (8 * i)) & 0xFF);
    return name;
}

// Id and installation state are template parameters because module_factory is given nothing but a
// type. Notices and configuration updates are written to g_events; the other methods do nothing or
// give a fixed answer.
template <unsigned int Id, bool Installed>
class RecordingModule : public IClientModule, public IB2BModule {
public:
    void init(IHost*) override {}
    void stop() override {}
    unsigned int get_type_id() override { return Id; }
    void settings_changed(unsigned int, REASON_ENUM reason, void*) override
    {
        g_events.push_back(Name(Id) + " reason " + std::to_string(reason));
    }
    bool is_installed() override { return Installed; }
    bool sync_setting() override { return true; }
    bool update_setting(const ConfRespMsg&) override
    {
        g_events.push_back(Name(Id) + " update");
        return true;
    }
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override { return {}; }
};

// Returns the permission bits, including the set-id and sticky bits, or -1 when the file cannot be
// examined, so a missing file cannot pass for one with mode 0600.
int Mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Each test gets its own root folder, server, host and connection, while the certificate authority
// is shared by the suite. Tests put an answer into hqs, run Exchange() and then look at the
// requests, g_events, the connection file's settings and the saved copies.
class ConfHolderTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { s_ca = std::make_unique<VeltraTesting::TestCA>(); }
    static void TearDownTestSuite() { s_ca.reset(); }

protected:
    // The body runs once the members are built, so the server's port is known when the connection
    // file is written.
    ConfHolderTest()
    {
        g_events.clear();
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + Address() + "\n");
        host.InitModules();
    }
    std::string Address() const { return "localhost:" + std::to_string(server.port()); }
    std::string Saved(const char* name = conf_holder::FileName) const
    {
        return root.readFile("/var/log/veltra/" + std::string(name));
    }
    // Reads a value of the connection file through the host's settings manager; a missing key
    // gives an empty string.
    std::string HqsKey(const std::string& key)
    {
        return host.get_settings_manager()->Setting(GroupId::CHQS)->getString(key, "");
    }
    bool Exchange(conf_holder& holder) { return holder.Update(&connection); }

    // Must exist before any fixture object is built, since the trust scope and the server
    // dereference it in their initialisers. That is why it is made in SetUpTestSuite().
    static inline std::unique_ptr<VeltraTesting::TestCA> s_ca;
    // Members are built in the order they stand here and destroyed in reverse. The scenario needs
    // the server, and the connection needs the server's port, so both have to come after it.
    VeltraTesting::TempRoot root;
    VeltraTesting::TestCA::TrustScope trust{*s_ca};
    TestHttpsServer server{*s_ca};
    ManagementServerScenario hqs{server};
    // SQID is the only module that reports itself as not installed. It must turn up neither in the
    // request's plug-in list nor among the events.
    B2BHost host{{&module_factory<RecordingModule<ModuleId::AVCC, true>>,
                  &module_factory<RecordingModule<ModuleId::PUPD, true>>,
                  &module_factory<RecordingModule<ModuleId::LIAG, true>>,
                  &module_factory<RecordingModule<ModuleId::HQSC, true>>,
                  &module_factory<RecordingModule<ModuleId::SMB, true>>,
                  &module_factory<RecordingModule<ModuleId::SQID, false>>},
                 std::make_shared<SettingsManager>()};
    VELTRA::HQSSrvConnection connection{"localhost", true, server.port()};
};

TEST_F(ConfHolderTest, FirstExchangeListsTheModulesHandsTheAnswerOnAndSavesIt)
{
    auto versions = host.get_settings_manager()->Setting(GroupId::CMVS);
    versions->setRepeatedString("Name", 0, "1");  // av
    versions->setRepeatedString("Name", 1, "99"); // no module type: left out
    ConfRespMsg answer;
    answer.mutable_hashes()->set_config_volatile("v-hash");
    answer.mutable_config_volatile()->set_sync_interval_seconds(300);
    // None of the expected events belongs to icap, yet its entry must be in the saved copy, which
    // is why three modules are counted there.
    for (const auto type : {pb::lightagent, pb::samba, pb::icap}) {
        auto* module = answer.add_modules();
        module->set_type(type);
        // Only the light agent gets these two flags. They account for its two notices, reasons 2
        // and 4, ahead of its update; samba, without flags, gets the update alone.
        if (type == pb::lightagent) {
            module->set_uninstall_request(true);
            module->set_activated(true);
        }
    }
    hqs.setConfigAnswer(answer);

    conf_holder holder(&host);
    // Nothing has been saved yet, so Init() returns false and the state is 1. This does not
    // prevent the exchange that follows.
    EXPECT_FALSE(holder.Init());
    EXPECT_EQ(holder.state(), 1);
    ASSERT_TRUE(Exchange(holder));

    // The first request is refused for want of a token and repeated with one.
    const auto requests = hqs.configRequests();
    ASSERT_EQ(requests.size(), 2u);
    // The repeated request must carry the same content, byte for byte.
    EXPECT_EQ(requests[0].SerializeAsString(), requests[1].SerializeAsString());
    std::vector<int> types;
    for (const auto& plugin : requests[0].hashes().plugins()) {
        types.push_back(plugin.type());
        // With no earlier answer a plug-in's hash is present but empty, whereas the two
        // configuration hashes checked below are absent altogether.
        EXPECT_TRUE(plugin.has_hash());
        EXPECT_EQ(plugin.hash(), "");
    }
    // Installed plug-in modules in id order, then the daemon's list, av not repeated.
    EXPECT_EQ(types, (std::vector<int>{pb::samba, pb::lightagent, pb::av}));
    EXPECT_FALSE(requests[0].hashes().has_config_stable());
    EXPECT_FALSE(requests[0].hashes().has_config_volatile());

    // Modules without an entry of their own in the answer come first, then the light agent and
    // samba in the order of the answer.
    EXPECT_EQ(g_events, (std::vector<std::string>{"AVCC update", "PUPD update", "HQSC update", "LIAG reason 2",
                                                  "LIAG reason 4", "LIAG update", "SMB  update"}));
    ConfRespMsg saved;
    ASSERT_TRUE(saved.ParseFromString(Saved()));
    EXPECT_EQ(saved.config_volatile().sync_interval_seconds(), 300u);
    EXPECT_EQ(saved.hashes().config_volatile(), "v-hash");
    EXPECT_EQ(saved.modules_size(), 3);
    EXPECT_EQ(Mode(root("/var/log/veltra/hqsconf.data")), 0600);
}

TEST_F(ConfHolderTest, ServerNamingItselfIsNoChangeButANewNameIs)
{
    ConfRespMsg answer;
    answer.mutable_hashes()->set_config_stable("s-hash");
    answer.mutable_config_stable()->mutable_hqs()->set_hqs_main_name(Address());
    hqs.setConfigAnswer(answer);
    conf_holder holder(&host);
    holder.Init();
    EXPECT_TRUE(Exchange(holder));
    EXPECT_EQ(HqsKey("MainHQS"), Address());
    const std::string savedBefore = Saved();

    answer.mutable_config_stable()->mutable_hqs()->set_hqs_main_name("other.example:8443");
    // Makes the second answer differ in content too, so that an unchanged file shows that the
    // answer was not saved, and not merely that it was the same.
    answer.mutable_config_stable()->set_responsible_host("changed");
    hqs.setConfigAnswer(answer);
    // Here false reports a change of server. The new name is already in the connection file at
    // this point, while the saved copy is still the one from the first exchange.
    EXPECT_FALSE(Exchange(holder));
    EXPECT_EQ(HqsKey("MainHQS"), "other.example:8443");
    EXPECT_EQ(Saved(), savedBefore); // not saved
}

TEST_F(ConfHolderTest, ServerListOfTheAnswerReachesTheConnectionFile)
{
    ConfRespMsg answer;
    // The secondary server is listed twice to show that the later entry wins, and the main server
    // comes with an empty name to show that the present one is kept.
    for (const auto& [type, name] : std::vector<std::pair<int, std::string>>{
             {pb::ConfRespMsg_ServerMsg::Sub, "sub.example"},
             {pb::ConfRespMsg_ServerMsg::Secondary, "second.example"},
             {pb::ConfRespMsg_ServerMsg::Secondary, "later.example"},
             {pb::ConfRespMsg_ServerMsg::Main, ""}}) {
        auto* server = answer.add_servers();
        server->set_type(static_cast<pb::ConfRespMsg_ServerMsg::TypeEnum>(type));
        server->set_name(name);
    }
    hqs.setConfigAnswer(answer);
    conf_holder holder(&host);
    holder.Init();
    // Unlike a new main server in the stable configuration, new subnet and secondary servers in
    // this list leave the exchange successful.
    ASSERT_TRUE(Exchange(holder));
    EXPECT_EQ(HqsKey("SubnetHQS"), "sub.example");
    EXPECT_EQ(HqsKey("SecondaryHQS"), "later.example");
    EXPECT_EQ(HqsKey("MainHQS"), Address()); // an empty name is skipped
}

TEST_F(ConfHolderTest, FailedExchangesLeaveTheKeptAnswer)
{
    conf_holder holder(&host);
    holder.Init();
    ConfRespMsg answer;
    answer.mutable_config_volatile()->set_sync_interval_seconds(120);
    answer.mutable_hashes()->set_config_volatile("x");
    hqs.setConfigAnswer(answer);
    ASSERT_TRUE(Exchange(holder));
    const std::string saved = Saved();

    // Two kinds of failure follow: an error status, and a body that is no message. Each 0xff byte
    // announces a further byte, so the text ends in the middle of a number and cannot be parsed.
    server.answerNext(ManagementServerScenario::ConfigPath, HttpAnswer::Status(500, "broken"));
    EXPECT_FALSE(Exchange(holder));
    server.answerNext(ManagementServerScenario::ConfigPath, HttpAnswer::Bytes(std::string("\xff\xff\xff", 3)));
    EXPECT_FALSE(Exchange(holder));
    EXPECT_EQ(Saved(), saved);
    EXPECT_EQ(holder.lastAnswer().config_volatile().sync_interval_seconds(), 120u);

    conf_holder uninitialised(&host);
    EXPECT_FALSE(Exchange(uninitialised)); // no Init: refused without a request
}

TEST_F(ConfHolderTest, SavingKeepsThePreviousCopyAndAShorterAnswerReplacesTheWholeFile)
{
    conf_holder holder(&host);
    holder.Init();
    ConfRespMsg answer;
    // The long strings make the first file over 1000 bytes, so that bytes left over from it would
    // show up after the short second answer.
    answer.mutable_hashes()->set_config_stable(std::string(500, 'h'));
    answer.mutable_config_stable()->set_responsible_host(std::string(500, 'r'));
    hqs.setConfigAnswer(answer);
    ASSERT_TRUE(Exchange(holder));
    const std::string first = Saved();

    answer.mutable_hashes()->set_config_stable("short");
    answer.mutable_config_stable()->set_responsible_host("r");
    hqs.setConfigAnswer(answer);
    ASSERT_TRUE(Exchange(holder));
    // Comparing the whole content, and not just a parsed message, proves that nothing of the
    // longer file remains behind the new one.
    EXPECT_EQ(Saved(), holder.lastAnswer().SerializeAsString());
    EXPECT_LT(Saved().size(), first.size());
    // The copy under the old name must be the complete first answer, and it needs the same narrow
    // mode as the current file.
    EXPECT_EQ(Saved(conf_holder::OldFileName), first);
    EXPECT_EQ(Mode(root("/var/log/veltra/hqsconf.data.old")), 0600);
}

TEST_F(ConfHolderTest, StartUpReadsThePreviousCopyWhenTheCurrentOneIsMissingOrDamaged)
{
    ConfRespMsg kept;
    kept.mutable_config_volatile()->set_sync_interval_seconds(600);
    kept.add_servers()->set_type(pb::ConfRespMsg_ServerMsg::Secondary);
    kept.mutable_servers(0)->set_name("second.example");
    struct Case {
        const char* name;
        bool current;
        std::string currentContent;
    };
    // Both cases must end alike: with no current file, or with one that cannot be parsed, the
    // answer comes from the previous copy.
    for (const auto& c : {Case{"missing", false, ""}, Case{"damaged", true, std::string("\xff\xff\xff", 3)}}) {
        SCOPED_TRACE(c.name);
        // The round before leaves a current file behind, which has to go before the files of this
        // case are laid out.
        if (Poco::File(root("/var/log/veltra/hqsconf.data")).exists())
            Poco::File(root("/var/log/veltra/hqsconf.data")).remove();
        root.writeFile("/var/log/veltra/hqsconf.data.old", kept.SerializeAsString());
        if (c.current)
            root.writeFile("/var/log/veltra/hqsconf.data", c.currentContent);
        conf_holder holder(&host);
        // No exchange takes place in this test. Init() alone must restore the answer, set state 2
        // and bring the answer's server list into the connection file.
        EXPECT_TRUE(holder.Init());
        EXPECT_EQ(holder.state(), 2);
        EXPECT_EQ(holder.lastAnswer().config_volatile().sync_interval_seconds(), 600u);
        EXPECT_EQ(HqsKey("SecondaryHQS"), "second.example");
        root.writeFile("/var/log/veltra/hqsconf.data", "");
    }
}

TEST_F(ConfHolderTest, FolderThatCannotBeWrittenKeepsTheAnswerInMemory)
{
    VeltraTesting::LogCapture log("Conf");
    ConfRespMsg answer;
    answer.mutable_hashes()->set_config_volatile("v");
    answer.mutable_config_volatile()->set_sync_interval_seconds(240);
    hqs.setConfigAnswer(answer);
    // The second argument replaces the default folder. This one does not exist, and the last check
    // makes sure that it is not created either.
    conf_holder holder(&host, root("/var/log/veltra/missing/"));
    EXPECT_FALSE(holder.Init());
    // Failing to save does not fail the exchange: the answer counts as received and is kept in
    // memory, and the log mentions the write error.
    EXPECT_TRUE(Exchange(holder));
    EXPECT_EQ(holder.lastAnswer().config_volatile().sync_interval_seconds(), 240u);
    EXPECT_TRUE(log.containsPart("cannot write"));
    EXPECT_FALSE(Poco::File(root("/var/log/veltra/missing")).exists());
}

// Neither the passwords nor the user names of the update account and the proxy reach the
// log, nor the modules' payloads; what else the answer holds does.
TEST_F(ConfHolderTest, CredentialsAndModulePayloadsNeverReachTheLog)
{
    VeltraTesting::LogCapture log("Conf");
    ConfRespMsg answer;
    answer.mutable_hashes()->set_config_stable("s");
    auto* stable = answer.mutable_config_stable();
    stable->set_options_password("options-secret");
    stable->mutable_update()->mutable_user_account()->set_user("account-user");
    stable->mutable_update()->mutable_user_account()->set_password("account-secret");
    stable->mutable_update()->mutable_proxy()->set_user("proxy-user");
    stable->mutable_update()->mutable_proxy()->set_password("proxy-secret");
    // The address is no secret. Finding it in the log later shows that the answer's content was
    // really written there, so the checks for absent texts cannot succeed on an empty log.
    stable->mutable_update()->mutable_proxy()->set_address("proxy.example");
    auto* module = answer.add_modules();
    module->set_type(pb::lightagent);
    module->set_conf("key-secret");
    hqs.setConfigAnswer(answer);
    conf_holder holder(&host);
    holder.Init();
    ASSERT_TRUE(Exchange(holder));
    std::string text;
    for (const auto& line : log.texts())
        text += line + "\n";
    // The answer passes through the log on arrival and again on saving; both messages must be
    // there for the search below to cover both places.
    EXPECT_NE(text.find("got response from HQS"), std::string::npos);
    EXPECT_NE(text.find("save configuration"), std::string::npos);
    for (const char* secret :
         {"options-secret", "account-user", "account-secret", "proxy-user", "proxy-secret", "key-secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_NE(text.find("proxy.example"), std::string::npos);
    // The saved copy keeps them as the server sent them.
    EXPECT_NE(Saved().find("account-secret"), std::string::npos);
    EXPECT_NE(Saved().find("account-user"), std::string::npos);
}

} // namespace
