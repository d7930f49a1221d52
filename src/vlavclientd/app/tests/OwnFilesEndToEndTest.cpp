// The product's own state files under the product's own scans: the real vlavclientd and
// vlavserver under a temporary root. A user can put any text into a row of the report
// database; a scan with a file action over the folder that holds the database then finds
// that text there. The database and its journal files are reported like any other file,
// and never quarantined, deleted or disinfected; other software's files beside them (the
// folder is "usr/local/share") get their action as before.
#include "DaemonWithScanServer.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

using namespace Words;
namespace fs = std::filesystem;

constexpr auto ScanDeadline = std::chrono::seconds(60);

// A fresh id of a user's own scan, which his first report claims.
const std::string UserScanOfHisOwn = "SOD-3b7d9e12-5a44-4c1f-8e2a-7f6b5c4d3e2a";

class OwnFiles : public DaemonWithScanServer {
protected:
    std::size_t Entries() const
    {
        std::size_t entries = 0;
        const std::string folder = root("/private/var/veltra/qpath");
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                entries += entry.path().extension() == ".ifo";
        return entries;
    }
};

// Root's scans over the folder that holds the database, with each action: the database
// and its journal are reported (state 2) and left as they are, the other software's file
// beside them gets the action.
TEST_F(OwnFiles, RootsScansWithAnyActionLeaveTheReportDatabaseAndItsRowsInPlace)
{
    const std::string eicar = VeltraTesting::EicarString();
    const std::string database = root("/usr/local/share/ScanReport.db");
    // The user's report: a path of his own naming that holds the test string.
    const std::string named = "/home/nobody/x" + eicar;
    EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(),
                                       "REPORT\n" + UserScanOfHisOwn + "\t" + named + "\t" + DaemonTest::DetectionLine(named),
                                       Nobody));
    const std::string users = "SELECT FileName FROM ScanReport WHERE ProfileID = '" + UserScanOfHisOwn + "'";
    ASSERT_EQ(awaitRows(users), named + "\n");
    struct stat before {};
    ASSERT_EQ(::stat(database.c_str(), &before), 0);
    const std::string neighbour = root("/usr/local/share/other/eicar.com");
    fs::create_directories(root("/usr/local/share/other"));

    const struct {
        const char* job;
        Keys profile;
        std::string neighbourState; // of its report; empty: no report is awaited
        const char* neighbourAfter;
    } cases[] = {
        {"quarantine", {{"Engines", "2"}, {"FileAction", "3"}}, "6", "gone"},
        {"delete", {{"Engines", "2"}, {"FileAction", "2"}}, "5", "gone"},
        // The stand-in engine cures by cutting the file.
        {"disinfect", {{"Engines", "2"}, {"FileAction", "1"}}, "3", "empty"},
        // The engine repairs what it finds while it scans.
        {"repair", {{"Engines", "2"}, {"Disinfect", "TRUE"}}, "", "empty"},
    };
    const auto neighbourNow = [&] {
        return !fs::exists(neighbour) ? "gone" : fs::file_size(neighbour) == 0 ? "empty" : "as it was";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        std::ofstream(neighbour, std::ios::binary | std::ios::trunc) << eicar;
        ASSERT_FALSE(DaemonTest::Request(
            daemon.SocketPath(), "JOBTASK\n" + Job({{"JobID", c.job}, {"JobType", "1"},
                                                    {"JobFolders", root("/usr/local/share")}},
                                                   c.profile)));
        const std::string index = std::string("SELECT State FROM ScanReportGroup WHERE ProfileID = '") + c.job + "'";
        EXPECT_TRUE(Eventually([&] { return rows(index) == "1\n"; }, ScanDeadline)) << rows(index);
        // A job's reports are stored after its end; those still queued at a stop are
        // stored before the daemon ends.
        const std::string reports =
            std::string("SELECT FileName, State FROM ScanReport WHERE ProfileID = '") + c.job + "' ORDER BY FileName";
        EXPECT_TRUE(Eventually(
            [&] {
                const std::string shown = rows(reports);
                return (c.neighbourState.empty() || shown.find(neighbour + ", ") != std::string::npos) &&
                       shown.find(database) != std::string::npos;
            },
            ScanDeadline))
            << rows(reports);
        ASSERT_EQ(daemon.Terminate(), 0);
        const std::string stored = rows(reports);
        if (!c.neighbourState.empty())
            EXPECT_NE(stored.find(neighbour + ", " + c.neighbourState + "\n"), std::string::npos) << stored;
        EXPECT_EQ(std::string(neighbourNow()), c.neighbourAfter);
        std::size_t own = 0;
        for (const std::string& file : {database, database + "-wal", database + "-shm", database + "-journal"}) {
            const std::size_t at = stored.find(file + ", ");
            if (at == std::string::npos)
                continue;
            ++own;
            EXPECT_EQ(stored.substr(at, file.size() + 4), file + ", 2\n") << stored;
        }
        EXPECT_GT(own, 0u) << "the scan found the test string in the database: " << stored;
        struct stat after {};
        ASSERT_EQ(::stat(database.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the database is the one it was";

        // Started again, the daemon has every row.
        ASSERT_TRUE(daemon.Start());
        EXPECT_EQ(rows(users), named + "\n");
        EXPECT_EQ(rows(reports), stored);
    }
    EXPECT_EQ(Entries(), 1u) << "the neighbour's quarantine";
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace
