/*
 * Keeps scan reports, one index row per profile and the owners of profiles in one SQLite file,
 * through a single connection. InitTable opens the file, turns on write-ahead logging and creates
 * the tables; until that succeeds m_db is null, and the operations on rows log an error and return
 * their failure value. Those operations take m_mutex first and then use helpers such as exec and
 * insert, which expect it to be held; the mutex is not recursive, so no locking method may be
 * called under it. Work that spans several statements runs in an explicit transaction, which is
 * rolled back as a whole on failure.
 */
#include "vlavclientdb/SqliteReportWriter.h"

#include "vlavclientdb/ReportDatabase.h"

#include <Poco/Format.h>
#include <Poco/NumberParser.h>

#include <sqlite3.h>

#include <algorithm>

#include <sys/stat.h>

namespace VELTRA {

namespace {
// The readers show the on-access history as one entry, "SOA" (the summary row of the
// index), while every on-access report carries an id of its own: "SOA-" and a UUID.
// Deleting the reports of "SOA" deletes those of that history.
const std::string OnAccessProfileId = "SOA";
// Starts with OR because it is appended to a condition on ProfileID. GLOB is case-sensitive and
// matches from the first character: "SOA-1f" matches, while "SOA" and "soa-1f" do not, so the
// plain id still needs its own comparison.
const char* const OnAccessRows = " OR ProfileID GLOB 'SOA-*'";
} // namespace

using SqliteReport::ScanReport;
using SqliteReportIndex::ScanReportIndex;

// The writer is built on the first call, which opens the default database, and C++ guarantees that
// concurrent first calls build it once.
SqliteReportWriter& SqliteReportWriter::instance()
{
    static SqliteReportWriter writer;
    return writer;
}

SqliteReportWriter::SqliteReportWriter() : SqliteReportWriter(ReportDatabase::DefaultPath()) {}

SqliteReportWriter::SqliteReportWriter(const std::string& path)
    : m_path(path),
      m_reportTable(ReportDatabase::ReportTable),
      m_indexTable(ReportDatabase::IndexTable),
      m_ownerTable(ReportDatabase::OwnerTable),
      m_logger(Poco::Logger::get("SqliteReportWriter"))
{
    // A failed open does not throw. The object then exists without a connection, and
    // InitTableCheck can try again later.
    m_opened = InitTable();
}

SqliteReportWriter::~SqliteReportWriter() { close(); }

// Takes no lock, because InitTable calls it with the mutex already held. Clearing m_db makes a
// second call harmless and turns the other methods away.
void SqliteReportWriter::close()
{
    // The cached insert belongs to this connection and has to be finalized first: sqlite3_close_v2
    // keeps a connection alive for as long as a statement of it exists.
    m_reportInsert = SqliteStatement();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// Runs one or more statements separated by semicolons and drops any rows they return. `error` is
// written only on failure, so after a success it may still hold an older text. The caller holds
// the mutex and has checked m_db.
bool SqliteReportWriter::exec(const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    // The text is copied into the string before SQLite's buffer is freed. SQLite may leave the
    // message null, in which case the connection's last error is used; sqlite3_free accepts null.
    error = message ? message : sqlite3_errmsg(m_db);
    sqlite3_free(message);
    return false;
}

// The text runs at every open. IF NOT EXISTS leaves present tables as they are, so a column added
// here does not reach a file that already has the table. The report table allows many rows per
// ProfileID, while the index and owner tables allow one. AUTOINCREMENT never hands out an ID
// twice, so ascending ID is the order of insertion, which ClearOld relies on. The foreign_keys
// setting belongs to the connection, not the file, and so must be set again each time.
std::string SqliteReportWriter::SchemaElement() const
{
    return "PRAGMA foreign_keys = ON;"
           "CREATE TABLE IF NOT EXISTS " +
           m_reportTable +
           " (ID INTEGER PRIMARY KEY AUTOINCREMENT, ProfileID TEXT, Type INT, Date DATETIME, Sender INT,"
           " State INT, ExtendedData TEXT, Error TEXT, ReportGuid TEXT, UserName TEXT, Unknown TEXT,"
           " TimeBias TEXT, Notified BOOL, Engine INT, TransactionGuid TEXT, UserIp TEXT, FileName TEXT,"
           " VirusName TEXT, QuarFile TEXT, ArchiveName TEXT, SentToHQS DATETIME, URL TEXT,"
           " BlockedReason TEXT, FromSender TEXT, SenderEmail TEXT, RcptEmail TEXT, EmailSubject TEXT,"
           " SpamScore TEXT, TimeStamp DATETIME DEFAULT CURRENT_TIMESTAMP NOT NULL);"
           "CREATE TABLE IF NOT EXISTS " +
           m_indexTable +
           " (ProfileID TEXT PRIMARY KEY, StartDate DATETIME, EndDate DATETIME, Scope TEXT, State INT,"
           " FileCount INT, VirusCount INT, SuspiousCount INT, SentToHQS DATETIME,"
           " TimeStamp DATETIME DEFAULT CURRENT_TIMESTAMP NOT NULL);"
           "CREATE TABLE IF NOT EXISTS " +
           m_ownerTable + " (ProfileID TEXT PRIMARY KEY, UserID INT NOT NULL);";
}

// Opens the database and prepares it for use; m_db stays set only if the tables are there at the
// end. It takes the mutex itself, so it must not be called from a method that already holds it.
bool SqliteReportWriter::InitTable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A later attempt starts afresh: a connection left from a failed one is dropped.
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when the open fails, and that handle carries the
        // detailed message. Without one only the text of the code is available. The handle must be
        // closed in either case, and sqlite3_close_v2 ignores null.
        m_logger.error(Poco::format("FAILED to open: %s", std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))));
        sqlite3_close_v2(db);
        return false;
    }
    if (!db) {
        m_logger.error("Could not open database.");
        return false;
    }
    m_db = db;
    // Without a timeout, a lock held by another connection would make a statement fail at once
    // with "database is locked" instead of waiting.
    sqlite3_busy_timeout(m_db, BusyTimeoutMilliseconds);
    // Readers open the file read-only, so they cannot create the write-ahead files
    // themselves: they stay in place after the last connection closes.
    int persist = 1;
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);

    // Write-ahead logging first: the tables are then born in it, and no reader ever meets
    // them in the other journal mode, in the moment of the switch.
    std::string error;
    // An error here is logged but does not stop the opening, since the tables can be written in
    // the other journal mode too.
    if (!exec("PRAGMA journal_mode=WAL;", error))
        m_logger.error(Poco::format("Enabling WAL failed %s", error));
    // Without its tables the connection is of no use, so it is closed. That sets m_db back to
    // null, and InitTableCheck can start over.
    if (!exec(SchemaElement().c_str(), error)) {
        m_logger.error(Poco::format("SQL FAILED: %s", error));
        close();
        return false;
    }
    shareWithReaders();
    return true;
}

