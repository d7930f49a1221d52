// The report database as the writer leaves it, read back with plain SQL.
#include "ReportRecords.h"

#include "vlavclientdb/ReportDatabase.h"
#include "vlavclientdb/SqliteReportWriter.h"

#include "testing/LogCapture.h"
#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VELTRA::SqliteReportWriter;
using VELTRA::SqliteReport::ScanReport;
using VELTRA::SqliteReportIndex::ScanReportIndex;
using VeltraTesting::SqlQuery;
using VeltraTesting::SqlRow;
using VeltraTesting::SqlValue;
using VeltraTesting::SqlValueOf;

namespace {

// Returns the first column of each row as text, with SQL NULL shown as "NULL". A stored text
// "NULL" would look the same, so tests that must tell them apart compare whole rows from SqlQuery.
std::vector<std::string> Column(const std::string& db, const std::string& sql)
{
    std::vector<std::string> values;
    for (const auto& row : SqlQuery(db, sql).rows)
        values.push_back(row.at(0).value_or("NULL"));
    return values;
}

// The writer is checked from outside: each test drives it and then reads the file with its own
// SQL, so a mistake shared by writer and reader can't hide. Nothing is created in advance, because
// some tests need a missing folder or a file that was made beforehand; each test opens its own
// writer, and ids begin at 1.
class WriterTest : public ::testing::Test {
protected:
    VeltraTesting::TempDir dir;
    const std::string db = dir / "ScanReport.db";
};

TEST_F(WriterTest, CreatesBothTablesWithTheirColumnsInWalModeAndASecondWriterChangesNothing)
{
    {
        // The first writer closes at the end of this block, so what follows examines a finished
        // file and the second writer starts on an existing database.
        SqliteReportWriter writer(db);
        ASSERT_TRUE(writer.InitTableCheck());
        ASSERT_TRUE(writer.Store(DetectionRow("job", "/a")));
    }
    // The tables' CREATE statements, kept so that they can be compared once the second writer has
    // opened the file.
    const std::string schema = SqlValueOf(db, "SELECT group_concat(sql, ';') FROM sqlite_master WHERE type='table'"
                                              " AND name IN ('ScanReport','ScanReportGroup')");
    EXPECT_EQ(Column(db, "SELECT name || ' ' || type FROM pragma_table_info('ScanReport')"),
              (std::vector<std::string>{
                  "ID INTEGER", "ProfileID TEXT", "Type INT", "Date DATETIME", "Sender INT", "State INT",
                  "ExtendedData TEXT", "Error TEXT", "ReportGuid TEXT", "UserName TEXT", "Unknown TEXT",
                  "TimeBias TEXT", "Notified BOOL", "Engine INT", "TransactionGuid TEXT", "UserIp TEXT",
                  "FileName TEXT", "VirusName TEXT", "QuarFile TEXT", "ArchiveName TEXT", "SentToHQS DATETIME",
                  "URL TEXT", "BlockedReason TEXT", "FromSender TEXT", "SenderEmail TEXT", "RcptEmail TEXT",
                  "EmailSubject TEXT", "SpamScore TEXT", "TimeStamp DATETIME"}));
    // The last number is the column's place in the primary key, 0 for none. ProfileID is the key,
    // which allows one index row per profile.
    EXPECT_EQ(Column(db, "SELECT name || ' ' || type || ' ' || pk FROM pragma_table_info('ScanReportGroup')"),
              (std::vector<std::string>{"ProfileID TEXT 1", "StartDate DATETIME 0", "EndDate DATETIME 0",
                                        "Scope TEXT 0", "State INT 0", "FileCount INT 0", "VirusCount INT 0",
                                        "SuspiousCount INT 0", "SentToHQS DATETIME 0", "TimeStamp DATETIME 0"}));
    // Beside the two report tables, whose columns stay as they are: the owners of ids.
    EXPECT_EQ(Column(db, "SELECT name || ' ' || type || ' ' || pk FROM pragma_table_info('ReportOwner')"),
              (std::vector<std::string>{"ProfileID TEXT 1", "UserID INT 0"}));
    // Internal names beginning with "sqlite_" are left out, among them the index SQLite makes by
    // itself for a text primary key. The list therefore also shows that the writer adds no index
    // of its own.
    EXPECT_EQ(Column(db, "SELECT name FROM sqlite_master WHERE type IN ('table','index') AND name NOT LIKE"
                         " 'sqlite_%' ORDER BY name"),
              (std::vector<std::string>{"ReportOwner", "ScanReport", "ScanReportGroup"}));
    // WAL mode is recorded in the database file, which is why this separate connection sees it.
    EXPECT_EQ(SqlValueOf(db, "PRAGMA journal_mode"), "wal");

    // Opening an existing database must neither alter the tables nor drop the row stored above.
    SqliteReportWriter second(db);
    EXPECT_TRUE(second.InitTableCheck());
    EXPECT_EQ(SqlValueOf(db, "SELECT group_concat(sql, ';') FROM sqlite_master WHERE type='table'"
                             " AND name IN ('ScanReport','ScanReportGroup')"),
              schema);
    EXPECT_EQ(SqlValueOf(db, "SELECT count(*) FROM ScanReport"), "1");
}

TEST_F(WriterTest, AnIdIsClaimedOnceAndOnlyWhileNoReportOrIndexRowUsesIt)
{
    using Claim = SqliteReportWriter::Claim;
    SqliteReportWriter writer(db);
    ASSERT_TRUE(writer.InitTableCheck());
    // One id is given a report row and the other an index row, neither with a claim. Either kind
    // alone must be enough to refuse a claim later.
    ASSERT_TRUE(writer.Store(DetectionRow("rows-exist", "/a")));
    ScanReportIndex row;
    row.ProfileID = "index-exists";
    ASSERT_TRUE(writer.Store(row));
    // The order matters, as the cases build on each other: the first claims "fresh" for 1000, so
    // the same user then gets Owned while 1001 and root (0) are refused. The empty id can be
    // claimed like another.
    const struct {
        const char* id;
        int64_t uid;
        Claim expected;
    } cases[] = {
        {"fresh", 1000, Claim::Claimed}, {"fresh", 1000, Claim::Owned},       {"fresh", 1001, Claim::Refused},
        {"fresh", 0, Claim::Refused},    {"rows-exist", 1000, Claim::Refused}, {"index-exists", 1000, Claim::Refused},
        {"", 1001, Claim::Claimed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(writer.ClaimOwner(c.id, c.uid), c.expected) << c.id << " " << c.uid;
    // No owner is nullopt and not 0, since 0 is root. A refused claim leaves no owner behind, as
    // "rows-exist" shows.
    EXPECT_EQ(writer.Owner("fresh"), std::optional<int64_t>(1000));
    EXPECT_EQ(writer.Owner("rows-exist"), std::nullopt);
    EXPECT_EQ(writer.Owner("never"), std::nullopt);
    // Rows stored under a claimed id later do not change its owner.
    ASSERT_TRUE(writer.Store(DetectionRow("fresh", "/b")));
    // The owner is looked at before the stored rows: "fresh" has a report by now, which would
    // refuse a new claim, but its owner still gets Owned.
    EXPECT_EQ(writer.ClaimOwner("fresh", 1000), Claim::Owned);
    // The two rows are "fresh" and the empty id; the refused claims added none.
    EXPECT_EQ(SqlValueOf(db, "SELECT count(*) FROM ReportOwner"), "2");
}

// An owner set for certain (a deleted job's) replaces a claim and keeps every later claim
// out, root's (0) too.
TEST_F(WriterTest, AnOwnerSetReplacesAClaimAndKeepsLaterClaimsOut)
{
    using Claim = SqliteReportWriter::Claim;
    SqliteReportWriter writer(db);
    ASSERT_EQ(writer.ClaimOwner("roots-job", 1000), Claim::Claimed);
    // Unlike ClaimOwner, this overwrites an owner that is already there.
    EXPECT_TRUE(writer.SetOwner("roots-job", 0));
    EXPECT_EQ(writer.Owner("roots-job"), std::optional<int64_t>(0));
    EXPECT_EQ(writer.ClaimOwner("roots-job", 1000), Claim::Refused);
    // No claim came before this one, so SetOwner also creates an owner for an unknown id.
    EXPECT_TRUE(writer.SetOwner("users-job", 1001));
    EXPECT_EQ(writer.ClaimOwner("users-job", 1001), Claim::Owned);
    EXPECT_EQ(writer.ClaimOwner("users-job", 1000), Claim::Refused);
    // Two ids give two rows: setting the owner of roots-job replaced its claim instead of adding a
    // second row.
    EXPECT_EQ(SqlValueOf(db, "SELECT count(*) FROM ReportOwner"), "2");
}

// The owners of a pass's deleted jobs go in together, over claims made before.
TEST_F(WriterTest, SeveralOwnersAreSetInOneCall)
{
    using Claim = SqliteReportWriter::Claim;
    SqliteReportWriter writer(db);
    ASSERT_EQ(writer.ClaimOwner("job-b", 1000), Claim::Claimed);
    // An empty list counts as success, unlike the deletions by list, which refuse one.
    EXPECT_TRUE(writer.SetOwners({}));
    // job-b already belongs to 1000 and is replaced, while job-a and job-c are new, so one call
    // covers both cases.
    EXPECT_TRUE(writer.SetOwners({{"job-a", 0}, {"job-b", 1001}, {"job-c", 1002}}));
    EXPECT_EQ(writer.Owner("job-a"), std::optional<int64_t>(0));
    EXPECT_EQ(writer.Owner("job-b"), std::optional<int64_t>(1001));
    EXPECT_EQ(writer.Owner("job-c"), std::optional<int64_t>(1002));
    EXPECT_EQ(writer.ClaimOwner("job-b", 1000), Claim::Refused);
    EXPECT_EQ(SqlValueOf(db, "SELECT count(*) FROM ReportOwner"), "3");
}

TEST_F(WriterTest, EveryColumnHoldsItsFieldAndTheUnwrittenOnesStayNull)
{
    SqliteReportWriter writer(db);
    ScanReport r;
    r.ID = 77; // the database assigns the id
    r.ProfileID = "it's-a-job";
    r.Type = 1;
    r.Date = "2024-05-01T13:02:03Z";
    r.Sender = 0;
    r.State = 6;
    // Values are bound and not pasted into the statement. This text would end the string and start
    // a second statement if they were, so it has to come back letter for letter.
    r.ExtendedData = "x'); DROP TABLE ScanReport; --";
    r.Error = "e";
    r.ReportGuid = "guid";
    r.UserName = "user";
    r.Notified = true;
    r.Engine = 3;
    r.TransactionGuid = "tx";
    r.UserIp = "10.0.0.1";
    r.FileName = "/home/o'neil/file";
    r.VirusName = "EICAR-Test-File";
    r.QuarFile = "q";
    r.ArchiveName = "a.zip";
    // URL, BlockedReason and SpamScore are set on purpose although the writer doesn't store them:
    // their columns are expected to be NULL below.
    r.URL = "http://never";
    r.BlockedReason = 2;
    r.SpamScore = 9;
    ASSERT_TRUE(writer.StoreList({r}));
    // typeof shows that Type and Notified are held as integers and not as text. TimeStamp depends
    // on the clock, so just its form is tested; it has a space in the middle and no Z, unlike
    // Date.
    const auto result = SqlQuery(db, "SELECT ID, ProfileID, Type, typeof(Type), Date, Sender, State, ExtendedData, Error,"
                                     " ReportGuid, UserName, Unknown, TimeBias, Notified, typeof(Notified), Engine,"
                                     " TransactionGuid, UserIp, FileName, VirusName, QuarFile, ArchiveName,"
                                     " SentToHQS, URL, BlockedReason, FromSender, SenderEmail, RcptEmail,"
                                     " EmailSubject, SpamScore, TimeStamp GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]"
                                     " [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' FROM ScanReport");
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.rows.size(), 1u);
    // Follows the order of the SELECT. The id is 1 and not the 77 from the record. Unknown,
    // TimeBias and SentToHQS hold empty text, while the columns the writer leaves out hold NULL,
    // written here as SqlValue(). The closing "1" means the GLOB matched.
    const SqlRow expected{"1",        "it's-a-job", "1",
                          "integer",  "2024-05-01T13:02:03Z", "0",
                          "6",        "x'); DROP TABLE ScanReport; --", "e",
                          "guid",     "user",       "",
                          "",         "1",          "integer",
                          "3",        "tx",         "10.0.0.1",
                          "/home/o'neil/file", "EICAR-Test-File", "q",
                          "a.zip",    "",           SqlValue(),
                          SqlValue(), SqlValue(),   SqlValue(),
                          SqlValue(), SqlValue(),   SqlValue(),
                          "1"};
    EXPECT_EQ(result.rows[0], expected);
}

TEST_F(WriterTest, ABatchWhoseThirdInsertFailsLeavesNothingAndALaterBatchStoresWhole)
{
    SqliteReportWriter writer(db);
    ASSERT_TRUE(writer.InitTableCheck());
    // A trigger makes one chosen insert fail inside the database, so the batch breaks after two
    // rows have already gone in.
    ASSERT_TRUE(SqlQuery(db,
                         "CREATE TRIGGER refuse BEFORE INSERT ON ScanReport WHEN NEW.FileName = '/bad'"
                         " BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                         true)
                    .ok);
    VeltraTesting::LogCapture log("SqliteReportWriter");
    // /1 and /2 were inserted before the failure and must be rolled back with it, and /4 is not
    // stored either. A caller may therefore send the whole batch again without creating
    // duplicates.
    EXPECT_FALSE(writer.StoreList({DetectionRow("j", "/1"), DetectionRow("j", "/2"), DetectionRow("j", "/bad"), DetectionRow("j", "/4")}));
    EXPECT_TRUE(log.contains("SqliteReportWriter::StoreList store failed!"));
    EXPECT_EQ(SqlValueOf(db, "SELECT count(*) FROM ScanReport"), "0");
    // The connection is usable again: the same reports without the refused one go in whole.
    EXPECT_TRUE(writer.StoreList({DetectionRow("j", "/1"), DetectionRow("j", "/2"), DetectionRow("j", "/4")}));
    // The ids follow the order of the list, which the reader's newest-first pages depend on.
    EXPECT_EQ(Column(db, "SELECT FileName FROM ScanReport ORDER BY ID"), (std::vector<std::string>{"/1", "/2", "/4"}));
    // A batch with nothing in it succeeds.
    EXPECT_TRUE(writer.StoreList({}));
}

TEST_F(WriterTest, TheSameReportStoredTwiceGetsTwoIds)
{
    SqliteReportWriter writer(db);
    ScanReport r = DetectionRow("j", "/f");
    // ReportGuid is not unique in the table. Storing a report again adds a row, so a caller that
    // repeats a successful call gets duplicates.
    r.ReportGuid = "same";
    ASSERT_TRUE(writer.Store(r));
    ASSERT_TRUE(writer.StoreList({r}));
    EXPECT_EQ(Column(db, "SELECT ID FROM ScanReport WHERE ReportGuid = 'same' ORDER BY ID"),
              (std::vector<std::string>{"1", "2"}));
}

TEST_F(WriterTest, ClearOldKeepsTheNewestReports)
{
    // The expected values are text because SqlValueOf returns text; "NULL" is what min(ID) gives
    // for an empty table.
    struct Case {
        int stored;
        int keep;
        const char* remaining;
        const char* lowestId;
    };
    // Storing 150 and keeping 100 removes ids 1 to 50, so 51 is the lowest left. With 80 stored
    // and 100 to keep nothing goes. Both 0 and a negative number empty the table.
    const Case cases[] = {{150, 100, "100", "51"}, {80, 100, "80", "1"}, {30, 0, "0", "NULL"}, {30, -5, "0", "NULL"}};
    for (const auto& c : cases) {
        // A database for each case, so that ids start at 1 and the expected lowest id holds.
        VeltraTesting::TempDir own;
        const std::string path = own / "r.db";
        SqliteReportWriter writer(path);
        std::vector<ScanReport> batch;
        for (int i = 0; i < c.stored; ++i)
            batch.push_back(DetectionRow("j", "/" + std::to_string(i)));
        ASSERT_TRUE(writer.StoreList(batch));
        EXPECT_TRUE(writer.ClearOld(c.keep)) << c.stored << " keep " << c.keep;
        EXPECT_EQ(SqlValueOf(path, "SELECT count(*) FROM ScanReport"), c.remaining) << c.stored << " keep " << c.keep;
        EXPECT_EQ(SqlValueOf(path, "SELECT min(ID) FROM ScanReport"), c.lowestId) << c.stored << " keep " << c.keep;
    }
}

TEST_F(WriterTest, IndexStoreReplacesTheWholeRowAndUpdateKeepsWhatItIsNotGiven)
{
    SqliteReportWriter writer(db);
    // The quote in the id is doubled for SQL. TimeStamp is left out of the columns.
    const std::string row = "SELECT ProfileID, StartDate, EndDate, Scope, State, FileCount, VirusCount, SuspiousCount,"
                            " SentToHQS FROM ScanReportGroup WHERE ProfileID = 'job''1'";
    // The row as a job starts: it has a scope and a start but no end, and its counts are 0.
    ScanReportIndex start{"job'1", "2024-05-01T10:00:00Z", "", "/home|/tmp", 0, 0, 0, 0, ""};
    ASSERT_TRUE(writer.Store(start));
    // Update takes the end, state and counts from this record but neither the empty start nor
    // "/ignored", so the first values of both stay. 4000000000 doesn't fit in a signed 32-bit
    // number and checks that counts are stored with 64 bits.
    ScanReportIndex done{"job'1", "", "2024-05-01T11:00:00Z", "/ignored", 1, 1200, 3, 4000000000LL, ""};
    ASSERT_TRUE(writer.Update(done));
    EXPECT_EQ(SqlQuery(db, row).rows,
              (std::vector<SqlRow>{{"job'1", "2024-05-01T10:00:00Z", "2024-05-01T11:00:00Z", "/home|/tmp", "1", "1200",
                                    "3", "4000000000", ""}}));
    // Update of a row nobody stored: nothing happens, no error.
    EXPECT_TRUE(writer.Update(ScanReportIndex{"nobody", "", "", "", 1, 1, 1, 1, ""}));
    // Store replaces every column: the counts and dates not given are gone.
    ASSERT_TRUE(writer.Store(ScanReportIndex{"job'1", "", "", "", 0, 0, 7, 0, ""}));
    // The end date and the 1200 files from the update are gone. To change a running job without
    // losing its start and scope, a caller has to use Update.
    EXPECT_EQ(SqlQuery(db, row).rows, (std::vector<SqlRow>{{"job'1", "", "", "", "0", "0", "7", "0", ""}}));
    // One row in total: Update made none for "nobody", and the second Store replaced the row
    // instead of adding to it.
    EXPECT_EQ(SqlValueOf(db, "SELECT count(*) FROM ScanReportGroup"), "1");
}

TEST_F(WriterTest, DeletionsMatchProfilesAndFilesExactly)
{
    SqliteReportWriter writer(db);
    // Several profiles share the file /x, so a deletion that ignored the profile would show up in
    // the remaining rows.
    ASSERT_TRUE(writer.StoreList({DetectionRow("a'b", "/x"), DetectionRow("a'b", "/y"), DetectionRow("c", "/x"), DetectionRow("d", "/x"),
                                  DetectionRow("e", "/x")}));
    for (const char* id : {"a'b", "c", "d", "e"})
        ASSERT_TRUE(writer.Store(ScanReportIndex{id, "", "", "", 0, 0, 0, 0, ""}));
    // Lists what is left as profile:file in the order of storing, so one comparison shows both
    // what went and what stayed.
    const auto remaining = [&] {
        return Column(db, "SELECT ProfileID || ':' || FileName FROM ScanReport ORDER BY ID");
    };
    // Profile and file must both match: the other file of a'b and the same user's other profiles
    // stay.
    EXPECT_TRUE(writer.DeleteReport("a'b", "/y"));
    EXPECT_EQ(remaining(), (std::vector<std::string>{"a'b:/x", "c:/x", "d:/x", "e:/x"}));
    // An empty file name means all reports of the profile, so a caller that loses the name deletes
    // more than one file.
    EXPECT_TRUE(writer.DeleteReport("a'b", ""));
    EXPECT_EQ(remaining(), (std::vector<std::string>{"c:/x", "d:/x", "e:/x"}));
    // An id that has no rows doesn't make the call fail.
    EXPECT_TRUE(writer.DeleteReports({"c", "d", "no-such-id"}));
    EXPECT_EQ(remaining(), (std::vector<std::string>{"e:/x"}));
    EXPECT_TRUE(writer.DeleteReportIndex("a'b"));
    EXPECT_TRUE(writer.DeleteReportIndexes({"c", "d"}));
    // The row of "e" is left because no deletion named it.
    EXPECT_EQ(Column(db, "SELECT ProfileID FROM ScanReportGroup"), (std::vector<std::string>{"e"}));

    VeltraTesting::LogCapture log("SqliteReportWriter");
    // An empty list is refused, and the log gives the same message as for a missing database.
    // Callers have to check for an empty list first if they want to tell the two apart.
    EXPECT_FALSE(writer.DeleteReports({}));
    EXPECT_FALSE(writer.DeleteReportIndexes({}));
    EXPECT_TRUE(log.contains("DeleteReports SQL FAILED: Database not initialized or Empty input."));
    EXPECT_TRUE(log.contains("DeleteReportIndexes SQL FAILED: Database not initialized or Empty input."));
}

TEST_F(WriterTest, TheOnAccessHistoryIsDeletedUnderItsSummaryId)
{
    SqliteReportWriter writer(db);
    // Three ids belong to the history, SOA-1 to SOA-3. The others test its edge: small letters, a
    // longer word with the same beginning, and an ordinary job.
    const auto refill = [&] {
        ASSERT_TRUE(writer.StoreList({DetectionRow("SOA-1", "/x"), DetectionRow("SOA-2", "/y"),
                                      DetectionRow("SOA-3", "/x"), DetectionRow("soa-4", "/x"),
                                      DetectionRow("SOAP", "/x"), DetectionRow("job", "/x")}));
    };
    // Reads the rows and then empties the report table, so that each refill starts from nothing.
    // Calling it twice in a row would return an empty list the second time.
    const auto remaining = [&] {
        const auto rows = Column(db, "SELECT ProfileID || ':' || FileName FROM ScanReport ORDER BY ID");
        EXPECT_TRUE(writer.ClearOld(0));
        return rows;
    };
    // One file of the history, then all of it; the summary row goes with a whole history.
    refill();
    ASSERT_TRUE(writer.Store(ScanReportIndex{"SOA", "", "", "", 0, 0, 3, 0, ""}));
    // "SOA" stands here for the ids beginning with "SOA-" in capitals. /x goes from SOA-1 and
    // SOA-3, while SOA-2 keeps its /y. The reader's rule is wider: there "SOA" also takes in ids
    // in small letters, so soa-4 would still be shown after this deletion.
    EXPECT_TRUE(writer.DeleteReport("SOA", "/x"));
    EXPECT_EQ(remaining(), (std::vector<std::string>{"SOA-2:/y", "soa-4:/x", "SOAP:/x", "job:/x"}));
    refill();
    EXPECT_TRUE(writer.DeleteReport("SOA", ""));
    EXPECT_EQ(remaining(), (std::vector<std::string>{"soa-4:/x", "SOAP:/x", "job:/x"}));
    refill();
    // "SOA" has the same meaning inside a list, next to an ordinary id that matches itself.
    EXPECT_TRUE(writer.DeleteReports({"job", "SOA"}));
    EXPECT_TRUE(writer.DeleteReportIndexes({"SOA"}));
    EXPECT_EQ(remaining(), (std::vector<std::string>{"soa-4:/x", "SOAP:/x"}));
    EXPECT_EQ(SqlValueOf(db, "SELECT count(*) FROM ScanReportGroup"), "0");
    // A single on-access run's id is only that run's.
    refill();
    // The id of one run is matched exactly, so the other runs keep their reports.
    EXPECT_TRUE(writer.DeleteReport("SOA-2", ""));
    EXPECT_EQ(remaining(), (std::vector<std::string>{"SOA-1:/x", "SOA-3:/x", "soa-4:/x", "SOAP:/x", "job:/x"}));
}

TEST_F(WriterTest, WithoutADatabaseEveryOperationFailsAndALaterCheckOpensIt)
{
    // SQLite creates a missing file but not a missing folder, so opening fails until the folder is
    // made below.
    const std::string folder = dir / "later";
    // Set up before the writer, as the failure to open is logged by its constructor.
    VeltraTesting::LogCapture log("SqliteReportWriter");
    SqliteReportWriter writer(folder + "/ScanReport.db");
    EXPECT_TRUE(log.containsPart("FAILED to open: "));
    EXPECT_FALSE(writer.InitTableCheck());
    // Without a database each operation returns false and leaves the writer object usable, so a
    // caller can try again later.
    EXPECT_FALSE(writer.StoreList({DetectionRow("j", "/f")}));
    EXPECT_FALSE(writer.Store(DetectionRow("j", "/f")));
    EXPECT_FALSE(writer.Store(ScanReportIndex{"j", "", "", "", 0, 0, 0, 0, ""}));
    EXPECT_FALSE(writer.Update(ScanReportIndex{"j", "", "", "", 0, 0, 0, 0, ""}));
    EXPECT_FALSE(writer.ClearOld(1));
    EXPECT_FALSE(writer.DeleteReport("j", ""));
    EXPECT_FALSE(writer.DeleteReports({"j"}));
    EXPECT_FALSE(writer.DeleteReportIndex("j"));
    EXPECT_FALSE(writer.DeleteReportIndexes({"j"}));
    EXPECT_TRUE(log.contains("StoreList SQL FAILED: Database not initialized"));

    ::mkdir(folder.c_str(), 0755);
    // The same writer now opens the file and creates the tables, so the next store succeeds
    // without a new object.
    EXPECT_TRUE(writer.InitTableCheck());
    EXPECT_TRUE(writer.StoreList({DetectionRow("j", "/f")}));
    EXPECT_EQ(SqlValueOf(folder + "/ScanReport.db", "SELECT count(*) FROM ScanReport"), "1");
}

TEST_F(WriterTest, TheDatabaseAndItsLogFilesAreReadableByEveryoneAndStayAfterClosing)
{
    {
        // A file made with a tight mask, as a daemon's umask might leave it.
        const int fd = ::open(db.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // The file is there already with mode 0600, so the writer has to widen its permissions
        // itself; creating it with the right mode would not be enough.
        SqliteReportWriter writer(db);
        ASSERT_TRUE(writer.Store(DetectionRow("j", "/f")));
    }
    // SQLite normally removes the -wal and -shm files when the last connection closes. Here they
    // must remain, readable by others, because a user who can't write to the folder couldn't open
    // the WAL database without them.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st {};
        ASSERT_EQ(::stat((db + suffix).c_str(), &st), 0) << suffix;
        // The mask drops the file type bits and leaves the permissions: the owner may write,
        // everyone may read.
        EXPECT_EQ(st.st_mode & 0777, 0644u) << suffix;
    }
}

TEST(ReportDatabase, DatesAreUtcIsoTextWithZ)
{
    // 1714568523 is 46923 seconds after midnight UTC on 1 May 2024, which is 13:02:03. The result
    // must not shift with the machine's time zone, and because all dates have this one form,
    // comparing them as text also orders them by time. Zero is an ordinary date and not a missing
    // one.
    EXPECT_EQ(VELTRA::ReportDatabase::DateText(Poco::Timestamp::fromEpochTime(1714568523)), "2024-05-01T13:02:03Z");
    EXPECT_EQ(VELTRA::ReportDatabase::DateText(Poco::Timestamp::fromEpochTime(0)), "1970-01-01T00:00:00Z");
}

} // namespace
