// The relay against a stand-in client daemon and the test management server: what a cycle
// reads and pushes, how a configuration answer becomes settings and jobs, and how jobs,
// their progress and the server's orders travel.
#include "vlb2bclientd/AVClientConnect.h"
#include "vlb2bclientd/B2BHost.h"
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/SettingsManager.h"

#include "vlb2bclientdtest/FakeConnectionModule.h"
#include "testing/FakeCommandPeer.h"
#include "testing/ManagementServerScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"
#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/DuplicatedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/SocketPaths.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace B2B;
using FakeConnection = AgentTest::FakeConnectionModule;
using VeltraTesting::FakeCommandPeer;
using VeltraTesting::ManagementServerScenario;
using VeltraTesting::TestHttpsServer;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

// StoredSecret has to be idempotent, since a value may reach it plain or already scrambled.
// "abcd1234" and "QUJD" are the hard cases: by length and alphabet both are well-formed Base64, so
// the round trip shows that looking encoded is not enough to be taken for scrambled.
TEST(StoredSecret, PlainValuesAreScrambledOnceScrambledOnesKept)
{
    const std::string scrambled = VELTRA::UglyCryptor::Encrypt("pass word");
    EXPECT_EQ(AVClientConnect::StoredSecret(scrambled), scrambled);
    // Two passes must equal one pass. A second layer of scrambling would leave a reader that
    // decrypts once with scrambled text instead of the password.
    EXPECT_EQ(AVClientConnect::StoredSecret(AVClientConnect::StoredSecret("abcd1234")),
              VELTRA::UglyCryptor::Encrypt("abcd1234"));
    for (const std::string plain : {"secret", "abcd1234", "QUJD", "pass word"}) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(VELTRA::UglyCryptor::Decrypt(AVClientConnect::StoredSecret(plain)), plain);
    }
    EXPECT_EQ(AVClientConnect::StoredSecret(""), "");
}

TEST(ExcludeMarkers, OnlyCapitalLetterMarkersAreRemoved)
{
    // Three markers, two removed: "X>A>" at the start of an entry, "X>Z>" in the middle of
    // "/var/X>Z>x", which leaves "/var/x". The lower-case "X>a>" is ordinary path text and stays.
    EXPECT_EQ(AVClientConnect::StripExcludeMarkers("X>A>/tmp;/var/X>Z>x;X>a>/keep"), "/tmp;/var/x;X>a>/keep");
}

// Folder and name are derived from the id, so Job("j1", ...) scans "/scan/j1" and the import test
// can expect that path without setting it.
JobConfigMsg Job(const std::string& id, const std::string& hash, int type = 1)
{
    JobConfigMsg job;
    job.mutable_hash_msg()->set_id(id);
    job.mutable_hash_msg()->set_hash(hash);
    job.set_job_type(static_cast<pb::Linux::JobTypes>(type));
    job.set_job_folders("/scan/" + id);
    job.set_job_name("job " + id);
    return job;
}

