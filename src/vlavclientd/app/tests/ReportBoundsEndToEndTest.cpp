// What a user other than root (uid 65534 and his neighbours) makes the real vlavclientd
// store in root's report database stays bounded: a report's path and detection name are
// stored cut with a mark (the detection is kept), a file action's path and job text, a
// scan's and a deletion's paths past their bound are refused; the rows he adds come at a
// bounded rate in rows and in bytes, while root's and other users' are stored in full; and
// past his bound of stored bytes his own oldest rows go, never root's, another user's or
// the on-access history's that is not his.
#include "WordsTestSupport.h"

#include "testing/UserProcess.h"

#include <Poco/UUIDGenerator.h>


// Named, as the sources of the tests are compiled in batches: its helpers' names are its own.
namespace ReportBoundsTests {
namespace {

using namespace Words;

// More users besides 65534.
constexpr uid_t Neighbour = 65533;
constexpr uid_t Third = 65532;
constexpr uid_t Fourth = 65531;

std::string Infected(const std::string& path, const std::string& virus = "EICAR-Test-File")
{
    return "INFECTED\tEngineA : " + path + " : " + virus;
}

// A fresh id of the front ends' own scans.
std::string ScanId() { return "SOD-" + Poco::UUIDGenerator::defaultGenerator().createRandom().toString(); }

// A path of `bytes` bytes below "/x".
std::string LongPath(std::size_t bytes, char fill = 'p') { return "/x/" + std::string(bytes - 3, fill); }

// A local file action (a user's always is one), by default the deletion of a file that
// does not exist (its outcome is stored all the same).
std::string DeleteFile(const std::string& id, const std::string& path, const Keys& more = {})
{
    Keys job{{"JobID", id}, {"JobType", "6"}, {"JobFolders", path}, {"IsLocalJob", "TRUE"}};
    for (const auto& [key, value] : more)
        job[key] = value;
    return "JOBTASK\n" + Job(job);
}

std::string CountOf(const std::string& where) { return "sql SELECT count(*) FROM ScanReport WHERE " + where; }

long long Count(const std::string& database, const std::string& where)
{
    const std::string shown = Rows(database, "SELECT count(*) FROM ScanReport WHERE " + where);
    try {
        return std::stoll(shown);
    } catch (const std::exception&) {
        return -1;
    }
}

// The lines of the log that hold `text`.
std::size_t LinesWith(const std::string& log, const std::string& text)
{
    std::size_t lines = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++lines;
    return lines;
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Requests sent one after the other by a child process of `uid`, as fast as the daemon
// takes them; each has been served when the next goes (the daemon closes the connection
// after the command ran).
class Flood {
public:
    Flood(const std::string& socket, uid_t uid, std::vector<std::string> requests)
        : m_child(uid, [socket, requests](const std::function<void()>& ready) {
              ready();
              for (const auto& request : requests)
                  DaemonTest::Request(socket, request);
              return 0;
          })
    {
    }
    int wait() { return m_child.wait(); }

private:
    VeltraTesting::UserProcess m_child;
};

class ReportBounds : public WordsTest {};

TEST_F(ReportBounds, AUsersReportIsStoredWithItsLongTextsCutAndMarked)
{
    // What a cut text looks like: the most of its start, in whole UTF-8 characters, that
    // fits into `bytes` with the mark.
    const auto cut = [](const std::string& text, std::size_t bytes) {
        for (std::size_t kept = bytes; kept > 0; --kept) {
            if ((static_cast<unsigned char>(text[kept]) & 0xc0) == 0x80)
                continue;
            const std::string shown = text.substr(0, kept) + "\xe2\x80\xa6[" + std::to_string(text.size() - kept) +
                                      " bytes cut]";
            if (shown.size() <= bytes)
                return shown;
        }
        return std::string();
    };
    // UTF-8 of two bytes a character: the cut may not split one.
    const std::string accented = "/x/" + [] {
        std::string text;
        for (int i = 0; i < 10000; ++i)
            text += "\xc3\xa9";
        return text;
    }();

    struct Case {
        const char* name;
        uid_t uid;
        std::string path;
        std::string virus;
        std::string storedPath;
        std::string storedVirus;
    };
    const std::string deep = LongPath(30000);
    const std::vector<Case> cases{
        {"a 30,000-byte path", Nobody, deep, "EICAR-Test-File", cut(deep, 4096), "EICAR-Test-File"},
        {"a path of 4096 bytes", Nobody, LongPath(4096), "EICAR-Test-File", LongPath(4096), "EICAR-Test-File"},
        {"a path of 4097 bytes", Nobody, LongPath(4097), "EICAR-Test-File", cut(LongPath(4097), 4096),
         "EICAR-Test-File"},
        {"whole characters", Nobody, accented, "EICAR-Test-File", cut(accented, 4096), "EICAR-Test-File"},
        {"a long detection name", Nobody, "/x/v", std::string(5000, 'V'), "/x/v", cut(std::string(5000, 'V'), 1024)},
        {"another user's", Neighbour, deep, "EICAR-Test-File", cut(deep, 4096), "EICAR-Test-File"},
        // Root's own scans are bounded by the message only.
        {"root's", Root, deep, "EICAR-Test-File", deep, "EICAR-Test-File"},
    };
    for (const auto& c : cases) {
        const std::string id = ScanId();
        Run({
            {c.uid, "REPORT\n" + id + "\t" + c.path + "\t" + Infected(c.path, c.virus), "no reply"},
            {Root, CountOf("ProfileID = '" + id + "'"), "1\n"},
        });
        const auto stored = VeltraTesting::SqlQuery(
            database, "SELECT FileName, VirusName, State FROM ScanReport WHERE ProfileID = '" + id + "'");
        ASSERT_TRUE(stored.ok && stored.rows.size() == 1) << c.name << ": " << stored.error;
        EXPECT_EQ(stored.rows[0][0].value_or("NULL"), c.storedPath) << c.name;
        EXPECT_EQ(stored.rows[0][1].value_or("NULL"), c.storedVirus) << c.name;
        // The detection is kept; the file is not there (19, no action could be taken).
        EXPECT_EQ(stored.rows[0][2].value_or("NULL"), "19") << c.name;
    }
}

TEST_F(ReportBounds, AUsersLongPathsInJobsScopesAndDeletionsAreRefused)
{
    const std::string scan = ScanId();
    const std::string tooLong = LongPath(4097);
    const std::string longest = LongPath(4096);
    Run({
        // A file action names one path of at most 4096 bytes, and its whole text is at most
        // 16 KiB.
        {Nobody, DeleteFile("fa-long", tooLong), "no reply"},
        {Root, "log JOBTASK for job fa-long refused for user 65534: a path of it is longer than 4096 bytes", "logged"},
        {Nobody, DeleteFile("fa-quarantine", "/x/q", {{"JobType", "3"}, {"QuarantinePath", tooLong}}), "no reply"},
        {Root, "log JOBTASK for job fa-quarantine refused for user 65534: a path of it is longer than 4096 bytes",
         "logged"},
        {Nobody, DeleteFile("fa-text", "/x/t", {{"VirusName", std::string(17000, 'V')}}), "no reply"},
        {Root, "log JOBTASK for job fa-text refused for user 65534: the file action's text is longer than 16384 bytes",
         "logged"},
        {Nobody, DeleteFile("fa-longest", longest), "no reply"},
        {Root, CountOf("FileName = '" + longest + "'"), "1\n"},
        {Root, CountOf("FileName = '" + tooLong + "' OR FileName LIKE '/x/q%' OR FileName = '/x/t'"), "0\n"},
        // Each path of a scan job or of a scan's scope is at most 4096 bytes.
        {Nobody,
         "JOBTASK\n" + Job({{"JobID", "scan-long"}, {"JobType", "2"}, {"IntervalMode", "9"},
                            {"JobFolders", "/a|" + tooLong + "|/b"}}),
         "no reply"},
        {Root, "log JOBTASK for job scan-long refused for user 65534: a path of it is longer than 4096 bytes",
         "logged"},
        {Nobody, "JOBSTART\n" + scan + "\n/a|" + tooLong, "no reply"},
        {Root, "log JOBSTART for job " + scan + " refused for user 65534: a path of its scope is longer than 4096 bytes",
         "logged"},
        {Nobody, "JOBSTART\n" + scan + "\n/a|" + longest, "no reply"},
        {Root, "sql SELECT length(Scope) FROM ScanReportGroup WHERE ProfileID = '" + scan + "'", "4099\n"},
        // No stored path is longer, so no deletion names one.
        {Nobody, "REPORT\n" + scan + "\t/x/r\t" + Infected("/x/r"), "no reply"},
        {Root, CountOf("ProfileID = '" + scan + "'"), "1\n"},
        {Nobody, "DELETEREPORT\n{\"FileName\":\"" + tooLong + "\",\"ProfileID\":\"" + scan + "\"}", "no reply"},
        {Root, "log DELETEREPORT of " + scan + " refused for user 65534: its file name is longer than 4096 bytes",
         "logged"},
        {Root, CountOf("ProfileID = '" + scan + "'"), "1\n"},
        // A report's path is stored within the bound, so its deletion names it.
        {Nobody, "REPORT\n" + scan + "\t" + LongPath(30000) + "\t" + Infected(LongPath(30000)), "no reply"},
        {Root, CountOf("ProfileID = '" + scan + "'"), "2\n"},
    });
    const std::string stored = VeltraTesting::SqlValueOf(
        database, "SELECT FileName FROM ScanReport WHERE ProfileID = '" + scan + "' AND FileName <> '/x/r'");
    ASSERT_EQ(stored.size(), 4096u);
    Run({
        {Nobody, "DELETEREPORT\n{\"FileName\":\"" + stored + "\",\"ProfileID\":\"" + scan + "\"}", "no reply"},
        {Root, "sql SELECT FileName FROM ScanReport WHERE ProfileID = '" + scan + "'", "/x/r\n"},
        // Root is bounded by the message only.
        {Root, DeleteFile("fa-root", tooLong), "no reply"},
        {Root, CountOf("FileName = '" + tooLong + "'"), "1\n"},
    });
    // The scan job with the long path was not taken.
    EXPECT_EQ(Shown(Send(Root, "GETTASK\n"), started), "no reply");
}

// The rates are short here: 10 rows and 30,000 bytes a minute.
class ReportRates : public WordsTest {
protected:
    std::string settings() const override { return "ReportRowsPerMinute = 10\nReportBytesPerMinute = 30000\n"; }
};

TEST_F(ReportRates, AUsersRowsComeAtABoundedRateWhileRootsAndOtherUsersAreStoredInFull)
{
    // 65534 floods small reports and file actions (the row bound holds him), 65532 reports
    // with 30,000-byte paths (the byte bound holds him), root's scan of 65531's job reports
    // many detections (his bound holds them); root's own scan and 65533 report within their
    // bounds meanwhile.
    const std::string mine = ScanId();
    const std::string big = ScanId();
    const std::string neighbours = ScanId();
    const std::string roots = "SOD-root-scan";
    std::vector<std::string> small;
    for (int i = 0; i < 60; ++i) {
        small.push_back("REPORT\n" + mine + "\t/n/" + std::to_string(i) + "\t" + Infected("/n/" + std::to_string(i)));
        if (i % 3 == 0)
            small.push_back(DeleteFile("fa-" + std::to_string(i), "/n/action-" + std::to_string(i)));
    }
    std::vector<std::string> large;
    for (int i = 0; i < 30; ++i) {
        const std::string path = "/b/" + std::to_string(i) + LongPath(30000);
        large.push_back("REPORT\n" + big + "\t" + path + "\t" + Infected(path));
    }
    // 65531's local job, whose scan the daemon runs and reports on as root.
    const std::string job = "fourth-job";
    ASSERT_EQ(Shown(Send(Fourth, "JOBTASK\n" + Job({{"JobID", job}, {"JobType", "2"}, {"IntervalMode", "9"},
                                                     {"Periodic", "2099-01-01T00:00:00"}, {"JobFolders", data}})),
                    started),
              "no reply");
    const auto start = Clock::now();
    Flood flood(daemon.SocketPath(), Nobody, small);
    Flood bigFlood(daemon.SocketPath(), Third, large);
    for (int i = 0; i < 50; ++i)
        Send(Root, "REPORT\n" + roots + "\t/r/" + std::to_string(i) + "\t" + Infected("/r/" + std::to_string(i)));
    for (int i = 0; i < 30; ++i)
        Send(Root, "REPORT\n" + job + "\t/j/" + std::to_string(i) + "\t" + Infected("/j/" + std::to_string(i)));
    for (int i = 0; i < 8; ++i)
        Send(Neighbour,
             "REPORT\n" + neighbours + "\t/m/" + std::to_string(i) + "\t" + Infected("/m/" + std::to_string(i)));
    EXPECT_EQ(flood.wait(), 0);
    EXPECT_EQ(bigFlood.wait(), 0);
    // Every file action taken has run before root's last (its id sorts after theirs), and
    // its outcome is stored by the time root's report after it is.
    Run({
        {Root, DeleteFile("zz-root-last", "/r/last"), "no reply"},
        {Root, CountOf("FileName = '/r/last'"), "1\n"},
        {Root, "REPORT\n" + roots + "\t/r/end\t" + Infected("/r/end"), "no reply"},
        {Root, CountOf("FileName = '/r/end'"), "1\n"},
    });
    const double seconds = SecondsSince(start);

    EXPECT_EQ(Count(database, "ProfileID = '" + roots + "' AND FileName GLOB '/r/[0-9]*'"), 50);
    EXPECT_EQ(Count(database, "ProfileID = '" + neighbours + "'"), 8);
    // A minute's worth at once, the refill since, and one request's rows beyond.
    for (const std::string& rows : {std::string("FileName GLOB '/n/*'"), "ProfileID = '" + job + "'"}) {
        const long long his = Count(database, rows);
        EXPECT_GE(his, 1) << rows;
        EXPECT_LE(his, 10 + static_cast<long long>(seconds * 10 / 60) + 1) << rows << ": " << seconds << " s";
    }
    const long long bigRows = Count(database, "ProfileID = '" + big + "'");
    EXPECT_GE(bigRows, 1);
    EXPECT_LE(bigRows * 4096, 30000 + static_cast<long long>(seconds * 500) + 4500) << bigRows << " rows in "
                                                                                      << seconds << " s";
    // One line a minute for each user held back.
    const std::string log = DaemonTest::ReadLog(root);
    for (const uid_t uid : {Nobody, Third, Fourth}) {
        const std::size_t lines = LinesWith(log, " of user " + std::to_string(uid) + " refused: he added more than");
        EXPECT_GE(lines, 1u) << uid;
        EXPECT_LE(lines, 1u + static_cast<std::size_t>(seconds / 60)) << uid;
    }
    EXPECT_EQ(LinesWith(log, " of user 65533 refused: he added more than"), 0u);
}

// Each user may keep 30,000 bytes of rows.
class StoredReports : public WordsTest {
protected:
    std::string settings() const override { return "MaxReportBytesPerUser = 30000\n"; }
};

TEST_F(StoredReports, PastHisBoundAUsersOwnOldestRowsGoAndNoOneElses)
{
    const std::string mine = ScanId();
    const std::string neighbours = ScanId();
    const std::string path(1000, 'q');
    const auto report = [&](const std::string& id, const std::string& file) {
        return "REPORT\n" + id + "\t" + file + "\t" + Infected(file);
    };
    std::vector<Step> before{
        // Root's on-access history and root's own scan.
        {Root, report("SOA-0", "/root/soa-1"), "no reply"},
        {Root, report("SOA-0", "/root/soa-2"), "no reply"},
        {Root, report("SOD-root-scan", "/root/sod-1"), "no reply"},
    };
    for (int i = 0; i < 5; ++i)
        before.push_back({Neighbour, report(neighbours, "/m/" + std::to_string(i) + path), "no reply"});
    // His file actions on his on-access detections: their outcomes are his rows in the
    // on-access history.
    for (int i = 0; i < 3; ++i)
        before.push_back({Nobody, DeleteFile("fa-soa-" + std::to_string(i), "/gone/soa-" + std::to_string(i),
                                             {{"ProfileID", "SOA"}}),
                          "no reply"});
    before.push_back({Root, CountOf("FileName GLOB '/gone/soa-*'"), "3\n"});
    before.push_back({Root, CountOf("FileName GLOB '/gone/soa-*' AND ProfileID GLOB 'SOA-*'"), "3\n"});
    before.push_back({Root, CountOf("ProfileID = '" + neighbours + "'"), "5\n"});
    Run(before);

    // 60 reports of about 1,200 bytes each: twice what he may keep.
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i)
        many.push_back(report(mine, "/n/" + std::to_string(100 + i) + "/" + path));
    Flood flood(daemon.SocketPath(), Nobody, many);
    EXPECT_EQ(flood.wait(), 0);
    Run({
        {Root, CountOf("FileName GLOB '/n/159/*'"), "1\n"},
        {Root, "log oldest report rows of user 65534 deleted", "logged"},
        // His oldest rows went first: his file actions' outcomes.
        {Root, CountOf("FileName GLOB '/gone/soa-*'"), "0\n"},
    });
    // What he keeps is his newest, within his bound.
    std::vector<int> kept;
    const auto rows = VeltraTesting::SqlQuery(database, "SELECT FileName FROM ScanReport WHERE ProfileID = '" + mine +
                                                            "' ORDER BY ID");
    ASSERT_TRUE(rows.ok) << rows.error;
    for (const auto& row : rows.rows)
        kept.push_back(std::stoi(row[0].value_or("/n/0/").substr(3)));
    ASSERT_FALSE(kept.empty());
    EXPECT_GE(kept.size(), 10u);
    EXPECT_LE(kept.size() * 1000, 30000u);
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], 160 - static_cast<int>(kept.size() - i)) << i;
    // Root's on-access history and scan, and the other user's rows, are all there.
    Run({
        {Root, CountOf("FileName GLOB '/root/*'"), "3\n"},
        {Root, CountOf("ProfileID = '" + neighbours + "'"), "5\n"},
        {Root, "log oldest report rows of user 65533 deleted", "not logged"},
    });
}

} // namespace
} // namespace ReportBoundsTests