void SqliteReportWriter::shareWithReaders()
{
    // A read brings the write-ahead files into being; readers need read access to all
    // three files (nothing more: they never write).
    std::string error;
    // The result is ignored on purpose of this call's side effect only: a file that did not appear
    // is passed over by the loop below.
    exec("SELECT count(*) FROM sqlite_master;", error);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = m_path + suffix;
        struct stat st {};
        // Only a file that lacks one of the two read bits is changed, and its other permissions
        // stay: 0600 becomes 0644 and 0660 becomes 0664. The mask 07777 removes the file type
        // bits, which st_mode also carries.
        if (::stat(file.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != (S_IRGRP | S_IROTH))
            ::chmod(file.c_str(), (st.st_mode & 07777) | S_IRGRP | S_IROTH);
    }
}

// Gives a writer whose first open failed another chance, one attempt per call. After a success it
// returns without touching the file again.
bool SqliteReportWriter::InitTableCheck()
{
    if (m_opened)
        return true;
    const bool opened = InitTable();
    m_opened = opened;
    return opened;
}

// The statement names neither ID nor TimeStamp, so SQLite assigns both. As ID is the table's only
// unique column, REPLACE finds nothing to replace: storing the same report twice gives two rows.
std::string SqliteReportWriter::reportInsertText() const
{
    return "INSERT OR REPLACE INTO " + m_reportTable +
           " (ProfileID, Type, Date, Sender, State, ExtendedData, Error, ReportGuid, UserName, Unknown,"
           " TimeBias, Notified, Engine, TransactionGuid, UserIp, FileName, VirusName, QuarFile,"
           " ArchiveName, SentToHQS) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14,"
           " ?15, ?16, ?17, ?18, ?19, ?20);";
}

// The positions follow the column list in reportInsertText, from 1 to 20. A column added or moved
// there has to be moved here too, or values land silently in the wrong column.
void SqliteReportWriter::bindReport(SqliteStatement& statement, const ScanReport& report)
{
    statement.Bind(1, report.ProfileID);
    statement.Bind(2, report.Type);
    statement.Bind(3, report.Date);
    statement.Bind(4, report.Sender);
    statement.Bind(5, report.State);
    statement.Bind(6, report.ExtendedData);
    statement.Bind(7, report.Error);
    statement.Bind(8, report.ReportGuid);
    statement.Bind(9, report.UserName);
    statement.Bind(10, report.Unknown);
    statement.Bind(11, report.TimeBias);
    statement.Bind(12, int32_t(report.Notified ? 1 : 0));
    statement.Bind(13, report.Engine);
    statement.Bind(14, report.TransactionGuid);
    statement.Bind(15, report.UserIp);
    statement.Bind(16, report.FileName);
    statement.Bind(17, report.VirusName);
    statement.Bind(18, report.QuarFile);
    statement.Bind(19, report.ArchiveName);
    statement.Bind(20, report.SentToHQS);
}

// Returns a new statement with the report bound to it, separate from the cached one that insert
// reuses. If preparing fails, the statement comes back invalid with its error text, so the caller
// must check valid() first.
SqliteStatement SqliteReportWriter::InsertReplaceElement(const ScanReport& report)
{
    SqliteStatement statement(m_db, reportInsertText());
    if (statement.valid())
        bindReport(statement, report);
    return statement;
}

// Stores one report through a statement that is prepared once and kept, which spares StoreList
// from compiling the same SQL for each row. A failed preparation is tried again at the next call.
// The caller holds the mutex and has checked m_db.
bool SqliteReportWriter::insert(const ScanReport& report, std::string& error)
{
    if (!m_reportInsert.valid())
        m_reportInsert = SqliteStatement(m_db, reportInsertText());
    if (!m_reportInsert.valid()) {
        error = m_reportInsert.errorText();
        return false;
    }
    bindReport(m_reportInsert, report);
    const bool done = m_reportInsert.Execute();
    if (!done)
        error = m_reportInsert.errorText();
    // Needed after a failure as well as after a success: SQLite refuses to bind to a statement
    // that has been stepped and not reset. The reset also releases the copies of the report's
    // texts.
    m_reportInsert.Reset();
    return done;
}

// Stores all the reports or none: if the third of five fails, the first two are rolled back. An
// empty list commits an empty transaction and returns true.
bool SqliteReportWriter::StoreList(const std::vector<ScanReport>& reports)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        m_logger.error("StoreList SQL FAILED: Database not initialized");
        return false;
    }
    std::string error;
    if (!exec("BEGIN TRANSACTION;", error)) {
        m_logger.error(Poco::format("StoreList SQL FAILED: %s", error));
        // BEGIN also fails when a transaction is already open on this connection. The rollback
        // ends such a one, so that the next call can begin.
        if (!exec("ROLLBACK;", error))
            m_logger.error("StoreList rollback FAILED!");
        return false;
    }
    for (const auto& report : reports) {
        if (!insert(report, error)) {
            m_logger.error("SqliteReportWriter::StoreList store failed!");
            m_logger.error(Poco::format("SqliteReportWriter::StoreList SQL FAILED: %s", error));
            if (!exec("ROLLBACK;", error))
                m_logger.error(Poco::format("SqliteReportWriter::StoreList rollback FAILED: %s", error));
            return false;
        }
    }
    if (!exec("END TRANSACTION;", error)) {
        m_logger.error(Poco::format("SqliteReportWriter::StoreList SQL FAILED: %s", error));
        // A COMMIT that fails, for instance because the file is busy, can leave the transaction
        // open. Rolling back discards the rows and frees the connection for the next BEGIN.
        if (!exec("ROLLBACK;", error))
            m_logger.error(Poco::format("SqliteReportWriter::StoreList rollback FAILED: %s", error));
        return false;
    }
    return true;
}

// No transaction is opened here, so SQLite commits the single INSERT by itself.
bool SqliteReportWriter::Store(const ScanReport& report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        m_logger.error("Store SQL FAILED: Database not initialized");
        return false;
    }
    std::string error;
    if (!insert(report, error)) {
        m_logger.error(Poco::format("SqliteReportWriter::Insert SQL FAILED: %s", error));
        return false;
    }
    return true;
}

// ProfileID is the primary key of the index, so here REPLACE does take effect: the profile's
// earlier row is deleted and a new one inserted. The new row gets a fresh TimeStamp, which makes
// it count as recent in TrimUserRows.
SqliteStatement SqliteReportWriter::InsertReplaceElement(const ScanReportIndex& index)
{
    SqliteStatement statement(m_db, "INSERT OR REPLACE INTO " + m_indexTable +
                                        " (ProfileID, StartDate, EndDate, Scope, State, FileCount, VirusCount,"
                                        " SuspiousCount, SentToHQS) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9);");
    if (!statement.valid())
        return statement;
    statement.Bind(1, index.ProfileID);
    statement.Bind(2, index.StartDate);
    statement.Bind(3, index.EndDate);
    statement.Bind(4, index.Scope);
    statement.Bind(5, index.State);
    statement.Bind(6, index.FileCount);
    statement.Bind(7, index.VirusCount);
    statement.Bind(8, index.SuspiousCount);
    statement.Bind(9, index.SentToHQS);
    return statement;
}

bool SqliteReportWriter::Store(const ScanReportIndex& index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        m_logger.error("Store SQL FAILED: ");
        return false;
    }
    SqliteStatement statement = InsertReplaceElement(index);
    if (statement.valid() && statement.Execute())
        return true;
    m_logger.error(Poco::format("Store SQL FAILED: %s", statement.errorText()));
    return false;
}

// An empty StartDate or EndDate means "leave the stored value", so its column is left out of the
// SET list. The parameters are numbered explicitly so that their positions hold whichever columns
// are present: with both dates empty the text starts "SET State = ?3, FileCount = ?5", and 2 and 4
// are simply not bound. Scope and TimeStamp are never changed here.
SqliteStatement SqliteReportWriter::UpdateElement(const ScanReportIndex& index)
{
    // Only column names vary with the record; every value is a parameter.
    std::string sql = "UPDATE " + m_indexTable + " SET ";
    if (!index.StartDate.empty())
        sql += "StartDate = ?2, ";
    sql += "State = ?3, ";
    if (!index.EndDate.empty())
        sql += "EndDate = ?4, ";
    sql += "FileCount = ?5, VirusCount = ?6, SuspiousCount = ?7, SentToHQS = ?8 WHERE ProfileID = ?1;";
    SqliteStatement statement(m_db, sql);
    if (!statement.valid())
        return statement;
    statement.Bind(1, index.ProfileID);
    if (!index.StartDate.empty())
        statement.Bind(2, index.StartDate);
    statement.Bind(3, index.State);
    if (!index.EndDate.empty())
        statement.Bind(4, index.EndDate);
    statement.Bind(5, index.FileCount);
    statement.Bind(6, index.VirusCount);
    statement.Bind(7, index.SuspiousCount);
    statement.Bind(8, index.SentToHQS);
    return statement;
}

// True means that the statement ran, not that a row changed: an UPDATE for a ProfileID without an
// index row also succeeds.
bool SqliteReportWriter::Update(const ScanReportIndex& index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        m_logger.error("Update SQL FAILED: ");
        return false;
    }
    SqliteStatement statement = UpdateElement(index);
    if (statement.valid() && statement.Execute())
        return true;
    m_logger.error(Poco::format("Update SQL FAILED: %s", statement.errorText()));
    return false;
}

// Keeps the newest `keep` reports of the whole table, whatever profile they belong to. With 12
// rows and keep = 10 the excess is 2, and the two lowest IDs are deleted; with keep = 0 the table
// is emptied.
bool SqliteReportWriter::ClearOld(int32_t keep)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        m_logger.error("ClearOld SQL FAILED: Database not initialized");
        return false;
    }
    SqliteStatement count(m_db, "SELECT count(*) FROM " + m_reportTable + ";");
    // Anything but a row is an error here, since count(*) yields one row even for an empty table.
    // A statement that failed to prepare also ends up here, because Step then returns -1.
    if (count.Step() != 1) {
        m_logger.error(Poco::format("ClearOld SQL FAILED: %s", count.errorText()));
        return false;
    }
    int64_t rows = 0;
    {
        // The count is read as text, like every value the readers see.
        const char* text = count.ColumnText(0);
        Poco::Int64 parsed = 0;
        // If the text cannot be parsed, `rows` stays 0, and with a `keep` of zero or more nothing
        // is deleted.
        if (text && Poco::NumberParser::tryParse64(text, parsed, ','))
            rows = parsed;
    }
    if (rows <= keep)
        return true;
    const int64_t excess = rows - keep;
    SqliteStatement remove(m_db, "DELETE FROM " + m_reportTable + " WHERE ID IN (SELECT ID FROM " + m_reportTable +
                                     " ORDER BY ID ASC LIMIT ?1);");
    remove.Bind(1, excess);
    if (!remove.valid() || !remove.Execute()) {
        m_logger.error(Poco::format("ClearOld SQL FAILED: %s", remove.errorText()));
        return false;
    }
    return true;
}

