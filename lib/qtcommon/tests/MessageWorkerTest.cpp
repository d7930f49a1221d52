// The message worker against the real client daemon under a temporary root. The worker
// talks to the daemon through a recording relay, so each test sees exactly which commands
// an action sends while the daemon answers them.
#include "qtcommon/MessageWorker.h"

#include "qtcommon/SentSettings.h"
#include "testing/CommandRelay.h"
#include "testing/TempRoot.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientintf/UpdateSettingParser.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/FastBase64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <chrono>
#include <map>
#include <thread>

using testing::ElementsAre;
using testing::ElementsAreArray;
using VELTRA::FastBase64;

namespace {

using Action = MessageWorker::SettingActionType;
using Changed = MessageWorker::SettingChangedType;

constexpr int WaitMs = 20000;

const std::vector<std::string> RefreshWords{"GETSTATUS",          "GETHQSCONFIG",       "GETCONFIG",
                                            "GETMODULEVERSION",   "GETSIGUPDATESTATUS", "GETPGMUPDATESTATUS",
                                            "GETSIGUPDATESETTING"};

class MessageWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DaemonTest::WriteLoggingConfig(root);
        ASSERT_TRUE(daemon.Start());
        relay = std::make_unique<VeltraTesting::CommandRelay>(root("/relay.sock"), daemon.SocketPath());
    }

    // A worker without timer on the relay (or on `path`), as the GUI builds it: no
    // program-update objects.
    std::unique_ptr<MessageWorker> makeWorker(const std::string& path = {},
                                              Poco::Timespan timeout = Poco::Timespan(5, 0))
    {
        MessageWorker::Options options;
        options.socketPath = path.empty() ? relay->path() : path;
        options.refreshIntervalMs = 0;
        options.exchangeTimeout = timeout;
        auto worker = std::make_unique<MessageWorker>(config, jobs, sigUpdate, nullptr, sigStatus, nullptr, sod, soa,
                                                      nullptr, options);
        QObject::connect(worker.get(), &MessageWorker::signal_configuration_received, &receiver,
                         [this](Changed code) {
                             codes.push_back(code);
                             if (QThread::currentThread() != QCoreApplication::instance()->thread())
                                 ++outsideGuiThread;
                         });
        QObject::connect(worker.get(), &MessageWorker::signal_action_performed, &receiver,
                         [this](Action code) { performed.push_back(code); });
        return worker;
    }

    // Queues `code` and waits until the worker reports the work `work` done.
    bool act(MessageWorker& worker, int code, int work)
    {
        const auto before = std::count(performed.begin(), performed.end(), work);
        worker.slot_setting_changed(static_cast<Action>(code));
        return QTest::qWaitFor([&] { return std::count(performed.begin(), performed.end(), work) > before; },
                               WaitMs);
    }
    bool act(MessageWorker& worker, int code) { return act(worker, code, code); }

    // A settings command straight to the daemon (as root, like the agent).
    void send(const std::string& word, const std::string& text)
    {
        DaemonTest::Request(daemon.SocketPath(), word + "\n" + FastBase64::Encode(text));
    }

    // What the update page does to save its copy of the update settings (`text`: the
    // copy's text; empty: made from the copy), through the command socket at `path`.
    bool SaveAsAPageDoes(const std::string& path, std::string text = std::string())
    {
        if (text.empty())
            text = VELTRA::UpdateSettingParser(config, sigUpdate, nullptr, nullptr).SigUpdateSettingToString();
        const unsigned sent = SentSettings::Begin(SentSettings::SigUpdate);
        const bool done = VELTRA::VLAVClientConnector(path).SendSigUpdateConfig(text);
        SentSettings::End(SentSettings::SigUpdate, sent);
        return done;
    }

    // Another client changes the daemon's update schedule, leaving the rest as stored.
    void ChangeScheduleElsewhere(VELTRA::UpdateModeEnum mode)
    {
        auto config = std::make_shared<VELTRA::ConfigSetting>();
        auto stored = std::make_shared<VELTRA::UpdateSetting>();
        VELTRA::UpdateSettingParser parser(config, stored, nullptr, nullptr);
        ASSERT_TRUE(parser.ParseSigUpdateSetting(
            DaemonTest::Request(daemon.SocketPath(), "GETSIGUPDATESETTING\n").value_or("")));
        stored->UpdateMode(mode);
        DaemonTest::Request(daemon.SocketPath(), "SIGUPDATESETTING\n" + parser.SigUpdateSettingToString());
    }

    std::string daemonAnswer(const std::string& word)
    {
        return FastBase64::Decode(DaemonTest::Request(daemon.SocketPath(), word + "\n").value_or(""));
    }

    VeltraTesting::TempRoot root;
    DaemonTest::Daemon daemon{root};
    std::unique_ptr<VeltraTesting::CommandRelay> relay;

    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    std::shared_ptr<JobSetting> jobs = std::make_shared<JobSetting>();
    std::shared_ptr<VELTRA::UpdateSetting> sigUpdate = std::make_shared<VELTRA::UpdateSetting>();
    std::shared_ptr<VELTRA::UpdateStatusSetting> sigStatus = std::make_shared<VELTRA::UpdateStatusSetting>();
    std::shared_ptr<VELTRA::ScanProfileSetting> sod = std::make_shared<VELTRA::ScanProfileSetting>("SOD");
    std::shared_ptr<VELTRA::ScanProfileSetting> soa = std::make_shared<VELTRA::ScanProfileSetting>("SOA");

    QObject receiver;
    std::vector<int> codes;
    std::vector<int> performed;
    int outsideGuiThread = 0;
};

