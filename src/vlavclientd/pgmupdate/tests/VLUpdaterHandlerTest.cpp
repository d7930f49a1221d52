/*
 * Runs VLUpdaterHandler against a scripted program in place of the real updater, so a test decides
 * what it prints, how it exits and whether it hangs. The fixture stores an account in the settings
 * and gives the tool a default answer; a test then changes options, settings or tool, calls make()
 * and starts a check or an update. Outcomes are read from the return value, the status and time
 * kept in the CPUS settings group, the log, and the calls the tool recorded. Options must be set
 * before make(), because the handler gets them when it is constructed.
 */
#include "vlavclientd/VLUpdaterHandler.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/SettingsManager.h"
#include "vlavclientdtest/BareHost.h"
#include "vlavclientdtest/RecordingTool.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/UglyCryptor.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Arguments = std::vector<std::string>;
using VELTRA::UglyCryptor;

const std::string User = "customer";
const std::string Password = "secret-password";
const std::string& StatusKey = VELTRA::UpdateStatusSettingKeys.at(3);
const std::string& TimeKey = VELTRA::UpdateStatusSettingKeys.at(4);

// The members depend on their order: root comes first because the tool's paths are built from it,
// and it is destroyed last.
class Handler : public ::testing::Test {
protected:
    // Stores a complete account, encrypted as the handler expects it, so that a run gets as far as
    // starting the tool. A test for a missing piece takes that piece away again.
    Handler()
    {
        settings->Init();
        auto update = settings->Setting(VELTRA::GroupId::CSUP);
        update->setString(VELTRA::AccountSettingKeys.at(0), UglyCryptor::Encrypt(User));
        update->setString(VELTRA::AccountSettingKeys.at(1), UglyCryptor::Encrypt(Password));
        update->setString(VELTRA::AccountSettingKeys.at(7), "DEU");
        // A test that scripts nothing else gets a run that exits with 0 and reports no update.
        tool.printAndExit("{\"SoftwareUpdateAvailable\":false}\n", 0);
    }
    // The handler goes before the settings stop, as it was given the settings manager and may use
    // it until it is destroyed.
    ~Handler() override
    {
        handler.reset();
        settings->Stop();
    }

    // Builds a handler from the current options and replaces the previous one, so a reference from
    // an earlier call is dangling afterwards. Later changes to the settings still reach the
    // handler, later changes to options are not passed on.
    VLUpdaterHandler& make()
    {
        handler = std::make_unique<VLUpdaterHandler>(options);
        handler->SetSettingsManager(settings);
        return *handler;
    }
    std::shared_ptr<VELTRA::ISettings> status() const { return settings->Setting(VELTRA::GroupId::CPUS); }
    // Keeps "nothing stored" apart from a stored 0, which is a real status: it stands for an
    // available update. Reading with a default alone would make the two look the same.
    std::optional<int> statusValue() const
    {
        if (!status()->isFilled(StatusKey))
            return std::nullopt;
        return status()->getInt32(StatusKey, 0);
    }

    VeltraTesting::TempRoot root;
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
    DaemonTest::RecordingTool tool{root("/opt/veltra/bin/vlupdater"), root("/tool")};
    VLUpdaterHandler::Options options;
    std::unique_ptr<VLUpdaterHandler> handler;
};

struct OutcomeCase {
    const char* name;
    std::string output;
    int exitStatus; // -1: killed by SIGKILL
    std::optional<int> status; // none: nothing stored
    bool timeStamp;
    // What launchVLUpdater returns. It is independent of the status: the row DecisionAndError
    // returns true and stores nothing.
    bool result;
};

