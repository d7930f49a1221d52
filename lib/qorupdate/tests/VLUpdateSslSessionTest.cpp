// The own engine's update run against the test update server: incremental patch or full
// set chosen from the base information before and after, packages unpacked, the version
// recorded, and a package that would write outside the update folder refused.
#include "SessionFixture.h"

#include "qorupdate/VLUpdateSslSession.h"

#include "testing/ZipBuilder.h"
#include "vlavcommon/InfoMap.h"

#include <gmock/gmock.h>

namespace {

using namespace QorUpdateTesting;
using Script = UpdateServerScenario::Script;

// Serves for both sides, the installed and the offered base information. baseIni(1210) gives
// version 1210, prefix VLAV_ and 1100 as the lowest version that can be patched.
std::string baseIni(int internalVersion, const std::string& prefix = "VLAV_", int minimum = 1100)
{
    return "[BASE]\nInternalVersion=" + std::to_string(internalVersion) + "\nFilePrefix=" + prefix +
           "\nDiffUpdateMinVersion=" + std::to_string(minimum) + "\n";
}

class VLUpdateSslSessionTest : public SessionFixture {
protected:
    // The server offers base information `offered`; its patch lists hold a patch file and a package.
    void offer(const std::string& offered, const std::string& package)
    {
        // Used only to build the list document; it is not the script the server runs on.
        Script patch;
        patch.files = {{"p1.vdu", "patch one"}, {"pkg.zip", package}};
        // A list is named by prefix, old and new version: VLAV_1200-1210 is the patch, while 0 as
        // the old version means the full set. All three names carry the same list, so the
        // requested path, not the content, shows which was chosen.
        scenario.configure([&](Script& s) {
            s.files = {{"base.ini", offered}};
            for (const std::string name : {"VLAV_1200-1210", "VLAV_0-1210", "NEW_0-1210"})
                s.documents[name] = UpdateServerScenario::ListDocument(patch);
            s.documents["p1.vdu"] = "patch one";
            s.documents["pkg.zip"] = package;
        });
    }

    int run(const std::string& installed, bool incremental = true)
    {
        // The unnamed stream is closed at the end of this statement, so the file is complete when
        // fromIniFile reads it below.
        std::ofstream(updateFolder + "/base.ini") << installed;
        VELTRA::VLUpdateSslSession session;
        prepare(session);
        session.setRegion("europ");
        session.setIncremental(incremental);
        // The installed state has to be read before perform() fetches the offered base.ini,
        // because the choice of list compares the two.
        session.setBaseXXMap(VELTRA::InfoMap::fromIniFile(updateFolder + "/base.ini", "BASE"));
        // A failed connection gives a value that no test here expects, so it cannot pass for a
        // result of perform().
        if (!session.connectToServer())
            return -100;
        return session.perform();
    }

    const std::string package = VeltraTesting::ZipBuilder().add("inner/x.dat", "unpacked").bytes();
};

TEST_F(VLUpdateSslSessionTest, IncrementalPatchBetweenTheTwoVersions)
{
    // Installed 1200 is not below the minimum of 1100 and the prefix is unchanged, so the patch
    // from 1200 to 1210 applies.
    offer(baseIni(1210), package);
    std::ofstream(updateFolder + "/old.vdb") << "database";
    // The extra line checks that recording the version replaces only its own line.
    std::ofstream(updateFolder + "/upversion.htm") << "Other: kept\nVersion: 1200\n";
    EXPECT_EQ(run(baseIni(1200)), 0);

    // The order matters as well: the base information comes before the list it selects, and the
    // confirmation comes last, after the packages.
    EXPECT_THAT(paths(server.requests()),
                testing::ElementsAre("/api/status", "/api/update/info", "/files/upfilessha.xml", "/files/base.ini",
                                     "/files/VLAV_1200-1210", "/files/p1.vdu", "/files/pkg.zip", "/api/update/confirm"));
    // Files are downloaded without the session's token.
    EXPECT_FALSE(server.requestsTo("/files/VLAV_1200-1210").at(0).hasHeader("X-App-Token"));
    EXPECT_EQ(readFile(updateFolder + "/p1.vdu"), "patch one");
    EXPECT_EQ(readFile(updateFolder + "/inner/x.dat"), "unpacked");
    EXPECT_TRUE(std::filesystem::exists(updateFolder + "/old.vdb"));
    const std::string version = readFile(updateFolder + "/upversion.htm");
    EXPECT_NE(version.find("Version: 1210"), std::string::npos) << version;
    EXPECT_NE(version.find("Other: kept"), std::string::npos) << version;
}

TEST_F(VLUpdateSslSessionTest, FullSetWhenNoPatchApplies)
{
    struct Case {
        const char* title;
        std::string installed;
        std::string offered;
        bool incremental;
        std::string list;
    };
    // Each case breaks one condition for a patch: 1000 is below 1100, the prefix differs, or a
    // minimum of 0 rules patches out. In the last one both versions are 1210, and the full set is
    // still fetched because incremental updating is off.
    const Case cases[] = {
        {"installed below the minimum", baseIni(1000), baseIni(1210), true, "/files/VLAV_0-1210"},
        {"prefix changed", baseIni(1200), baseIni(1210, "NEW_"), true, "/files/NEW_0-1210"},
        {"no minimum", baseIni(1200), baseIni(1210, "VLAV_", 0), true, "/files/VLAV_0-1210"},
        {"not incremental", baseIni(1210), baseIni(1210), false, "/files/VLAV_0-1210"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // An earlier case leaves its unpacked files and version file behind, so each starts with
        // an empty folder.
        std::filesystem::remove_all(updateFolder);
        std::filesystem::create_directories(updateFolder);
        std::ofstream(updateFolder + "/old.vdb") << "database";
        std::ofstream(updateFolder + "/stale.zip") << VeltraTesting::ZipBuilder().add("stale.dat", "s").bytes();
        // Requests add up over the cases, and three of them ask for the same list, so the count of
        // 1 below needs a fresh start.
        server.clearRequests();
        offer(c.offered, package);
        EXPECT_EQ(run(c.installed, c.incremental), 0);
        EXPECT_EQ(server.countTo(c.list), 1u);
        // A full set replaces the old database files, unlike the patch run above, which keeps
        // them.
        EXPECT_FALSE(std::filesystem::exists(updateFolder + "/old.vdb"));
        // A leftover package is removed only when incremental updating is off; in the other three
        // cases it stays, even though the full set is fetched.
        EXPECT_EQ(std::filesystem::exists(updateFolder + "/stale.zip"), c.incremental);
    }
}

TEST_F(VLUpdateSslSessionTest, NothingToInstallIsConfirmedAsUpToDate)
{
    offer(baseIni(1200), package);
    // Equal versions give 5713 instead of 0, and no list is asked for.
    EXPECT_EQ(run(baseIni(1200)), 5713);
    EXPECT_EQ(server.countTo("/api/update/confirm"), 1u);
    EXPECT_EQ(server.countTo("/files/VLAV_1200-1200"), 0u);
    // The offered base.ini says 1200 and the recorded version is 1210, so the recorded text does
    // not come from InternalVersion.
    EXPECT_NE(readFile(updateFolder + "/upversion.htm").find("Version: 1210"), std::string::npos);

    // The server's answer to the confirmation counts too: a refusal turns the up-to-date result
    // into -1.
    scenario.configure([](Script& s) { s.confirmResult = 5701; });
    EXPECT_EQ(run(baseIni(1200)), -1);
}

TEST_F(VLUpdateSslSessionTest, PatchListOrPatchFileMissing)
{
    offer(baseIni(1210), package);
    // The base information still leads to this list, but the server no longer has it.
    scenario.configure([](Script& s) { s.documents.erase("VLAV_1200-1210"); });
    EXPECT_EQ(run(baseIni(1200)), 5706);
    EXPECT_EQ(server.countTo("/api/update/confirm"), 0u);

    // Offering again puts the erased list back, so that only the patch file is missing in the
    // second half.
    offer(baseIni(1210), package);
    // The list still names p1.vdu; only its content is gone.
    scenario.configure([](Script& s) { s.documents.erase("p1.vdu"); });
    EXPECT_EQ(run(baseIni(1200)), 5706);
    EXPECT_FALSE(std::filesystem::exists(updateFolder + "/upversion.htm"));
}

// A package that would write outside the update folder, and a damaged one (its ZIP64 end
// record declares far more than the package holds), fail the run as a package that cannot
// be unpacked: nothing of it is written, no version is recorded, nothing is confirmed.
TEST_F(VLUpdateSslSessionTest, PackageThatWouldWriteOutsideOrIsDamagedIsRefused)
{
    // In both packages the harmless ok.dat comes first, so its absence afterwards shows that the
    // whole archive was checked before anything was written. The second declares a size of 2^64 -
    // 12 bytes.
    const std::string packages[] = {
        VeltraTesting::ZipBuilder().add("ok.dat", "ok").add("../escaped.dat", "evil").bytes(),
        VeltraTesting::ZipBuilder().add("ok.dat", "ok").zip64Bytes(~std::uint64_t{0} - 11),
    };
    for (const auto& bad : packages) {
        SCOPED_TRACE(bad.size());
        server.clearRequests();
        offer(baseIni(1210), bad);
        VeltraTesting::LogCapture log("qorupdate.vlupdatesslsession");
        // 5705 stands apart from the 5706 of a missing list or file: here the download succeeded
        // and the unpacking failed.
        EXPECT_EQ(run(baseIni(1200)), 5705);
        EXPECT_TRUE(log.containsPart("Exception while unpacking update packages: ")) << testing::PrintToString(log.texts());
        EXPECT_FALSE(std::filesystem::exists(updateFolder + "/../escaped.dat"));
        EXPECT_FALSE(std::filesystem::exists(updateFolder + "/ok.dat"));
        EXPECT_FALSE(std::filesystem::exists(updateFolder + "/upversion.htm"));
        EXPECT_EQ(server.countTo("/api/update/confirm"), 0u);
    }
}

TEST_F(VLUpdateSslSessionTest, VersionFileIsCreatedWhenMissing)
{
    VELTRA::VLUpdateSslSession session;
    // Needs neither a connection nor an existing file; the new file holds the version line alone.
    session.SaveVersionIntoFile(updateFolder, "7.1");
    EXPECT_EQ(readFile(updateFolder + "/upversion.htm"), "Version: 7.1\n");
}

} // namespace