struct ActionCase {
    int code;
    int work;
    std::vector<std::string> words;
    std::vector<int> announced;
};

TEST_F(MessageWorkerTest, EachActionSendsItsCommandsAndAnnouncesInTheGuiThread)
{
    const std::vector<std::string> configWords(RefreshWords.begin() + 1, RefreshWords.end());
    std::vector<std::string> sendConfig{"CONFIG"};
    sendConfig.insert(sendConfig.end(), configWords.begin(), configWords.end());
    // A fresh worker for each case: every answer is new to it.
    const ActionCase cases[] = {
        {1, 1, sendConfig, {0, 0, 0, 1, 7}},
        {2, 2, RefreshWords, {4, 0, 0, 0, 1, 7}},
        {0, 2, RefreshWords, {4, 0, 0, 0, 1, 7}},
        {3, 2, RefreshWords, {4, 0, 0, 0, 1, 7}},
        {13, 2, RefreshWords, {4, 0, 0, 0, 1, 7}},
        {4, 4, {"GETTASK"}, {3}},
        {5, 5, {"SIGUPDATESETTING"}, {}},
        {6, 6, {"GETHQSSIGUPDATESETTING", "GETSIGUPDATESETTING", "GETPGMUPDATESETTING"}, {8, 7}},
        {7, 7, {"GETSTATUS"}, {4}},
        {8, 8, {"GETHQSSOACONFIG", "GETSOACONFIG"}, {5}},
        {9, 8, {"GETHQSSOACONFIG", "GETSOACONFIG"}, {5}},
        {10, 10, {"SOACONFIG"}, {}},
        {11, 11, {"GETSODCONFIG"}, {6}},
        {12, 12, {"SODCONFIG"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        relay->clear();
        codes.clear();
        auto worker = makeWorker();
        ASSERT_TRUE(act(*worker, c.code, c.work));
        // A notification ends on the worker's side once sent: the relay may read it later.
        EXPECT_TRUE(relay->waitForRequests(c.words.size()));
        EXPECT_EQ(relay->words(), c.words);
        EXPECT_EQ(codes, c.announced);
    }
    EXPECT_EQ(outsideGuiThread, 0);
}

TEST_F(MessageWorkerTest, ActionsFillTheValueObjectsWithWhatTheDaemonHolds)
{
    const std::string C = "==VELTRA=COMBINATEDSETTING=VELTRA==";
    send("STATUS", "{\"ScanServerRunning\":\"FALSE\"}");
    send("SIGUPDATESETTING", "{\"UpdateMode\":\"3\"}" + C + "{\"Region\":\"eu\"}" + C + "{}");
    send("SOACONFIG", "{\"ProfileID\":\"SOA\",\"MaxFileSize\":\"77\"}");
    send("SODCONFIG", "{\"ProfileID\":\"SOD\",\"MaxArchiveSize\":\"55\",\"Heuristic\":\"FALSE\"}");
    auto worker = makeWorker();
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionRefresh));
    EXPECT_EQ(config->IsVlavclientdRunning(), VELTRA::ConfigSetting::STATUS_YES);
    EXPECT_EQ(config->IsScanServerRunning(), VELTRA::ConfigSetting::STATUS_NO);
    EXPECT_EQ(static_cast<int>(sigUpdate->UpdateMode()), 3);
    EXPECT_EQ(sigUpdate->Region(), "eu");
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetSOAConfig));
    EXPECT_EQ(soa->MaxFileSize(), 77u);
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetSODConfig));
    EXPECT_EQ(sod->MaxArchiveSize(), 55u);
    EXPECT_FALSE(sod->HeuristicEnabled());

    // Asked again, only what the daemon answers differently is announced. (Its module
    // list carries the time it was made, so that answer may change from one second to
    // the next.)
    relay->clear();
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionRefresh));
    const auto before = relay->exchanges();
    codes.clear();
    relay->clear();
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionRefresh));
    const auto after = relay->exchanges();
    ASSERT_EQ(after.size(), RefreshWords.size());
    ASSERT_EQ(before.size(), RefreshWords.size());
    const std::map<std::string, int> announces{{"GETSTATUS", 4},          {"GETHQSCONFIG", 0},
                                               {"GETCONFIG", 0},          {"GETMODULEVERSION", 0},
                                               {"GETSIGUPDATESTATUS", 1}, {"GETSIGUPDATESETTING", 7}};
    std::vector<int> expected;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const std::string word = RefreshWords[i];
        EXPECT_EQ(after[i].request, word + "\n");
        if (after[i].reply != before[i].reply && announces.count(word))
            expected.push_back(announces.at(word));
    }
    EXPECT_EQ(codes, expected);
}

