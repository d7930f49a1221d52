/*
 * Reads the index of scan runs from the SQLite report database, which it opens read-only. The
 * queries build their SQL from fixed text, bind ids as parameters and go through query(), whose
 * callbacks turn result rows into Row objects or add them to a count. Values are matched by
 * position, so the column list, Fill() and the union in ReportGroups() must keep the same order. A
 * failed open leaves m_db null, after which queries log an error and return nothing until
 * InitTable() or InitTableCheck() succeeds.
 */
#include "vlavclientdb/SqliteReportIndexReader.h"

#include "vlavclientdb/ReportDatabase.h"
#include "vlavclientdb/SqliteStatement.h"
#include "vlavclientdb/TryParse.h"

#include <Poco/Format.h>
#include <Poco/SingletonHolder.h>

#include <sqlite3.h>

#include <cstdlib>

namespace VELTRA {

using Row = SqliteReportIndexReader::Row;

namespace {

constexpr const char* IndexColumns =
    "ProfileID, StartDate, EndDate, Scope, State, FileCount, VirusCount, SuspiousCount, SentToHQS, TimeStamp";

std::string Text(const char* value) { return value ? value : ""; }

// Missing or unreadable text gives 0, because tryParse() writes 0 on failure.
int32_t Number(const char* value)
{
    int32_t number = 0;
    tryParse(value, number);
    return number;
}

// One field of a result row by its position (the table's column order); false for a
// position past SentToHQS.
bool Fill(Row& row, int position, const char* value)
{
    // Callers pass only the position, so moving a name in IndexColumns means renumbering these
    // cases. TimeStamp, at position 9, falls to the default and is left to the caller.
    switch (position) {
    case 0: row.ProfileID = Text(value); break;
    case 1: row.StartDate = Text(value); break;
    case 2: row.EndDate = Text(value); break;
    case 3: row.Scope = Text(value); break;
    case 4: row.State = Number(value); break;
    case 5: row.FileCount = Number(value); break;
    case 6: row.VirusCount = Number(value); break;
    case 7: row.SuspiousCount = Number(value); break;
    case 8: row.SentToHQS = Text(value); break;
    default: return false;
    }
    return true;
}

std::function<void(SqliteStatement&)> BindText(const std::string& text)
{
    // The text is captured by copy, since the function runs after BindText() has returned.
    return [text](SqliteStatement& statement) { statement.Bind(1, text); };
}

} // namespace

SqliteReportIndexReader* SqliteReportIndexReader::instance()
{
    static Poco::SingletonHolder<SqliteReportIndexReader> holder;
    return holder.get();
}

SqliteReportIndexReader::SqliteReportIndexReader() : SqliteReportIndexReader(ReportDatabase::DefaultPath()) {}

SqliteReportIndexReader::SqliteReportIndexReader(const std::string& path)
    : m_path(path), m_table(ReportDatabase::IndexTable), m_logger(Poco::Logger::get("SqliteReportIndexReader"))
{
    InitTable();
}

SqliteReportIndexReader::~SqliteReportIndexReader() { close(); }

// With sqlite3_close_v2() a connection that still has open statements goes away when the last one
// is finalized. Clearing m_db makes a second close() do nothing.
void SqliteReportIndexReader::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// Can be called again to reopen, as the old connection is closed first. In read-only mode a
// missing file is an error and is not created.
bool SqliteReportIndexReader::InitTable()
{
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK || !db) {
        m_logger.error(Poco::format(" FAILED to open: %s", std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))));
        // SQLite can hand out a handle even when opening fails, and it must be closed too, after
        // its message has been read. Null is accepted.
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    return true;
}

bool SqliteReportIndexReader::InitTableCheck() { return m_db || InitTable(); }

bool SqliteReportIndexReader::query(const std::string& sql, const std::function<void(SqliteStatement&)>& bind,
                                    Callback callback, void* context, std::string& error)
{
    SqliteStatement statement(m_db, sql);
    if (!statement.valid()) {
        error = statement.errorText();
        return false;
    }
    if (bind)
        bind(statement);
    if (!statement.EachRow(callback, context)) {
        error = statement.errorText();
        return false;
    }
    return true;
}

std::vector<Row> SqliteReportIndexReader::ReportIndex(const std::string& prefix)
{
    std::vector<Row> rows;
    if (!m_db) {
        m_logger.error("Database not initialized.");
        return rows;
    }
    std::string sql = std::string("SELECT ") + IndexColumns + " FROM " + m_table;
    // The prefix "ab" is bound as "ab%". LIKE ignores ASCII case by default, and a % or _ inside
    // the prefix acts as a wildcard.
    if (!prefix.empty())
        sql += " WHERE ProfileID LIKE ?1";
    std::string error;
    if (!query(sql + ";", prefix.empty() ? nullptr : BindText(prefix + "%"), &ReportCallback, &rows, error))
        m_logger.error(Poco::format("ReportIndex SQL FAILED: %s", error));
    return rows;
}

std::vector<Row> SqliteReportIndexReader::ReportLastIndex(const std::string& prefix)
{
    std::string where;
    if (!prefix.empty())
        where = " WHERE ProfileID LIKE ?1";
    return lastOf(where, prefix.empty() ? nullptr : BindText(prefix + "%"), "ReportLastIndex SQL FAILED: %s");
}

std::vector<Row> SqliteReportIndexReader::ReportLastJob()
{
    // The on-access history ("SOA" and ids beginning with "SOA-") holds no scan job.
    return lastOf(" WHERE ProfileID <> 'SOA' AND substr(ProfileID, 1, 4) <> 'SOA-'", nullptr,
                  "ReportLastJob SQL FAILED: %s");
}

// Returns at most one row. The where text is pasted into the SQL as it stands, so callers must
// pass fixed text and leave values to bind.
std::vector<Row> SqliteReportIndexReader::lastOf(const std::string& where,
                                                 const std::function<void(SqliteStatement&)>& bind,
                                                 const char* failure)
{
    std::vector<Row> rows;
    if (!m_db) {
        m_logger.error("Database not initialized.");
        return rows;
    }
    // NULLs sort first in ascending order, so last in descending order. End dates are
    // written to the second: of two jobs that ended in the same second the one stored
    // later is the newer.
    const std::string sql = std::string("SELECT ") + IndexColumns + " FROM " + m_table + where +
                            " ORDER BY EndDate DESC, rowid DESC LIMIT 1;";
    std::string error;
    if (!query(sql, bind, &ReportCallback, &rows, error))
        m_logger.error(Poco::format(failure, error.empty() ? std::string("DB was not initialized") : error));
    return rows;
}

// Adds up one column over the matching rows: count(*) yields a single row, while VirusCount rows
// of 2, 0 and 3 give 5. The column text goes straight into the SQL and must be fixed. A result of
// 0 can also mean failure.
uint32_t SqliteReportIndexReader::count(const std::string& column, const std::string& profileId, const char* failure)
{
    if (!m_db) {
        m_logger.error("Database not initialized.");
        return 0;
    }
    std::string sql = "SELECT " + column + " FROM " + m_table;
    if (!profileId.empty())
        sql += " WHERE ProfileID = ?1";
    uint32_t total = 0;
    std::string error;
    if (!query(sql + ";", profileId.empty() ? nullptr : BindText(profileId), &ReportCountCallback, &total, error)) {
        m_logger.error(Poco::format(failure, error));
        return 0;
    }
    return total;
}

uint32_t SqliteReportIndexReader::ReportCount(const std::string& profileId)
{
    return count("count(*)", profileId, "ReportCount SQL FAILED: %s");
}

uint32_t SqliteReportIndexReader::ReportVirusCount(const std::string& profileId)
{
    return count("VirusCount", profileId, "ReportVirusCount SQL FAILED: %s");
}

// Lists the index rows other than the plain 'SOA' entry together with on-access reports, each
// shown as a run of one file whose start, end and time stamp are its Date. UNION drops equal rows,
// so reports sharing ProfileID, Date and State appear once. Both halves need the same ten columns,
// and the sort applies to the merged result.
std::vector<Row> SqliteReportIndexReader::ReportGroups()
{
    std::vector<Row> rows;
    if (!m_db) {
        m_logger.error("Database not initialized.");
        return rows;
    }
    const std::string sql = std::string("SELECT ") + IndexColumns + " FROM " + m_table +
                            " WHERE ProfileID <> 'SOA'"
                            " UNION SELECT ProfileID, Date, Date, '', State, 1, 1, 1, 0, Date FROM " +
                            ReportDatabase::ReportTable +
                            " WHERE ProfileID LIKE 'SOA%'"
                            " ORDER BY StartDate DESC, ProfileID ASC;";
    std::string error;
    if (!query(sql, nullptr, &ReportGroupCallback, &rows, error))
        m_logger.error(Poco::format("ReportGroups SQL FAILED: %s", error));
    return rows;
}

// A row is stored when position 8 is reached. The TimeStamp after it is not read, and a shorter
// result stores nothing.
int SqliteReportIndexReader::ReportCallback(void* context, int columns, char** values, char**)
{
    auto* rows = static_cast<std::vector<Row>*>(context);
    if (!rows)
        return 0;
    Row row;
    for (int i = 0; i < columns && i <= 8; ++i) {
        Fill(row, i, values[i]);
        if (i == 8)
            rows->push_back(row);
    }
    return 0;
}

// Unlike ReportCallback(), this keeps a row only once TimeStamp at position 9 has been read.
int SqliteReportIndexReader::ReportGroupCallback(void* context, int columns, char** values, char**)
{
    auto* rows = static_cast<std::vector<Row>*>(context);
    if (!rows)
        return 0;
    Row row;
    bool complete = false;
    for (int i = 0; i < columns; ++i) {
        if (i == 9) {
            row.TimeStamp = Text(values[i]);
            complete = true;
        } else if (!Fill(row, i, values[i])) {
            Poco::Logger::get("SqliteReportIndexReader")
                .error(Poco::format("ReportGroupCallback: Error parsing result pos: %d string %s", i, Text(values[i])));
        }
    }
    if (complete)
        rows->push_back(row);
    return 0;
}

// Adds to the total, so the caller has to start it at 0. NULL values are skipped.
int SqliteReportIndexReader::ReportCountCallback(void* context, int columns, char** values, char**)
{
    auto* total = static_cast<uint32_t*>(context);
    if (!total)
        return 0;
    for (int i = 0; i < columns; ++i)
        if (values[i])
            *total += static_cast<uint32_t>(std::strtoul(values[i], nullptr, 10));
    return 0;
}

} // namespace VELTRA