// Deletes the reports of one profile, narrowed to one file if fileName is not empty. Finding
// nothing to delete still counts as success.
bool SqliteReportWriter::DeleteReport(const std::string& profileId, const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        m_logger.error("DeleteReport SQL FAILED: Database not initialized");
        return false;
    }
    // The parentheses matter because AND binds tighter than OR. For "SOA" and a file the condition
    // is (ProfileID = ?1 OR ProfileID GLOB 'SOA-*') AND FileName = ?2; without them the file name
    // would restrict only the GLOB part, and every row stored under plain "SOA" would go.
    std::string sql = "DELETE FROM " + m_reportTable + " WHERE (ProfileID = ?1" +
                      (profileId == OnAccessProfileId ? OnAccessRows : "") + ")";
    if (!fileName.empty())
        sql += " AND FileName = ?2";
    SqliteStatement statement(m_db, sql + ";");
    statement.Bind(1, profileId);
    if (!fileName.empty())
        statement.Bind(2, fileName);
    if (statement.valid() && statement.Execute())
        return true;
    m_logger.error(Poco::format("DeleteReport SQL FAILED: %s", statement.errorText()));
    return false;
}

namespace {
// "?1, ?2, ..." for `count` values.
std::string Placeholders(std::size_t count)
{
    // SQLite numbers parameters from 1, so a count of 3 gives "?1, ?2, ?3".
    std::string text;
    for (std::size_t i = 1; i <= count; ++i)
        text += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return text;
}
} // namespace

// Does the work of DeleteReports and DeleteReportIndexes in one statement. `table` becomes part of
// the SQL text, so it must be one of the table name members and never outside input; the ids are
// bound. `failure` is a format with one %s for the error text. An empty list is refused with
// false, and a list longer than SQLite's limit on parameters fails when the statement is prepared.
bool SqliteReportWriter::deleteProfiles(const std::string& table, const std::vector<std::string>& profileIds,
                                        const char* name, const char* failure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db || profileIds.empty()) {
        m_logger.error(std::string(name) + " SQL FAILED: Database not initialized or Empty input.");
        return false;
    }
    // Only the report table holds ids of the form "SOA-...", so the wider condition is not applied
    // to the index. For {"SOA", "p1"} the reports deleted are those where ProfileID IN (?1, ?2) OR
    // ProfileID GLOB 'SOA-*'.
    const bool onAccess = table == m_reportTable &&
                          std::find(profileIds.begin(), profileIds.end(), OnAccessProfileId) != profileIds.end();
    SqliteStatement statement(m_db, "DELETE FROM " + table + " WHERE ProfileID IN (" +
                                        Placeholders(profileIds.size()) + ")" + (onAccess ? OnAccessRows : "") +
                                        ";");
    for (std::size_t i = 0; i < profileIds.size(); ++i)
        statement.Bind(static_cast<int>(i + 1), profileIds[i]);
    if (statement.valid() && statement.Execute())
        return true;
    m_logger.error(Poco::format(failure, statement.errorText()));
    return false;
}

bool SqliteReportWriter::DeleteReports(const std::vector<std::string>& profileIds)
{
    return deleteProfiles(m_reportTable, profileIds, "DeleteReports", "DeleteReports SQL FAILED: %s");
}

// Removes the index row with exactly this id. The profile's reports and its owner entry stay.
bool SqliteReportWriter::DeleteReportIndex(const std::string& profileId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        m_logger.error("DeleteReportIndex SQL FAILED: Database not initialized");
        return false;
    }
    SqliteStatement statement(m_db, "DELETE FROM " + m_indexTable + " WHERE ProfileID = ?1;");
    statement.Bind(1, profileId);
    if (statement.valid() && statement.Execute())
        return true;
    m_logger.error(Poco::format(" SQL %s FAILED: %s", statement.sql(), statement.errorText()));
    return false;
}

