// The report words against the real vlavclientd under a temporary root, as root and as
// another user: report lines and lists taken in, the reports of jobs, the users' report
// queues, and stored reports deleted.
#include "WordsTestSupport.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"

namespace {

using namespace Words;

std::string Infected(const std::string& path) { return "INFECTED\tEngineA : " + path + " : EICAR-Test-File"; }

// The same inside a JSON string.
std::string InfectedInJson(const std::string& path) { return "INFECTED\\tEngineA : " + path + " : EICAR-Test-File"; }

// A report's text as a job sends it in FULLREPORT.
std::string Report(const Keys& keys) { return Part(keys, false); }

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
        {Nobody, "REPORT\nSOD-r\t/r2\t" + Infected("/r2"), "no reply"},
        {Root, "REPORT\nno report", "no reply"},
        {Root, "REPORTLIST\n" + list, "no reply"},
        // The GUI's scans send theirs as the desktop user.
        {Nobody, std::string("REPORTLIST\n") + R"({"REPORTLIST\n":["SOD-n\t/n1\t)" + InfectedInJson("/n1") + R"("]})",
         "no reply"},
        // The member's name is the command word with its line feed.
        {Root, R"(REPORTLIST
{"REPORTLIST":["SOD-x\t/x\tINFECTED\tEngineA : /x : V"]})",
         "no reply"},
        {Root, "REPORTLIST\n[\"no object\"]", "no reply"},
        {Root, "REPORTLIST\nno JSON", "no reply"},
        // The files are gone: each report records that no action could be taken (19).
        {Root, rows(), "SOD-r, /r1, 19\nSOD-r, /r2, 19\nSOD-l, /l1, 19\nSOD-l, /l2, 19\nSOD-n, /n1, 19\n"},
        {Root, "log failed to parse report no report", "logged"},
        {Root, "log command 43 failed: ", "logged"},
    });
}

TEST_F(ReportWords, JobReportsReachTheDatabaseAndTheirUsersGui)
{
    const Keys guiReport{{"ReportType", "1"},         {"ProfileID", "SOD-g"}, {"FileName", "/g1"},
                         {"TransactionGUID", "GUI-1"}, {"UserID", "65534"},   {"State", "6"}};
    const Keys otherReport{{"ReportType", "1"}, {"ProfileID", "job-7"}, {"FileName", "/j1"}, {"State", "5"}};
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
        // A user's job report is his, whatever user it names.
        {Nobody, "FULLREPORT\nx\n" + Report({{"ReportType", "1"}, {"ProfileID", "SOD-h"}, {"FileName", "/h1"},
                                              {"TransactionGUID", "GUI-2"}, {"UserID", "0"}}),
         "no reply"},
        {Root, "GETJOBREPORT\n0", "no reply"},
        {Root, "GETJOBREPORT\n65,534",
         Part({{"ReportType", "1"}, {"ProfileID", "SOD-h"}, {"FileName", "/h1"}, {"TransactionGUID", "GUI-2"},
               {"UserID", "65534"}},
              true) +
             "\n"},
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
        // One file of a job, as the history's report list asks (as the desktop user).
        {Nobody, R"(DELETEREPORT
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

} // namespace
