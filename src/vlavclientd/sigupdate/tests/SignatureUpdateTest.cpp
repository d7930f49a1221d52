#include "SigUpdateFixture.h"

#include "vlavclientdtest/Eventually.h"

#include "vlavclientd/SignatureUpdate.h"
#include "vlavclientd/SignaturesUpdated.h"

#include "testing/LogCapture.h"
#include "testing/SilentServer.h"

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace SigUpdateTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Arguments = std::vector<std::string>;

using DaemonTest::Eventually;
namespace Kind = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Agent::UpdateType;

class Worker : public SigUpdateFixture {
protected:
    SignatureUpdate& worker()
    {
        if (!m_worker)
            m_worker = std::make_unique<SignatureUpdate>(&host, options);
        return *m_worker;
    }
    // The engine sections the tool was run for, in order.
    std::vector<std::string> ranFor() const
    {
        std::vector<std::string> sections;
        for (const auto& call : tool.calls())
            sections.push_back(call.arguments.empty() ? std::string() : call.arguments.back());
        return sections;
    }
    void bothStatuses(int expected) const
    {
        EXPECT_EQ(status(0), expected);
        EXPECT_EQ(status(1), expected);
    }

private:
    std::unique_ptr<SignatureUpdate> m_worker;
};

TEST_F(Worker, RunsTheToolPerEngineWithTheCredentialsInItsEnvironment)
{
    setAccount();
    auto update = group(VELTRA::GroupId::CSUP);
    update->setBool(VELTRA::ProxySettingKeys.at(4), true);
    update->setString(VELTRA::ProxySettingKeys.at(0), "proxy.example");
    update->setUInt32(VELTRA::ProxySettingKeys.at(1), 3128);
    update->setString(VELTRA::ProxySettingKeys.at(2), VELTRA::UglyCryptor::Encrypt("proxy-user"));
    update->setString(VELTRA::ProxySettingKeys.at(3), VELTRA::UglyCryptor::Encrypt("proxy-secret") + "\n");

    EXPECT_TRUE(worker().SigUpdate(true, false));

    const auto calls = tool.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments,
              (Arguments{"--Encrypted=on", "--Language=DEU", "--ProxyHost=proxy.example", "--ProxyPort=3128", "EngineB"}));
    EXPECT_EQ(calls[1].arguments.back(), "EngineA");
    EXPECT_EQ(calls[0].credentials,
              (std::map<std::string, std::string>{{"Username", VELTRA::UglyCryptor::Encrypt(User)},
                                                  {"Password", VELTRA::UglyCryptor::Encrypt(Password)},
                                                  {"ProxyUser", VELTRA::UglyCryptor::Encrypt("proxy-user")},
                                                  {"ProxyPassword", VELTRA::UglyCryptor::Encrypt("proxy-secret")}}));
    bothStatuses(SignatureUpdate::ResultDone);
    EXPECT_FALSE(statusText(4, 0).empty()) << "time of the result";
}

