// The real vlavclientd runs the real vlupdater for its program-update check against a
// loopback test update server under a temporary root, and records what the updater
// reported in the program-update status ("GETPGMUPDATESTATUS").
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientdtest/Eventually.h"

#include "testing/SilentServer.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"
#include "testing/UpdateServerScenario.h"
#include "update_server.pb.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/UpdateSettingParser.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <Poco/Environment.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;
using VELTRA::FastBase64;
using VELTRA::UglyCryptor;
using VeltraTesting::UpdateServerScenario;

const std::string User = "e2e-customer";
const std::string Password = "e2e-secret";

using DaemonTest::Eventually;

// An update manifest naming one package for this machine's system.
std::string Manifest(const std::string& file, const std::string& packageId, const std::string& version)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates>\n  <manifest os=\"" +
           Poco::Environment::osName() + "\" arch=\"" + Poco::Environment::osArchitecture() +
           "\" os_min=\"1.0\">\n    <package filename=\"" + file + "\" package_id=\"" + packageId + "\" sha256=\"" +
           std::string(64, 'a') + "\" version=\"" + version + "\"/>\n  </manifest>\n</updates>\n";
}

class PgmUpdateEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ca = new VeltraTesting::TestCA(); }
    static void TearDownTestSuite()
    {
        delete ca;
        ca = nullptr;
    }

    PgmUpdateEndToEnd() : server(*ca), updateServer(server)
    {
        // The updater at its place, pointed at the test server.
        fs::create_directories(root("/opt/veltra/bin"));
        fs::create_symlink(VLUPDATER_PROGRAM, root("/opt/veltra/bin/vlupdater"));
        root.writeFile("/opt/veltra/Config/vlupdater.ini", "UpdateServerAddress = " + server.url() + "\n");
        // What the package database says is installed: the updater as offered, the
        // product in an older version than offered.
        const std::string tools = root("/tools");
        fs::create_directories(tools);
        std::ofstream(tools + "/pkgutil") << "#!/bin/sh\n"
                                             "case \"$2\" in xx.veltra.vlupdater) v=1.0.157;; xx.veltra.av) v=1.0;; "
                                             "*) exit 1;; esac\n"
                                             "printf 'package-id: %s\\nversion: %s\\n' \"$2\" \"$v\"\n";
        ::chmod((tools + "/pkgutil").c_str(), 0755);
        const char* path = std::getenv("PATH");
        daemon.SetEnvironment("PATH", tools + ":" + (path ? path : "/usr/bin:/bin"));
        daemon.SetEnvironment("HOME", root("/home"));
        for (const auto& [name, value] : ca->environment())
            daemon.SetEnvironment(name, value);

        // The daemon: its log, and the check soon after the start.
        DaemonTest::WriteLoggingConfig(root);
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app)
            << "ProgramUpdateCheckDelayMilliSeconds = 100\n";
        // The update-server account, stored as the GUI stores it.
        auto settings = VELTRA::UpdateSettingParser::CreateUpdateSettingPtr();
        settings->setString(VELTRA::AccountSettingKeys.at(0), UglyCryptor::Encrypt(User));
        settings->setString(VELTRA::AccountSettingKeys.at(1), UglyCryptor::Encrypt(Password));
        settings->setString(VELTRA::AccountSettingKeys.at(7), "DEU");
        root.writeFile("/etc/veltra/offline-update.cfg", FastBase64::Encode(settings->toString()));
    }

    void Offer(const std::string& componentVersion, int infoResult = 0)
    {
        updateServer.configure([&](UpdateServerScenario::Script& s) {
            s.infoResult = infoResult;
            s.version = componentVersion;
            s.documents = {{"vlupdater.xml", Manifest("vlupdater.pkg", "xx.veltra.vlupdater", "1.0.157")},
                           {"updatefiles.xml", Manifest("av.pkg", "xx.veltra.av", componentVersion)}};
        });
    }

    // "Status" and "LastSuccessfulUpdateTimeStamp" of the program-update status; status
    // absent before the first check.
    std::pair<std::string, std::string> Status() const
    {
        const auto reply = DaemonTest::Request(daemon.SocketPath(), "GETPGMUPDATESTATUS\n");
        VELTRA::MapSetting status(VELTRA::UpdateStatusSettingKeys);
        if (!reply || !status.fromString(FastBase64::Decode(*reply)))
            return {};
        return {status.getString(VELTRA::UpdateStatusSettingKeys.at(3), ""),
                status.getString(VELTRA::UpdateStatusSettingKeys.at(4), "")};
    }
    std::string Log() const { return DaemonTest::ReadLog(root); }

    static VeltraTesting::TestCA* ca;
    VeltraTesting::TempRoot root;
    VeltraTesting::TestHttpsServer server;
    UpdateServerScenario updateServer;
    DaemonTest::Daemon daemon{root};
};

VeltraTesting::TestCA* PgmUpdateEndToEnd::ca = nullptr;

TEST_F(PgmUpdateEndToEnd, TheCheckRecordsThatANewerVersionIsAvailable)
{
    Offer("2.0");
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(Eventually([&] { return !Status().first.empty(); })) << Log();
    const auto [status, stamp] = Status();
    EXPECT_EQ(status, "0") << Log();
    EXPECT_THAT(stamp, testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));

    // The updater asked with the account the daemon handed over; it installed nothing.
    const auto infos = server.requestsTo("/api/update/info");
    ASSERT_FALSE(infos.empty());
    const auto info = UpdateServerScenario::decode<pb::UpdateInfo>(infos.front());
    EXPECT_EQ(info.username(), User);
    EXPECT_EQ(info.password(), Password);
    EXPECT_EQ(info.language(), "DEU");
    EXPECT_EQ(server.countTo("/api/update/confirm"), 0u);
    // The status may be stored a moment before the line that says so is logged.
    EXPECT_TRUE(Eventually([&] { return Log().find("Program update is  available") != std::string::npos; }))
        << Log();
    EXPECT_THAT(Log(), testing::Not(testing::HasSubstr(Password)));
    EXPECT_EQ(daemon.Terminate(), 0);
}

TEST_F(PgmUpdateEndToEnd, AnUpdateServerErrorIsRecordedWithItsCode)
{
    // The update server refuses the account.
    Offer("2.0", 5722);
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(Eventually([&] { return !Status().first.empty(); })) << Log();
    EXPECT_EQ(Status().first, "5722") << Log();
    EXPECT_FALSE(Status().second.empty()) << "the server answered";
    EXPECT_EQ(daemon.Terminate(), 0);
}

