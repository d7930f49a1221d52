// The real vlavclientd updates the signatures of the real vlavserver's stand-in engines
// under a temporary root. The update tool at its path is a stand-in written here that
// does what the daemon relies on of `vlavupdate`: it writes its pid file, takes the
// update-server account from its environment, puts the new signature files of its
// engine in place and has the scan server reload the engine; a failing run prints its
// result code without a line end and exits with the code's low byte.
#include "SigUpdateDaemonTest.h"

#include "vlavclientdtest/RecordingTool.h"
#include "vlavscantest/ScanServerTest.h"

#include "testing/TempRoot.h"
#include "testing/VlSignatureKey.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"
#include "vlutil/PidFileHandler.h"


#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using VELTRA::FastBase64;
using VELTRA::UglyCryptor;

using namespace SigUpdateDaemonTest;

const std::string NewBdVersion = "7.90002";
const std::string NewVlVersion = "2026.12.16";

using DaemonTest::Eventually;

class SigUpdateEndToEnd : public ScanTest::ScanServerTest {
protected:
    void SetUp() override
    {
        ScanTest::ScanServerTest::SetUp();
        DaemonTest::WriteLoggingConfig(root);
        tool.onRun(StandInBody());
        stage();
    }

    // What the stand-in does after recording its call (sourced by the recording script).
    std::string StandInBody() const
    {
        const std::string control = root("/tool");
        return "pidfile=\"$VELTRA_ROOT/var/run/vlavupdate.pid\"\n"
               "printf '%s' $$ > \"$pidfile\"\n"
               "[ -f '" + control + "/kill' ] && kill -KILL $$\n"
               "trap 'rm -f \"$pidfile\"' EXIT\n"
               "engine=\n"
               "for a in \"$@\"; do case \"$a\" in --*) ;; *) [ -z \"$engine\" ] && engine=$a;; esac; done\n"
               "if [ -f '" + control + "'/fail-\"$engine\" ]; then\n"
               "  code=$(cat '" + control + "'/fail-\"$engine\"); printf '%s' \"$code\"; exit $((code & 255))\n"
               "fi\n"
               "case \"$engine\" in EngineA) target=\"$VELTRA_ROOT/var/lib/bdav\";;\n"
               "  EngineB) target=\"$VELTRA_ROOT/var/lib/veltra/vlav\";; *) exit 0;; esac\n"
               // Nothing new on offer: success, nothing printed.
               "staged='" + control + "'/staged/\"$engine\"\n"
               "[ -d \"$staged\" ] || exit 0\n"
               "'" VLAVCLIENTC_PROGRAM "' stop:\"$engine\" > /dev/null 2>&1\n"
               "cp \"$staged\"/* \"$target\"/ && rm -rf \"$staged\"\n"
               "reply=$('" VLAVCLIENTC_PROGRAM "' start:\"$engine\" 2>&1)\n"
               "case \"$reply\" in OK*) exit 0;; esac\n"
               "printf '%s' -1; exit 255\n";
    }

    // The new signature sets the stand-in puts in place: the BD engine's base file with a
    // new version over the same signature file, the own engine's database and base file.
    void stage() const
    {
        const std::string bd = root("/tool/staged/EngineA");
        fs::create_directories(bd);
        VeltraTesting::WriteVlBaseFile(
            bd + "/basebd.ver", NewBdVersion,
            VeltraTesting::VlSignatureKey({root("/var/lib/bdav/signatures.dat")}, NewBdVersion));
        const std::string vl = root("/tool/staged/EngineB");
        fs::create_directories(vl);
        std::ofstream(vl + "/vlav.vdb") << "VLAVDB\nVersion=" << NewVlVersion << "\nDate=2026-12-16T06:00:00Z\n";
        VeltraTesting::WriteVlBaseFile(vl + "/basevl.ver", NewVlVersion,
                                       VeltraTesting::VlSignatureKey({vl + "/vlav.vdb"}, NewVlVersion),
                                       {{"Signatures", "1"}});
    }