bool SqliteReportWriter::DeleteReportIndexes(const std::vector<std::string>& profileIds)
{
    return deleteProfiles(m_indexTable, profileIds, "DeleteReportIndexes",
                          "SqliteReportIndex::DeleteReportIndexes SQL FAILED: %s");
}

// An empty result means either that no owner is recorded or that the query failed; only the log
// tells the two apart.
std::optional<int64_t> SqliteReportWriter::Owner(const std::string& profileId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        m_logger.error("Owner SQL FAILED: Database not initialized");
        return std::nullopt;
    }
    SqliteStatement query(m_db, "SELECT UserID FROM " + m_ownerTable + " WHERE ProfileID = ?1;");
    query.Bind(1, profileId);
    const int step = query.Step();
    if (step < 0)
        m_logger.error(Poco::format("Owner SQL FAILED: %s", query.errorText()));
    if (step != 1)
        return std::nullopt;
    Poco::Int64 uid = 0;
    const char* text = query.ColumnText(0);
    if (!text || !Poco::NumberParser::tryParse64(text, uid))
        return std::nullopt;
    return uid;
}

bool SqliteReportWriter::SetOwner(const std::string& profileId, int64_t uid) { return SetOwners({{profileId, uid}}); }

// Records all the owners or none, replacing any owner already stored. If an id occurs twice in the
// list, the later entry wins.
bool SqliteReportWriter::SetOwners(const std::vector<std::pair<std::string, int64_t>>& owners)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        m_logger.error("SetOwner SQL FAILED: Database not initialized");
        return false;
    }
    if (owners.empty())
        return true;
    std::string error;
    // IMMEDIATE takes the write lock at once, so any wait for another writer happens here, before
    // a row has been touched.
    if (!exec("BEGIN IMMEDIATE TRANSACTION;", error)) {
        m_logger.error(Poco::format("SetOwner SQL FAILED: %s", error));
        return false;
    }
    // The statements end before the transaction does.
    const bool stored = [&] {
        for (const auto& [profileId, uid] : owners) {
            SqliteStatement statement(m_db, "INSERT OR REPLACE INTO " + m_ownerTable +
                                                " (ProfileID, UserID) VALUES (?1, ?2);");
            statement.Bind(1, profileId);
            statement.Bind(2, uid);
            if (!statement.valid() || !statement.Execute()) {
                m_logger.error(Poco::format("SetOwner SQL FAILED: %s", statement.errorText()));
                return false;
            }
        }
        return true;
    }();
    if (!exec(stored ? "COMMIT;" : "ROLLBACK;", error)) {
        m_logger.error(Poco::format("SetOwner SQL FAILED: %s", error));
        // A failed COMMIT can leave the transaction open, which would make each later BEGIN fail.
        // The message has been logged already, so `error` may be overwritten.
        exec("ROLLBACK;", error);
        return false;
    }
    return stored;
}

// Gives a profile id to a user if it is free. The result is Owned if this uid is already recorded,
// Claimed if the id had no owner and no rows and is now recorded, and Refused in all other cases,
// errors included.
SqliteReportWriter::Claim SqliteReportWriter::ClaimOwner(const std::string& profileId, int64_t uid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        m_logger.error("ClaimOwner SQL FAILED: Database not initialized");
        return Claim::Refused;
    }
    // The writer's mutex already keeps this connection's statements apart; the
    // transaction keeps the check and the insert one step for the file as well.
    std::string error;
    // With a deferred BEGIN another connection could record an owner between the SELECT and the
    // INSERT. The write lock taken here rules that out.
    if (!exec("BEGIN IMMEDIATE TRANSACTION;", error)) {
        m_logger.error(Poco::format("ClaimOwner SQL FAILED: %s", error));
        return Claim::Refused;
    }
    // The statements end before the transaction does.
    const Claim result = [&] {
        SqliteStatement owner(m_db, "SELECT UserID FROM " + m_ownerTable + " WHERE ProfileID = ?1;");
        owner.Bind(1, profileId);
        const int found = owner.Step();
        if (found == 1) {
            const char* text = owner.ColumnText(0);
            Poco::Int64 recorded = -1;
            // A value that is null or not a number counts as somebody else's, so the id is
            // refused.
            return text && Poco::NumberParser::tryParse64(text, recorded) && recorded == uid ? Claim::Owned
                                                                                            : Claim::Refused;
        }
        if (found != 0) {
            m_logger.error(Poco::format("ClaimOwner SQL FAILED: %s", owner.errorText()));
            return Claim::Refused;
        }
        // An id without an owner may still have rows. Handing it out would give those rows to the
        // caller, so they are counted in both tables: two reports and one index row make "3", and
        // the claim is refused.
        SqliteStatement used(m_db, "SELECT (SELECT count(*) FROM " + m_reportTable + " WHERE ProfileID = ?1) + "
                                       "(SELECT count(*) FROM " + m_indexTable + " WHERE ProfileID = ?1);");
        used.Bind(1, profileId);
        const char* count = used.Step() == 1 ? used.ColumnText(0) : nullptr;
        if (!count) {
            m_logger.error(Poco::format("ClaimOwner SQL FAILED: %s", used.errorText()));
            return Claim::Refused;
        }
        if (std::string(count) != "0")
            return Claim::Refused;
        // A plain INSERT, unlike the one in SetOwners: should an owner exist after all, the
        // primary key makes it fail rather than overwrite that owner.
        SqliteStatement insert(m_db, "INSERT INTO " + m_ownerTable + " (ProfileID, UserID) VALUES (?1, ?2);");
        insert.Bind(1, profileId);
        insert.Bind(2, uid);
        if (insert.valid() && insert.Execute())
            return Claim::Claimed;
        m_logger.error(Poco::format("ClaimOwner SQL FAILED: %s", insert.errorText()));
        return Claim::Refused;
    }();
    // Only Claimed has written anything. For Owned and Refused the rollback just ends the
    // transaction and releases the lock.
    if (!exec(result == Claim::Claimed ? "COMMIT;" : "ROLLBACK;", error)) {
        m_logger.error(Poco::format("ClaimOwner SQL FAILED: %s", error));
        exec("ROLLBACK;", error);
        return Claim::Refused;
    }
    return result;
}

namespace {

// The text columns of each table that count against a user, in both forms: the record's
// fields and the SQL expression of the same sum over a stored row.
int64_t Size(const std::string& text) { return static_cast<int64_t>(text.size()); }

// Builds an SQL sum that gives the same number as RowBytes. On text, length() counts characters,
// so the cast to BLOB is needed to count bytes as std::string::size does: "é" in UTF-8 counts 2. A
// NULL column would make the whole sum NULL, hence ifnull.
std::string ByteSum(std::initializer_list<const char*> columns)
{
    std::string sum = std::to_string(SqliteReportWriter::RowOverheadBytes);
    for (const char* column : columns)
        sum += std::string(" + ifnull(length(CAST(") + column + " AS BLOB)), 0)";
    return sum;
}

// These columns must stay the same as the fields added up in RowBytes, or a row would be measured
// differently before and after it is stored.
const std::string ReportBytes =
    ByteSum({"ProfileID", "Date", "ExtendedData", "Error", "ReportGuid", "UserName", "Unknown", "TimeBias",
             "TransactionGuid", "UserIp", "FileName", "VirusName", "QuarFile", "ArchiveName", "SentToHQS"});
const std::string IndexBytes = ByteSum({"ProfileID", "StartDate", "EndDate", "Scope", "SentToHQS"});

// Null or unreadable text counts as 0.
int64_t Int64Of(const char* text)
{
    Poco::Int64 value = 0;
    return text && Poco::NumberParser::tryParse64(text, value) ? value : 0;
}

} // namespace

// What a report will count once stored. Only text fields add to the fixed overhead: with ProfileID
// "p1" and FileName "/tmp/a" and nothing else set, the result is RowOverheadBytes + 2 + 6. Numbers
// such as Type are not added.
int64_t SqliteReportWriter::RowBytes(const ScanReport& r)
{
    return RowOverheadBytes + Size(r.ProfileID) + Size(r.Date) + Size(r.ExtendedData) + Size(r.Error) +
           Size(r.ReportGuid) + Size(r.UserName) + Size(r.Unknown) + Size(r.TimeBias) + Size(r.TransactionGuid) +
           Size(r.UserIp) + Size(r.FileName) + Size(r.VirusName) + Size(r.QuarFile) + Size(r.ArchiveName) +
           Size(r.SentToHQS);
}