TEST(ImportJob, KeysFollowTheServerJob)
{
    auto config = Job("j1", "h1", 3);
    auto* interval = config.mutable_job_params()->mutable_job_interval();
    // Day flags go by position, starting at Monday. Only three are given, so Thursday to Sunday
    // have no entry; the Sunday check below shows that a day without an entry is written as false
    // and not left unset, because its default of true does not come back.
    for (bool day : {true, false, true})
        interval->add_day_of_week(day);
    config.mutable_scan_params()->set_scan_spyware(false);
    ScanProfileMsg profile;
    profile.set_exclude_paths("X>B>/skip");
    auto job = AVClientConnect::NewJob();
    AVClientConnect::ImportJobSetting(job, config, profile);
    EXPECT_EQ(job->getString("JobID", ""), "j1");
    EXPECT_EQ(job->getString("JobHash", ""), "h1");
    EXPECT_EQ(job->getString("ProfileID", ""), "j1");
    // For job type 3 the server's folder list also lands in QuarantinePath. The type 1 job further
    // down has folders as well, yet gets its default "-" back, so the key depends on the type.
    EXPECT_EQ(job->getString("QuarantinePath", "-"), "/scan/j1");
    EXPECT_TRUE(job->getBool("Monday", false));
    EXPECT_FALSE(job->getBool("Tuesday", true));
    EXPECT_TRUE(job->getBool("Wednesday", false));
    EXPECT_FALSE(job->getBool("Sunday", true));
    EXPECT_FALSE(job->getBool("IsLocalJob", true));
    // Position 1 is the part of the combined job that holds the scan profile keys. The marker
    // "X>B>" is already stripped when the path arrives there.
    EXPECT_EQ(job->getSettingByPos(1)->getString("ExcludePaths", ""), "/skip");
    EXPECT_TRUE(job->getSettingByPos(1)->isFilled("DetectPUP"));
    // isFilled tells a key that was written from one that would merely read as its default.
    // Nothing was sent for these two keys, so the import must leave them unset instead of writing
    // a value of its own.
    EXPECT_FALSE(job->getSettingByPos(1)->isFilled("NoRootKit"));
    EXPECT_FALSE(job->isFilled("NoEmailArchive"));

    auto scan = AVClientConnect::NewJob();
    AVClientConnect::ImportJobSetting(scan, Job("j2", "h2", 1), ScanProfileMsg());
    EXPECT_EQ(scan->getString("QuarantinePath", "-"), "-");
}

// Protobuf keeps "jobs present but empty" apart from "jobs absent". The bare mutable_jobs() call
// creates the empty submessage; withJobs = false has an effect only with an empty vector, because
// adding a job creates the submessage anyway.
std::string AvModule(const std::vector<JobConfigMsg>& jobs, bool withJobs = true)
{
    ConfModuleAvMsg av;
    if (withJobs)
        av.mutable_jobs();
    for (const auto& job : jobs)
        *av.mutable_jobs()->add_jobs() = job;
    return av.SerializeAsString();
}

// The daemon's copy of a job as GETHQSTASK carries it.
std::string DaemonCopy(const std::string& id, const std::string& hash, int status, bool local = false)
{
    auto job = AVClientConnect::NewJob();
    job->setString("JobID", id);
    job->setString("JobHash", hash);
    job->setEnum("JobType", 1);
    job->setEnum("JobStatus", status);
    // A fixed count that the progress test finds again as scanned_files in the upload, which
    // proves that the figure comes from the daemon's copy.
    job->setUInt32("ScannedFileCount", 7);
    if (local)
        job->setBool("IsLocalJob", true);
    // Each copy is encoded by itself, so several can be joined with '\x18', a byte that does not
    // occur in Base64 text.
    return VELTRA::FastBase64::Encode(job->toString());
}


// Without its own thread the relay runs a cycle only when a test calls config_changed(). The tests
// count requests and compare their order, which a cycle started by a timer would upset.
IClientModule* MakeRelay()
{
    AVClientConnect::Options options;
    options.startThread = false;
    return new AVClientConnect(options);
}

