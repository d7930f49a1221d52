// A scan job that a user hands to the real vlavclientd with JOBTASK runs through the real
// vlavserver, reports its detections back, and its file action acts with that user's
// rights, not with the daemon's.
#include "DaemonWithScanServer.h"

#include <filesystem>

#include <sys/stat.h>

namespace {

using namespace Words;
namespace fs = std::filesystem;

using JobTaskScan = DaemonWithScanServer;

TEST_F(JobTaskScan, AUsersJobScansAndActsOnlyOnHisFiles)
{
    const std::string folder = data + "/user";
    const std::string own = write("user/own.com", VeltraTesting::EicarString());
    const std::string roots = write("user/roots.com", VeltraTesting::EicarString());
    write("user/clean.txt", "clean");
    for (const auto& path : {folder, own, folder + "/clean.txt"})
        ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
    ::chmod(roots.c_str(), 0644);

    // Whatever the text says, the job is the user's: a local job with his user id.
    const std::string job = Job({{"JobID", "SOS-scan"}, {"JobType", "1"}, {"JobFolders", folder}, {"UserID", "0"}},
                                {{"Engines", "1"}, {"FileAction", "3"}});
    ASSERT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "JOBTASK\n" + job, Nobody));

    // It runs at the daemon's next look at its jobs, and its detections are stored.
    const std::string detections = "SELECT ProfileID, FileName, State, QuarFile != '' FROM ScanReport ORDER BY FileName";
    const std::string expected = "SOS-scan, " + own + ", 6, 1\nSOS-scan, " + roots + ", 19, 0\n";
    std::string shown;
    EXPECT_TRUE(Eventually([&] { return (shown = rows(detections)) == expected; }, std::chrono::seconds(30)));
    EXPECT_EQ(shown, expected);
    // His file went into the quarantine; root's file in his folder stays where it is.
    EXPECT_FALSE(fs::exists(own));
    EXPECT_EQ(root.readFile(roots.substr(root.path().size())), VeltraTesting::EicarString());

    // The run is recorded in the job and in its report-index row.
    const std::string index = "SELECT ProfileID, State, FileCount, VirusCount FROM ScanReportGroup WHERE "
                              "ProfileID = 'SOS-scan'";
    EXPECT_TRUE(Eventually([&] { return (shown = rows(index)) == "SOS-scan, 1, 3, 2\n"; }));
    EXPECT_EQ(shown, "SOS-scan, 1, 3, 2\n");
    const auto listed = DaemonTest::RequestAs(daemon.SocketPath(), "GETTASK\n", Nobody);
    const std::string text = Shown(listed, started);
    EXPECT_NE(text.find("\"IsLocalJob\":\"TRUE\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"UserID\":\"65534\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"JobStatus\":\"1\""), std::string::npos) << text;
    ASSERT_EQ(daemon.Terminate(), 0);
}

// A user's job reads only what the user may read: the walk and the scan requests run with
// his rights, so nothing of a root-only folder (no detection, no file count) reaches the
// report database, and a root-only file in his own folder is not read. His own files are
// scanned as before; root's job over the same folders still reads everything.
TEST_F(JobTaskScan, AUsersJobReadsNothingTheUserMayNotRead)
{
    const std::string secret = data + "/secret";
    const std::string secretEicar = write("secret/eicar.com", VeltraTesting::EicarString());
    write("secret/clean.txt", "clean");
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    const std::string folder = data + "/mine";
    const std::string own = write("mine/own.com", VeltraTesting::EicarString());
    const std::string rootOnly = write("mine/root-only.com", VeltraTesting::EicarString());
    write("mine/clean.txt", "clean");
    for (const auto& path : {folder, own, folder + "/clean.txt"})
        ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0600), 0);

    // A user's job is his whatever it says; root's local job runs as root.
    const auto job = [&](const std::string& id) {
        return Job({{"JobID", id}, {"JobType", "1"}, {"JobFolders", secret + "|" + folder}, {"IsLocalJob", "TRUE"},
                    {"UserID", "0"}},
                   {{"Engines", "1"}});
    };
    ASSERT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "JOBTASK\n" + job("SOS-user"), Nobody));
    const std::string index = "SELECT ProfileID, State, FileCount, VirusCount FROM ScanReportGroup WHERE "
                              "ProfileID = 'SOS-user'";
    std::string shown;
    // Seen by the user: his two files and root's file in his folder (which he can list but
    // not read); one detection, his own.
    EXPECT_TRUE(Eventually([&] { return (shown = rows(index)) == "SOS-user, 1, 3, 1\n"; }, std::chrono::seconds(60)));
    EXPECT_EQ(shown, "SOS-user, 1, 3, 1\n");
    // Stored a moment later than the index row.
    const std::string detections = "SELECT FileName FROM ScanReport WHERE ProfileID = 'SOS-user' ORDER BY FileName";
    EXPECT_TRUE(Eventually([&] { return (shown = rows(detections)) == own + "\n"; }));
    EXPECT_EQ(shown, own + "\n");
    // The job's own counts: the files counted and scanned are those the user sees.
    std::string listed;
    EXPECT_TRUE(Eventually([&] {
        listed = Shown(DaemonTest::RequestAs(daemon.SocketPath(), "GETTASK\n", Nobody), started);
        return listed.find("\"TotalFileCount\":\"3\"") != std::string::npos;
    })) << listed;
    EXPECT_NE(listed.find("\"ScannedFileCount\":\"3\""), std::string::npos) << listed;
    EXPECT_NE(listed.find("\"JobStatus\":\"1\""), std::string::npos) << listed;

    // Root's job over the same folders reads all of them.
    ASSERT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "JOBTASK\n" + job("SOS-root"), Root));
    const std::string rootIndex = "SELECT ProfileID, State, FileCount, VirusCount FROM ScanReportGroup WHERE "
                                  "ProfileID = 'SOS-root'";
    EXPECT_TRUE(Eventually([&] { return (shown = rows(rootIndex)) == "SOS-root, 1, 5, 3\n"; }, std::chrono::seconds(60)));
    EXPECT_EQ(shown, "SOS-root, 1, 5, 3\n");
    const std::string rootsDetections = "SELECT FileName FROM ScanReport WHERE ProfileID = 'SOS-root' ORDER BY FileName";
    const std::string all = own + "\n" + rootOnly + "\n" + secretEicar + "\n";
    EXPECT_TRUE(Eventually([&] { return (shown = rows(rootsDetections)) == all; }));
    EXPECT_EQ(shown, all);
    // Nothing the user could not read was ever stored under his job.
    EXPECT_EQ(rows(detections), own + "\n");
    ASSERT_EQ(daemon.Terminate(), 0);
}

} // namespace