TEST_F(MessageWorkerTest, SentSettingsAreStoredByTheDaemonAndReadBack)
{
    auto worker = makeWorker();
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetSODConfig));
    sod->MaxFileSize(4096);
    sod->HeuristicEnabled(false);
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionSendSODConfig));
    const std::string stored = daemonAnswer("GETSODCONFIG");
    EXPECT_THAT(stored, testing::HasSubstr("\"MaxFileSize\":\"4096\""));
    EXPECT_THAT(stored, testing::HasSubstr("\"Heuristic\":\"FALSE\""));

    soa->MaxArchiveSize(999);
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionSendSOAConfig));
    EXPECT_THAT(daemonAnswer("GETSOACONFIG"), testing::HasSubstr("\"MaxArchiveSize\":\"999\""));

    // A changed client configuration comes back from the daemon as stored.
    codes.clear();
    config->MonitorEnabled(false);
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionSendConfig));
    EXPECT_THAT(daemonAnswer("GETCONFIG"), testing::HasSubstr("\"Enable\":\"FALSE\""));
    EXPECT_THAT(codes, testing::Contains(static_cast<int>(MessageWorker::SettingChangedConfig)));
    EXPECT_FALSE(config->MonitorEnabled());
}

// A page saves new access data while the worker's answer from before the save is still on
// its way to the GUI thread: that answer must not empty the copy the page has changed.
TEST_F(MessageWorkerTest, AnAnswerAskedForBeforeASaveDoesNotUndoTheSave)
{
    auto worker = makeWorker();
    worker->slot_setting_changed(MessageWorker::SettingActionGetUpdateConfig);
    // The daemon has answered (no account yet); the GUI thread has not run since.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto answered = [&] {
        for (const auto& exchange : relay->exchanges())
            if (exchange.request == "GETSIGUPDATESETTING\n" && !exchange.reply.empty())
                return true;
        return false;
    };
    while (!answered() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(answered());
    // The page's save: the shared copy first, then the daemon.
    sigUpdate->Username("customer");
    sigUpdate->Password("s3cret");
    ASSERT_TRUE(SaveAsAPageDoes(daemon.SocketPath()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::count(performed.begin(), performed.end(), Action::SettingActionGetUpdateConfig) > 0; },
        WaitMs));
    QCoreApplication::processEvents(); // whatever the worker handed over
    EXPECT_EQ(sigUpdate->Username(), "customer");
    EXPECT_EQ(sigUpdate->Password(), "s3cret");
    // The daemon's newer answer is applied.
    sigUpdate->Username("");
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetUpdateConfig));
    EXPECT_EQ(sigUpdate->Username(), "customer");
}

