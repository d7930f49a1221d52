// The read-only job-index reader against a database written by the daemon's writer.
#include "ReportRecords.h"

#include "vlavclientdb/SqliteReportIndexReader.h"
#include "vlavclientdb/SqliteReportWriter.h"

#include "testing/LogCapture.h"
#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

using VELTRA::SqliteReportIndexReader;
using VELTRA::SqliteReportWriter;
using Row = VELTRA::SqliteReportIndex::ScanReportIndex;

namespace {

// Fills the columns the tests don't vary: scope "/home", state 1, 10 files, no suspicious ones and
// an empty SentToHQS. TimeStamp is not given and keeps its default.
Row Job(const std::string& id, const std::string& start, const std::string& end, int64_t viruses = 0)
{
    return Row{id, start, end, "/home", 1, 10, viruses, 0, ""};
}

// Keeps the order the reader returned, so comparing the result with a list also checks the order
// unless the test sorts both sides first.
std::vector<std::string> Ids(const std::vector<Row>& rows)
{
    std::vector<std::string> ids;
    for (const auto& r : rows)
        ids.push_back(r.ProfileID);
    return ids;
}

// Each test gets its own temporary folder, so rows from one test can't decide which job is last in
// another. No database exists until a test calls store() or opens a writer itself; one test relies
// on that to start the reader first.
class IndexReaderTest : public ::testing::Test {
protected:
    // Opens a writer for this call and closes it on return, so the rows are on disk before the
    // next query. An empty list still makes the database with its tables. A failed ASSERT_TRUE
    // leaves this helper but not the test that called it.
    void store(std::initializer_list<Row> rows)
    {
        SqliteReportWriter writer(db);
        for (const auto& row : rows)
            ASSERT_TRUE(writer.Store(row));
    }
    // Must stay declared before db, whose initializer uses it.
    VeltraTesting::TempDir dir;
    const std::string db = dir / "ScanReport.db";
};

TEST_F(IndexReaderTest, TheLastJobIsTheOneThatEndedLast)
{
    // Without this the reader's constructor would find no file to open and the empty result below
    // would prove nothing about an empty table.
    store({});
    SqliteReportIndexReader reader(db);
    EXPECT_TRUE(reader.ReportLastIndex("").empty());

    // A running job (no end yet) is the last only while no job has finished.
    store({Job("SOD-running", "2024-05-03T10:00:00Z", "")});
    EXPECT_EQ(Ids(reader.ReportLastIndex("")), std::vector<std::string>{"SOD-running"});
    // job-b is stored between the other two and starts before SOD-running, yet its end of 09:30 on
    // 2 May is the latest. Neither storing order nor start date decides, and the running job's
    // empty end now loses to a finished one.
    store({Job("SOD-a", "2024-05-01T10:00:00Z", "2024-05-01T11:00:00Z", 2),
           Job("job-b", "2024-05-02T09:00:00Z", "2024-05-02T09:30:00Z"),
           Job("SOD-c", "2024-04-30T10:00:00Z", "2024-04-30T12:00:00Z")});
    const auto last = reader.ReportLastIndex("");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0], Job("job-b", "2024-05-02T09:00:00Z", "2024-05-02T09:30:00Z"));
    // The prefix takes job-b out of the choice. Of the SOD jobs left, SOD-a ended on 1 May, SOD-c
    // on 30 April, and SOD-running has no end.
    EXPECT_EQ(Ids(reader.ReportLastIndex("SOD")), std::vector<std::string>{"SOD-a"});
    EXPECT_EQ(reader.ReportLastIndex("SOD")[0].VirusCount, 2);

    // Two jobs that ended in the same second: the one stored later.
    for (const char* id : {"SOD-first", "SOD-second", "SOD-third"}) {
        // 09:45 is later than job-b's 09:30, so the tie is among the rows of this loop alone, and
        // each new row must take over from the one before.
        store({Job(id, "2024-05-02T09:40:00Z", "2024-05-02T09:45:00Z")});
        EXPECT_EQ(Ids(reader.ReportLastIndex("")), std::vector<std::string>{id});
    }
}

