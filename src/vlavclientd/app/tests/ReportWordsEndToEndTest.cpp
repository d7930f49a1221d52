// The report words against the real vlavclientd under a temporary root, as root and as
// another user: report lines and lists taken in, the reports of jobs, the users' report
// queues, and stored reports deleted.
#include "WordsTestSupport.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/VLAVClientConnector.h"

namespace {

using namespace Words;

std::string Infected(const std::string& path) { return "INFECTED\tEngineA : " + path + " : EICAR-Test-File"; }

// The same inside a JSON string.
std::string InfectedInJson(const std::string& path) { return "INFECTED\\tEngineA : " + path + " : EICAR-Test-File"; }

// A report's text as a job sends it in FULLREPORT.
std::string Report(const Keys& keys) { return Part(keys, false); }

// Ids of the front ends' own scans: "SOD-" and a UUID.
const std::string UsersScan = "SOD-6f1c2a58-0d4e-4b7a-9c3e-1a2b3c4d5e6f";
const std::string UsersOtherScan = "SOD-0b0e7c4e-2b7a-4c1d-9a43-5f0f2a6d1e01";
// A second user besides 65534.
constexpr uid_t OtherUser = 65533;

class ReportWords : public WordsTest {
protected:
    std::string rows(const std::string& where = "") const
    {
        return "sql SELECT ProfileID, FileName, State FROM ScanReport " + where + " ORDER BY ID";
    }
};

TEST_F(ReportWords, LinesAndListsAreTakenInAndStored)
{
    const std::string list = R"({"REPORTLIST\n":["SOD-l\t/l1\t)" + InfectedInJson("/l1") +
                             R"(","bad line",7,"SOD-l\t/l2\t)" + InfectedInJson("/l2") + R"("]})";
    Run({
        {Root, "REPORT\nSOD-r\t/r1\t" + Infected("/r1"), "no reply"},
        // The GUI's and the command-line client's scans send theirs as the desktop user,
        // under an id of their own ("SOD-" and a UUID).
        {Nobody, "REPORT\n" + UsersScan + "\t/r2\t" + Infected("/r2"), "no reply"},
        {Root, "REPORT\nno report", "no reply"},
        {Root, "REPORTLIST\n" + list, "no reply"},
        {Nobody,
         std::string("REPORTLIST\n") + R"({"REPORTLIST\n":[")" + UsersScan + R"(\t/n1\t)" + InfectedInJson("/n1") +
             R"("]})",
         "no reply"},
        // The member's name is the command word with its line feed.
        {Root, R"(REPORTLIST
{"REPORTLIST":["SOD-x\t/x\tINFECTED\tEngineA : /x : V"]})",
         "no reply"},
        {Root, "REPORTLIST\n[\"no object\"]", "no reply"},
        {Root, "REPORTLIST\nno JSON", "no reply"},
        // The files are gone: each report records that no action could be taken (19).
        {Root, rows(), "SOD-r, /r1, 19\n" + UsersScan + ", /r2, 19\nSOD-l, /l1, 19\nSOD-l, /l2, 19\n" + UsersScan +
                           ", /n1, 19\n"},
        {Root, "log failed to parse report no report", "logged"},
        {Root, "log command 43 failed: ", "logged"},
    });
}

TEST_F(ReportWords, JobReportsReachTheDatabaseAndTheirUsersGui)
{
    const Keys guiReport{{"ReportType", "1"},         {"ProfileID", "SOD-g"}, {"FileName", "/g1"},
                         {"TransactionGUID", "GUI-1"}, {"UserID", "65534"},   {"State", "6"}};
    const Keys otherReport{{"ReportType", "1"}, {"ProfileID", "job-7"}, {"FileName", "/j1"}, {"State", "5"}};
    const Keys otherGuiReport{{"ReportType", "1"},         {"ProfileID", "SOD-i"}, {"FileName", "/i1"},
                              {"TransactionGUID", "GUI-3"}, {"UserID", "65534"},   {"State", "6"}};
    Run({
        {Root, "FULLREPORT\nfirst line\n" + Report(guiReport), "no reply"},
        {Root, "FULLREPORT\nfirst line\n" + Report(otherReport), "no reply"},
        {Root, "FULLREPORT\n" + Report(otherReport), "no reply"},
        {Root, "FULLREPORT\n", "no reply"},
        {Root, rows(), "SOD-g, /g1, 6\njob-7, /j1, 5\n"},
        {Root, "log failed to parse report", "logged"},
        // A user fetches his own GUI job reports, once.
        {Nobody, "GETJOBREPORT\n0", "no reply"},
        {Nobody, "GETJOBREPORT\n65534", Part(guiReport, true) + "\n"},
        {Nobody, "GETJOBREPORT\n65534", "no reply"},
        // Whole reports are the daemon's own jobs': a user's is refused.
        {Nobody, "FULLREPORT\nx\n" + Report({{"ReportType", "1"}, {"ProfileID", "SOD-h"}, {"FileName", "/h1"},
                                              {"TransactionGUID", "GUI-2"}, {"UserID", "65534"}}),
         "no reply"},
        {Root, "log FULLREPORT refused for user 65534", "logged"},
        {Root, "GETJOBREPORT\n65,534", "no reply"},
        {Root, "FULLREPORT\nx\n" + Report(otherGuiReport), "no reply"},
        {Root, "GETJOBREPORT\n65,534", Part(otherGuiReport, true) + "\n"},
        {Root, rows(), "SOD-g, /g1, 6\njob-7, /j1, 5\nSOD-i, /i1, 6\n"},
        {Root, "log GETJOBREPORT for user 0 refused for user 65534", "logged"},
    });
}

TEST_F(ReportWords, OnAccessReportsWaitForTheirUser)
{
    Run({
        {Root, "REPORT\nSOA-65534\t/a1\t" + Infected("/a1"), "no reply"},
        {Nobody, "GETREPORT\n0", "no reply"},
        {Root, "sql SELECT count(*) FROM ScanReport WHERE ProfileID LIKE 'SOA-%' AND FileName = '/a1'", "1\n"},
    });
    const auto reply = Send(Nobody, "GETREPORT\n65534");
    ASSERT_TRUE(reply && !reply->empty() && reply->back() == '\x18');
    VELTRA::MapSetting report(VELTRA::ReportKeys);
    ASSERT_TRUE(report.fromString(VELTRA::FastBase64::Decode(reply->substr(0, reply->size() - 1))));
    EXPECT_EQ(report.getString("FileName", ""), "/a1");
    EXPECT_EQ(report.getString("ProfileID", "").substr(0, 4), "SOA-");
    EXPECT_FALSE(Send(Nobody, "GETREPORT\n65534"));
}

TEST_F(ReportWords, DeletionsRemoveTheRowsTheHistoryShows)
{
    Run({
        {Root, "REPORT\nSOD-a\t/a1\t" + Infected("/a1"), "no reply"},
        {Root, "REPORT\nSOD-a\t/a2\t" + Infected("/a2"), "no reply"},
        {Root, "REPORT\nSOD-b\t/b1\t" + Infected("/b1"), "no reply"},
        {Root, "REPORT\nSOD-c\t/c1\t" + Infected("/c1"), "no reply"},
        {Root, "REPORT\nSOA-0\t/s1\t" + Infected("/s1"), "no reply"},
        {Root, "REPORT\nSOA-0\t/s2\t" + Infected("/s2"), "no reply"},
        {Root, "REPORT\nSOA-0\t/s1\t" + Infected("/s1"), "no reply"},
        {Root, "JOBSTART\nSOD-a\n/", "no reply"},
        {Root, "JOBSTART\nSOD-b\n/", "no reply"},
        {Root, "sql SELECT count(*) FROM ScanReport", "7\n"},
        {Root, "sql SELECT ProfileID FROM ScanReportGroup ORDER BY ProfileID", "SOA\nSOD-a\nSOD-b\n"},
        // One file of a job, as the history's report list asks.
        {Root, R"(DELETEREPORT
{"FileName":"/a2","ProfileID":"SOD-a"})",
         "no reply"},
        {Root, rows("WHERE ProfileID = 'SOD-a'"), "SOD-a, /a1, 19\n"},
        // One file of the on-access history: every on-access report of it.
        {Root, R"(DELETEREPORT
{"FileName":"/s1","ProfileID":"SOA"})",
         "no reply"},
        {Root, "sql SELECT FileName FROM ScanReport WHERE ProfileID LIKE 'SOA-%'", "/s2\n"},
        // A whole job, and its index row; then the whole on-access history.
        {Root, R"(DELETEREPORT
{"FileName":"","ProfileID":"SOD-a"})",
         "no reply"},
        {Root, R"(DELETEREPORT
{"FileName":"","ProfileID":"SOA"})",
         "no reply"},
        {Root, "sql SELECT ProfileID FROM ScanReport ORDER BY ID", "SOD-b\nSOD-c\n"},
        {Root, "sql SELECT ProfileID FROM ScanReportGroup", "SOD-b\n"},
        // A list of jobs at once.
        {Root, R"(DELETEREPORT
{"ReportProfileIDs":["SOD-b","SOD-c"]})",
         "no reply"},
        {Root, "sql SELECT count(*) FROM ScanReport", "0\n"},
        {Root, "sql SELECT count(*) FROM ScanReportGroup", "0\n"},
        // A request that names no file, or is no JSON object, deletes nothing.
        {Root, "REPORT\nSOD-d\t/d1\t" + Infected("/d1"), "no reply"},
        {Root, "sql SELECT count(*) FROM ScanReport", "1\n"},
        {Root, "DELETEREPORT\n{\"ProfileID\":\"SOD-d\"}", "no reply"},
        {Root, "DELETEREPORT\n[\"SOD-d\"]", "no reply"},
        {Root, "DELETEREPORT\n{\"ReportProfileIDs\":[]}", "no reply"},
        {Root, "sql SELECT count(*) FROM ScanReport", "1\n"},
        {Root, "log FAILED to delete reports.", "logged"},
    });
}