// Runs a real relay inside a host, between a scripted daemon socket and an HTTPS server. Members
// are built in the order of declaration and destroyed in reverse, so the host goes before the
// daemon and the server that its modules talk to. The constructor body runs after all of them,
// which lets it write the connection file with the server's actual port before InitModules.
class Relay : public ::testing::Test {
public:
    // One certificate authority serves the whole suite. It must exist before a fixture is built,
    // because the member initialisers below dereference s_ca.
    static void SetUpTestSuite() { s_ca = std::make_unique<VeltraTesting::TestCA>(); }
    static void TearDownTestSuite() { s_ca.reset(); }

protected:
    Relay()
    {
        // FakeConnection keeps its state in static members, so a reason left by an earlier test
        // has to be overwritten here.
        FakeConnection::lastReason = -1;
        FakeConnection::session = std::make_shared<VELTRA::HQSSrvConnection>("localhost", true, server.port());
        hqs.acceptToken("t");
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = localhost:" + std::to_string(server.port()) +
                                                  "\nToken = Bearer t\n");
        host.InitModules();
        // A borrowed pointer: the shared pointer returned by the host is dropped at the end of
        // this statement, and the module lives on only through the host.
        relay = dynamic_cast<AVClientConnect*>(host.get_module_from_id(ModuleId::AVCC).get());
    }
    // The session is static and would outlive this test's server, so it is released before the
    // members are destroyed.
    ~Relay() override { FakeConnection::session.reset(); }

    // The group text a push carried, decoded.
    std::string Pushed(const std::string& word, std::size_t index = 0) const
    {
        // A request is the word, one separator and the payload: for "STATUS" the payload starts at
        // offset 7. A missing request gives "(none)", so a failed check prints something readable
        // instead of indexing past the end.
        const auto requests = daemon.requestsWith(word);
        if (requests.size() <= index)
            return "(none)";
        return VELTRA::FastBase64::Decode(requests[index].substr(word.size() + 1));
    }
    // The payloads of the plain-text job commands.
    std::vector<std::string> Plain(const std::string& word) const
    {
        std::vector<std::string> result;
        for (const auto& request : daemon.requestsWith(word))
            result.push_back(request.substr(word.size() + 1));
        return result;
    }
    std::vector<std::string> Words() const
    {
        // Keeps the words in order of arrival, so a test can compare the whole sequence of a cycle
        // and notice a call too many as well as one missing.
        std::vector<std::string> words;
        for (const auto& request : daemon.requests())
            words.push_back(FakeCommandPeer::ClientDaemonWord(request));
        return words;
    }
    static std::shared_ptr<VELTRA::ISettings> Parsed(const std::string& text)
    {
        auto job = AVClientConnect::NewJob();
        // A parse failure is recorded without ending the test; the job is returned all the same,
        // so later checks on it may fail as a consequence.
        EXPECT_TRUE(job->fromString(text)) << text;
        return job;
    }

    static inline std::unique_ptr<VeltraTesting::TestCA> s_ca;
    VeltraTesting::TempRoot root;
    VeltraTesting::TestCA::TrustScope trust{*s_ca};
    TestHttpsServer server{*s_ca};
    ManagementServerScenario hqs{server};
    FakeCommandPeer daemon{VELTRA::AVClientSocketPath(), &FakeCommandPeer::ClientDaemonWord};
    B2BHost host{{&MakeRelay, &module_factory<FakeConnection>}, std::make_shared<SettingsManager>()};
    AVClientConnect* relay = nullptr;
};

// Before the first answer a cycle reads and pushes only the agent's own status, which
// tells the daemon that the server has not been reached: the server's groups and jobs
// wait for its answer.
TEST_F(Relay, BeforeTheFirstAnswerACycleOnlyReadsAndTellsItsStatus)
{
    // The daemon holds a job that the relay has no server list for. Without an answer an empty
    // list means "not known yet", not "no jobs", so "old" must survive the cycle.
    daemon.answer("GETHQSTASK", DaemonCopy("old", "h", 0));
    relay->config_changed();
    ASSERT_TRUE(daemon.waitFor("STATUS", 1)); // the peer records a notice after it went out
    EXPECT_EQ(Words(), (std::vector<std::string>{"GETHQSTASK", "GETSIGUPDATESETTING", "GETSIGUPDATESTATUS", "STATUS"}));
    EXPECT_EQ(relay->localJobs().count("old"), 1u); // kept, not pruned
    VELTRA::MapSetting status(VELTRA::StatusKeys);
    ASSERT_TRUE(status.fromString(Pushed("STATUS"))) << Pushed("STATUS");
    // The default is the opposite of the expected value, so a status that lacks the key fails too.
    // The next line checks the spelling on the wire, which parsing would hide.
    EXPECT_FALSE(status.getBool("HQSConnected", true));
    EXPECT_NE(Pushed("STATUS").find("\"HQSConnected\":\"FALSE\""), std::string::npos) << Pushed("STATUS");
}

