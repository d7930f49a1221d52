// The storage run over the report queue: rows, pages, the on-access summary, and what
// happens to reports while the database cannot be written.
#include "vlavclientd/ReportStorageCycle.h"

#include "testing/LogCapture.h"
#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <regex>

using namespace VELTRA;
using VeltraTesting::SqlQuery;
using VeltraTesting::SqlRow;
using VeltraTesting::SqlValue;
using VeltraTesting::SqlValueOf;

namespace {

// Sets just three fields and leaves the rest of the ReportKeys unset, so a test can see what the
// storage run stores for a missing value. Profile and file may be empty strings.
std::shared_ptr<ISettings> NewReport(int type, const std::string& profile, const std::string& file)
{
    auto report = std::make_shared<MapSetting>(ReportKeys);
    report->setEnum("ReportType", type);
    report->setString("ProfileID", profile);
    report->setString("FileName", file);
    return report;
}

// Holds the database's write lock while it lives, as another writer would.
class WriteLock {
public:
    // Opens without SQLITE_OPEN_CREATE, so the database file must already exist. BEGIN IMMEDIATE
    // takes the write lock at once, where a plain BEGIN would wait for the first write. If either
    // step fails, locked() stays false, so a test must assert it before it expects a store to
    // fail.
    explicit WriteLock(const std::string& path)
    {
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        m_locked = sqlite3_exec(m_db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The rollback releases the lock without having changed anything. After a failed BEGIN it
    // merely returns an error, which is ignored.
    ~WriteLock()
    {
        sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }
    bool locked() const { return m_locked; }

private:
    sqlite3* m_db = nullptr;
    bool m_locked = false;
};

class StorageTest : public ::testing::Test {
protected:
    // The lambda reads the fixture's managed flag each time it is called, so the flag counts as it
    // stands during a run, not as it stood when the cycle was built.
    ReportStorageCycle cycle(std::size_t maxPending = ReportStorageCycle::MaxPendingReports)
    {
        return ReportStorageCycle(pages, &writer, &reader, [this] { return managed; }, maxPending);
    }
    std::vector<std::string> column(const std::string& sql)
    {
        // Takes the first column only and turns SQL NULL into the text "NULL". Binding the loop to
        // the .rows member keeps the whole temporary query result alive until the loop ends.
        std::vector<std::string> values;
        for (const auto& row : SqlQuery(db, sql).rows)
            values.push_back(row.at(0).value_or("NULL"));
        return values;
    }
    // Every report text in the pages, in order.
    std::vector<std::string> pageFiles()
    {
        ReportRingBuffer::Queue queue;
        std::vector<std::string> files;
        // A second buffer over the same folder, with the same name prefix and size as the
        // fixture's, knows nothing of what went through the first, so what it loads has to come
        // from the page files.
        ReportRingBuffer reading(pageFolder, "report-", 20000);
        while (std::filesystem::exists(pageFolder) && reading.load(queue, 1) > 0) {
        }
        std::shared_ptr<ISettings> report;
        while (queue.try_pop(report))
            files.push_back(report->getString("FileName", "?"));
        return files;
    }

    // The order of these members matters: the paths are built from dir, and the writer, reader and
    // pages from the paths. Destruction runs in reverse, so the directory goes after its users.
    VeltraTesting::TempDir dir;
    const std::string db = dir / "ScanReport.db";
    const std::string pageFolder = dir / "pages/";
    SqliteReportWriter writer{db};
    SqliteReportReader reader{db};
    ReportRingBuffer pages{pageFolder, "report-", 20000};
    ReportQueue_t queue;
    bool managed = false;
};

TEST_F(StorageTest, AnEmptyQueueTouchesNoDatabase)
{
    // SQLite does not create missing folders, so an attempt to store here could not succeed. The
    // run still has to return true, even with the managed callback answering true.
    SqliteReportWriter unopened(dir / "missing/ScanReport.db");
    ReportStorageCycle run(pages, &unopened, &reader, [] { return true; });
    EXPECT_TRUE(run.run(queue));
}

TEST_F(StorageTest, OnlyTypeOneBecomesARowWithTheStoredColumnValues)
{
    // The quote in the file name has to survive into the row unchanged.
    auto full = NewReport(1, "SOD-5", "/f'1");
    full->setInt32("State", 6);
    full->setString("ExtendedData", "ext");
    full->setString("Error", "err");
    full->setString("ReportGUID", "guid");
    full->setString("UserName", "ann");
    full->setBool("Notified", true);
    full->setInt32("Engines", 2);
    full->setString("TransactionGUID", "tx");
    full->setString("UserIp", "10.0.0.2");
    full->setString("VirusName", "EICAR-Test-File");
    full->setString("QuarantineFile", "/q/1");
    full->setString("ArchiveName", "a.zip");
    // Kept out of the database: the report's own date and the mail and web fields.
    full->setString("Date", "1999-01-01T00:00:00Z");
    full->setString("URL", "http://x.test/");
    full->setString("SenderEmail", "a@x.test");
    full->setInt32("BlockedReason", 2);
    queue.push(full);
    // Of the five queue entries just "/f'1" and "/bare" become rows. Type 2, type 0 and the null
    // pointer are taken off the queue without one, and the null must not end the run early.
    queue.push(NewReport(2, "SMB", "/smb"));
    queue.push(NewReport(0, "x", "/untyped"));
    queue.push(nullptr);
    queue.push(NewReport(1, "", "/bare"));
    auto run = cycle();
    ASSERT_TRUE(run.run(queue));
    EXPECT_EQ(queue.size(), 0u);

    // The Date expression yields 1 when the stored text has the UTC form and sorts after '2020'.
    // The report's own 1999 date would give 0, so a 1 shows that the run supplied the date.
    const auto rows = SqlQuery(db, "SELECT ProfileID, Type, Date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T"
                                   "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z' AND Date > '2020', Sender, State,"
                                   " ExtendedData, Error, ReportGuid, UserName, Unknown, TimeBias, Notified, Engine,"
                                   " TransactionGuid, UserIp, FileName, VirusName, QuarFile, ArchiveName, SentToHQS,"
                                   " URL, BlockedReason, FromSender, SenderEmail, RcptEmail, EmailSubject, SpamScore"
                                   " FROM ScanReport ORDER BY ID");
    ASSERT_TRUE(rows.ok) << rows.error;
    // An empty SqlValue is SQL NULL, distinct from empty text. SentToHQS is stored as "", while
    // the seven columns from URL to SpamScore stay NULL, even for the first report, which set
    // three of them.
    const SqlValue null;
    EXPECT_EQ(rows.rows,
              (std::vector<SqlRow>{
                  {"SOD-5", "1", "1", "22", "6", "ext", "err", "guid", "ann", "", "", "1", "2", "tx", "10.0.0.2", "/f'1",
                   "EICAR-Test-File", "/q/1", "a.zip", "", null, null, null, null, null, null, null},
                  {"", "1", "1", "22", "0", "", "", "", "", "", "", "0", "0", "", "", "/bare", "", "", "", "", null, null,
                   null, null, null, null, null}}));
    // Not managed: no pages, and no on-access summary without on-access reports.
    EXPECT_FALSE(std::filesystem::exists(pageFolder));
    EXPECT_EQ(SqlValueOf(db, "SELECT count(*) FROM ScanReportGroup"), "0");
}

TEST_F(StorageTest, OnAManagedMachineEveryReportAlsoReachesThePages)
{
    // The folder has to be there first: without it the reports would wait in the cycle and
    // pageFiles() would find nothing.
    std::filesystem::create_directories(pageFolder);
    managed = true;
    queue.push(NewReport(1, "SOD", "/a"));
    queue.push(NewReport(2, "SMB", "/b"));
    auto run = cycle();
    ASSERT_TRUE(run.run(queue));
    EXPECT_EQ(pageFiles(), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(column("SELECT FileName FROM ScanReport"), (std::vector<std::string>{"/a"}));
}

// The summary is recounted from the stored rows: SOA-old plus SOA-1 and SOA-2 gives 3, and SOD is
// left out. The seeded summary's dates, scope and counts are replaced, not added to, and there is
// still one row.
TEST_F(StorageTest, OnAccessReportsKeepTheSummaryRowAtTheirTotal)
{
    SqliteReport::ScanReport old;
    old.ProfileID = "SOA-old";
    old.Type = 1;
    ASSERT_TRUE(writer.StoreList({old}));
    ASSERT_TRUE(writer.Store(SqliteReportIndex::ScanReportIndex{"SOA", "s", "e", "scope", 1, 9, 0, 9, "x"}));
    queue.push(NewReport(1, "SOA-1", "/a"));
    queue.push(NewReport(1, "SOA-2", "/b"));
    queue.push(NewReport(1, "SOD", "/c"));
    auto run = cycle();
    ASSERT_TRUE(run.run(queue));
    EXPECT_EQ(SqlQuery(db, "SELECT ProfileID, StartDate, EndDate, Scope, State, FileCount, VirusCount, SuspiousCount,"
                           " SentToHQS FROM ScanReportGroup")
                  .rows,
              (std::vector<SqlRow>{{"SOA", "", "", "", "0", "0", "3", "0", ""}}));
}

TEST_F(StorageTest, ABatchThatCannotBeWrittenIsWrittenWholeByALaterRunAndPagedOnce)
{
    std::filesystem::create_directories(pageFolder);
    managed = true;
    // One cycle has to serve all three runs, because the rows that could not be written wait
    // inside it.
    auto run = cycle();
    VeltraTesting::LogCapture log("AVClient.ReportModule");
    {
        WriteLock lock(db);
        ASSERT_TRUE(lock.locked());
        queue.push(NewReport(1, "SOA-1", "/a"));
        queue.push(NewReport(1, "SOD", "/b"));
        EXPECT_FALSE(run.run(queue));
        queue.push(NewReport(1, "SOD", "/c"));
        EXPECT_FALSE(run.run(queue));
        // The two rows of the first failed run are kept and "/c" joins them, which makes 3.
        EXPECT_EQ(run.pendingRows(), 3u);
        EXPECT_TRUE(log.contains("Failed to save reports"));
    }
    // This run's queue holds no on-access report, yet the summary below must count 1: it has to
    // cover the waiting "/a" as well. The pages took the earlier reports during the failed runs,
    // so each must appear there once, not again with the retry.
    queue.push(NewReport(1, "SOD", "/d"));
    ASSERT_TRUE(run.run(queue));
    EXPECT_EQ(run.pendingRows(), 0u);
    EXPECT_EQ(column("SELECT FileName FROM ScanReport ORDER BY ID"),
              (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
    EXPECT_EQ(SqlValueOf(db, "SELECT VirusCount FROM ScanReportGroup WHERE ProfileID = 'SOA'"), "1");
    EXPECT_EQ(pageFiles(), (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
}

TEST_F(StorageTest, TheBacklogsAreBoundedAndTheOldestGoFirst)
{
    // With a limit of 3 and five reports queued, 5 - 3 = 2 are dropped, "/1" and "/2". The limit
    // applies even within a single failed run.
    auto run = cycle(3);
    VeltraTesting::LogCapture log("AVClient.ReportModule");
    {
        WriteLock lock(db);
        ASSERT_TRUE(lock.locked());
        for (const char* file : {"/1", "/2", "/3", "/4", "/5"})
            queue.push(NewReport(1, "SOD", file));
        EXPECT_FALSE(run.run(queue));
        EXPECT_EQ(run.pendingRows(), 3u);
    }
    EXPECT_TRUE(log.contains("2 oldest reports waiting for the report database dropped: more than 3 wait"));
    ASSERT_TRUE(run.run(queue));
    EXPECT_EQ(column("SELECT FileName FROM ScanReport ORDER BY ID"), (std::vector<std::string>{"/3", "/4", "/5"}));
}

// The result of run() follows the database alone: it is true although no page could be written.
// Both reports wait for the pages, including the type 2 one that never becomes a row.
TEST_F(StorageTest, ReportsThePagesCannotTakeWaitInOrder)
{
    managed = true; // the page folder does not exist yet
    auto run = cycle();
    queue.push(NewReport(2, "SMB", "/a"));
    queue.push(NewReport(1, "SOD", "/b"));
    ASSERT_TRUE(run.run(queue));
    EXPECT_EQ(run.pendingPages(), 2u);
    // Once the folder exists, the next run must page the two waiting reports ahead of the new
    // "/c". "/b" already has its row and must not get a second one.
    std::filesystem::create_directories(pageFolder);
    queue.push(NewReport(2, "SMB", "/c"));
    ASSERT_TRUE(run.run(queue));
    EXPECT_EQ(run.pendingPages(), 0u);
    EXPECT_EQ(pageFiles(), (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_EQ(column("SELECT FileName FROM ScanReport"), (std::vector<std::string>{"/b"}));
}

} // namespace
