// The read-only reader against a database written by the writer.
#include "ReportRecords.h"

#include "vlavclientdb/SqliteReportReader.h"
#include "vlavclientdb/SqliteReportWriter.h"
#include "vlavclientdb/TryParse.h"

#include "testing/LogCapture.h"
#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "testing/UserProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VELTRA::SqliteReportReader;
using VELTRA::SqliteReportWriter;
using VELTRA::SqliteReport::ScanGUIReport;
using VELTRA::SqliteReport::ScanReport;

namespace {

// The user id the reading processes of ReaderAsUser run under, so that they depend on the
// permissions given to others.
constexpr uid_t Nobody = 65534;

// Keeps order and duplicates: two reports of the same file give its name twice.
std::vector<std::string> Files(const std::vector<ScanReport>& reports)
{
    std::vector<std::string> files;
    for (const auto& r : reports)
        files.push_back(r.FileName);
    return files;
}

// The tests read a small table whose ids are known in advance: SetUp stores eight rows into a new
// database for each test. The expected ids, page contents and counts below all follow from that
// list, so a row added or moved there changes them.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ids are chosen for the filters: two on-access ids in capitals and one in small
        // letters, "SO" as a near miss, and an id with a quote. Under job'1 the file /5 is stored
        // twice, as rows 5 and 7, with /6 as row 6 between them.
        SqliteReportWriter writer(db);
        // IDs 1..8 in this order.
        ASSERT_TRUE(writer.StoreList({DetectionRow("SOA-501", "/1"), DetectionRow("SOA-0", "/2"), DetectionRow("soa-x", "/3"),
                                      DetectionRow("SO", "/4"), DetectionRow("job'1", "/5"), DetectionRow("job'1", "/6"),
                                      DetectionRow("job'1", "/5"), DetectionRow("SOD-9", "/8")}));
    }
    VeltraTesting::TempDir dir;
    const std::string db = dir / "ScanReport.db";
};

TEST_F(ReaderTest, TheProfileFilterOfEveryQuery)
{
    SqliteReportReader reader(db);
    struct Case {
        const char* profile;
        int count;
    };
    // Every id beginning with "SOA" means every on-access row, in any letter case; other
    // ids, also short ones, mean exactly themselves.
    const Case cases[] = {{"SOA", 3}, {"SOA-501", 3}, {"SOAnything", 3}, {"SO", 1}, {"S", 0},
                          {"job'1", 3}, {"", 8},     {"soa-x", 1},      {"SOD", 0}};
    for (const auto& c : cases) {
        // The count and both forms of Report must agree on the filter, or a caller paging up to
        // the count would stop early or ask for empty pages.
        EXPECT_EQ(reader.ReportCount(c.profile), c.count) << c.profile;
        EXPECT_EQ(reader.Report(c.profile).size(), static_cast<std::size_t>(c.count)) << c.profile;
        EXPECT_EQ(reader.Report(c.profile, 0, 0).size(), static_cast<std::size_t>(c.count)) << c.profile;
    }
    // A file name narrows the profile further and returns both stored reports of /5. An empty name
    // lifts the file filter, giving all three rows of job'1.
    EXPECT_EQ(Files(reader.Report("job'1", "/5")), (std::vector<std::string>{"/5", "/5"}));
    EXPECT_EQ(reader.Report("job'1", "").size(), 3u);
}

TEST_F(ReaderTest, PagesAreNewestFirstAndMatchTheCount)
{
    SqliteReportReader reader(db);
    const int total = reader.ReportCount("");
    ASSERT_EQ(total, 8);
    std::vector<std::string> paged;
    // Offsets 0, 3 and 6 give pages of 3, 3 and 2 rows. Joined together they must run from id 8
    // down to 1 with none missing or repeated.
    for (int start = 0; start < total; start += 3) {
        const auto page = reader.Report("", start, 3);
        EXPECT_LE(page.size(), 3u);
        for (const auto& r : page)
            paged.push_back(std::to_string(r.ID));
    }
    EXPECT_EQ(paged, (std::vector<std::string>{"8", "7", "6", "5", "4", "3", "2", "1"}));
    // An offset equal to the count, or far past it, is an empty page and not an error.
    EXPECT_TRUE(reader.Report("", 8, 3).empty());
    EXPECT_TRUE(reader.Report("", 100, 3).empty());
    // Limit 0: every row of the profile, whatever the offset.
    EXPECT_EQ(reader.Report("SOA", 50, 0).size(), 3u);
    // Newest first the on-access rows are /3, /2, /1, so skipping one and taking one gives /2.
    EXPECT_EQ(Files(reader.Report("SOA", 1, 1)), (std::vector<std::string>{"/2"}));
}