struct OutcomeCase {
    const char* name;
    std::string output;
    int exitStatus; // -1: the tool kills itself with SIGKILL
    int status;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class ToolOutcome : public Worker, public ::testing::WithParamInterface<OutcomeCase> {};

// A failing tool is recorded with the code it printed; one whose code cannot be read, or
// would read as one of the daemon's own results, as 102; never as success.
TEST_P(ToolOutcome, IsRecordedInTheStatus)
{
    const OutcomeCase& c = GetParam();
    setAccount();
    if (c.exitStatus < 0)
        tool.killItselfWith(SIGKILL);
    else
        tool.printAndExit(c.output, c.exitStatus);
    EXPECT_TRUE(worker().SigUpdate(true, false));
    bothStatuses(c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolOutcome,
    ::testing::Values(OutcomeCase{"Success", "", 0, 2}, OutcomeCase{"PrintedCode", "5706", 74, 5706},
                      OutcomeCase{"ThousandsSeparator", "5,713", 81, 5713},
                      OutcomeCase{"NothingPrinted", "", 255, 102}, OutcomeCase{"Negative", "-1", 255, 102},
                      OutcomeCase{"NotANumber", "update failed", 1, 102},
                      OutcomeCase{"PrintsTheSuccessCode", "2", 1, 102},
                      OutcomeCase{"PrintsZero", "0", 1, 102}, OutcomeCase{"PrintsStarting", "99", 1, 102},
                      OutcomeCase{"KilledBySignal", "", -1, 102}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Worker, AHangingToolIsEndedAfterTheLimitAndRecordedAsFailed)
{
    setAccount();
    options.toolTimeLimit = Poco::Timespan(0, 300 * 1000);
    tool.hang("rolled back");
    VeltraTesting::LogCapture log("AVClient.SigUpdate.SignatureUpdate");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(worker().SigUpdate(true, false));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // SIGTERM at the limit ended it (SIGKILL would come only after the grace). On a busy
    // machine the signal may reach the stand-in before its shell has set its trap, so it
    // dies of the signal instead of exiting with 143: both are the same ending.
    EXPECT_THAT(log.texts(), ::testing::Contains(::testing::AnyOf(
                                 HasSubstr("ended after the time limit (exit status 143)"),
                                 HasSubstr("ended after the time limit (signal 15)"))));
    bothStatuses(SignatureUpdate::ResultFailed);
}

TEST_F(Worker, StopEndsTheRunningToolAndStartsNoOther)
{
    setAccount();
    tool.hang();
    auto run = std::async(std::launch::async, [&] { return worker().SigUpdate(true, false); });
    ASSERT_TRUE(Eventually([&] { return tool.calls().size() == 1; }));
    worker().Stop();
    EXPECT_TRUE(run.get());
    EXPECT_EQ(tool.calls().size(), 1u) << "EngineA's tool never started";
    bothStatuses(SignatureUpdate::ResultFailed);
}

// The daemon's stop signal ends the running tool at once (the scheduler's stop waits for
// the run), kills one that stays after SIGTERM within the stop's grace, starts no other
// and records the run as failed, as a killed run is.
TEST_F(Worker, TheDaemonsStopEndsTheRunningToolWithinTheStopsGrace)
{
    for (const bool staysAfterSigterm : {false, true}) {
        SCOPED_TRACE(staysAfterSigterm ? "stays after SIGTERM" : "ends on SIGTERM");
        setAccount();
        tool.hang();
        tool.onRun(staysAfterSigterm ? "trap 'touch \"$dir/terminated\"' TERM; touch \"$dir/waiting\"\n"
                                       "while :; do sleep 0.05 & wait $!; done\n"
                                     : "");
        options.peers.stop = std::make_shared<VELTRA::AbortSignal>();
        options.toolStopGrace = Poco::Timespan(0, 300 * 1000);
        SignatureUpdate update(&host, options);
        VeltraTesting::LogCapture log("AVClient.SigUpdate.SignatureUpdate");
        const std::size_t before = tool.calls().size();
        auto run = std::async(std::launch::async, [&] { return update.SigUpdate(true, false); });
        ASSERT_TRUE(Eventually([&] { return tool.calls().size() == before + 1 && tool.waiting(); }));
        options.peers.stop->raise();
        ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_TRUE(run.get());
        EXPECT_EQ(tool.calls().size(), before + 1) << "EngineA's tool never started";
        EXPECT_TRUE(tool.terminated());
        bothStatuses(SignatureUpdate::ResultFailed);
        EXPECT_THAT(log.texts(), ::testing::Contains(HasSubstr(staysAfterSigterm
                                                                   ? "ended as its owner stops (signal 9)"
                                                                   : "ended as its owner stops")));
        std::filesystem::remove(root("/tool/terminated"));
    }
}

TEST_F(Worker, AnIncompleteAccountRunsNothing)
{
    setAccount(User, "");
    EXPECT_TRUE(worker().SigUpdate(true, false));
    EXPECT_THAT(tool.calls(), IsEmpty());
    bothStatuses(SignatureUpdate::ResultFailed);
}

TEST_F(Worker, AMissingToolIsAFailure)
{
    setAccount();
    std::filesystem::remove(tool.program());
    EXPECT_TRUE(worker().SigUpdate(true, false));
    bothStatuses(SignatureUpdate::ResultFailed);
}

TEST_F(Worker, AnUpdateTheManagementServerOrdersFromTheUpdateServersDoesNothing)
{
    setAccount();
    EXPECT_TRUE(worker().SigUpdate(false, true));
    EXPECT_THAT(tool.calls(), IsEmpty());
    EXPECT_EQ(statusText(4, 0), "") << "no status written";
}

TEST_F(Worker, NoVersionsOnTheManagementServerMeansNothingToDo)
{
    manage(VELTRA::UPDATE_SOURCE_MANAGEMENT_SERVER);
    group(VELTRA::GroupId::CSTA)->setBool(VELTRA::StatusKeys.at(1), true);
    EXPECT_TRUE(worker().SigUpdate(true, false));
    EXPECT_THAT(tool.calls(), IsEmpty());
    bothStatuses(SignatureUpdate::ResultDone);
    EXPECT_NE(statusText(4, 0), "") << "an update with nothing to do succeeded";
}

// Without the connection nothing is known of the server's versions, whether it sent some
// before or none: the run fails and no time of a success is written.
TEST_F(Worker, TheOnlySourceNotConnectedFails)
{
    for (const bool versionsKnown : {true, false}) {
        SCOPED_TRACE(versionsKnown ? "versions sent before" : "no versions");
        manage(VELTRA::UPDATE_SOURCE_MANAGEMENT_SERVER);
        serverVersion(0, 18, versionsKnown ? "ENG_7.90002" : "");
        group(VELTRA::GroupId::CSTA)->setBool(VELTRA::StatusKeys.at(1), false);
        EXPECT_FALSE(worker().SigUpdate(true, false));
        EXPECT_THAT(tool.calls(), IsEmpty());
        bothStatuses(SignatureUpdate::ResultNotConnected);
        EXPECT_EQ(statusText(4, 0), "");
        EXPECT_EQ(statusText(4, 1), "");
    }
}

TEST_F(Worker, EnginesTheManagementServerReportsCurrentAreLeftOut)
{
    manage(VELTRA::UPDATE_SOURCE_MANAGEMENT_SERVER);
    group(VELTRA::GroupId::CSTA)->setBool(VELTRA::StatusKeys.at(1), true);
    // "ENG_7.90001" against "BD 7.90001.5": equal over the shorter length.
    report("EngineA", "BD 7.90001.5", "7.90001", "2024-03-01 08:05:00");
    serverVersion(0, 18, "ENG_7.90001");
    serverVersion(1, 13, "ENG_2026.12.02");
    EXPECT_TRUE(worker().SigUpdate(true, false));
    const auto calls = tool.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, (Arguments{"--HQSUpdate=on", "EngineB"}));
    EXPECT_FALSE(calls[0].credentialsInEnvironment);
}

TEST_F(Worker, WithBothSourcesAFailedManagementServerRunFallsBackToTheUpdateServers)
{
    manage(VELTRA::UPDATE_SOURCE_BOTH);
    setAccount();
    group(VELTRA::GroupId::SSCF)->setBool(VELTRA::PermissionSettingKeys.at(2), true);
    group(VELTRA::GroupId::CSTA)->setBool(VELTRA::StatusKeys.at(1), false); // not compared, still run
    serverVersion(0, 18, "ENG_7.90001");
    // Management-server runs fail with 5705; EngineB's fallback fails with 5722.
    tool.onRun("case \"$*\" in *HQSUpdate*) printf 5705; exit 1;; *EngineB*) printf 5722; exit 1;; esac\nexit 0\n");
    EXPECT_TRUE(worker().SigUpdate(true, false));
    EXPECT_THAT(ranFor(), ElementsAre("EngineB", "EngineB", "EngineA", "EngineA"));
    EXPECT_EQ(tool.calls()[1].arguments.front(), "--Encrypted=on");
    // The last failing engine's code remains; EngineA's fallback kept it.
    bothStatuses(5722);
}

TEST_F(Worker, TheLastFailingEnginesCodeIsTheRunsResult)
{
    setAccount();
    tool.onRun("case \"$*\" in *EngineB*) printf 5705; exit 1;; esac\nexit 0\n");
    EXPECT_TRUE(worker().SigUpdate(true, false));
    EXPECT_THAT(ranFor(), ElementsAre("EngineB", "EngineA"));
    bothStatuses(5705);
}

TEST_F(Worker, AChangedVersionIsAnnouncedAndRenewsTheTimeStamps)
{
    setAccount();
    std::atomic<int> announced{0};
    struct Counter {
        std::atomic<int>& count;
        void on(const Poco::AutoPtr<SignaturesUpdated>&) { ++count; }
    } counter{announced};
    Poco::NObserver<Counter, SignaturesUpdated> observer(counter, &Counter::on);
    Poco::NotificationCenter::defaultCenter().addObserver(observer);
    // The tool installs new BD signatures.
    tool.onRun("[ \"$3\" = EngineA ] && printf 'Version: BD 7.90002\\nUpVersion: 7.90002\\nUTCTime: 2024-03-05 10:00:00\\n' > '" +
               infoFile("EngineA") + "'\n");
    // A result equal to the stored one keeps its time unless a version changed.
    auto status = group(VELTRA::GroupId::CSUS);
    worker().SetStatus(status, SignatureUpdate::ResultDone, true);
    status->setRepeatedString(VELTRA::UpdateStatusSettingKeys.at(4), 0, "2020-01-01T00:00:00Z");
    status->setRepeatedString(VELTRA::UpdateStatusSettingKeys.at(4), 1, "2020-01-01T00:00:00Z");

    EXPECT_TRUE(worker().SigUpdate(false, false));
    Poco::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(statusText(2, 1), "BD 7.90002");
    EXPECT_NE(statusText(4, 0), "2020-01-01T00:00:00Z");

    // The same result again, nothing changed: the first report's time stays.
    status->setRepeatedString(VELTRA::UpdateStatusSettingKeys.at(4), 0, "2020-01-01T00:00:00Z");
    tool.onRun("");
    EXPECT_TRUE(worker().SigUpdate(false, false));
    EXPECT_EQ(statusText(4, 0), "2020-01-01T00:00:00Z");
}

// Which runs announce new signatures: a run the user asked for (its "starting" mark
// holds the status's versions back until the run has ended) like any other, engines that
// report their version as one word ("7.90002") like those that name themselves first;
// a run after which no engine reports another version announces nothing.
struct AnnounceCase {
    const char* name;
    std::string installed;  // the BD engine's version text before the run
    std::string afterRun;   // and after it
    bool userAsked;
    int announcements;
};

class Announcing : public Worker, public ::testing::WithParamInterface<AnnounceCase> {};

TEST_P(Announcing, OnlyAChangedVersionIsAnnounced)
{
    const AnnounceCase& c = GetParam();
    setAccount();
    report("EngineA", c.installed, "7.90001", "2024-03-01 08:05:00");
    std::atomic<int> announced{0};
    struct Counter {
        std::atomic<int>& count;
        void on(const Poco::AutoPtr<SignaturesUpdated>&) { ++count; }
    } counter{announced};
    Poco::NObserver<Counter, SignaturesUpdated> observer(counter, &Counter::on);
    Poco::NotificationCenter::defaultCenter().addObserver(observer);
    tool.onRun("[ \"$3\" = EngineA ] && printf 'Version: " + c.afterRun + "\\n' > '" + infoFile("EngineA") + "'\n");
    worker().RetrieveSignatureVersion();
    if (c.userAsked)
        group(VELTRA::GroupId::CSUS)->setRepeatedInt32(VELTRA::UpdateStatusSettingKeys.at(3), 0,
                                                       SignatureUpdate::StatusStarting);

    EXPECT_TRUE(worker().SigUpdate(c.userAsked, false));
    Poco::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(announced, c.announcements);
    bothStatuses(SignatureUpdate::ResultDone);
}

INSTANTIATE_TEST_SUITE_P(Worker, Announcing,
                         ::testing::Values(AnnounceCase{"UserAsked", "BD 7.90001", "BD 7.90002", true, 1},
                                           AnnounceCase{"OneWord", "7.90001", "7.90002", false, 1},
                                           AnnounceCase{"OneWordUserAsked", "7.90001", "7.90002", true, 1},
                                           AnnounceCase{"OneWordUnchanged", "7.90001", "7.90001", false, 0}),
                         [](const ::testing::TestParamInfo<AnnounceCase>& info) { return info.param.name; });

TEST_F(Worker, NoCredentialReachesTheLog)
{
    setAccount();
    VeltraTesting::LogCapture log(std::vector<std::string>{"AVClient.SigUpdate.SignatureUpdate", "AVClient.SignatureUpdateDataBase"});
    tool.printAndExit("5722", 1);
    worker().SigUpdate(true, false);
    for (const auto& text : log.texts())
        for (const std::string& secret : {Password, VELTRA::UglyCryptor::Encrypt(Password)})
            EXPECT_THAT(text, Not(HasSubstr(secret)));
    EXPECT_TRUE(log.contains("update EngineB failed."));
}

TEST_F(Worker, AnUnknownEngineKindHasNoUpdateServerSession)
{
    VeltraTesting::LogCapture log("AVClient.SigUpdate.SignatureUpdate");
    EXPECT_FALSE(worker().IsUpdateAvailable(static_cast<UpdateType>(17)));
    EXPECT_TRUE(log.contains("invalid UpdateType 17"));
}

// The daemon's own question whether the update server has newer signatures meets a
// server that takes the connection and never says a word: the daemon's stop ends it at
// once, well before its time-out of a minute.
TEST_F(Worker, TheDaemonsStopEndsTheQuestionToAnUpdateServerThatHangs)
{
    VeltraTesting::SilentServer silent;
    root.writeFile("/etc/veltra/UseTestServer", ":" + std::to_string(silent.port()) + "\n");
    root.writeFile("/sys/class/dmi/id/product_serial", "C02TEST0001\n");
    root.writeFile("/sys/class/dmi/id/product_uuid", "4C4C4544-0000-1000-8000-000000000001\n");
    setAccount();
    options.peers.stop = std::make_shared<VELTRA::AbortSignal>();
    VeltraTesting::LogCapture log("AVClient.SigUpdate.SignatureUpdate");
    auto asked = std::async(std::launch::async, [&] { return worker().IsUpdateAvailable(Kind::BitDefender64Bit); });
    ASSERT_TRUE(Eventually([&] { return silent.accepted() > 0; })) << "the question never met the server";
    options.peers.stop->raise();
    ASSERT_EQ(asked.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(asked.get());
    EXPECT_TRUE(log.contains("the question to the update server was broken off: the daemon stops"));
}

} // namespace