    void SendSettings(int mode) const
    {
        // The command has no reply.
        EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(), "SIGUPDATESETTING\n" +
                                                                   FastBase64::Encode(UpdateSettingsText(mode))));
    }
    // "SIGUPDATE": the command returns (closing the connection without a reply) when the
    // run has ended.
    void CommandUpdate() const { EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(), "SIGUPDATE\n")); }

    std::map<int, EngineStatus> Status() const { return SigUpdateDaemonTest::Status(daemon); }
    bool Reports(int engine, const std::string& version) const
    {
        return SigUpdateDaemonTest::Reports(daemon, engine, version);
    }

    std::string Log() const { return DaemonTest::ReadLog(root); }

    DaemonTest::RecordingTool tool{root("/usr/sbin/vlavupdate"), root("/tool")};
    DaemonTest::Daemon daemon{root};
};

TEST_F(SigUpdateEndToEnd, ACommandedUpdateInstallsNewSignaturesAndTheStatusReportsThem)
{
    ASSERT_TRUE(daemon.Start());
    SendSettings(VELTRA::UPDATE_MODE_MANUAL);
    ASSERT_TRUE(Reports(Bd, "7.90001")) << Log();
    ASSERT_TRUE(Reports(Own, "2026.12.01"));

    CommandUpdate();
    const auto calls = tool.calls();
    ASSERT_EQ(calls.size(), 2u) << Log();
    // The own engine's kind comes first; each call names its engine. The account reaches
    // the tool in its environment, scrambled as stored, never on its command line.
    EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"--Encrypted=on", "--Language=DEU", "EngineB"}));
    EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"--Encrypted=on", "--Language=DEU", "EngineA"}));
    for (const auto& call : calls) {
        EXPECT_EQ(call.credentials, (std::map<std::string, std::string>{{"Username", UglyCryptor::Encrypt(User)},
                                                                        {"Password", UglyCryptor::Encrypt(Password)}}));
    }
    EXPECT_FALSE(fs::exists(root("/var/run/vlavupdate.pid"))) << "the tool removed its pid file";

    // The engines run again with the new signatures, and the status says so. A run the
    // user asked for marks the status as starting, which keeps the versions as they were
    // until the refresh right after the run.
    ASSERT_TRUE(Reports(Bd, NewBdVersion)) << Log();
    ASSERT_TRUE(Reports(Own, NewVlVersion));
    auto status = Status();
    EXPECT_EQ(status[Bd].status, 2);
    EXPECT_EQ(status[Own].status, 2);
    EXPECT_FALSE(status[Bd].lastUpdate.empty());
    const std::string running = VELTRA::AVClientSocket(server->SocketPath()).runningEngines();
    EXPECT_THAT(running, testing::HasSubstr("EngineA"));
    EXPECT_THAT(running, testing::HasSubstr("EngineB"));
    const std::string log = Log();
    EXPECT_THAT(log, testing::HasSubstr("update EngineA successfully."));
    for (const std::string& secret : {Password, UglyCryptor::Encrypt(Password)})
        EXPECT_THAT(log, testing::Not(testing::HasSubstr(secret)));
    EXPECT_EQ(daemon.Terminate(), 0);
}