// Lets GoogleTest show a failing case by its name instead of dumping the bytes of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class UpdaterOutcome : public Handler, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(UpdaterOutcome, IsRecordedInTheProgramUpdateStatus)
{
    const OutcomeCase& c = GetParam();
    // A negative number cannot be a real exit status, so it selects the kill, and the row's output
    // is not used.
    if (c.exitStatus < 0)
        tool.killItselfWith(SIGKILL);
    else
        tool.printAndExit(c.output, c.exitStatus);
    EXPECT_EQ(make().launchVLUpdater(true), c.result);
    // Both sides are optionals, so a row with no status passes only if the key was left unfilled.
    EXPECT_EQ(statusValue(), c.status);
    const std::string stamp = status()->getString(TimeKey, "");
    if (c.timeStamp)
        EXPECT_THAT(stamp, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
    else
        EXPECT_EQ(stamp, "");
}

const std::string Available = "{\"SoftwareUpdateAvailable\":true}";
const std::string NotAvailable = "{\"SoftwareUpdateAvailable\":false}";

// With exit status 0 the decision sets the status: true gives 0, false gives 5713. With 70 a
// server error such as 5706 is stored as it is, while -5 is refused and becomes -3, the status for
// no answer. With 75 nothing is stored. The time is written only along with a real answer, so the
// -3 rows have none.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterOutcome,
    ::testing::Values(
        OutcomeCase{"Available", Available + "\n", 0, 0, true, true},
        OutcomeCase{"UpToDate", NotAvailable + "\n", 0, 5713, true, false},
        OutcomeCase{"OnlyTheLastLineCounts", "starting\n" + NotAvailable + "\n" + Available + "\n", 0, 0, true, true},
        OutcomeCase{"NumberAsDecision", "{\"SoftwareUpdateAvailable\":1}\n", 0, 0, true, true},
        // A decision together with a server error is no decision: nothing stored.
        OutcomeCase{"DecisionAndError", "{\"SoftwareUpdateAvailable\":true,\"UpdateServerError\":5706}\n", 0,
                    std::nullopt, false, true},
        OutcomeCase{"NoOutput", "", 0, -3, false, false},
        OutcomeCase{"NotJson", "garbage\n", 0, -3, false, false},
        OutcomeCase{"NotAnObject", "[1]\n", 0, -3, false, false},
        OutcomeCase{"NullValue", "{\"SoftwareUpdateAvailable\":null}\n", 0, -3, false, false},
        OutcomeCase{"ServerError", "{\"UpdateServerError\":5706}\n", 70, 5706, true, false},
        OutcomeCase{"ErrorWithoutAnswer", "{}\n", 70, -3, false, false},
        OutcomeCase{"ErrorWithoutOutput", "", 70, -3, false, false},
        OutcomeCase{"ErrorOutOfRange", "{\"UpdateServerError\":-5}\n", 70, -3, false, false},
        OutcomeCase{"ErrorWithADecision", NotAvailable + "\n", 70, std::nullopt, false, false},
        OutcomeCase{"AlreadyRunning", "", 75, std::nullopt, false, false},
        // Failures without an answer are recorded as such, never as success.
        OutcomeCase{"UnknownExitStatus", Available + "\n", 1, -3, false, false},
        OutcomeCase{"Killed", "", -1, -3, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Handler, ArgumentsAndHandedOverCredentials)
{
    auto update = settings->Setting(VELTRA::GroupId::CSUP);
    // The line break at the end must be gone when the password is handed over: the first call
    // below expects the encrypted password without it.
    update->setString(VELTRA::AccountSettingKeys.at(1), UglyCryptor::Encrypt(Password) + "\n");
    // A proxy that is not switched on is not passed.
    update->setString(VELTRA::ProxySettingKeys.at(0), "proxy.example");
    update->setString(VELTRA::ProxySettingKeys.at(2), UglyCryptor::Encrypt("proxy-user"));
    make().launchVLUpdater(true);
    // The second run uses the same handler without another make(), which shows that the settings
    // are read anew for each run.
    update->setBool(VELTRA::ProxySettingKeys.at(4), true);
    update->setUInt32(VELTRA::ProxySettingKeys.at(1), 3128);
    update->setString(VELTRA::ProxySettingKeys.at(3), UglyCryptor::Encrypt("proxy-secret"));
    handler->launchVLUpdater(false);

    const auto calls = tool.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments,
              (Arguments{"--component=REVUZU", "--credentials-encrypted", "--check-update-only", "--language=DEU"}));
    // Compares the whole map, so a proxy user handed over while the proxy is off would fail here
    // too. It relies on Encrypt giving the same text for the same input.
    EXPECT_EQ(calls[0].credentials, (std::map<std::string, std::string>{{"username", UglyCryptor::Encrypt(User)},
                                                                        {"password", UglyCryptor::Encrypt(Password)}}));
    EXPECT_EQ(calls[1].arguments, (Arguments{"--component=REVUZU", "--credentials-encrypted", "--language=DEU",
                                             "--proxy-hostname=proxy.example", "--proxy-port=3128"}));
    // The proxy's user and password are handed over with the credentials, still encrypted; the
    // argument list above holds only its host and port.
    EXPECT_EQ(calls[1].credentials.at("proxy-username"), UglyCryptor::Encrypt("proxy-user"));
    EXPECT_EQ(calls[1].credentials.at("proxy-password"), UglyCryptor::Encrypt("proxy-secret"));
}

TEST_F(Handler, WithoutAnAccountOrAnUpdaterNothingRuns)
{
    VeltraTesting::LogCapture log(std::vector<std::string>{"AVClient.ProgramUpdate.VLUpdaterHandler", "AVClient.ProgramUpdate.VLUpdaterHandler.JSONParser"});
    settings->Setting(VELTRA::GroupId::CSUP)->setString(VELTRA::AccountSettingKeys.at(1), "");
    EXPECT_FALSE(make().launchVLUpdater(true));
    EXPECT_TRUE(log.contains("Update server configuration invalid (missing username or password?)"));
    // The password is still empty here, so the missing program has to be reported even when the
    // account is incomplete as well.
    std::filesystem::remove(tool.program());
    EXPECT_FALSE(handler->launchVLUpdater(true));
    EXPECT_TRUE(log.contains("The software updater executable could not be found: " + tool.program(),
                             Poco::Message::PRIO_CRITICAL));
    EXPECT_THAT(tool.calls(), IsEmpty());
    // A run that never started leaves the status alone, unlike one that started and gave no
    // answer, which stores -3.
    EXPECT_EQ(statusValue(), std::nullopt);
}

TEST_F(Handler, AHangingUpdaterIsEndedAndRecordedWithoutAnswer)
{
    VeltraTesting::LogCapture log("AVClient.ProgramUpdate.VLUpdaterHandler");
    // Poco::Timespan takes seconds and microseconds, so this is a limit of 300 ms.
    options.timeLimit = Poco::Timespan(0, 300 * 1000);
    tool.hang();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(make().IsUpdateAvailable());
    // The bound is far above the 300 ms limit to allow for a slow machine. A shell reports 143 for
    // SIGTERM, 128 + 15.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // SIGTERM at the limit ended it (SIGKILL would come only after the long grace). On a
    // busy machine the signal may reach the stand-in before its shell has set its trap,
    // so it dies of the signal instead of exiting with 143: both are the same ending.
    EXPECT_THAT(log.texts(),
                ::testing::Contains(::testing::AnyOf(
                    std::string("vlupdater did not end by itself: ended after the time limit (exit status 143)"),
                    std::string("vlupdater did not end by itself: ended after the time limit (signal 15)"))));
    EXPECT_EQ(statusValue(), -3);
}

TEST_F(Handler, FullUpdatesAreNotThisDaemonsBusinessOutsideMacOS)
{
    VeltraTesting::LogCapture log(std::vector<std::string>{"AVClient.ProgramUpdate.VLUpdaterHandler", "AVClient.ProgramUpdate.VLUpdaterHandler.JSONParser"});
    make().PerformUpdate();
    EXPECT_TRUE(log.contains("Not on macOS, so we are not responsible for updating.", Poco::Message::PRIO_INFORMATION));
    // The check that follows is the first run: nothing ran before it.
    EXPECT_FALSE(handler->IsUpdateAvailable());
    // Stops the test here if nothing ran, since the next line indexes the first call.
    ASSERT_EQ(tool.calls().size(), 1u);
    EXPECT_EQ(tool.calls()[0].arguments.at(2), "--check-update-only");
}

TEST_F(Handler, ACheckWaitsForTheRunsQueuedBeforeIt)
{
    // Has to come before make(); it lets PerformUpdate start a run instead of only logging.
    options.fullUpdates = true;
    // The full update takes a moment; the check starts only after it.
    tool.onRun("case \"$*\" in *check-update-only*) ;; *) sleep 0.3;; esac\n");
    tool.printAndExit(Available + "\n", 0);
    VLUpdaterHandler& h = make();
    h.PerformUpdate();
    EXPECT_TRUE(h.IsUpdateAvailable());
    const auto calls = tool.calls();
    ASSERT_EQ(calls.size(), 2u);
    // Only the full update sleeps, for 0.3 s, so a check that did not wait its turn would have
    // time to overtake it and change the order of the recorded calls.
    EXPECT_THAT(calls[0].arguments, ::testing::Not(::testing::Contains("--check-update-only")));
    EXPECT_THAT(calls[1].arguments, ::testing::Contains("--check-update-only"));
}

// A check the daemon's stop ends (Stop, or the stop signal raised before the module is
// stopped) gave no answer: it is recorded as a killed one is (-3). One that stays after
// SIGTERM is killed within the stop's grace.
TEST_F(Handler, TheDaemonsStopEndsARunningCheckAndRecordsItAsOneWithoutAnAnswer)
{
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "the stop signal, SIGTERM ignored" : "Stop");
        // Starts each round from a different status. Otherwise the -3 left by the first round
        // would let the second pass without storing anything.
        status()->setInt32(StatusKey, 5713);
        tool.hang();
        tool.onRun(bySignal ? "trap '' TERM; touch \"$dir/waiting\"; while :; do sleep 0.05 & wait $!; done\n" : "");
        // 300 ms of grace; the round that ignores SIGTERM can only end through the SIGKILL that
        // follows it.
        options.stopGrace = Poco::Timespan(0, 300 * 1000);
        VLUpdaterHandler& h = make();
        auto stop = std::make_shared<VELTRA::AbortSignal>();
        h.SetStopSignal(stop);
        // The tool keeps its calls across rounds, so the new run is recognised by the count
        // growing: from 0 to 1, then from 1 to 2.
        const std::size_t before = tool.calls().size();
        // The check blocks until its run ends, so it needs a thread of its own while this one
        // stops it.
        auto check = std::async(std::launch::async, [&] { return h.IsUpdateAvailable(); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Signalled only once the tool has set its trap (a signal before would end the shell).
        while ((tool.calls().size() == before || !tool.waiting()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(tool.calls().size(), before + 1);
        if (bySignal)
            stop->raise();
        else
            h.Stop();
        // Waits with a bound so that a check that is not ended fails the test before get() could
        // block on it.
        ASSERT_EQ(check.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_FALSE(check.get());
        EXPECT_EQ(statusValue(), VLUpdaterHandler::StatusNoAnswer);
    }
}

} // namespace