// The daemon answers a refresh while a page's save is still on its way to it (the daemon
// serves requests side by side): that answer is older than the page's copy and is not
// applied (also when it differs from the last one the worker saw), and a page never sees
// the access data it saved vanish. Once the daemon has
// the save, its answer is applied, also when it equals the older one (the daemon refused
// the change: the copy then shows what the daemon keeps).
TEST_F(MessageWorkerTest, AnAnswerGivenBeforeTheDaemonTookASaveIsNotApplied)
{
    auto worker = makeWorker();
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetUpdateConfig));
    ASSERT_EQ(sigUpdate->Username(), "");
    VeltraTesting::CommandRelay slow(root("/slow.sock"), daemon.SocketPath());
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken" : "refused");
        const std::string name = taken ? "customer" : "other";
        sigUpdate->Username(name);
        sigUpdate->Password("s3cret");
        // Meanwhile another client has changed the schedule: the daemon's answer is not the
        // one the worker recorded.
        ChangeScheduleElsewhere(taken ? VELTRA::UPDATE_MODE_DAILY : VELTRA::UPDATE_MODE_HOURLY);
        slow.hold();
        const std::string saved = sigUpdate->Username();
        // A save the daemon refuses: it is no update settings text.
        std::thread save([&] { SaveAsAPageDoes(slow.path(), taken ? std::string() : std::string("bm90IGpzb24=")); });
        ASSERT_TRUE(slow.waitForRequests(1));
        // Meanwhile the worker asks and the daemon answers with what it still holds.
        ASSERT_TRUE(act(*worker, MessageWorker::SettingActionRefresh));
        QCoreApplication::processEvents();
        EXPECT_EQ(sigUpdate->Username(), saved) << "an older answer undid the save";
        slow.release();
        save.join();
        slow.clear();
        ASSERT_TRUE(act(*worker, MessageWorker::SettingActionRefresh));
        QCoreApplication::processEvents();
        EXPECT_EQ(sigUpdate->Username(), "customer");
    }
}

TEST_F(MessageWorkerTest, LossAndReturnOfTheDaemonAreEachAnnouncedOnce)
{
    auto worker = makeWorker();
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetStatus));
    EXPECT_THAT(codes, ElementsAre(MessageWorker::SettingChangedStatus));
    EXPECT_EQ(config->IsVlavclientdRunning(), VELTRA::ConfigSetting::STATUS_YES);

    ASSERT_EQ(daemon.Terminate(), 0);
    codes.clear();
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetStatus));
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetStatus));
    EXPECT_THAT(codes, ElementsAre(MessageWorker::SettingChangedStatus));
    EXPECT_EQ(config->IsVlavclientdRunning(), VELTRA::ConfigSetting::STATUS_NO);

    // Back with the same status text as before: announced again.
    ASSERT_TRUE(daemon.Start());
    codes.clear();
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetStatus));
    EXPECT_THAT(codes, ElementsAre(MessageWorker::SettingChangedStatus));
    EXPECT_EQ(config->IsVlavclientdRunning(), VELTRA::ConfigSetting::STATUS_YES);
}

TEST_F(MessageWorkerTest, ADaemonAbsentFromTheStartIsNeverAnnounced)
{
    auto worker = makeWorker(root("/var/run/veltra/nothing-here"));
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionRefresh));
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionRefresh));
    EXPECT_THAT(codes, ElementsAre());
    EXPECT_EQ(config->IsVlavclientdRunning(), VELTRA::ConfigSetting::STATUS_NO);
    // The job lists are emptied and announced all the same.
    jobs->AddJob(JobMap_Local, JobSettingParser::CreateJob());
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetTask));
    EXPECT_THAT(codes, ElementsAre(MessageWorker::SettingChangedTaskList));
    EXPECT_TRUE(jobs->JobMap(JobMap_Local).empty());
}

TEST_F(MessageWorkerTest, WithTheJobListFlagEveryActionFetchesTheJobs)
{
    auto worker = makeWorker();
    worker->UpdateJobList(true);
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetStatus));
    EXPECT_THAT(relay->words(), ElementsAre("GETSTATUS", "GETTASK"));
    relay->clear();
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetTask));
    EXPECT_THAT(relay->words(), ElementsAre("GETTASK", "GETTASK"));
    worker->UpdateJobList(false);
    relay->clear();
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetStatus));
    EXPECT_THAT(relay->words(), ElementsAre("GETSTATUS"));
}