// The scanners (the daemon's jobs, the GUI, the command-line client) tell the daemon of a
// run with the connector, each message on a connection of its own, one right after the
// other. A scan of a few files ends at once: its end must not be overtaken by its start,
// which would leave the run's index row "running" with no counts for good.
TEST_F(ReportWords, AScanThatEndsAtOnceIsRecordedAsEnded)
{
    constexpr int Scans = 40;
    for (int i = 0; i < Scans; ++i) {
        const std::string id = "SOD-quick-" + std::to_string(i);
        VELTRA::VLAVClientConnector daemonSocket(daemon.SocketPath());
        ASSERT_TRUE(daemonSocket.JobStart(id + "\n/q"));
        ASSERT_TRUE(daemonSocket.Report(id + "\t/q/" + std::to_string(i) + "\t" + Infected("/q")));
        ASSERT_TRUE(daemonSocket.JobDone("0\n" + id + "\n3\n1\n0"));
    }
    Run({
        {Root,
         "sql SELECT count(*) FROM ScanReportGroup WHERE ProfileID LIKE 'SOD-quick-%' AND State = 1 AND Scope = '/q' "
         "AND FileCount = 3 AND VirusCount = 1",
         std::to_string(Scans) + "\n"},
        {Root, "sql SELECT count(*) FROM ScanReport WHERE ProfileID LIKE 'SOD-quick-%'", std::to_string(Scans) + "\n"},
    });
}