// A daemon that hangs holds a cycle only for the relay's time-out of each call: the next
// calls follow.
TEST_F(Relay, AHungDaemonHoldsACallForTheRelaysTimeOutOnly)
{
    daemon.hold("GETHQSTASK");
    AVClientConnect::Options options;
    options.startThread = false;
    options.daemonTimeoutMilliseconds = 1000;
    // A second relay on the same host. The fixture's own relay has no thread and is not called
    // here, so every recorded request comes from this one.
    AVClientConnect quick(options);
    quick.init(&host);
    const auto started = std::chrono::steady_clock::now();
    quick.config_changed();
    const auto took = std::chrono::steady_clock::now() - started;
    // One held call costs 1000 ms. The lower bound allows 50 ms of timer slack; the upper one lies
    // below 2000 ms, so a second wait of the same length, such as a retry, would be noticed.
    EXPECT_GE(took, std::chrono::milliseconds(950));
    EXPECT_LT(took, std::chrono::milliseconds(1800)) << "held longer than the relay's time-out";
    ASSERT_TRUE(daemon.waitFor("STATUS", 1));
    EXPECT_EQ(Words(), (std::vector<std::string>{"GETHQSTASK", "GETSIGUPDATESETTING", "GETSIGUPDATESTATUS", "STATUS"}));
    EXPECT_EQ(AVClientConnect::DaemonTimeoutMilliseconds, 10000) << "the relay's own, below the connector's default";
    // Milliseconds times 1000 gives microseconds: 10000 becomes 10000000, the unit of the
    // connector's default.
    EXPECT_LT(AVClientConnect::DaemonTimeoutMilliseconds * 1000, VELTRA::VLAVClientConnector::DefaultTimeout.totalMicroseconds());
}