TEST_F(ReaderTest, RowsComeBackFieldByField)
{
    SqliteReportWriter writer(db);
    // The quote in the id also checks that the value survives both storing and querying unchanged.
    ScanReport full = DetectionRow("it's", "/full");
    full.ExtendedData = "ext";
    full.Error = "err";
    full.ReportGuid = "guid";
    full.UserName = "user";
    full.Notified = true;
    full.Engine = 4;
    full.TransactionGuid = "tx";
    full.UserIp = "ip";
    full.QuarFile = "q";
    full.ArchiveName = "arc";
    ASSERT_TRUE(writer.Store(full));
    SqliteReportReader reader(db);
    auto rows = reader.Report("it's");
    ASSERT_EQ(rows.size(), 1u);
    // The database assigned the id: SetUp used 1 to 8, so this row is 9. With that set, the whole
    // record can be compared at once.
    full.ID = 9;
    EXPECT_EQ(rows[0], full);

    // Takes the id as text and returns the shorter record for display, a subset of the fields
    // stored above.
    const ScanGUIReport gui = reader.GUIReport("9");
    EXPECT_EQ(gui, (ScanGUIReport{9, "it's", "2024-05-01T13:02:03Z", 2, "err", 4, "/full", "EICAR-Test-File", "q",
                                  "arc"}));
    VeltraTesting::LogCapture log("SqliteReportReader");
    // An unknown id gives a default record and a log entry, so a caller has to compare the result
    // to tell that nothing was found.
    EXPECT_EQ(reader.GUIReport("99"), ScanGUIReport{});
    EXPECT_TRUE(log.contains("GUIReport no unique entry found for id: 99"));
}

TEST_F(ReaderTest, ColumnsWrittenByOthersAreReadLeniently)
{
    // Another program's values: text where numbers belong, a word for Notified, NULLs.
    ASSERT_TRUE(VeltraTesting::SqlQuery(db,
                                        "INSERT INTO ScanReport (ProfileID, Type, State, Notified, Engine, Sender,"
                                        " SpamScore, BlockedReason) VALUES ('other', 'one', '1,024', 'true', NULL,"
                                        " '4294967297', '7', 'x');",
                                        true)
                    .ok);
    SqliteReportReader reader(db);
    const auto rows = reader.Report("other");
    ASSERT_EQ(rows.size(), 1u);
    // Text that is no number reads as 0, while the separator in '1,024' is dropped. The word
    // 'true' is no number either, so Notified stays false. The NULL in Engine also becomes 0.
    EXPECT_EQ(rows[0].Type, 0);
    EXPECT_EQ(rows[0].State, 1024);
    EXPECT_FALSE(rows[0].Notified);
    EXPECT_EQ(rows[0].Engine, 0);
    // 4294967297 is 2^32 + 1, and its low 32 bits are 1.
    EXPECT_EQ(rows[0].Sender, 1); // truncated to 32 bits
    EXPECT_EQ(rows[0].SpamScore, 7);
    EXPECT_EQ(rows[0].BlockedReason, 0);
    // The insert gave no Date; the reader returns an empty string for it.
    EXPECT_EQ(rows[0].Date, "");
}

TEST_F(ReaderTest, ReportIdListGivesTheNewestIdOfEachFile)
{
    SqliteReportReader reader(db);
    // /5 has rows 5 and 7, of which 7 is the newer, and /6 has row 6. The ids are text, and
    // sorting them works here because they have one digit each.
    auto ids = reader.ReportIDList("job'1");
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"6", "7"}));
    // No on-access rule here: the id must match exactly.
    EXPECT_TRUE(reader.ReportIDList("SOA").empty());
}

TEST(ReaderWithoutDatabase, EveryQueryIsEmptyAndTheCountZero)
{
    VeltraTesting::TempDir dir;
    VeltraTesting::LogCapture log("SqliteReportReader");
    SqliteReportReader reader(dir / "missing.db");
    EXPECT_TRUE(log.containsPart(" FAILED to open: "));
    EXPECT_FALSE(reader.InitTableCheck());
    // Without an open database the count is 0. A query that fails on an open one gives -1 instead,
    // as ReaderWithoutTables shows.
    EXPECT_EQ(reader.ReportCount("SOA"), 0);
    EXPECT_TRUE(reader.Report("").empty());
    EXPECT_TRUE(reader.Report("", "/f").empty());
    EXPECT_TRUE(reader.Report("", 0, 10).empty());
    EXPECT_EQ(reader.GUIReport("1"), ScanGUIReport{});
    EXPECT_TRUE(reader.ReportIDList("x").empty());
    EXPECT_TRUE(log.contains("Database not initialized."));
    // The file appears: the next check opens it, but it never creates one itself.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
    // The writer creates the file, which the reader's next check then opens.
    SqliteReportWriter writer(dir / "missing.db");
    EXPECT_TRUE(reader.InitTableCheck());
    // Also 0, but now the real count of an empty table.
    EXPECT_EQ(reader.ReportCount("SOA"), 0);
}