// "LastSuccessfulUpdateTimeStamp" is the time of the last success: the management server
// and the command-line client show it as such, and the hourly schedule takes its minute
// from it. A failed run leaves it as it was; the next success renews it.
TEST_F(SigUpdateEndToEnd, AFailingUpdateIsReportedAsFailedAndKeepsTheTimeOfTheLastSuccess)
{
    // A success of yesterday, at a minute and second the hourly schedule (the mode until
    // the settings come) does not reach while the test runs.
    const std::string success = Poco::DateTimeFormatter::format(
        Poco::Timestamp() - Poco::Timespan(1, 0, 0, 0, 0) + Poco::Timespan(0, 0, 30, 0, 0), "%Y-%m-%dT%H:%M:%SZ");
    auto stored = VELTRA::UpdateStatusSettingParser::CreateUpdateStatusSettingPtr();
    for (unsigned int i = 0; i < 2; ++i) {
        stored->setRepeatedInt32(VELTRA::UpdateStatusSettingKeys.at(3), i, 2);
        stored->setRepeatedString(VELTRA::UpdateStatusSettingKeys.at(4), i, success);
    }
    root.writeFile("/etc/veltra/offline-machine.cfg", FastBase64::Encode(stored->toString()));
    // The own engine's update is refused by the update server (authentication failed);
    // the BD engine's succeeds.
    root.writeFile("/tool/fail-EngineB", "5722");
    ASSERT_TRUE(daemon.Start());
    SendSettings(VELTRA::UPDATE_MODE_MANUAL);
    ASSERT_TRUE(Reports(Own, "2026.12.01")) << Log();
    ASSERT_EQ(Status()[Own].lastUpdate, success);

    CommandUpdate();
    ASSERT_EQ(tool.calls().size(), 2u) << Log();
    ASSERT_TRUE(Reports(Bd, NewBdVersion)) << Log();
    auto status = Status();
    EXPECT_EQ(status[Own].version, "2026.12.01") << "the old signatures stay";
    EXPECT_EQ(status[Own].status, 5722);
    EXPECT_EQ(status[Bd].status, 5722) << "a run's result is every engine's status";
    EXPECT_EQ(status[Own].lastUpdate, success);
    EXPECT_EQ(status[Bd].lastUpdate, success);
    EXPECT_THAT(Log(), testing::HasSubstr("update EngineB failed."));

    // The next run: the tool is killed, without a result code it could print.
    fs::remove(root("/tool/fail-EngineB"));
    root.writeFile("/tool/kill", "");
    CommandUpdate();
    ASSERT_EQ(tool.calls().size(), 4u);
    status = Status();
    EXPECT_EQ(status[Own].status, 102);
    EXPECT_EQ(status[Own].version, "2026.12.01");
    EXPECT_EQ(status[Own].lastUpdate, success);

    // A run that succeeds is the new last success.
    fs::remove(root("/tool/kill"));
    CommandUpdate();
    ASSERT_EQ(tool.calls().size(), 6u);
    ASSERT_TRUE(Reports(Own, NewVlVersion)) << Log();
    status = Status();
    for (int engine : {Own, Bd}) {
        EXPECT_EQ(status[engine].status, 2) << engine;
        EXPECT_NE(status[engine].lastUpdate, success) << engine;
        EXPECT_TRUE(std::regex_match(status[engine].lastUpdate,
                                     std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")))
            << status[engine].lastUpdate;
    }
    EXPECT_EQ(daemon.Terminate(), 0);
}

// On a managed machine whose only update source is the management server, an update
// while the agent reports no connection to that server fails: the tray's update page and
// the status must not show a success (with today's time) that never happened.
TEST_F(SigUpdateEndToEnd, WithTheManagementServerUnreachableAnUpdateFailsAndRecordsNoSuccess)
{
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = 127.0.0.1:1\n");
    ASSERT_TRUE(daemon.Start());
    // What the agent sends: updates from the management server by hand, and its status.
    auto server = VELTRA::UpdateSettingParser::CreateUpdateSettingPtr();
    server->setEnum(VELTRA::UpdateSettingKeys.at(0), VELTRA::UPDATE_SOURCE_MANAGEMENT_SERVER);
    server->setEnum(VELTRA::UpdateSettingKeys.at(1), VELTRA::UPDATE_MODE_MANUAL);
    EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(),
                                     "HQSSIGUPDATESETTING\n" + FastBase64::Encode(server->toString())));
    VELTRA::MapSetting agent(VELTRA::StatusKeys);
    agent.setBool(VELTRA::StatusKeys.at(1), false); // HQSConnected
    EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(), "STATUS\n" + FastBase64::Encode(agent.toString())));
    ASSERT_TRUE(Reports(Own, "2026.12.01")) << Log();
    ASSERT_TRUE(Reports(Bd, "7.90001"));

    CommandUpdate();
    EXPECT_TRUE(tool.calls().empty());
    auto status = Status();
    for (int engine : {Own, Bd}) {
        EXPECT_EQ(status[engine].status, 100) << engine << "\n" << Log();
        EXPECT_EQ(status[engine].lastUpdate, "") << engine;
    }
    EXPECT_THAT(Log(), testing::HasSubstr("no connection to HQS"));
    EXPECT_THAT(Log(), testing::Not(testing::HasSubstr("No update available")));
    EXPECT_EQ(daemon.Terminate(), 0);
}

