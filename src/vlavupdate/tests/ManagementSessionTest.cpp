// The management-server sessions against the test server of the management server's
// update-file service, over TLS with the token from the connection file.
#include "vlavupdate/BDUpdateSslSocketSession.h"
#include "vlavupdate/VLUpdateSslSocketSession.h"

#include "hqs_token.pb.h"
#include "testing/HqsUpdateFilesScenario.h"
#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"
#include "testing/ZipBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

using VeltraTesting::HqsUpdateFilesScenario;
using VeltraTesting::HttpAnswer;
using Script = HqsUpdateFilesScenario::Script;

// Reads the file as raw bytes. A file that cannot be opened yields an empty string, so comparing
// with non-empty content fails instead of throwing.
std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test sets the server's script, calls run() for one session type and then checks three
// things: the returned code, the requests in paths() and the folder content in names().
class ManagementSession : public testing::Test {
protected:
    // The CA is created once for the suite. The fixture constructor dereferences it, so it has to
    // exist before the first test object is built.
    static void SetUpTestSuite() { ca = new VeltraTesting::TestCA(); }
    static void TearDownTestSuite()
    {
        delete ca;
        ca = nullptr;
    }

    // Members are initialised in the order of their declaration: the scenario needs the server,
    // and the folder path needs the root.
    ManagementSession() : trust(*ca), server(*ca), hqs(server), folder(root("/var/lib/veltra/vlav_upd"))
    {
        // The folder must exist before names() is called, as iterating a missing directory throws.
        fs::create_directories(folder);
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + server.authority() +
                                                  "\nMachineGUID = guid-1\nAccessKey = key-1\nToken = Bearer token-1\n");
        hqs.configure([](Script& s) { s.requiredToken = "token-1"; });
    }

    void prepare(VELTRA::AUpdateSslSocketSession& session)
    {
        // The network check is replaced by one that always succeeds, so the result does not depend
        // on the machine running the test.
        session.setNetworkCheck([] { return true; });
        session.setHQSServer(server.authority());
        session.setPath(folder);
    }

    // Runs one complete session of the given type. The value -100 marks a failed connection and
    // differs from the codes expected here, 0 and 5705, so the two kinds of failure stay
    // distinguishable.
    template <typename Session>
    int run()
    {
        Session session;
        prepare(session);
        if (!session.connectToServer())
            return -100;
        return session.perform();
    }

    // Directory iteration has no defined order, so the names go into a set. Only the last path
    // component is kept.
    std::set<std::string> names() const
    {
        std::set<std::string> result;
        for (const auto& entry : fs::directory_iterator(folder))
            result.insert(entry.path().filename().string());
        return result;
    }

    // Unlike names(), this keeps the order of the server's log, so a test can check that the list
    // is requested before the files.
    std::vector<std::string> paths() const
    {
        std::vector<std::string> result;
        for (const auto& request : server.requests())
            result.push_back(request.path);
        return result;
    }

    static VeltraTesting::TestCA* ca;
    VeltraTesting::TempRoot root;
    VeltraTesting::TestCA::TrustScope trust;
    VeltraTesting::TestHttpsServer server;
    HqsUpdateFilesScenario hqs;
    // Built from root, so it has to stay declared below it.
    const std::string folder;
};

VeltraTesting::TestCA* ManagementSession::ca = nullptr;

TEST(ManagementChecksum, TheServersOwnSum)
{
    VeltraTesting::TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "1027066658"}, {"", "0"}, {"abcd", HqsUpdateFilesScenario::Checksum("abcd")},
        {std::string(70000, 'x') + "yz", HqsUpdateFilesScenario::Checksum(std::string(70000, 'x') + "yz")}};
    for (const auto& [content, sum] : cases) {
        // The temporary stream is closed at the end of this statement, so the content is written
        // out before the sum is taken. The last case is 70,002 bytes long, more than 64 KiB and
        // not a multiple of four.
        std::ofstream(dir / "f", std::ios::binary | std::ios::trunc) << content;
        EXPECT_EQ(VELTRA::AUpdateSslSocketSession::Checksum(dir / "f"), sum);
    }
    std::ofstream(dir / "f", std::ios::binary | std::ios::trunc) << "abc";
    VELTRA::BDUpdateSslSocketSession session;
    EXPECT_TRUE(session.isChecksumValid(dir / "f", "1027066658"));
    // Sums are compared as text: a leading zero or a trailing blank makes them differ although the
    // number is the same.
    EXPECT_FALSE(session.isChecksumValid(dir / "f", "01027066658"));
    EXPECT_FALSE(session.isChecksumValid(dir / "f", "1027066658 "));
    // A file that cannot be read never passes.
    EXPECT_FALSE(session.isChecksumValid(dir / "missing", "0"));
}

// An entry consists of two folders and a name. The folders of the first entry, x/y, are used for
// all downloads, so b.dat is requested below x/y although it is listed below p/q. The zip package
// is not requested at all.
TEST_F(ManagementSession, OwnEngineFilesAreFetchedWithTheFirstEntrysPrefix)
{
    hqs.configure([](Script& s) {
        s.files = {{"x/y/a.vdb", "database"}, {"p/q/b.dat", "data"}, {"x/y/VLAV.dll.zip", "engine package"}};
    });
    // The list names b.dat only below p/q, so the path that is really requested needs its own
    // handler.
    server.on("GET", HqsUpdateFilesScenario::FilesPath + "x/y/b.dat",
              [](const VeltraTesting::HttpRequestRecord&) { return HttpAnswer::Bytes("data"); });
    std::ofstream(folder + "/local.txt") << "kept by the own engine's session";
    EXPECT_EQ(run<VELTRA::VLUpdateSslSocketSession>(), 0);
    EXPECT_THAT(paths(), testing::ElementsAre(HqsUpdateFilesScenario::FileInfosPath,
                                             HqsUpdateFilesScenario::FilesPath + "x/y/a.vdb",
                                             HqsUpdateFilesScenario::FilesPath + "x/y/b.dat"));
    // The request names the update kind and the system, nothing else.
    EXPECT_EQ(server.requestsTo(HqsUpdateFilesScenario::FileInfosPath).at(0).body, std::string("\x10\x0D\x30\x03", 4));
    // The stored value already starts with "Bearer " and is sent without a second prefix.
    EXPECT_EQ(server.requestsTo(HqsUpdateFilesScenario::FileInfosPath).at(0).header("Authorization"), "Bearer token-1");
    // A database under another name takes the fixed one.
    EXPECT_EQ(names(), (std::set<std::string>{"VLAV.vdb", "b.dat", "local.txt"}));
    EXPECT_EQ(read(folder + "/VLAV.vdb"), "database");
}

// The arriving VLAV_1210.vdb takes the fixed name and replaces the old database. The .vdu patch
// goes too, although the list does not mention it.
TEST_F(ManagementSession, DatabaseReplacesTheInstalledOneAndItsPatches)
{
    hqs.configure([](Script& s) { s.files = {{"v/s/VLAV_1210.vdb", "new database"}}; });
    std::ofstream(folder + "/VLAV.vdb") << "old database";
    std::ofstream(folder + "/VLAV_1200-1205.vdu") << "old patch";
    EXPECT_EQ(run<VELTRA::VLUpdateSslSocketSession>(), 0);
    EXPECT_EQ(names(), std::set<std::string>{"VLAV.vdb"});
    EXPECT_EQ(read(folder + "/VLAV.vdb"), "new database");
}

// The counterpart to the own engine's session, which leaves local.txt in place: here a file that
// is not listed is deleted.
TEST_F(ManagementSession, BdSessionRemovesWhatItsListDoesNotName)
{
    hqs.configure([](Script& s) { s.files = {{"b/d/signatures.dat", "bd"}}; });
    std::ofstream(folder + "/stale.dat") << "not listed";
    EXPECT_EQ(run<VELTRA::BDUpdateSslSocketSession>(), 0);
    EXPECT_EQ(names(), std::set<std::string>{"signatures.dat"});
    const auto request = HqsUpdateFilesScenario::decodeRequest(server.requestsTo(HqsUpdateFilesScenario::FileInfosPath).at(0));
    EXPECT_EQ(request.update_type(), 18);
}

TEST_F(ManagementSession, MalformedEntriesAndAnEmptyListAreNoDownloads)
{
    // The capture has to exist before the run whose messages are checked.
    VeltraTesting::LogCapture log("qorupdate.AUpdateSslSocketSession");
    hqs.configure([](Script& s) { s.files = {{"a.vdb", "one part"}, {"x/y/z/a.vdb", "four parts"}}; });
    EXPECT_EQ(run<VELTRA::VLUpdateSslSocketSession>(), 0);
    EXPECT_TRUE(log.contains("Update file list entry contains invalid number of elements at index 0: Expected 3, got 1."));
    EXPECT_TRUE(log.contains("Update file list entry contains invalid number of elements at index 1: Expected 3, got 4."));
    // Skipped entries are not an error, so the list is not requested again and the run returns 0.
    EXPECT_EQ(server.countTo(HqsUpdateFilesScenario::FileInfosPath), 1u);
    EXPECT_TRUE(names().empty());

    hqs.configure([](Script& s) { s.rawAnswer = std::string(); });
    EXPECT_EQ(run<VELTRA::VLUpdateSslSocketSession>(), 0);
    EXPECT_TRUE(log.contains("Failed to receive file list from HQS."));
}

TEST_F(ManagementSession, FailuresFailTheRunAndLeaveNoBadFile)
{
    // The arrange function sets up the server for one case; left holds the names expected in the
    // folder after the failed run.
    struct Case {
        const char* title;
        std::function<void()> arrange;
        std::set<std::string> left;
    };
    // The entry name climbs one level, so extracting it as written would create the file beside
    // the work folder, in /var/lib/veltra. The last check of this test looks there.
    const std::string package = VeltraTesting::ZipBuilder().add("../escaped.dat", "evil").bytes();
    // The lambdas capture by reference, so the package has to outlive this table.
    const std::vector<Case> cases = {
        {"checksum does not match",
         [&] {
             // Only the second entry gets a wrong sum. The first file has been accepted by then
             // and stays, while bad.dat is removed.
             hqs.configure([](Script& s) {
                 s.files = {{"v/s/good.dat", "good"}, {"v/s/bad.dat", "bad"}};
                 s.files[1].listedCrc = "12345";
             });
         },
         {"good.dat"}},
        {"file list never answered",
         [&] {
             hqs.configure([](Script& s) { s.files = {{"v/s/good.dat", "good"}}; });
             // Three failures are queued in front of the regular answer. A session that asked a
             // fourth time would receive the list and succeed, so this also limits the number of
             // attempts.
             for (int i = 0; i < 3; ++i)
                 server.answerNext(HqsUpdateFilesScenario::FileInfosPath, HttpAnswer::Status(500));
         },
         {}},
        {"file not served",
         [&] {
             hqs.configure([](Script& s) { s.files = {{"v/s/good.dat", "good"}}; });
             // The same limit applies to a file download: three refused attempts fail the run.
             for (int i = 0; i < 3; ++i)
                 server.answerNext(HqsUpdateFilesScenario::FilesPath + "v/s/good.dat", HttpAnswer::Status(404));
         },
         {}},
        {"package that would write outside the folder",
         [&] { hqs.configure([&](Script& s) { s.files = {{"v/s/pkg.zip", package}}; }); },
         {"pkg.zip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Files left by the previous case would otherwise show up in names(). The folder is
        // created again because the session and names() both work in it.
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.arrange();
        EXPECT_EQ(run<VELTRA::VLUpdateSslSocketSession>(), 5705);
        EXPECT_EQ(names(), c.left);
    }
    EXPECT_FALSE(fs::exists(root("/var/lib/veltra/escaped.dat")));
}

TEST_F(ManagementSession, RefusedTokenIsRenewedOnceAndStored)
{
    // Replaces the token written by the fixture with one the server does not accept.
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + server.authority() +
                                              "\nMachineGUID = guid-1\nAccessKey = key-1\nToken = Bearer stale\n");
    hqs.configure([](Script& s) {
        s.requiredToken = "fresh";
        s.files = {{"b/d/signatures.dat", "bd"}};
    });
    // The service answers with the bare token. The file must then contain "Bearer fresh", so the
    // session adds the prefix when it stores the token.
    server.on("POST", "/veltra/hqs/api/auth/token", [](const VeltraTesting::HttpRequestRecord&) {
        Veltra::ZizaDedud::Business::Server::Service::Protobuf::HqsTokenResp answer;
        answer.set_token("fresh");
        return HttpAnswer::Bytes(answer.SerializeAsString());
    });
    EXPECT_EQ(run<VELTRA::BDUpdateSslSocketSession>(), 0);
    // Exactly one renewal; the interrupted run then continues with the new token and still fetches
    // its file.
    EXPECT_EQ(server.countTo("/veltra/hqs/api/auth/token"), 1u);
    EXPECT_THAT(read(root("/etc/veltra/hqs.cfg")), testing::HasSubstr("Bearer fresh"));
    EXPECT_EQ(names(), std::set<std::string>{"signatures.dat"});
}

} // namespace