int64_t SqliteReportWriter::RowBytes(const ScanReportIndex& index)
{
    return RowOverheadBytes + Size(index.ProfileID) + Size(index.StartDate) + Size(index.EndDate) +
           Size(index.Scope) + Size(index.SentToHQS);
}

// Trims a user's rows, in reports and index together, once they take more than `bound` bytes, and
// then goes down to at most `keep`. Say bound is 100, keep is 60 and the rows from newest to
// oldest take 30, 20, 40 and 25. The total of 115 exceeds 100, the running sums are 30, 50, 90 and
// 115, and the last two rows go, leaving 50 bytes and a `deleted` of 2. If the newest row alone
// exceeds `keep`, all rows go. Use `counted` only when the result is true.
bool SqliteReportWriter::TrimUserRows(int64_t uid, int64_t bound, int64_t keep, UserRows& counted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        m_logger.error("TrimUserRows SQL FAILED: Database not initialized");
        return false;
    }
    // Every row of the user's ids, with what it takes and when it was stored; ties of one
    // second go by the order of insertion.
    const std::string rows = "WITH mine AS (SELECT ProfileID FROM " + m_ownerTable +
                             " WHERE UserID = ?1), rows(kind, key, at, bytes) AS (SELECT 0, ID, TimeStamp, " +
                             ReportBytes + " FROM " + m_reportTable +
                             " WHERE ProfileID IN mine UNION ALL SELECT 1, rowid, TimeStamp, " + IndexBytes +
                             " FROM " + m_indexTable + " WHERE ProfileID IN mine) ";
    std::string error;
    if (!exec("BEGIN IMMEDIATE TRANSACTION;", error)) {
        m_logger.error(Poco::format("TrimUserRows SQL FAILED: %s", error));
        return false;
    }
    // The statements end before the transaction does.
    counted = UserRows();
    const bool done = [&] {
        SqliteStatement total(m_db, rows + "SELECT ifnull(sum(bytes), 0) FROM rows;");
        total.Bind(1, uid);
        if (total.Step() != 1) {
            m_logger.error(Poco::format("TrimUserRows SQL FAILED: %s", total.errorText()));
            return false;
        }
        counted.bytes = Int64Of(total.ColumnText(0));
        if (counted.bytes <= bound)
            return true;
        // Newest first, each with the bytes of it and of every newer row: what lies past
        // `keep` goes.
        SqliteStatement past(m_db, rows + "SELECT kind, key, bytes FROM (SELECT kind, key, bytes, sum(bytes) OVER "
                                          "(ORDER BY at DESC, kind DESC, key DESC) AS newer FROM rows) "
                                          "WHERE newer > ?2;");
        past.Bind(1, uid);
        past.Bind(2, keep);
        // The keys are collected first and deleted afterwards, so that the query is not reading
        // the tables while they change.
        std::vector<std::pair<int, int64_t>> doomed;
        int64_t freed = 0;
        int step = 0;
        while ((step = past.Step()) == 1) {
            doomed.emplace_back(static_cast<int>(Int64Of(past.ColumnText(0))), Int64Of(past.ColumnText(1)));
            freed += Int64Of(past.ColumnText(2));
        }
        if (step < 0) {
            m_logger.error(Poco::format("TrimUserRows SQL FAILED: %s", past.errorText()));
            return false;
        }
        // Both statements are prepared once and reused for all rows, which is why each deletion
        // ends with a Reset.
        SqliteStatement report(m_db, "DELETE FROM " + m_reportTable + " WHERE ID = ?1;");
        SqliteStatement index(m_db, "DELETE FROM " + m_indexTable + " WHERE rowid = ?1;");
        for (const auto& [kind, key] : doomed) {
            SqliteStatement& remove = kind == 0 ? report : index;
            remove.Bind(1, key);
            if (!remove.valid() || !remove.Execute()) {
                m_logger.error(Poco::format("TrimUserRows SQL FAILED: %s", remove.errorText()));
                return false;
            }
            remove.Reset();
        }
        counted.bytes -= freed;
        counted.deleted = static_cast<int64_t>(doomed.size());
        return true;
    }();
    if (!exec(done ? "COMMIT;" : "ROLLBACK;", error)) {
        m_logger.error(Poco::format("TrimUserRows SQL FAILED: %s", error));
        exec("ROLLBACK;", error);
        return false;
    }
    return done;
}

} // namespace VELTRA