// Another user than root may ask for an update when the permissions let him; the
// management server's order is root's alone.
TEST_F(SigUpdateEndToEnd, AUserAsksForAnUpdateOnlyWhenAllowed)
{
    constexpr uid_t Nobody = 65534;
    const std::string C = "==VELTRA=COMBINATEDSETTING=VELTRA==";
    const auto allowUpdates = [&](const char* allowed) {
        // The reply is the stored configuration.
        DaemonTest::Request(daemon.SocketPath(), "CONFIG\n" + FastBase64::Encode("{}" + C + "{\"AllowUserUpdate\":\"" +
                                                                                  allowed + "\"}" + C + "{}"));
    };
    // The other user must reach the socket below the private temporary root.
    for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra"})
        ::chmod(root(dir).c_str(), 0755);
    ASSERT_TRUE(daemon.Start());
    SendSettings(VELTRA::UPDATE_MODE_MANUAL);
    allowUpdates("FALSE");
    EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "SIGUPDATE\n", Nobody));
    EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "SIGUPDATEHQS\n", Nobody));
    EXPECT_TRUE(tool.calls().empty());
    EXPECT_THAT(Log(), testing::HasSubstr("command SIGUPDATE refused for user 65534"));
    EXPECT_THAT(Log(), testing::HasSubstr("command SIGUPDATEHQS refused for user 65534"));

    allowUpdates("TRUE");
    EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "SIGUPDATE\n", Nobody));
    EXPECT_EQ(tool.calls().size(), 2u) << Log();
    EXPECT_EQ(daemon.Terminate(), 0);
}

// The hourly schedule runs at the minute and second of the last successful update; the
// stored status puts that moment a few seconds after the daemon's start.
TEST_F(SigUpdateEndToEnd, AScheduledUpdateRunsAtItsMoment)
{
    const bool started = StartWithScheduledUpdate(root, daemon, 4);
    ASSERT_TRUE(started) << "the daemon never started within the lead";
    EXPECT_TRUE(tool.calls().empty()) << "not before its moment";
    ASSERT_TRUE(Eventually([&] { return tool.calls().size() == 2; })) << Log();
    ASSERT_TRUE(Reports(Bd, NewBdVersion)) << Log();
    ASSERT_TRUE(Reports(Own, NewVlVersion));
    // The run's result is recorded once both engines are done.
    EXPECT_TRUE(Eventually([&] { return Status()[Bd].status == 2; })) << Log();
    EXPECT_EQ(daemon.Terminate(), 0);
}

// The tool's pid file left behind by a run that was killed names a number that a user's
// program under the tool's name holds by now: the update runs all the same, for the tool
// is root's. (While root's program of that name holds it, nothing runs: Module tests.)
TEST_F(SigUpdateEndToEnd, AStalePidFileHeldByAUsersProgramHoldsNoUpdateBack)
{
    VeltraTesting::TempDir folder;
    fs::permissions(folder.path(), fs::perms(0755));
    const std::string copy = folder / "vlavupdate";
    fs::copy_file("/bin/sleep", copy);
    fs::permissions(copy, fs::perms(0755));
    const pid_t holder = ::fork();
    if (holder == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(126);
        ::execl(copy.c_str(), copy.c_str(), "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(Eventually([&] { return PidFileHandler::ProcessName(holder) == copy; }));
    root.writeFile("/var/run/vlavupdate.pid", std::to_string(holder));

    ASSERT_TRUE(daemon.Start());
    SendSettings(VELTRA::UPDATE_MODE_MANUAL);
    ASSERT_TRUE(Reports(Bd, "7.90001")) << Log();
    CommandUpdate();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(tool.calls().size(), 2u) << Log();
    EXPECT_THAT(Log(), testing::Not(testing::HasSubstr("vlavupdate is already running")));
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace
