// Every way an update run can end, over real TLS against the test update server: the
// server's own codes, empty and undecodable answers, a missing list or file, a file whose
// checksum does not match, a file name that is not a plain name, a cut-off or oversized
// download, a refused confirmation.
#include "SessionFixture.h"

#include "qorupdate/BDUpdateSslSession.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using namespace QorUpdateTesting;
using Script = UpdateServerScenario::Script;
using Server = VeltraTesting::TestHttpsServer;

// One row of the table below. Rows are filled by position, so a field added or moved here shifts
// the values in each of them.
struct ResultCase {
    const char* title;
    // Edits the scenario's lasting script; null leaves the default files and answers as they are.
    std::function<void(Script&)> script;
    std::function<void(Server&)> alter; // one-shot answers
    int result;
    // "1200" means the version from prepare was kept, "1210" that the server's was taken over, and
    // an empty text that it was cleared.
    std::string version;                 // after the run
    std::set<std::string> files;         // in the update folder afterwards
    // Exact counts by path; a 0 proves that the run stopped before that request or refused to make
    // it.
    std::vector<std::pair<std::string, std::size_t>> requestCounts;
    std::string logPart;                 // a line that must be logged
};

// Each queued answer serves one request, so times must cover all attempts of the session; one
// fewer and the last attempt would get the scenario's normal answer.
void answerEmpty(Server& server, const std::string& path, int times)
{
    for (int i = 0; i < times; ++i)
        server.answerNext(path, HttpAnswer::Status(200, ""));
}

class UpdateResultTest : public SessionFixture {
protected:
    UpdateResultTest()
    {
        scenario.configure([](auto& s) { s.files = {{"a.dat", "alpha"}, {"b.dat", "beta"}}; });
    }
};

