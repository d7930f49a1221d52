// The real vlavupdate against the test update server and the real scan server with both
// stand-in engines, run the way the client daemon runs it: one engine per run, the
// credentials scrambled and handed over outside the command line.
#include "ToolFixture.h"

#include "testing/EnvironmentScope.h"
#include "testing/Eventually.h"
#include "testing/TestScanServer.h"
#include "vlavcommon/ChildCredentials.h"
#include "update_server.pb.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlutil/SystemPath.h"

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

using testing::HasSubstr;

namespace fs = std::filesystem;

namespace VlavupdateTesting {
namespace {

namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;

class VlavupdateEndToEnd : public ToolFixture {
protected:
    // The own engine's offer: the new base file and the engine library in the base list,
    // the new database as the full list, `patch` (when given) as the patch list from the
    // installed internal version 1200.
    void offerOwnEngine(const std::string& newDatabase, int minimum, const FileList& patch = {},
                        const FileList& extra = {})
    {
        // The third argument, 1210, is the internal version of the offered set and has to agree
        // with the upper end of the list names below. The key in the base file is computed from
        // newDatabase, so the same text must be served as vlav.vdb or be the result of the patch.
        FileList base{{"basevl.ver", vlBaseFile(NewVlVersion, newDatabase, 1210, minimum)},
                      {"vlav.so", vlavLibraryBytes}};
        base.insert(base.end(), extra.begin(), extra.end());
        // List names carry a range of internal versions: "VLAV_0-1210" starts from nothing and is
        // the full set, "VLAV_1200-1210" leads from the installed 1200 to 1210. An empty patch
        // adds no second list.
        std::map<std::string, FileList> lists{{"VLAV_0-1210", {{"vlav.vdb", newDatabase}}}};
        if (!patch.empty())
            lists["VLAV_1200-1210"] = patch;
        offerVl(base, lists);
    }

    // Two questions are needed: the list of engines shows that the section is known, and the core
    // information shows that its core answers. An error is recognised only at the start of the
    // reply, so the word may appear later in it.
    void expectEngineRuns(const std::string& engine)
    {
        EXPECT_THAT(ask("engines"), HasSubstr(engine));
        const std::string core = ask("coreinfo:" + engine);
        EXPECT_EQ(core.rfind("ERROR", 0), std::string::npos) << core;
    }

    // The eicar test file is still found: the engines scan after the run.
    void expectScansWork()
    {
        // The sample is written below the temporary root and scanned by path, so the scan server
        // has to be running already.
        const std::string sample = root("/sample.com");
        std::ofstream(sample) << VeltraTesting::EicarString();
        VELTRA::AVClientSocket client(Veltra::SystemPath("/var/run/veltra/avsock"), Poco::Timespan(0, 1000));
        const auto result = client.scan(sample);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->state(), VELTRA::ObjectContainer::ScanResult::INFECTED);
    }