// The command line's last scan: the same rule as ReportLastIndex, on-access rows left out.
TEST_F(IndexReaderTest, TheLastScanJobLeavesTheOnAccessHistoryOutAndBreaksTiesLikeTheLastIndex)
{
    store({});
    SqliteReportIndexReader reader(db);
    EXPECT_TRUE(reader.ReportLastJob().empty());
    // This summary row is finished and would win by its end date, so an empty result shows it is
    // filtered out rather than outranked.
    store({Job("SOA", "2024-05-09T00:00:00Z", "2024-05-09T23:00:00Z")});
    EXPECT_TRUE(reader.ReportLastJob().empty());
    store({Job("SOD-running", "2024-05-03T10:00:00Z", "")});
    EXPECT_EQ(Ids(reader.ReportLastJob()), std::vector<std::string>{"SOD-running"});
    // SOA-1 has the latest end but counts as on-access history. SOAP-1 begins with the same three
    // letters and still counts as a scan job, so the filter must not drop everything that starts
    // with "SOA". It wins over job-a by ending a day later.
    store({Job("job-a", "2024-05-01T10:00:00Z", "2024-05-01T11:00:00Z"),
           Job("SOA-1", "2024-05-08T10:00:00Z", "2024-05-08T11:00:00Z"),
           Job("SOAP-1", "2024-05-02T10:00:00Z", "2024-05-02T11:00:00Z")});
    EXPECT_EQ(Ids(reader.ReportLastJob()), std::vector<std::string>{"SOAP-1"});
    // Jobs that ended in the same second: the one stored later, by both queries.
    for (const char* id : {"SOD-first", "job-second", "SOD-third"}) {
        // 23:45 is past the 23:00 end of the SOA row, so ReportLastIndex, which does consider
        // on-access rows, must agree. The mixed ids rule out a tie broken by name: byte order
        // would keep job-second in the third round, and order without letter case would keep
        // SOD-first in the second.
        store({Job(id, "2024-05-09T23:40:00Z", "2024-05-09T23:45:00Z")});
        EXPECT_EQ(Ids(reader.ReportLastJob()), std::vector<std::string>{id});
        EXPECT_EQ(Ids(reader.ReportLastIndex("")), std::vector<std::string>{id});
    }
}

TEST_F(IndexReaderTest, APrefixSelectsWithLikeAndBindsItsText)
{
    store({Job("SOD-1", "1", "1"), Job("sod-2", "2", "2"), Job("SODA", "3", "3"), Job("job'1", "4", "4"),
           Job("ScanX", "5", "5"), Job("SOA", "6", "6")});
    SqliteReportIndexReader reader(db);
    struct Case {
        const char* prefix;
        std::vector<std::string> ids;
    };
    // The prefix acts as a LIKE pattern: ASCII letter case is ignored, "_" stands for one
    // character and "%" for any run. "S_D" therefore finds SOD-1, sod-2 and SODA, and "S%X" finds
    // ScanX. Quotes are plain text because the value is bound, so the last case looks for an id
    // beginning with that text and finds none.
    for (const Case& c : {Case{"", {"SOD-1", "sod-2", "SODA", "job'1", "ScanX", "SOA"}},
                          Case{"SOD", {"SOD-1", "sod-2", "SODA"}},
                          Case{"sod-", {"SOD-1", "sod-2"}},
                          Case{"S_D", {"SOD-1", "sod-2", "SODA"}},
                          Case{"S%X", {"ScanX"}},
                          Case{"job'", {"job'1"}},
                          Case{"' OR 1=1 --", {}}}) {
        auto ids = Ids(reader.ReportIndex(c.prefix));
        // Both sides are sorted because this test makes no claim about the order of ReportIndex.
        std::sort(ids.begin(), ids.end());
        auto expected = c.ids;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected) << c.prefix;
    }
}

TEST_F(IndexReaderTest, CountsOfOneJobOrOfAll)
{
    store({Job("SOD-1", "1", "1", 3), Job("SOD-2", "2", "2", 4), Job("job", "3", "3")});
    SqliteReportIndexReader reader(db);
    EXPECT_EQ(reader.ReportCount(""), 3u);
    EXPECT_EQ(reader.ReportCount("SOD-2"), 1u);
    // The counts take an exact id, unlike ReportIndex and ReportLastIndex, where "SOD" would match
    // both SOD jobs.
    EXPECT_EQ(reader.ReportCount("SOD"), 0u);
    EXPECT_EQ(reader.ReportVirusCount(""), 7u);
    EXPECT_EQ(reader.ReportVirusCount("SOD-1"), 3u);
    // An id without rows gives a sum of 0, the same as a job that found nothing.
    EXPECT_EQ(reader.ReportVirusCount("unknown"), 0u);
}