TEST(ReaderWithoutTables, QueriesFailCleanlyAndCountMinusOne)
{
    // SQLite accepts a file of zero bytes as an empty database, so opening succeeds and the check
    // returns true although there are no tables. The failure comes with the first query.
    VeltraTesting::TempDir dir;
    const std::string db = dir / "empty.db";
    ::close(::open(db.c_str(), O_CREAT | O_WRONLY, 0644));
    SqliteReportReader reader(db);
    EXPECT_TRUE(reader.InitTableCheck());
    VeltraTesting::LogCapture log("SqliteReportReader");
    // -1 tells a failed query apart from a profile with no rows. The list queries have no such
    // mark and return an empty list, leaving the log as the sign of failure.
    EXPECT_EQ(reader.ReportCount(""), -1);
    EXPECT_TRUE(reader.Report("x", 0, 5).empty());
    EXPECT_TRUE(log.containsPart("Report() SQL FAILED: "));
    EXPECT_TRUE(log.containsPart("Report SQL FAILED: "));
    // The writer creates the tables later; the same reader sees them.
    SqliteReportWriter writer(db);
    ASSERT_TRUE(writer.Store(DetectionRow("x", "/f")));
    // The earlier failures leave the connection usable, so the reader needs no reopening after the
    // tables appear.
    EXPECT_EQ(reader.ReportCount("x"), 1);
}

TEST(TryParse, IntegerColumns)
{
    struct Case {
        const char* text;
        int32_t signedValue;
        uint32_t unsignedValue;
        bool parsed;
    };
    // Text after the digits rejects the whole value, so "12abc" is 0 and not 12. Out-of-range
    // numbers still count as parsed and wrap: "-3" as unsigned is 4294967296 - 3 = 4294967293, and
    // "4294967297" is 1 in both types.
    const Case cases[] = {{nullptr, 0, 0, false},       {"", 0, 0, false},         {"12", 12, 12, true},
                          {"-3", -3, 4294967293u, true}, {"1,000", 1000, 1000, true}, {"4294967297", 1, 1, true},
                          {"12abc", 0, 0, false},        {"true", 0, 0, false}};
    for (const auto& c : cases) {
        // Starting from 99 shows that a failed parse sets the output to 0 rather than leaving it
        // alone.
        int32_t s = 99;
        uint32_t u = 99;
        EXPECT_EQ(VELTRA::tryParse(c.text, s), c.parsed) << (c.text ? c.text : "NULL");
        VELTRA::tryParse(c.text, u);
        EXPECT_EQ(s, c.signedValue) << (c.text ? c.text : "NULL");
        EXPECT_EQ(u, c.unsignedValue) << (c.text ? c.text : "NULL");
    }
}

// Ordinary users (the GUI, the command-line client) read with their own read-only
// connection while the daemon, as root, writes; and when the daemon is not running.
TEST(ReaderAsUser, ReadsWhileRootWritesAndAfterTheWriterClosed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to read as another user";
    // The folder is then opened to mode 0755, as the other user must be able to pass through it to
    // reach the database.
    VeltraTesting::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string db = dir / "ScanReport.db";
    constexpr int Batches = 60;
    constexpr int PerBatch = 20;
    // Held by pointer so that the test can close the writer halfway and go on.
    auto writer = std::make_unique<SqliteReportWriter>(db);
    // The database and its tables must exist before the reading process opens them.
    ASSERT_TRUE(writer->InitTableCheck());

    // Exit code 0: every read succeeded, the count never went back and reached the end.
    VeltraTesting::UserProcess reading(Nobody, [&](const std::function<void()>& ready) {
        // Opened inside the callback, so the connection is made with the user's rights and not
        // root's.
        SqliteReportReader reader(db);
        ready();
        int last = 0;
        // A limit on the loop, so that a reader which never sees the last batch ends with code 13
        // instead of hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // A failed query is caught here too: it returns -1, which is below any earlier count
            // since last starts at 0.
            const int count = reader.ReportCount("SOA");
            if (count < last)
                return 11;
            // Rows only ever arrive, so a page read after the count holds at least as many.
            const std::size_t page = reader.Report("SOA", 0, 5).size();
            // With a count of 20 the page must hold exactly 5 rows; with 0 it may hold 0 to 5, as
            // a batch can arrive between the two calls. A failed page query returns no rows and
            // ends here once the count is above 0.
            if (page > 5 || page < static_cast<std::size_t>(std::min(count, 5)))
                return 12;
            last = count;
            // The end is 60 * 20 = 1200 rows.
            if (last == Batches * PerBatch)
                return 0;
        }
        return 13;
    });
    // Each batch is one StoreList call, so the reader meets many separate writes while it polls.
    for (int b = 0; b < Batches; ++b) {
        std::vector<ScanReport> batch(PerBatch, DetectionRow("SOA-1", "/f"));
        ASSERT_TRUE(writer->StoreList(batch));
    }
    // Waited for before the writer closes, so this part covers reading beside an open writer.
    EXPECT_EQ(reading.wait(), 0);

    writer.reset();
    // The daemon is gone; a user still opens and reads the database.
    VeltraTesting::UserProcess later(Nobody, [&](const std::function<void()>&) {
        // In WAL mode a user who can't write to the folder needs the -wal and -shm files to be
        // there already, so this depends on the writer leaving them behind when it closes.
        SqliteReportReader reader(db);
        return reader.ReportCount("") == Batches * PerBatch ? 0 : 14;
    });
    EXPECT_EQ(later.wait(), 0);
}

} // namespace
