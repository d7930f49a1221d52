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

} // namespace