    // The new database plus one signature line. The patch tests compare the installed file with
    // this text byte for byte, so a patch must append exactly this line and change the version
    // line.
    const std::string patchedDatabase = VlDatabase(NewVlVersion, "SIG VLTest.Patched VLTEST-PATCHED\n");
};

TEST_F(VlavupdateEndToEnd, NewBdSignaturesAreSwappedInAndReportedByTheEngine)
{
    startScanServer();
    // Fixes the starting point, so the new version reported after the run can only come from the
    // update.
    ASSERT_EQ(info("baseinfo:EngineA", "Version"), OldBdVersion);
    offerBd(bdSet(NewBdVersion, "BD signatures of the new set", "Version=7.2.2\n"));

    const Run run = runTool(daemonArguments("EngineA"), daemonCredentials());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");

    // The link holds a bare folder name, here "bdav7.90002", not a full path.
    EXPECT_EQ(LinkTarget(bdLink()), "bdav" + NewBdVersion);
    EXPECT_TRUE(fs::is_directory(bdLink() + OldBdVersion)) << "the previous set stays as the backup";
    EXPECT_FALSE(fs::exists(root("/var/lib/bdav_upd")));
    EXPECT_EQ(info("baseinfo:EngineA", "Version"), NewBdVersion);
    EXPECT_EQ(info("coreinfo:EngineA", "Version"), "7.2.2");
    expectEngineRuns("EngineB");
    // The run was given EngineA only, so the other engine must keep both its link and its ability
    // to answer.
    EXPECT_EQ(LinkTarget(vlLink()), "vlav" + OldVlVersion);
    expectScansWork();

    // The scrambled credentials came through the environment and were unscrambled.
    const auto infoRequests = server.requestsTo("/api/update/info");
    // A fatal check, because front() on an empty list is undefined.
    ASSERT_FALSE(infoRequests.empty());
    const auto request = UpdateServerScenario::decode<pb::UpdateInfo>(infoRequests.front());
    EXPECT_EQ(request.username(), "customer");
    EXPECT_EQ(request.password(), "secret-password");
    EXPECT_EQ(request.component(), "BD64");
    EXPECT_EQ(server.countTo("/api/update/confirm"), 1u);
    EXPECT_FALSE(fs::exists(root("/var/run/vlavupdate.pid")));
    EXPECT_THAT(run.err, testing::Not(HasSubstr("secret-password")));
}

TEST_F(VlavupdateEndToEnd, OwnEngineFullSetIsSwappedIn)
{
    startScanServer();
    // The minimum of 1300 lies above the installed internal version 1200, so a patch does not
    // apply and the full list is expected to be fetched.
    offerOwnEngine(VlDatabase(NewVlVersion), 1300);

    const Run run = runTool(daemonArguments("EngineB"), daemonCredentials());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(LinkTarget(vlLink()), "vlav" + NewVlVersion);
    EXPECT_TRUE(fs::is_directory(vlLink() + OldVlVersion));
    EXPECT_EQ(server.countTo("/files/VLAV_0-1210"), 1u);
    EXPECT_EQ(info("baseinfo:EngineB", "Version"), NewVlVersion);
    EXPECT_EQ(info("coreinfo:EngineB", "DBase"), NewVlVersion);
    expectEngineRuns("EngineA");
    expectScansWork();
}

TEST_F(VlavupdateEndToEnd, OwnEnginePatchIsAppliedByTheRunningEngine)
{
    startScanServer();
    // With a minimum of 1100 the installed 1200 is new enough for a patch. The counts below prove
    // the choice: the 1200-1210 list is fetched once and the full list not at all.
    offerOwnEngine(patchedDatabase, 1100,
                   {{"p1.vdu", "VLAVPATCH\nVersion=" + NewVlVersion + "\nSIG VLTest.Patched VLTEST-PATCHED\n"}});

    const Run run = runTool(daemonArguments("EngineB"), daemonCredentials());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(server.countTo("/files/VLAV_1200-1210"), 1u);
    EXPECT_EQ(server.countTo("/files/VLAV_0-1210"), 0u);
    EXPECT_EQ(LinkTarget(vlLink()), "vlav" + NewVlVersion);
    EXPECT_EQ(ReadText(vlLink() + "/vlav.vdb"), patchedDatabase);
    // The patch file is input for the engine and must not stay in the active folder once it has
    // been applied.
    EXPECT_FALSE(fs::exists(vlLink() + "/p1.vdu"));
    EXPECT_EQ(info("coreinfo:EngineB", "DBase"), NewVlVersion);

    // Comparing files shows only what is on disk. Finding the marker that the added signature
    // describes shows that the running engine has loaded the patched database.
    const std::string sample = root("/patched-marker.txt");
    std::ofstream(sample) << "a file carrying VLTEST-PATCHED";
    EXPECT_THAT(ask("scan:" + sample), HasSubstr("VLTest.Patched"));
}

TEST_F(VlavupdateEndToEnd, RefusedPatchWipesTheFoldersAndTheSecondRunFetchesTheFullSet)
{
    // The service manager of the host is a recording stand-in.
    const std::string bin = root("/stand-in-bin");
    fs::create_directories(bin);
    // Answers just the question for systemd and fails for any other name, so the tool finds this
    // service manager whatever the host really has.
    std::ofstream(bin + "/which") << "#!/bin/sh\n[ \"$1\" = systemd ] && echo /lib/systemd/systemd && exit 0\nexit 1\n";
    // It also notes credentials it inherited: the tool hands on none.
    std::ofstream(bin + "/systemctl") << "#!/bin/sh\necho \"$@\" >> " << root("/systemctl.log")
                                      << "\n[ -n \"$VELTRA_CREDENTIALS\" ] && echo inherited credentials >> "
                                      << root("/systemctl.log") << "\nexit 0\n";
    fs::permissions(bin + "/which", fs::perms::owner_all);
    fs::permissions(bin + "/systemctl", fs::perms::owner_all);
    VeltraTesting::EnvironmentScope path("PATH", bin + ":" + std::getenv("PATH"));

    startScanServer();
    // The minimum lets the patch be tried, and its unreadable content makes the engine refuse it.
    // The full list is offered as well, so the second run has something to fetch.
    offerOwnEngine(patchedDatabase, 1100, {{"p1.vdu", "not a patch the engine can read\n"}});

    const Run run = runTool(daemonArguments("EngineB"), daemonCredentials());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The exact comparison checks two things at once: there was one restart and no other call, and
    // no line about inherited credentials was added.
    EXPECT_EQ(ReadText(root("/systemctl.log")), "restart vlavserver\n");
    EXPECT_EQ(server.countTo("/files/VLAV_1200-1210"), 1u);
    EXPECT_EQ(server.countTo("/files/VLAV_0-1210"), 1u) << "the second run fetches the complete set";
    EXPECT_EQ(LinkTarget(vlLink()), "vlav" + NewVlVersion);
    EXPECT_FALSE(fs::exists(vlLink() + OldVlVersion)) << "every signature folder was removed before the second run";
    EXPECT_EQ(ReadText(vlLink() + "/vlav.vdb"), patchedDatabase);
    EXPECT_EQ(info("coreinfo:EngineB", "DBase"), NewVlVersion);
}

TEST_F(VlavupdateEndToEnd, FailedDownloadsLeaveTheInstalledSignaturesActive)
{
    startScanServer();
    struct Case {
        const char* title;
        std::string engine;
        // Each offer is a closure run inside the loop, after the script has been reset. Building
        // the offers up front would let the cases overwrite one another on the single test server.
        std::function<void()> offer;
        std::string printed;
    };
    const std::string newDatabase = VlDatabase(NewVlVersion);
    const std::vector<Case> cases = {
        {"wrong checksum", "EngineA",
         [&] {
             FileList set = bdSet(NewBdVersion, "BD signatures of the new set", "");
             // The first entry of the set is signatures.dat. The list now names the checksum of
             // other bytes, while the file itself is delivered whole.
             set[0].listedSha = UpdateServerScenario::Sha256Hex("other bytes");
             offerBd(set);
         },
         "5705"},
        {"truncated file", "EngineA",
         [&] {
             FileList set = bdSet(NewBdVersion, "BD signatures of the new set", "");
             // Only the first 7 bytes, "BD sign", are delivered, while content keeps the full
             // text.
             set[0].served = set[0].content.substr(0, 7);
             offerBd(set);
         },
         "5705"},
        {"update server refuses the login", "EngineA",
         [&] {
             offerBd(bdSet(NewBdVersion, "BD signatures of the new set", ""));
             scenario.configure([](UpdateServerScenario::Script& s) { s.infoResult = 5722; });
         },
         "5722"},
        {"file list answered with a server error", "EngineA",
         [&] {
             offerBd(bdSet(NewBdVersion, "BD signatures of the new set", ""));
             // Three error answers are queued, so that repeated requests for the list meet the
             // error too.
             for (int i = 0; i < 3; ++i)
                 server.answerNext("/files/upfilessha.xml.zip", VeltraTesting::HttpAnswer::Status(500));
         },
         "5705"},
        {"own engine database truncated", "EngineB",
         [&] {
             FileList base{{"basevl.ver", vlBaseFile(NewVlVersion, newDatabase, 1210, 1300)}, {"vlav.so", vlavLibraryBytes}};
             UpdateServerScenario::File database{"vlav.vdb", newDatabase};
             // The first 10 characters are "VLAVDB", the line break and "Ver", so the delivered
             // file breaks off inside its version line.
             database.served = newDatabase.substr(0, 10);
             offerVl(base, {{"VLAV_0-1210", {database}}});
         },
         "5705"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh script removes what the previous case set, such as the login result 5722, which
        // would otherwise make the following cases fail for the wrong reason.
        scenario.configure([](UpdateServerScenario::Script& s) { s = UpdateServerScenario::Script(); });
        c.offer();
        const Run run = runTool(daemonArguments(c.engine), daemonCredentials());
        EXPECT_EQ(run.out, c.printed);
        // A process status keeps the low eight bits only: 5705 becomes 73 and 5722 becomes 90. The
        // full number is therefore checked on standard output.
        EXPECT_EQ(run.status, std::stoi(c.printed) & 0xFF) << run.err;
        EXPECT_EQ(server.countTo("/api/update/confirm"), 0u);
        EXPECT_EQ(LinkTarget(bdLink()), "bdav" + OldBdVersion);
        EXPECT_EQ(LinkTarget(vlLink()), "vlav" + OldVlVersion);
        // Neither new folder may remain, whichever engine was updated; a half-filled folder under
        // its final name could be taken for a complete set.
        EXPECT_FALSE(fs::exists(bdLink() + NewBdVersion));
        EXPECT_FALSE(fs::exists(vlLink() + NewVlVersion));
        EXPECT_EQ(info("baseinfo:EngineA", "Version"), OldBdVersion);
        EXPECT_EQ(info("baseinfo:EngineB", "Version"), OldVlVersion);
        expectEngineRuns("EngineA");
        expectEngineRuns("EngineB");
        // Clears the recorded requests so that the count of confirmations covers one case at a
        // time.
        server.clearRequests();
    }
    expectScansWork();
}

TEST_F(VlavupdateEndToEnd, EngineFailingWithTheNewSignaturesIsRolledBack)
{
    startScanServer();
    struct Case {
        const char* title;
        std::string engine;
        // The link, the versions and the engine name travel with the case, so one loop can check
        // the same rollback for both engines.
        std::string link;
        std::string oldVersion;
        std::string newVersion;
        std::function<void()> offer;
    };
    const std::vector<Case> cases = {
        {"BD core refuses to start", "EngineA", bdLink(), OldBdVersion, NewBdVersion,
         [&] { offerBd(bdSet(NewBdVersion, "BD signatures of the new set", "InitResult=5\n")); }},
        {"own engine refuses to start", "EngineB", vlLink(), OldVlVersion, NewVlVersion,
         [&] { offerOwnEngine(VlDatabase(NewVlVersion), 1300, {}, {{"vlav.initfail", "9999"}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Both offers pass the download checks and fail only when the engine starts: the BD set
        // through InitResult=5 in its core settings, the own set through the extra file
        // vlav.initfail in its base list.
        c.offer();
        const Run run = runTool(daemonArguments(c.engine), daemonCredentials());
        // The update did not take: a failure, although the old signatures run again.
        EXPECT_EQ(run.status, 255) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr("Rolling back"));
        // The last part of the link's path plus the version gives the expected target, for example
        // "bdav" and "7.90001".
        const std::string name = fs::path(c.link).filename().string();
        EXPECT_EQ(LinkTarget(c.link), name + c.oldVersion);
        EXPECT_FALSE(fs::exists(c.link + c.newVersion));
        EXPECT_EQ(info("baseinfo:" + c.engine, "Version"), c.oldVersion);
        expectEngineRuns(c.engine);
    }
    expectScansWork();
}

TEST_F(VlavupdateEndToEnd, AVersionThatCannotNameAFolderNeverReplacesTheActiveOne)
{
    startScanServer();
    // The version is used as a folder suffix. An empty one would yield the path of the link
    // itself, and the other climbs out of the folder name.
    for (const std::string version : {"../../etc", ""}) {
        SCOPED_TRACE(version);
        offerBd(bdSet(version, "BD signatures of the new set", ""));
        const Run run = runTool(daemonArguments("EngineA"), daemonCredentials());
        EXPECT_EQ(run.status, 255) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(LinkTarget(bdLink()), "bdav" + OldBdVersion);
        EXPECT_TRUE(fs::is_directory(bdLink() + OldBdVersion));
        // "/var/lib/bdav" followed by "../../etc" resolves to "/var/lib/etc", since "bdav.." is
        // one folder name and the next ".." leaves it. That is where a set would land if the
        // version were used unchecked.
        EXPECT_FALSE(fs::exists(root("/var/lib/etc")));
        EXPECT_EQ(info("baseinfo:EngineA", "Version"), OldBdVersion);
        expectEngineRuns("EngineA");
    }
}

TEST_F(VlavupdateEndToEnd, TerminationWhileTheScanServerHangsRollsTheSwapBack)
{
    // A scan server that takes the stop request and never answers.
    VeltraTesting::TestScanServer hanging(Veltra::SystemPath("/var/run/veltra/avsock"));
    hanging.script(VeltraTesting::TestScanServer::Answer::WaitForClient);
    offerBd(bdSet(NewBdVersion, "BD signatures of the new set", ""));

    // The tool is started directly instead of through runTool, which returns only after the tool
    // has ended; here it must be signalled while it runs. The credentials therefore have to be put
    // into the environment by hand.
    VeltraTesting::EnvironmentScope handedOver(VELTRA::ChildCredentials::VariableName, daemonCredentials());
    std::vector<std::string> args = daemonArguments("EngineA");
    ChildProcess tool(VLAVUPDATE_PROGRAM, args, root("/tool.out"), root("/tool.err"));
    // The tool switched the link and now waits for the scan server.
    VeltraTesting::Eventually([&] { return LinkTarget(bdLink()) == "bdav" + NewBdVersion || !tool.running(); });
    ASSERT_EQ(LinkTarget(bdLink()), "bdav" + NewBdVersion) << ReadText(root("/tool.err"));
    ASSERT_TRUE(tool.running());

    tool.signal(SIGTERM);
    // SIGTERM is 15, so the expected status is 143: the tool ends through its own handling of the
    // signal, after the rollback.
    EXPECT_EQ(tool.wait(), 128 + SIGTERM) << ReadText(root("/tool.err"));
    EXPECT_EQ(LinkTarget(bdLink()), "bdav" + OldBdVersion);
    EXPECT_FALSE(fs::exists(bdLink() + NewBdVersion));
    EXPECT_FALSE(fs::exists(root("/var/run/vlavupdate.pid")));
    EXPECT_EQ(ReadText(root("/tool.out")), "");
    const auto exchanges = hanging.exchanges(1);
    ASSERT_EQ(exchanges.size(), 1u);
    // The recorded request shows that the signal arrived during the stop of EngineA, with the link
    // already switched.
    EXPECT_EQ(exchanges[0].request, "stop:EngineA");
}

} // namespace
} // namespace VlavupdateTesting