// In these rows 5705 stands for a list or file that could not be fetched or accepted, and 5706 for
// update information or a confirmation that failed. Other codes are the server's own, passed
// through.
TEST_F(UpdateResultTest, EachEndOfARun)
{
    const std::string info = "/api/update/info";
    const std::string list = "/files/upfilessha.xml.zip";
    const std::string confirm = "/api/update/confirm";
    // Empty and refused answers are tried three times, which is why those rows queue three. An
    // undecodable answer, a wrong checksum or a refused name ends the matter at once, with one
    // request or none.
    const ResultCase cases[] = {
        {"already up to date", [](Script& s) { s.infoResult = 5713; }, nullptr, 5713, "1200", {},
         {{info, 1}, {list, 0}}, "Signatures are already up to date"},
        {"server error clears the version", [](Script& s) { s.infoResult = 5714; }, nullptr, 5714, "", {},
         {{list, 0}}, "Update server error: 5714"},
        {"no result code counts as success", [](Script& s) { s.infoResult.reset(); }, nullptr, 0, "1210",
         {"a.dat", "b.dat"}, {{confirm, 1}}, "New version available for updating: 1210"},
        {"three empty update-info answers", nullptr, [&](Server& s) { answerEmpty(s, info, 3); }, 5706, "", {},
         {{info, 3}, {list, 0}}, "Received empty update info. Aborting."},
        {"update info refused three times", nullptr,
         [&](Server& s) {
             for (int i = 0; i < 3; ++i)
                 s.answerNext(info, HttpAnswer::Status(500, "", "application/x-protobuf"));
         },
         5706, "", {}, {{info, 3}}, "HTTP response received with status code 500: Empty"},
        {"undecodable update info is not retried", nullptr,
         [&](Server& s) { s.answerNext(info, HttpAnswer::Bytes(std::string("\x0A\x05", 2))); }, 5706, "", {},
         {{info, 1}}, "Error parsing update info message."},
        {"no file list", nullptr,
         [&](Server& s) {
             for (int i = 0; i < 3; ++i)
                 s.answerNext(list, HttpAnswer::Status(404));
         },
         5705, "1210", {}, {{list, 3}, {"/files/a.dat", 0}, {confirm, 0}},
         "Could not receive data from update server - response was empty."},
        {"a missing file fails the run after the others", nullptr,
         [&](Server& s) {
             // The failure of a.dat does not stop the loop over the files: b.dat is still fetched
             // and kept, but the result is 5705 and nothing is confirmed.
             for (int i = 0; i < 3; ++i)
                 s.answerNext("/files/a.dat", HttpAnswer::Status(404));
         },
         5705, "1210", {"b.dat"}, {{"/files/a.dat", 3}, {"/files/b.dat", 1}, {confirm, 0}},
         "Could not retrieve update file, skipping."},
        {"a wrong checksum deletes the download",
         [](Script& s) { s.files[0].served = "ALPHA"; }, nullptr, 5705, "1210", {"b.dat"},
         {{"/files/a.dat", 1}, {confirm, 0}}, "Invalid checksum for file"},
        {"a file name with a folder is refused",
         [](Script& s) { s.files.push_back({"../escape.dat", "evil"}); }, nullptr, 5705, "1210", {"a.dat", "b.dat"},
         {{"/files/../escape.dat", 0}, {"/escape.dat", 0}, {confirm, 0}}, "refused: not a plain file name"},
        {"a cut-off download is no download", nullptr,
         [&](Server& s) {
             // The content "beta" has 4 bytes and the connection ends after 2, hence "2 of 4
             // bytes" in the log. All three attempts are cut, so no repeat can rescue the file.
             for (int i = 0; i < 3; ++i)
                 s.alterNext("/files/b.dat", [](HttpAnswer& a) { a.cutAfter = 2; });
         },
         5705, "1210", {"a.dat"}, {{"/files/b.dat", 3}, {confirm, 0}}, "answer cut short after 2 of 4 bytes"},
        {"a download larger than listed is cut off",
         [](Script& s) {
             // The list describes "beta" with 4 bytes while the server sends 13. The listed size
             // is the limit, so the transfer is stopped for its length before any checksum
             // matters.
             s.files[1].listedSha = UpdateServerScenario::Sha256Hex("beta");
             s.files[1].listedSize = "4";
             s.files[1].served = "beta and more";
         },
         nullptr, 5705, "1210", {"a.dat"}, {{"/files/b.dat", 3}}, "exceeds the limit of 4 bytes"},
        {"a refused confirmation", [](Script& s) { s.confirmResult = 5701; }, nullptr, 5706, "1210",
         {"a.dat", "b.dat"}, {{confirm, 1}}, ""},
        {"a list that does not parse downloads nothing", [](Script& s) { s.rawList = "<update><filelist>"; },
         nullptr, 0, "1210", {}, {{"/files/a.dat", 0}, {confirm, 1}}, "Error parsing update server XML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Files left by the previous row would count as current and not be fetched, which would
        // change both the request counts and the result.
        std::filesystem::remove_all(updateFolder);
        std::filesystem::create_directories(updateFolder);
        scenario.configure([&](Script& s) {
            // Starts from a default script for each row and sets the two files before the row's
            // own change, because some rows edit files[0] or files[1].
            s = Script();
            s.files = {{"a.dat", "alpha"}, {"b.dat", "beta"}};
            if (c.script)
                c.script(s);
        });
        server.clearRequests();
        // One-shot answers are queued after the reset and before connecting, so they meet this
        // row's requests.
        if (c.alter)
            c.alter(server);
        VeltraTesting::LogCapture log(std::vector<std::string>{"AUpdateBase", "qorupdate.vlclientsession"});
        VELTRA::BDUpdateSslSession session;
        prepare(session);
        // A failed connection ends the whole test, including the rows that have not run yet.
        ASSERT_TRUE(session.connectToServer());
        EXPECT_EQ(session.perform(), c.result);
        EXPECT_EQ(session.version(), c.version);
        EXPECT_EQ(folderNames(updateFolder), c.files);
        for (const auto& [path, count] : c.requestCounts)
            EXPECT_EQ(server.countTo(path), count) << path;
        if (!c.logPart.empty()) {
            EXPECT_TRUE(log.containsPart(c.logPart)) << testing::PrintToString(log.texts());
        }
    }
    // "../escape.dat" seen from /var/lib/vlav_upd is /var/lib/escape.dat. The loop empties only
    // the update folder, so a file written there by any row would still be found now.
    EXPECT_FALSE(std::filesystem::exists(root("/var/lib/escape.dat")));
}

} // namespace
