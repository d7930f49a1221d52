// The file list in its forms: named by the update information and fetched by checksum,
// the second XML layout with its system filter and excluded names, zipped lists that lack
// the list or carry members that climb out, and the BD session's clean-up.
#include "SessionFixture.h"

#include "qorupdate/BDUpdateSslSession.h"

#include "testing/ZipBuilder.h"

#include <Poco/String.h>
#include <gmock/gmock.h>

#include <cstdlib>

namespace {

using namespace QorUpdateTesting;
using testing::ElementsAre;
using Layout = UpdateServerScenario::ListLayout;

// Each test scripts one form of the list and then lets run do the whole exchange.
class UpdateFileListTest : public SessionFixture {
protected:
    // Returns perform's result, or -100 if no connection was made, a value none of the tests
    // expects. It calls prepare itself, so a setting made on the session before run may be
    // overwritten.
    template <typename Session>
    int run(Session& session)
    {
        prepare(session);
        session.setRegion("europ");
        if (!session.connectToServer())
            return -100;
        return session.perform();
    }
};

// The list is fetched by its given name under the checksum base address. Each file lies in a
// folder named after the first two digits of its checksum: one starting with "ab" is asked for as
// /sha/ab/ab....bin.
TEST_F(UpdateFileListTest, NamedListAndDownloadsByChecksum)
{
    const std::string sha = UpdateServerScenario::Sha256Hex("alpha");
    scenario.configure([&](auto& s) {
        s.files = {{"a.dat", "alpha"}};
        // The list gives the checksum in capitals, yet the address expected below uses the form
        // Sha256Hex returns, and the download must still pass the checksum comparison.
        s.files[0].listedSha = Poco::toUpper(sha); // letter case does not matter
        // The session puts the server it is connected to in place of %host%, so the requests
        // arrive at the test server.
        s.shaDataDownloadUri = "//%host%/sha/";
        s.shaConfigFile = "list.xml";
        s.listNames = {"list.xml"};
    });
    VeltraTesting::LogCapture log("AUpdateBase");
    VELTRA::BDUpdateSslSession session;
    EXPECT_EQ(run(session), 0);
    EXPECT_TRUE(log.contains("has shaconfigfile"));
    EXPECT_THAT(paths(server.requests()),
                testing::IsSupersetOf({std::string("/sha/list.xml"), "/sha/" + sha.substr(0, 2) + "/" + sha + ".bin"}));
    EXPECT_EQ(readFile(updateFolder + "/a.dat"), "alpha");
}

TEST_F(UpdateFileListTest, EmptyListNameFetchesTheBaseAddressItself)
{
    scenario.configure([](auto& s) {
        s.files = {{"a.dat", "alpha"}};
        s.shaDataDownloadUri = "//%host%/sha/";
        s.shaConfigFile = "";
        s.listNames = {""};
    });
    VELTRA::BDUpdateSslSession session;
    EXPECT_EQ(run(session), 0);
    EXPECT_EQ(server.countTo("/sha/"), 1u);
}

// Here the base is a complete address with nothing to fill in, and the session has to use it as it
// stands.
TEST_F(UpdateFileListTest, DownloadBaseWithoutPlaceholderIsConnectedTo)
{
    scenario.configure([&](auto& s) {
        s.files = {{"a b.dat", "alpha"}};
        s.downloadUri = server.url("/files/");
    });
    VELTRA::BDUpdateSslSession session;
    EXPECT_EQ(run(session), 0);
    // The name is escaped in the address and kept as it is on disk.
    EXPECT_EQ(server.requestsTo("/files/a b.dat").at(0).target, server.url("/files/a%20b.dat"));
    EXPECT_EQ(readFile(updateFolder + "/a b.dat"), "alpha");
}

// Of the four files, mac.dat matches the system and all.dat names none, so both are installed.
// linux.dat falls to the system filter, and upfilessha.htm.zip is dropped for its name although no
// system is set for it.
TEST_F(UpdateFileListTest, SecondLayoutFiltersBySystemAndExcludedNames)
{
    scenario.configure([](auto& s) {
        s.layout = Layout::UpdateFile;
        s.files = {{"mac.dat", "m"}, {"all.dat", "a"}, {"linux.dat", "l"}, {"upfilessha.htm.zip", "x"}};
        s.files[0].os = "mac";
        s.files[2].os = "linux";
    });
    VELTRA::BDUpdateSslSession session;
    EXPECT_EQ(run(session), 0);
    EXPECT_EQ(folderNames(updateFolder), (std::set<std::string>{"mac.dat", "all.dat"}));
}

// Covers the three fates of a file in one run: old.dat is not listed and goes, a.dat already
// matches and stays, b.dat is missing and is fetched.
TEST_F(UpdateFileListTest, BdSessionRemovesWhatTheListNoLongerNames)
{
    std::ofstream(updateFolder + "/old.dat") << "old";
    // The text must equal the scripted content, or the checksum would differ and a.dat would be
    // downloaded again.
    std::ofstream(updateFolder + "/a.dat") << "alpha"; // current: kept, not fetched
    scenario.configure([](auto& s) { s.files = {{"a.dat", "alpha"}, {"b.dat", "beta"}}; });
    VeltraTesting::LogCapture log("AUpdateBase");
    VELTRA::BDUpdateSslSession session;
    EXPECT_EQ(run(session), 0);
    EXPECT_EQ(folderNames(updateFolder), (std::set<std::string>{"a.dat", "b.dat"}));
    EXPECT_EQ(server.countTo("/files/a.dat"), 0u);
    EXPECT_TRUE(log.contains("Removed unused local file: " + updateFolder + "/old.dat"));
}

// The archive itself is sound and unpacks, but holds no upfilessha.xml. The run ends with 5705 and
// the log names a member that was found instead.
TEST_F(UpdateFileListTest, ZippedListWithoutTheListFails)
{
    server.answerNext("/files/upfilessha.xml.zip",
                      HttpAnswer::Bytes(VeltraTesting::ZipBuilder().add("first.txt", "1").add("other.xml", "<x/>").bytes(),
                                        "application/octet-stream"));
    VeltraTesting::LogCapture log("AUpdateBase");
    VELTRA::BDUpdateSslSession session;
    EXPECT_EQ(run(session), 5705);
    EXPECT_TRUE(log.containsPart("Error opening file for reading: "));
    EXPECT_TRUE(log.containsPart("/content/other.xml"));
    EXPECT_EQ(server.countTo("/api/update/confirm"), 0u);
}

// One bad member spoils the whole archive: the first two hold a valid list ahead of the climbing
// member, and still nothing from them is used.
TEST_F(UpdateFileListTest, ZippedListWithClimbingOrDamagedMembersFails)
{
    const std::string list = UpdateServerScenario::ListDocument(scenario.script());
    // In order: a relative climb, an absolute path, a damaged archive, plain text behind a zip
    // signature, and a false size. The text's length of 22 takes in the literal's closing zero
    // byte, since the visible part has 21.
    const std::string archives[] = {
        VeltraTesting::ZipBuilder().add("upfilessha.xml", list).add("../../planted.txt", "x").bytes(),
        VeltraTesting::ZipBuilder().add("upfilessha.xml", list).add("/tmp/planted.txt", "x").bytes(),
        VeltraTesting::ZipBuilder().add("upfilessha.xml", list).bytes(true),
        std::string("PK\x03\x04 not really a zip", 22),
        // A ZIP64 end record that declares far more than the archive holds.
        VeltraTesting::ZipBuilder().add("upfilessha.xml", list).zip64Bytes(std::uint64_t{1} << 62),
    };
    for (const auto& archive : archives) {
        server.clearRequests();
        // Queued for one request only. A second attempt would get the scenario's good list and
        // succeed, so the 5705 below also shows that a list that fails to unpack is not asked for
        // again.
        server.answerNext("/files/upfilessha.xml.zip", HttpAnswer::Bytes(archive, "application/octet-stream"));
        VeltraTesting::LogCapture log("AUpdateBase");
        VELTRA::BDUpdateSslSession session;
        EXPECT_EQ(run(session), 5705);
        EXPECT_TRUE(log.containsPart("Zipped update file list could not be unpacked: ")) << testing::PrintToString(log.texts());
        EXPECT_EQ(server.countTo("/api/update/confirm"), 0u);
    }
    // The absolute member would have landed in the machine's real temporary folder, outside the
    // test root.
    EXPECT_FALSE(std::filesystem::exists("/tmp/planted.txt"));
}

TEST_F(UpdateFileListTest, UnpackedListLeavesNothingInTheTemporaryFolder)
{
    const std::string temporary = root("/tmp");
    std::filesystem::create_directories(temporary);
    const char* previous = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards previous only
    // tells whether the variable was set.
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    scenario.configure([](auto& s) { s.files = {{"a.dat", "alpha"}}; });
    VELTRA::BDUpdateSslSession session;
    EXPECT_EQ(run(session), 0);
    // The variable belongs to the whole process, so later tests would inherit the change. If it
    // was not set before, it is removed rather than left empty.
    if (previous)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // The session is still alive here, so the run itself must have cleaned up, not the destructor.
    EXPECT_TRUE(folderNames(temporary).empty());
}

} // namespace
