// A scan job scans only with a scan-server profile of its own: made in its run with its
// settings and held by its owner. Another user reads every job id (GETTASK) and may create
// a profile under any name nobody uses, with an exclusion of "/" in it; the real
// vlavclientd and vlavserver must not let that decide what root's job, or a second user's,
// finds. The same holds for the profile "CURING" of a disinfection.
#include "DaemonWithScanServer.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace Words;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
namespace fs = std::filesystem;

// A second ordinary user besides 65534, one with an account (his job runs in a process of
// his own).
constexpr uid_t SecondUser = 2;

class JobProfile : public DaemonWithScanServer {
protected:
    // A scan job over `folder` that waits (it is marked finished) until it is asked to run.
    static std::string WaitingJob(const std::string& id, const std::string& folder)
    {
        return "JOBTASK\n" + Job({{"JobID", id}, {"JobType", "1"}, {"JobFolders", folder}, {"IsLocalJob", "TRUE"}},
                                 {{"Engines", "0"}}, {{"JobStatus", "1"}});
    }
    static std::string RunNow(const std::string& id)
    {
        return "JOBSTATUS\n" + Job({{"JobID", id}}, {}, {{"JobStatus", "4"}});
    }
    std::optional<std::string> SendAs(uid_t uid, const std::string& socket, const std::string& request)
    {
        return uid == Root ? DaemonTest::Request(socket, request) : DaemonTest::RequestAs(socket, request, uid);
    }
    std::string awaitRows(const std::string& sql, const std::string& expected)
    {
        std::string shown;
        Eventually([&] { return (shown = rows(sql)) == expected; }, std::chrono::seconds(60));
        return shown;
    }
};

TEST_F(JobProfile, AProfileAnotherUserMadeUnderTheJobsNameDoesNotBlindTheJob)
{
    struct Case {
        const char* name;
        uid_t owner;
        std::string id;
    };
    const Case cases[] = {
        {"root's job", Root, "SOS-5b1f0c2e-8d3a-4f67-9e21-0a7c4d9b3e15"},
        {"a second user's job", SecondUser, "SOS-c2d9e4a1-6f3b-4b8e-a057-91d2e8f4c6b3"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = data + "/case" + std::to_string(++n);
        const std::string eicar = write("case" + std::to_string(n) + "/eicar.com", VeltraTesting::EicarString());
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(eicar.c_str(), 0644), 0);

        ASSERT_FALSE(SendAs(c.owner, daemon.SocketPath(), WaitingJob(c.id, folder)));
        // The other user finds the job's id in the job list, creates a profile under its
        // name before the job runs and excludes everything in it.
        const std::string listed = Shown(SendAs(Nobody, daemon.SocketPath(), "GETTASK\n"), started);
        ASSERT_THAT(listed, HasSubstr("\"JobID\":\"" + c.id + "\"")) << listed;
        EXPECT_THAT(SendAs(Nobody, server->SocketPath(), "new:" + c.id).value_or(""), StartsWith("OK"));
        EXPECT_THAT(SendAs(Nobody, server->SocketPath(), c.id + "#set:common.ExcludePaths=/").value_or(""),
                    StartsWith("OK"));

        ASSERT_FALSE(SendAs(c.owner, daemon.SocketPath(), RunNow(c.id)));
        // The job scans its folder with its own profile and finds the test file.
        const std::string run =
            "SELECT State, FileCount, VirusCount FROM ScanReportGroup WHERE ProfileID = '" + c.id + "'";
        EXPECT_EQ(awaitRows(run, "1, 1, 1\n"), "1, 1, 1\n");
        const std::string found = "SELECT FileName FROM ScanReport WHERE ProfileID = '" + c.id + "'";
        EXPECT_EQ(awaitRows(found, eicar + "\n"), eicar + "\n");
        // Its profile went with its end: the other user's is not left behind either.
        EXPECT_TRUE(Eventually([&] { return !fs::exists(root("/etc/veltra/" + c.id.substr(0, 40) + ".profile")); }));
    }
    ASSERT_EQ(daemon.Terminate(), 0);
}

// The profile is named with the job id's first 40 characters. A user's job must not have
// root make him the holder of a profile another owner's job scans with (an id that only
// adds to root's or another user's job id): such a job is refused when it is sent, so the
// earlier job keeps its profile and still finds what it should. Nor may it have one root's
// own scans use ("CURING"): that job fails, says why and scans nothing.
TEST_F(JobProfile, AUsersJobGetsNoProfileNameOfAnotherOwnersJobNorOfRootsOwnScans)
{
    const struct {
        uid_t owner;
        std::string id;
    } earlier[] = {
        {Root, "SOS-7e3a9c41-2b8d-4f06-a1c5-d94e0b6f2a87"},
        {SecondUser, "SOS-2nd-user-3f1c8a5e-9b27-4d60-8e14-c7a2b5d9f031"},
    };
    std::vector<std::string> eicars;
    int n = 0;
    for (const auto& job : earlier) {
        SCOPED_TRACE(job.id);
        const std::string folder = data + "/earlier" + std::to_string(++n);
        eicars.push_back(write("earlier" + std::to_string(n) + "/eicar.com", VeltraTesting::EicarString()));
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(eicars.back().c_str(), 0644), 0);
        ASSERT_FALSE(SendAs(job.owner, daemon.SocketPath(), WaitingJob(job.id, folder)));

        const std::string copy = job.id + "-mine";
        ASSERT_FALSE(SendAs(Nobody, daemon.SocketPath(), WaitingJob(copy, folder)));
        const std::string refusal = "for job " + copy + " refused for user " + std::to_string(Nobody) +
                                    ": its scan profile would be another owner's job's";
        EXPECT_TRUE(Eventually([&] { return DaemonTest::ReadLog(root).find(refusal) != std::string::npos; }))
            << refusal;
        const std::string listed = Shown(DaemonTest::Request(daemon.SocketPath(), "GETTASK\n"), started);
        EXPECT_THAT(listed, Not(HasSubstr("\"JobID\":\"" + copy + "\""))) << listed;
    }

    const std::string usersFolder = data + "/users";
    write("users/eicar.com", VeltraTesting::EicarString());
    ASSERT_EQ(::chmod(usersFolder.c_str(), 0755), 0);
    const std::string curing = "CURING";
    ASSERT_FALSE(SendAs(Nobody, daemon.SocketPath(), WaitingJob(curing, usersFolder)));
    ASSERT_FALSE(SendAs(Nobody, daemon.SocketPath(), RunNow(curing)));
    const std::string history = "SELECT State, FileName, Error FROM ScanReport WHERE ProfileID = '" + curing + "'";
    const std::string said = "32, " + usersFolder +
                             ", nothing was scanned: the job's scan profile cannot be had (its name is that of a "
                             "profile the daemon's own scans use)\n";
    EXPECT_EQ(awaitRows(history, said), said);
    // The run's row comes on a connection of its own: it may follow the report.
    const std::string run = "SELECT State, FileCount, VirusCount FROM ScanReportGroup WHERE ProfileID = '" + curing +
                            "'";
    EXPECT_EQ(awaitRows(run, "1, 0, 0\n"), "1, 0, 0\n");

    for (std::size_t i = 0; i < std::size(earlier); ++i) {
        SCOPED_TRACE(earlier[i].id);
        ASSERT_FALSE(SendAs(earlier[i].owner, daemon.SocketPath(), RunNow(earlier[i].id)));
        const std::string found = "SELECT FileName FROM ScanReport WHERE ProfileID = '" + earlier[i].id + "'";
        EXPECT_EQ(awaitRows(found, eicars[i] + "\n"), eicars[i] + "\n");
    }
    ASSERT_EQ(daemon.Terminate(), 0);
}

// A job whose profile cannot be had (here: a name the scan server takes for no profile's)
// scans nothing, and says so in its status, its history and the log.
TEST_F(JobProfile, AJobWithoutAProfileOfItsOwnFailsVisiblyAndScansNothing)
{
    const std::string id = "SOS-no..profile";
    const std::string folder = data + "/refused";
    write("refused/eicar.com", VeltraTesting::EicarString());
    ASSERT_FALSE(DaemonTest::Request(daemon.SocketPath(), WaitingJob(id, folder)));
    ASSERT_FALSE(DaemonTest::Request(daemon.SocketPath(), RunNow(id)));

    const std::string run = "SELECT State, StartDate != '', EndDate != '', Scope, FileCount, VirusCount FROM "
                            "ScanReportGroup WHERE ProfileID = '" + id + "'";
    const std::string ended = "1, 1, 1, " + folder + ", 0, 0\n";
    EXPECT_EQ(awaitRows(run, ended), ended);
    const std::string history = "SELECT State, FileName, Error FROM ScanReport WHERE ProfileID = '" + id + "'";
    const std::string said = "32, " + folder +
                             ", nothing was scanned: the job's scan profile cannot be had (another peer keeps taking "
                             "its name, or the scan server refuses the name)\n";
    EXPECT_EQ(awaitRows(history, said), said);
    std::string listed;
    EXPECT_TRUE(Eventually([&] {
        listed = Shown(DaemonTest::Request(daemon.SocketPath(), "GETTASK\n"), started);
        return listed.find("\"JobStatus\":\"2\"") != std::string::npos;
    })) << listed;
    // The job is tried again at every pass (every second here), and fails again: each try is
    // logged, while its history keeps the one report (a second would be stored within a
    // second of its try).
    const std::string failed = "scan of job " + id + " failed: its scan profile cannot be had";
    const auto tries = [&] {
        const std::string log = DaemonTest::ReadLog(root);
        std::size_t count = 0;
        for (auto at = log.find(failed); at != std::string::npos; at = log.find(failed, at + 1))
            ++count;
        return count;
    };
    EXPECT_TRUE(Eventually([&] { return tries() >= 3; }));
    EXPECT_EQ(rows(history), said);
    ASSERT_EQ(daemon.Terminate(), 0);
}

// A disinfection uses "CURING" only as root's: another user's profile of that name is
// deleted and made anew, so his exclusion of "/" does not turn a cure into a removal.
TEST_F(JobProfile, ADisinfectionDoesNotUseAnotherUsersCuringProfile)
{
    const std::string file = write("cure/eicar.com", VeltraTesting::EicarString());
    EXPECT_THAT(DaemonTest::RequestAs(server->SocketPath(), "new:CURING", Nobody).value_or(""), StartsWith("OK"));
    EXPECT_THAT(DaemonTest::RequestAs(server->SocketPath(), "CURING#set:common.ExcludePaths=/", Nobody).value_or(""),
                StartsWith("OK"));
    ASSERT_FALSE(DaemonTest::Request(daemon.SocketPath(), "JOBTASK\n" + Job({{"JobID", "cure-1"},
                                                                            {"JobType", "4"},
                                                                            {"JobFolders", file},
                                                                            {"ProfileID", "cure-1"},
                                                                            {"IsLocalJob", "TRUE"},
                                                                            {"VirusName", "EICAR-Test-File"}},
                                                                           {{"Engines", "0"}})));
    // Disinfected in place ("Virus disinfected"), not removed into the quarantine.
    EXPECT_EQ(awaitRows("SELECT State FROM ScanReport WHERE ProfileID = 'cure-1'", "3\n"), "3\n");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(root.readFile(file.substr(root.path().size())).find("EICAR"), std::string::npos);
    ASSERT_EQ(daemon.Terminate(), 0);
}

} // namespace