// "PGMUPDATESETTING" stores the program-update settings, which the module then follows
// and which outlive a restart; a text that is no settings text changes nothing.
TEST_F(PgmUpdateEndToEnd, ProgramUpdateSettingsAreStoredAndFollowed)
{
    const std::string C = "==VELTRA=COMBINATEDSETTING=VELTRA==";
    const auto send = [&](const std::string& text) {
        // The command has no reply.
        EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(), "PGMUPDATESETTING\n" + text));
    };
    const auto stored = [&] {
        const auto reply = DaemonTest::Request(daemon.SocketPath(), "GETPGMUPDATESETTING\n");
        auto settings = VELTRA::UpdateSettingParser::CreateUpdateSettingPtr();
        if (!reply || !settings->fromString(FastBase64::Decode(*reply)))
            return std::make_pair(-1, std::string("(none)"));
        return std::make_pair(static_cast<int>(settings->getInt32(VELTRA::UpdateSettingKeys.at(1), 0)),
                              settings->getString(VELTRA::UpdateSettingKeys.at(2), ""));
    };
    Offer("2.0");
    ASSERT_TRUE(daemon.Start());

    send(FastBase64::Encode("{\"UpdateMode\":\"3\",\"UpdateTimeStamp\":\"0430\"}" + C + "{}" + C + "{}"));
    EXPECT_EQ(stored(), std::make_pair(3, std::string("0430")));
    EXPECT_TRUE(Eventually([&] { return Log().find("programm update each day at 4:30:0") != std::string::npos; }))
        << Log();

    // Refused texts: nothing is stored and the module is not told.
    const auto notified = [&] {
        std::size_t count = 0;
        const std::string log = Log();
        for (auto at = log.find("PUPD module notified by UICN"); at != std::string::npos;
             at = log.find("PUPD module notified by UICN", at + 1))
            ++count;
        return count;
    };
    const std::size_t before = notified();
    send(FastBase64::Encode("{\"UpdateMode\":\"1\"}"));
    send("");
    EXPECT_EQ(stored(), std::make_pair(3, std::string("0430")));
    EXPECT_THAT(Log(), testing::HasSubstr("can not parse program update setting"));
    EXPECT_THAT(Log(), testing::HasSubstr("empty input for program update setting"));
    EXPECT_EQ(notified(), before);

    // A forced install is a full update, which on this system the daemon leaves alone.
    send(FastBase64::Encode("{\"UpdateMode\":\"4\"}" + C + "{}" + C + "{}"));
    EXPECT_TRUE(Eventually([&] {
        return Log().find("Not on macOS, so we are not responsible for updating.") != std::string::npos;
    })) << Log();
    send(FastBase64::Encode("{\"UpdateMode\":\"1\"}" + C + "{}" + C + "{}"));
    EXPECT_TRUE(Eventually([&] { return Log().find("program update manual mode was set") != std::string::npos; }));
    ASSERT_EQ(daemon.Terminate(), 0);

    ASSERT_TRUE(daemon.Start());
    EXPECT_EQ(stored(), std::make_pair(1, std::string()));
    EXPECT_EQ(daemon.Terminate(), 0);
}

// The check meets an update server that takes the connection and never says a word:
// SIGTERM ends the daemon within seconds all the same, the updater goes with it, the
// check is recorded as one without an answer (-3), as a killed one is, and the next
// start's check runs as usual.
TEST_F(PgmUpdateEndToEnd, SigtermEndsTheDaemonAndTheCheckWhileTheUpdaterWaitsForTheServer)
{
    VeltraTesting::SilentServer silent;
    root.writeFile("/opt/veltra/Config/vlupdater.ini", "UpdateServerAddress = https://" + silent.authority() + "\n");
    const std::string pidFile = root("/var/run/veltra/vlupdater.pid");
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(daemon.Start());
        if (start == 2) {
            EXPECT_EQ(Status().first, "-3") << Log();
        }
        pid_t updater = 0;
        const bool waiting = Eventually(
            [&] {
                updater = DaemonTest::RunningProgram(pidFile, VLUPDATER_PROGRAM);
                return updater > 0 && silent.accepted() >= start;
            },
            std::chrono::seconds(60));
        const auto asked = std::chrono::steady_clock::now();
        const std::optional<int> status = daemon.TerminateWithin(std::chrono::seconds(10));
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        if (!status)
            daemon.TerminateWithin(std::chrono::seconds(120));
        ASSERT_TRUE(waiting) << "the check never met the server\n" << Log();
        ASSERT_TRUE(status) << "vlavclientd still ran 10 s after SIGTERM while vlupdater waited";
        EXPECT_EQ(*status, 0);
        std::cout << "stop with vlupdater waiting took " << took.count() << " ms" << std::endl;
        EXPECT_TRUE(Eventually([&] { return DaemonTest::ProcessGroupGone(updater); }, std::chrono::seconds(10)))
            << "vlupdater outlived the daemon";
        EXPECT_EQ(DaemonTest::RunningProgram(pidFile, VLUPDATER_PROGRAM), 0);
    }
    EXPECT_THAT(Log(), testing::HasSubstr("vlupdater ended as the daemon stops"));
}

} // namespace
