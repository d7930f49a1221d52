// The module "PUPD": what it keeps of the server's program-update request and which
// requests start an update or the uninstallation.
#include "vlb2bclientdtest/StandIns.h"

#include "vlb2bclientd/B2BHost.h"
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/ChecksumCheck.h"
#include "vlb2bclientd/PgmUpdate.h"
#include "vlb2bclientd/SettingsManager.h"
#include "vlb2bclientdtest/FakeConnectionModule.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlavclientintf/PackageIdentity.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <algorithm>
#include <thread>

using namespace B2B;
using namespace AgentTest::StandIns;
using FakeConnection = AgentTest::FakeConnectionModule;
using VeltraTesting::LogCapture;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

class PgmUpdateTest : public ::testing::Test {
protected:
    PgmUpdateTest()
    {
        host.InitModules();
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = 127.0.0.1:4431\nRepo = 127.0.0.1:1\n");
        WriteRecorder(standIns + "/pgrep");
        // Exit code 1 is pgrep's "no match", so no install script seems to be running, whatever
        // runs on the test machine.
        SetExitCode(standIns + "/pgrep", 1);
        WriteRecorder(root("/usr/sbin/veltra_uninstall.sh"));
        ProgramUpdate::Options options;
        // Fixed, so the tests take the script path and not the macOS updater on any system.
        options.layout = Veltra::ProgramInfo::Layout::Linux;
        // Short, because destroying the module waits until the watcher has finished its current
        // poll.
        options.pollInterval = std::chrono::milliseconds(10);
        module = std::make_unique<PgmUpdate>(options);
        module->init(&host);
    }
    ~PgmUpdateTest() override
    {
        module->stop();
        // Waits for the watcher, so its thread has ended before the temporary root and the
        // settings go.
        module.reset();
    }

    // Sets a mode each time, so the module's fallback to Manual for a missing mode is not reached
    // through this helper.
    static ConfRespMsg Answer(int mode, const std::string& stamp = "", bool automatic = false)
    {
        ConfRespMsg answer;
        auto* update = answer.mutable_config_stable()->mutable_update();
        update->set_pgm_update_mode(static_cast<pb::UpdateModeEnum>(mode));
        update->set_pgm_update_time_stamp(stamp);
        update->set_auto_load_pgm_update(automatic);
        return answer;
    }
    std::shared_ptr<VELTRA::ISettings> group(unsigned int id) { return settings->Setting(id); }
    // Update requests that reached the runner: each records a status when it cannot tell.
    std::size_t updates() const
    {
        std::size_t n = 0;
        // rfind from position 0 tests for a prefix, and each match adds 1. What is counted are
        // statuses written: an unforced request that leaves the status as it was adds nothing.
        for (const auto& text : runnerLog.texts())
            n += text.rfind("ProgramUpdate::SendUpdateStatusToHqs", 0) == 0;
        return n;
    }

    // The order of these members matters: standIns is built from root and path from standIns. The
    // log captures exist before the constructor body starts the module.
    VeltraTesting::TempRoot root;
    const std::string standIns = root("/standins");
    SearchPath path{standIns};
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
    B2BHost host{{&module_factory<FakeConnection>}, settings};
    LogCapture log{"ProgramUpdateModule"};
    LogCapture runnerLog{"ProgramUpdate"};
    std::unique_ptr<PgmUpdate> module;
};