TEST_F(IndexReaderTest, GroupsListOnAccessReportsAsRowsOfTheirOwn)
{
    // The SOA summary row is stored to show that it doesn't appear among the groups; the on-access
    // run below appears under its own id instead.
    store({Job("SOD-1", "2024-05-01T10:00:00Z", "2024-05-01T11:00:00Z"), Job("SOA", "2024-06-01T00:00:00Z", "x")});
    {
        SqliteReportWriter writer(db);
        auto report = DetectionRow("SOA-501", "/infected");
        report.Date = "2024-05-02T08:00:00Z";
        ASSERT_TRUE(writer.Store(report));
        // A detection of an ordinary job adds no group of its own: SOD-1 is listed once, from its
        // index row.
        ASSERT_TRUE(writer.Store(DetectionRow("SOD-1", "/not-a-group")));
    }
    SqliteReportIndexReader reader(db);
    const auto groups = reader.ReportGroups();
    ASSERT_EQ(groups.size(), 2u);
    // This row is built from the detection itself, as SOA-501 has no index row. The report's date
    // serves as start, end and time stamp, the scope is empty, and one report gives counts of 1.
    EXPECT_EQ(groups[0], (Row{"SOA-501", "2024-05-02T08:00:00Z", "2024-05-02T08:00:00Z", "", 2, 1, 1, 1, "0",
                              "2024-05-02T08:00:00Z"}));
    EXPECT_EQ(groups[1].ProfileID, "SOD-1");
    EXPECT_FALSE(groups[1].TimeStamp.empty());
}

TEST_F(IndexReaderTest, NumbersReadWithThousandsSeparatorsAndOtherTextAsZero)
{
    store({Job("a", "1", "1"), Job("b", "2", "2")});
    // SQLite keeps text that doesn't convert to a number even in an INT column, so these values
    // reach the reader as text.
    ASSERT_TRUE(VeltraTesting::SqlQuery(db,
                                        "UPDATE ScanReportGroup SET State = '1,000', VirusCount = 'many' "
                                        "WHERE ProfileID = 'a'; UPDATE ScanReportGroup SET State = 'x' WHERE ProfileID = 'b';",
                                        true)
                    .ok);
    SqliteReportIndexReader reader(db);
    auto rows = reader.ReportIndex("");
    // Sorted by id so that rows[0] is "a" and rows[1] is "b", whatever order the query gave.
    std::sort(rows.begin(), rows.end(), [](const Row& l, const Row& r) { return l.ProfileID < r.ProfileID; });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].State, 1000);
    EXPECT_EQ(rows[0].VirusCount, 0);
    EXPECT_EQ(rows[1].State, 0);
}

// The GUI may start before the daemon made the database: the reader opens it once it exists.
TEST_F(IndexReaderTest, ADatabaseMadeAfterTheFirstUseIsOpenedByTheCheck)
{
    // Has to exist before the reader, whose constructor already tries to open the file and logs
    // the failure.
    VeltraTesting::LogCapture log("SqliteReportIndexReader");
    SqliteReportIndexReader reader(db);
    EXPECT_TRUE(log.containsPart(" FAILED to open: "));
    EXPECT_TRUE(reader.ReportLastIndex("").empty());
    EXPECT_TRUE(log.contains("Database not initialized."));
    EXPECT_FALSE(reader.InitTableCheck());

    store({Job("SOD-late", "1", "2")});
    // The same reader object recovers here; no new one is needed once the file is there.
    ASSERT_TRUE(reader.InitTableCheck());
    EXPECT_EQ(Ids(reader.ReportLastIndex("")), std::vector<std::string>{"SOD-late"});
    // Open stays open: the check does not open it again.
    EXPECT_TRUE(reader.InitTableCheck());
}

TEST_F(IndexReaderTest, TheProcessWideReaderUsesTheInstallationsDatabase)
{
    // The root and its database are prepared before instance() is called, as the reader it returns
    // works on the path below this root.
    VeltraTesting::TempRoot root;
    {
        SqliteReportWriter writer(root("/usr/local/share/ScanReport.db"));
        ASSERT_TRUE(writer.Store(Job("SOD-root", "1", "2")));
    }
    SqliteReportIndexReader* reader = SqliteReportIndexReader::instance();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader, SqliteReportIndexReader::instance());
    EXPECT_EQ(reader->path(), root("/usr/local/share/ScanReport.db"));
    EXPECT_EQ(Ids(reader->ReportIndex("")), std::vector<std::string>{"SOD-root"});
}

} // namespace