// Stopping the relay ends a call into a hung daemon at once, however long its time-out.
TEST_F(Relay, StopEndsACallIntoAHungDaemonAtOnce)
{
    daemon.hold("GETHQSTASK");
    AVClientConnect::Options options;
    // Ten minutes, far beyond the five seconds allowed below, so only stop() can end the call in
    // time. startThread keeps its default and nothing here calls config_changed(), so the call
    // comes from the relay's own thread.
    options.daemonTimeoutMilliseconds = 600000;
    options.cycleMilliseconds = 100;
    AVClientConnect running(options);
    running.init(&host);
    // stop() must meet a call that is already waiting. Stopping before the request arrived would
    // only show that an idle thread ends.
    ASSERT_TRUE(daemon.waitFor("GETHQSTASK", 1));
    const auto started = std::chrono::steady_clock::now();
    running.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(Relay, AnswerBecomesTheGroupsThatEveryCyclePushes)
{
    ConfRespMsg answer;
    auto* stable = answer.mutable_config_stable();
    stable->mutable_hqs()->set_hqs_main_name("main.example");
    // One password arrives plain and the other already scrambled. Both must be stored scrambled
    // exactly once, so one Decrypt gives the original text for each.
    stable->set_options_password("plain-options");
    auto* update = stable->mutable_update();
    update->mutable_user_account()->set_password(VELTRA::UglyCryptor::Encrypt("account"));
    update->set_update_source(pb::HQS);
    update->set_update_mode(pb::DAILY);
    update->set_auto_load_sig_update(true);
    answer.mutable_config_volatile()->set_allow_user_scan(false);
    auto* soa = answer.add_modules();
    soa->set_type(pb::soa);
    ConfModuleAvMsg onAccess;
    onAccess.mutable_scanprofile()->set_exclude_paths("X>A>/tmp;X>b>/keep");
    onAccess.mutable_scanprofile()->set_max_file_size(4096);
    // A module's configuration travels as serialised bytes inside the answer, so the nested
    // message has to be complete before it is set.
    soa->set_conf(onAccess.SerializeAsString());
    EXPECT_TRUE(relay->update_setting(answer));
    EXPECT_TRUE(relay->configApplied());

    // Two cycles after one answer separate what is repeated in each cycle from what is sent once
    // per answer: the groups arrive twice, SIGUPDATEHQS once.
    relay->config_changed();
    relay->config_changed();
    // The on-access profile is the last push of a cycle; the peer takes connections in order.
    ASSERT_TRUE(daemon.waitFor("HQSSOACONFIG", 2));
    const std::string sscf = Pushed("HQSCONFIG");
    EXPECT_NE(sscf.find("\"MainHQS\":\"main.example\""), std::string::npos) << sscf;
    EXPECT_NE(sscf.find("\"AllowUserScan\":\"FALSE\""), std::string::npos) << sscf;
    const auto settings = host.get_settings_manager();
    const std::string stored = settings->Setting(GroupId::SSCF)->getString("OptionPassword", "");
    EXPECT_EQ(VELTRA::UglyCryptor::Decrypt(stored), "plain-options");
    EXPECT_EQ(VELTRA::UglyCryptor::Decrypt(settings->Setting(GroupId::SSUP)->getString("Password", "")), "account");
    const std::string soaText = Pushed("HQSSOACONFIG");
    EXPECT_NE(soaText.find("\"ExcludePaths\":\"/tmp;X>b>/keep\""), std::string::npos) << soaText;
    EXPECT_EQ(daemon.requestsWith("HQSCONFIG").size(), 2u); // every cycle, changed or not
    EXPECT_EQ(daemon.requestsWith("STATUS").size(), 2u);
    EXPECT_EQ(daemon.requestsWith("HQSSIGUPDATESETTING").size(), 2u);
    EXPECT_EQ(daemon.requestsWith("SIGUPDATEHQS").size(), 1u); // once per answer
}

TEST_F(Relay, DaemonNamingAnotherServerRewritesTheConnectionFileAndPushesNothing)
{
    ConfRespMsg answer;
    answer.mutable_config_stable()->mutable_hqs()->set_hqs_main_name("main.example");
    relay->update_setting(answer);
    auto local = std::make_shared<VELTRA::CombinedSetting>(
        std::vector<std::vector<std::string>>{VELTRA::HQSInfoKeys, VELTRA::PermissionSettingKeys,
                                              VELTRA::MonitorSettingKeys});
    // The daemon's name differs from the "main.example" of the last answer, and the daemon's wins.
    // HQSCONFIG carries MainHQS, so pushing it in this cycle would send the old name back to the
    // daemon.
    local->setString("MainHQS", "moved.example");
    daemon.answer("GETCONFIG", VELTRA::FastBase64::Encode(local->toString()));
    relay->config_changed();
    EXPECT_EQ(FakeConnection::lastReason, REASON_SERVER_CHANGED);
    EXPECT_EQ(host.get_settings_manager()->Setting(GroupId::CHQS)->getString("MainHQS", ""), "moved.example");
    EXPECT_TRUE(daemon.requestsWith("HQSCONFIG").empty());
}

TEST_F(Relay, JobsOrdersAndProgressTravelBetweenServerAndDaemon)
{
    ConfRespMsg answer;
    auto* av = answer.add_modules();
    av->set_type(pb::av);
    av->set_conf(AvModule({Job("j1", "h1"), Job("j2", "h2"), Job("", "no id")}));
    relay->update_setting(answer);
    relay->config_changed();
    // New jobs go to the daemon in one list.
    auto lists = Plain("JOBTASKLIST");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_NE(lists[0].find("\"JobID\":\"j1\""), std::string::npos);
    EXPECT_NE(lists[0].find("\"JobID\":\"j2\""), std::string::npos);

    // The daemon now holds j1 (working), a copy the server no longer has, and a local job.
    daemon.answer("GETHQSTASK", DaemonCopy("j1", "h1", 6) + '\x18' + DaemonCopy("gone", "h", 1) + '\x18' +
                                    DaemonCopy("mine", "h", 0, true) + '\x18' + "%%%");
    // The last of the four entries, "%%%", is not Base64. It must be skipped without losing the
    // three before it.
    relay->config_changed();
    auto statuses = Plain("JOBSTATUS");
    // Only "gone" gets an order. "j1" is on the server's list, and "mine" is marked local, which
    // keeps it out of localJobs() and so from being taken for a job the server has dropped.
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(Parsed(statuses[0])->getString("JobID", ""), "gone");
    EXPECT_EQ(Parsed(statuses[0])->getEnum("JobStatus", 0), 8u);
    EXPECT_EQ(relay->localJobs().count("mine"), 0u);
    // j2 is still new to the daemon: sent again.
    lists = Plain("JOBTASKLIST");
    ASSERT_EQ(lists.size(), 2u);
    // The daemon's copy of j1 has the same hash "h1" as the server's job, so it is not sent again.
    EXPECT_EQ(lists[1].find("\"JobID\":\"j1\""), std::string::npos);

    // The daemon dropped the copy it was told to delete.
    daemon.answer("GETHQSTASK", DaemonCopy("j1", "h1", 6));

    // Progress to the server; it orders j1 stopped and deleted.
    ManagementServerScenario::JobProgressAnswer orders;
    auto* order = orders.add_job_status_resp_msg();
    order->set_id("j1");
    order->set_cancel(true);
    // Cancel and delete arrive together, and the single status 8 expected below shows that delete
    // takes precedence.
    order->set_delete_now(true);
    auto* unknown = orders.add_job_status_resp_msg();
    // An order for an id that the relay does not hold must be passed over without disturbing the
    // one for j1.
    unknown->set_id("nobody");
    unknown->set_start_now(true);
    hqs.setJobProgressAnswer(orders);
    EXPECT_TRUE(relay->sync_setting());
    const auto uploads = hqs.statusUploads();
    ASSERT_EQ(uploads.size(), 1u);
    // Progress covers jobs that the daemon has a copy of. j2 is on the server's list only, so it
    // is not reported.
    ASSERT_EQ(uploads[0].job_status_msg_size(), 1);
    EXPECT_EQ(uploads[0].job_status_msg(0).id(), "j1");
    EXPECT_EQ(uploads[0].job_status_msg(0).job_status(), 6);
    EXPECT_EQ(uploads[0].job_status_msg(0).scanned_files(), 7u);
    // The order is parked in the server's copy of the job. It reaches the daemon in the next
    // cycle, which then clears it.
    EXPECT_EQ(relay->serverJobs().at("j1")->getEnum("JobStatus", 0), 8u);

    relay->config_changed();
    statuses = Plain("JOBSTATUS");
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(Parsed(statuses[1])->getString("JobID", ""), "j1");
    EXPECT_EQ(Parsed(statuses[1])->getEnum("JobStatus", 0), 8u);
    EXPECT_FALSE(relay->serverJobs().at("j1")->isFilled("JobStatus")); // passed on once

    // A changed definition keeps the daemon's status part.
    answer.mutable_modules(0)->set_conf(AvModule({Job("j1", "h1-new"), Job("j2", "h2")}));
    relay->update_setting(answer);
    relay->config_changed();
    lists = Plain("JOBTASKLIST");
    // The hash decides: with "h1" the daemon's copy was current and j1 was left out of the list,
    // with "h1-new" it goes out again.
    EXPECT_NE(lists.back().find("h1-new"), std::string::npos);
}

TEST_F(Relay, EmptyJobListEmptiesTheServerListAndAnAbsentOneKeepsIt)
{
    ConfRespMsg answer;
    auto* av = answer.add_modules();
    av->set_type(pb::av);
    av->set_conf(AvModule({Job("j1", "h1")}));
    relay->update_setting(answer);
    // `av` still points into `answer`, so each set_conf replaces the job list of the same module:
    // first one job, then no list at all, then an empty list.
    av->set_conf(AvModule({}, false));
    relay->update_setting(answer);
    EXPECT_EQ(relay->serverJobs().size(), 1u);
    av->set_conf(AvModule({}));
    relay->update_setting(answer);
    EXPECT_TRUE(relay->serverJobs().empty());
}

TEST_F(Relay, SyncWithoutDaemonCopiesSendsNothing)
{
    // Having nothing to report counts as success, and no empty message is posted.
    EXPECT_TRUE(relay->sync_setting());
    EXPECT_TRUE(hqs.statusUploads().empty());
}

} // namespace