// A slow daemon: periodic refreshes collapse into one, while every action the user asked
// for is performed, each once, with the values of the last request.
TEST_F(MessageWorkerTest, AHeldDaemonLosesNoUserActionAndPilesUpNoRefreshes)
{
    auto worker = makeWorker();
    relay->hold();
    worker->slot_setting_changed(MessageWorker::SettingActionGetStatus);
    ASSERT_TRUE(relay->waitForRequests(1)); // the worker now waits for the daemon
    for (int tick = 0; tick < 10; ++tick)
        QMetaObject::invokeMethod(worker.get(), "slot_timer_timeout");
    const std::vector<int> userActions{MessageWorker::SettingActionSendSODConfig,
                                       MessageWorker::SettingActionSendSOAConfig,
                                       MessageWorker::SettingActionGetSODConfig,
                                       MessageWorker::SettingActionGetUpdateConfig,
                                       MessageWorker::SettingActionGetTask};
    for (int code : userActions)
        worker->slot_setting_changed(static_cast<Action>(code));
    // The same send asked for again carries the newer profile.
    sod->MaxFileSize(12345);
    worker->slot_setting_changed(MessageWorker::SettingActionSendSODConfig);
    relay->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return performed.size() == 7; }, WaitMs)) << performed.size();
    EXPECT_THAT(performed, ElementsAre(7, 2, 12, 10, 11, 6, 4));
    const auto words = relay->words();
    EXPECT_EQ(std::count(words.begin(), words.end(), "GETSTATUS"), 2); // the held one, one refresh
    EXPECT_EQ(std::count(words.begin(), words.end(), "SODCONFIG"), 1);
    EXPECT_THAT(daemonAnswer("GETSODCONFIG"), testing::HasSubstr("\"MaxFileSize\":\"12345\""));
}

TEST_F(MessageWorkerTest, ADaemonThatNeverAnswersCostsOneTimeOutPerExchange)
{
    VeltraTesting::CommandRelay silent(root("/silent.sock"), "");
    auto worker = makeWorker(silent.path(), Poco::Timespan(0, 200 * 1000));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetStatus));
    ASSERT_TRUE(act(*worker, MessageWorker::SettingActionGetSODConfig));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_THAT(silent.words(), ElementsAre("GETSTATUS", "GETSODCONFIG"));
    EXPECT_EQ(config->IsVlavclientdRunning(), VELTRA::ConfigSetting::STATUS_NO);
}

TEST_F(MessageWorkerTest, StopPerformsWhatWaitsAndRefusesWhatComesAfter)
{
    auto worker = makeWorker();
    relay->hold();
    worker->slot_setting_changed(MessageWorker::SettingActionGetStatus);
    ASSERT_TRUE(relay->waitForRequests(1));
    worker->slot_setting_changed(MessageWorker::SettingActionGetSODConfig);
    worker->slot_setting_changed(MessageWorker::SettingActionGetTask);
    worker->Stop();
    worker->slot_setting_changed(MessageWorker::SettingActionGetSOAConfig);
    relay->release();
    ASSERT_TRUE(worker->wait(WaitMs));
    EXPECT_THAT(relay->words(), ElementsAre("GETSTATUS", "GETSODCONFIG", "GETTASK"));
}

TEST_F(MessageWorkerTest, UpdateSendsTheConfigurationThenAsksForASignatureUpdate)
{
    VeltraTesting::CommandRelay silent(root("/silent.sock"), "");
    MessageWorker::Options options;
    options.socketPath = silent.path();
    options.refreshIntervalMs = 0;
    options.exchangeTimeout = Poco::Timespan(0, 200 * 1000);
    MessageWorker worker(config, jobs, sigUpdate, nullptr, sigStatus, nullptr, sod, soa, nullptr, options);
    worker.update();
    ASSERT_TRUE(silent.waitForRequests(2));
    EXPECT_THAT(silent.words(), ElementsAre("CONFIG", "SIGUPDATE"));
}

TEST_F(MessageWorkerTest, TheTimerRefreshesOnItsOwn)
{
    MessageWorker::Options options;
    options.socketPath = relay->path();
    options.refreshIntervalMs = 20;
    MessageWorker worker(config, jobs, sigUpdate, nullptr, sigStatus, nullptr, sod, soa, nullptr, options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay->requests().size() >= 2 * RefreshWords.size(); }, WaitMs));
    const auto words = relay->words();
    EXPECT_TRUE(std::equal(RefreshWords.begin(), RefreshWords.end(), words.begin()));
}

} // namespace