// The history belongs to someone: a user stores reports, progress and index rows only under
// ids he owns (his own scans, the first use of a fresh scan id claiming it), deletes only
// their rows, and sends no whole reports; the mail and web-filter plug-ins' reports are
// taken as long as they name no job of another.
TEST_F(ReportWords, UsersNeitherForgeNorDeleteHistoryThatIsNotTheirs)
{
    const std::string index = "sql SELECT ProfileID, Scope, State, FileCount FROM ScanReportGroup ORDER BY ProfileID";
    const std::string stored =
        "sql SELECT ProfileID, FileName, State FROM ScanReport WHERE ProfileID NOT LIKE 'SOA-%' ORDER BY ID";
    const std::string mail = Report({{"ReportType", "1"}, {"FileName", "attachment.zip"}, {"State", "2"}});
    Run({
        // Root's history: a job, a scan of root's GUI and the on-access history.
        {Root, "JOBSTART\nrootjob\n/r", "no reply"},
        {Root, "REPORT\nrootjob\t/r1\t" + Infected("/r1"), "no reply"},
        {Root, "JOBSTART\nSOD-9\n/a|/b", "no reply"},
        {Root, "JOBDONE\n0\nSOD-9\n10\n1\n0", "no reply"},
        {Root, "REPORT\nSOA-0\t/s1\t" + Infected("/s1"), "no reply"},
        {Root, "sql SELECT count(*) FROM ScanReport", "2\n"},

        // Forged history: a whole report, lines under root's job and the on-access history,
        // progress of root's scan, a plug-in's report naming root's scan, a job taking the
        // id of root's history.
        {Nobody,
         "FULLREPORT\nx\n" +
             Report({{"ProfileID", "rootjob"}, {"ReportType", "1"}, {"State", "9"}, {"FileName", "/etc/passwd"}}),
         "no reply"},
        {Nobody, "REPORT\nrootjob\t/etc/shadow\t" + Infected("/etc/shadow"), "no reply"},
        {Nobody, std::string("REPORTLIST\n") + R"({"REPORTLIST\n":["rootjob\t/x\t)" + InfectedInJson("/x") + R"("]})",
         "no reply"},
        {Nobody, "REPORT\nSOA-65534\t/y\t" + Infected("/y"), "no reply"},
        {Nobody, "JOBSTART\nSOD-9\n/fake", "no reply"},
        {Nobody, "JOBDONE\n0\nSOD-9\n0\n0\n0", "no reply"},
        {Nobody, "REPORT\nMAILSCAN\tfield\t" + Report({{"ProfileID", "SOD-9"}, {"ReportType", "1"}, {"FileName", "/z"}}),
         "no reply"},
        {Nobody, "JOBTASK\n" + Job({{"JobID", "rootjob"}, {"JobType", "2"}, {"IntervalMode", "9"}}), "no reply"},
        {Root, "GETTASK\n", "no reply"},
        {Root, "log FULLREPORT refused for user 65534", "logged"},
        {Root, "log REPORT under rootjob refused for user 65534: the id is not his", "logged"},
        {Root, "log REPORTLIST under rootjob refused for user 65534: the id is not his", "logged"},
        {Root, "log REPORT under SOA-65534 refused for user 65534: the id is not his", "logged"},
        {Root, "log JOBSTART for job SOD-9 refused for user 65534: the job is not his", "logged"},
        {Root, "log JOBDONE for job SOD-9 refused for user 65534: the job is not his", "logged"},
        {Root, "log REPORT under SOD-9 refused for user 65534: the id is not his", "logged"},
        {Root, "log JOBTASK for job rootjob refused for user 65534: the id is not his", "logged"},
        // A file action whose outcome would be stored in root's history.
        {Nobody,
         "JOBTASK\n" + Job({{"JobID", "action1"}, {"JobType", "4"}, {"ProfileID", "rootjob"},
                            {"JobFolders", "/nonexistent/x"}}),
         "no reply"},
        {Root, "log JOBTASK for job action1 refused for user 65534: the history it names is not his", "logged"},

        // His own scans: the first JOBSTART or REPORT of a fresh id makes it his, and no
        // other user's words are stored under it.
        {Nobody, "JOBSTART\n" + UsersScan + "\n/home/n", "no reply"},
        {Nobody, "REPORT\n" + UsersScan + "\t/n1\t" + Infected("/n1"), "no reply"},
        {Nobody, "JOBDONE\n0\n" + UsersScan + "\n5\n1\n0", "no reply"},
        {Nobody, "REPORT\n" + UsersOtherScan + "\t/n2\t" + Infected("/n2"), "no reply"},
        {OtherUser, "JOBSTART\n" + UsersScan + "\n/other", "no reply"},
        {OtherUser, "REPORT\n" + UsersOtherScan + "\t/o1\t" + Infected("/o1"), "no reply"},
        {Root, "log REPORT under " + UsersOtherScan + " refused for user 65533: the id is not his", "logged"},
        // The plug-ins' reports that name no job are taken.
        {Nobody, "REPORT\nMAILSCAN\tfield\t" + mail, "no reply"},
        {Nobody, "REPORT\nc-icap-report\thttp://x.test/\t{\"reason\":\"malware\"}", "no reply"},

        {Root, stored,
         "rootjob, /r1, 19\n" + UsersScan + ", /n1, 19\n" + UsersOtherScan + ", /n2, 19\n, attachment.zip, 2\n"},
        // (The on-access history's summary row is the daemon's: "SOA".)
        {Root, index, "SOA, , 0, 0\n" + UsersScan + ", /home/n, 1, 5\nSOD-9, /a|/b, 1, 10\nrootjob, /r, 0, 0\n"},
        {Root, "sql SELECT count(*) FROM ScanReport WHERE ProfileID LIKE 'SOA-%'", "1\n"},

        // Deletions: a user deletes the rows of his own scans only, never the on-access
        // history, root's or another user's.
        {Nobody, R"(DELETEREPORT
{"ReportProfileIDs":["rootjob","SOA",")" + UsersScan + R"("]})",
         "no reply"},
        {Nobody, R"(DELETEREPORT
{"FileName":"","ProfileID":"rootjob"})",
         "no reply"},
        {Nobody, R"(DELETEREPORT
{"FileName":"/s1","ProfileID":"SOA"})",
         "no reply"},
        {OtherUser, R"(DELETEREPORT
{"FileName":"","ProfileID":")" + UsersOtherScan + R"("})",
         "no reply"},
        {Root, "log DELETEREPORT of rootjob refused for user 65534: the id is not his", "logged"},
        {Root, "log DELETEREPORT of " + UsersOtherScan + " refused for user 65533: the id is not his", "logged"},
        {Root, stored, "rootjob, /r1, 19\n" + UsersOtherScan + ", /n2, 19\n, attachment.zip, 2\n"},
        {Root, index, "SOA, , 0, 0\nSOD-9, /a|/b, 1, 10\nrootjob, /r, 0, 0\n"},
        {Root, "sql SELECT count(*) FROM ScanReport WHERE ProfileID LIKE 'SOA-%'", "1\n"},
        {Nobody, R"(DELETEREPORT
{"FileName":"/n2","ProfileID":")" + UsersOtherScan + R"("})",
         "no reply"},
        {Root, stored, "rootjob, /r1, 19\n, attachment.zip, 2\n"},
    });
    EXPECT_EQ(DaemonTest::ReadLog(root).find("under c-icap-report"), std::string::npos);
}

} // namespace