TEST_F(PgmUpdateTest, AnswerWithoutStablePartChangesNothing)
{
    EXPECT_EQ(module->get_type_id(), ModuleId::PUPD);
    EXPECT_FALSE(module->update_setting(ConfRespMsg()));
    EXPECT_EQ(group(GroupId::SPUP)->getEnum("UpdateMode", 0), 0u);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(PgmUpdateTest, RequestIsStoredAndAModeActsOnlyWhenItChanges)
{
    EXPECT_TRUE(module->update_setting(Answer(2, "2026-12-16T10:00:00Z")));
    const auto request = group(GroupId::SPUP);
    EXPECT_EQ(request->getEnum("UpdateSource", 0), 1u);
    EXPECT_EQ(request->getEnum("UpdateMode", 0), 2u);
    EXPECT_EQ(request->getString("UpdateTimeStamp", ""), "2026-12-16T10:00:00Z");
    EXPECT_FALSE(request->getBool("AutoUpdateBySync", true));
    // The same mode again is only logged as unchanged. Mode 2 is not a forced one and automatic
    // loading is off, so the runner is not asked at all.
    EXPECT_TRUE(module->update_setting(Answer(2)));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "Program update Mode changed to 2",
                               "PerformUpdate::settings_changed_pgm_update() does not changed. return.",
                           }));
    EXPECT_EQ(updates(), 0u);
}

TEST_F(PgmUpdateTest, ForcedInstallActsAtEveryAnswerAndReports)
{
    // Not connected: each attempt records ERROR, renewed because it is reported.
    EXPECT_TRUE(module->update_setting(Answer(4, "", true)));
    EXPECT_TRUE(module->update_setting(Answer(4, "", true)));
    // Two and not four: automatic loading is on, but it leaves forced modes alone, so each answer
    // makes one attempt.
    EXPECT_EQ(updates(), 2u);
    // 9 is just a fallback that differs from the expected value, so a status that was never
    // written fails the test.
    EXPECT_EQ(group(GroupId::CPUS)->getEnum("Status", 9), static_cast<unsigned>(ProgramUpdate::Error));
}

TEST_F(PgmUpdateTest, AutomaticLoadingLooksAtEveryAnswerWithoutReport)
{
    auto request = group(GroupId::SPUP);
    request->setBool("AutoUpdateBySync", true);
    // Stored directly, as if by an earlier answer; the answer below has no update part and must go
    // by these values.
    request->setEnum("UpdateMode", 3);
    ConfRespMsg answer;
    answer.mutable_config_stable(); // no update part
    EXPECT_TRUE(module->update_setting(answer));
    EXPECT_EQ(updates(), 1u); // ERROR differs from the start value
    EXPECT_TRUE(module->update_setting(answer));
    EXPECT_EQ(updates(), 1u); // unchanged and not reported: nothing recorded
    EXPECT_EQ(group(GroupId::CPUS)->getEnum("Status", 9), static_cast<unsigned>(ProgramUpdate::Error));
    // A manual request with a stamp: the stamp is kept, but the request counts as now.
    EXPECT_TRUE(module->update_setting(Answer(1, "2020-01-01T00:00:00Z", true)));
    EXPECT_EQ(group(GroupId::SPUP)->getString("UpdateTimeStamp", ""), "2020-01-01T00:00:00Z");
    // In mode 1 the stamp is not taken over into the request data, so the logged line ends after
    // its label.
    EXPECT_TRUE(log.contains("manual program update pgm_update_time_stamp "));
    EXPECT_FALSE(log.contains("manual program update pgm_update_time_stamp 2020-01-01T00:00:00Z"));
}

TEST_F(PgmUpdateTest, UninstallRequestStartsTheUninstallerOnly)
{
    EXPECT_TRUE(module->update_setting(Answer(5, "", true)));
    EXPECT_TRUE(log.contains("PerformUpdate::settings_changed_pgm_update() program uninstall request from HQS!"));
    // Uninstall writes this status itself, without the line that updates() counts, so a count
    // above zero below could only come from an update.
    EXPECT_EQ(group(GroupId::CPUS)->getEnum("Status", 9), static_cast<unsigned>(ProgramUpdate::Uninstalling));
    EXPECT_EQ(FakeConnection::lastReason, REASON_SYNC_REQUEST);
    const std::string script = root("/usr/sbin/veltra_uninstall.sh");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The script is started on the watcher's thread, after update_setting may have returned, so
    // the test waits for its first call.
    while (Calls(script).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // One call with empty argument text: the script was started directly, and the Linux layout
    // adds no arguments for the uninstaller.
    EXPECT_EQ(Calls(script), std::vector<std::string>{""});
    EXPECT_EQ(updates(), 0u); // automatic loading is not looked at for this answer
}

TEST_F(PgmUpdateTest, PlainStatusMapHoldsNoRequestBack)
{
    // The agent keeps its status as a plain map, so its last-update time is always empty
    // and nothing is held back: the request reaches the runner.
    group(GroupId::CPUS)->setString("LastSuccessfulUpdateTimeStamp", "2030-01-01T00:00:00Z");
    // The request of 2026 is older than the stored 2030, so it would be dropped if that stamp were
    // found.
    module->update_setting(Answer(3, "2026-01-01T00:00:00Z", true));
    EXPECT_FALSE(log.contains("manual program update last pgm update time is newer then the request time"));
    // The request got through: without a connection the runner records one Error for it.
    EXPECT_EQ(updates(), 1u);
}

TEST_F(PgmUpdateTest, StartSettlesAnUpdateLaunchedBefore)
{
    // Names the version that runs now, as if the update had just brought it; the line end is
    // trimmed before the comparison.
    root.writeFile(ProgramUpdate::PendingFile, std::string(VELTRA::PACKAGE_VERSION) + "\n");
    group(GroupId::CPUS)->setEnum("Status", ProgramUpdate::Updating);
    PgmUpdate restarted;
    // A second module on the same host plays the restarted agent. Its init alone must settle the
    // file, without any answer from the server.
    restarted.init(&host);
    EXPECT_EQ(group(GroupId::CPUS)->getEnum("Status", 9), static_cast<unsigned>(ProgramUpdate::Success));
    EXPECT_FALSE(Poco::File(root(ProgramUpdate::PendingFile)).exists());
    restarted.stop();
}

TEST_F(PgmUpdateTest, SecondRequestWhileOneIsDecidedIsDropped)
{
    // The first request waits in the look for a running install script until released.
    auto request = group(GroupId::SPUP);
    request->setBool("AutoUpdateBySync", true);
    request->setEnum("UpdateMode", 3);
    // Connected, with a known repository version and a listed package version other than the
    // running one: together these make the update Available.
    group(GroupId::CSTA)->setBool("HQSConnected", true);
    group(GroupId::SSCF)->setString("RepoVersion", "15.5.2");
    group(GroupId::MMVS)->setRepeatedString("Name", 0, "VELTRA-ZizadedudSolutions");
    group(GroupId::MMVS)->setRepeatedString("Version", 0, "15.5.9999");
    // The install script is present and verified, so the runner goes on to "pgrep".
    const std::string script = "#!/bin/sh\n";
    root.writeFile("/usr/sbin/repo_install.sh", script);
    // The digest matches the file on disk, so no download is tried.
    group(GroupId::SSCF)->setString("ScriptCheckSum", VELTRA::ChecksumCheck::Sha256Hex(script));
    // Marks its start with one file, waits for another and then reports "no match". sleep is
    // called by its full path, so it does not depend on the search path.
    WriteScript(standIns + "/pgrep",
                "#!/bin/sh\n: > \"$0.entered\"\nwhile [ ! -f \"$0.release\" ]; do /bin/sleep 0.01; done\nexit 1\n");
    ConfRespMsg answer;
    answer.mutable_config_stable();
    // There is no pending file, so CheckLaunchedUpdate returns early and pgrep is first reached
    // inside manual_invoke_pgm, with the mutex held.
    std::thread first([&] { module->update_setting(answer); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Poco::File(standIns + "/pgrep.entered").exists() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto before = std::chrono::steady_clock::now();
    // The release file is written only after this call, so a request that waited for the mutex
    // could not return while the first one is held in pgrep.
    module->manual_invoke_pgm(true);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    root.writeFile("/standins/pgrep.release", "");
    first.join();
    const auto texts = runnerLog.texts();
    // Only the first request launched; the dropped one was not made up for after the release.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Successfully launched the update process."), 1)
        << ::testing::PrintToString(texts);
}

} // namespace
