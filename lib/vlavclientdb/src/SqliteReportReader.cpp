/*
 * Reads individual scan reports from the SQLite report database through a read-only connection.
 * Each query checks m_db, joins a fixed column list with a filter, and passes the SQL, a binding
 * function and a callback to query(), which fills the caller's vector or count. Where
 * ProfileCondition() makes the filter, BindProfile() supplies its value, and the two must agree on
 * when ?1 exists. Failures are logged and give an empty result, except that ReportCount() returns
 * -1 for a failed query.
 */
#include "vlavclientdb/SqliteReportReader.h"

#include "vlavclientdb/ReportDatabase.h"
#include "vlavclientdb/SqliteStatement.h"
#include "vlavclientdb/TryParse.h"

#include <Poco/Format.h>

#include <sqlite3.h>

#include <cstring>

namespace VELTRA {

using SqliteReport::ScanGUIReport;
using SqliteReport::ScanReport;

namespace {

// Values reach ScanReport by column name, so this list can be reordered; a name without an entry
// in ReportFields is passed over.
constexpr const char* ReportColumns =
    "ID, ProfileID, Type, Date, Sender, State, ExtendedData, Error, ReportGuid, UserName, Unknown, TimeBias,"
    " Notified, Engine, TransactionGuid, UserIp, FileName, VirusName, QuarFile, ArchiveName, SentToHQS, URL,"
    " BlockedReason, FromSender, SenderEmail, RcptEmail, EmailSubject, SpamScore, TimeStamp";
// Read by position in SelectGUIReportCallback(), so a change here means changing the indexes there
// as well.
constexpr const char* GUIColumns = "ID, ProfileID, Date, State, Error, Engine, FileName, VirusName, QuarFile, ArchiveName";

std::string Text(const char* value) { return value ? value : ""; }

int32_t Int(const char* value)
{
    int32_t number = 0;
    tryParse(value, number);
    return number;
}

// The test is case-sensitive and false for ids shorter than three characters; "SOA" and "SOA-7"
// both pass.
bool StartsWithSOA(const std::string& id) { return id.compare(0, 3, "SOA") == 0; }

// Where each column of a report row goes.
using ReportField = void (*)(ScanReport&, const char*);
struct ReportColumn {
    const char* name;
    ReportField apply;
};
// Names must equal the result's column names exactly, as they are compared with strcmp(). Null
// text becomes an empty string, and a null or unreadable number becomes 0. Notified is true only
// for the exact text "1".
const ReportColumn ReportFields[] = {
    {"ID", [](ScanReport& r, const char* v) { r.ID = Int(v); }},
    {"ProfileID", [](ScanReport& r, const char* v) { r.ProfileID = Text(v); }},
    {"Type", [](ScanReport& r, const char* v) { r.Type = Int(v); }},
    {"Date", [](ScanReport& r, const char* v) { r.Date = Text(v); }},
    {"Sender", [](ScanReport& r, const char* v) { r.Sender = Int(v); }},
    {"State", [](ScanReport& r, const char* v) { r.State = Int(v); }},
    {"ExtendedData", [](ScanReport& r, const char* v) { r.ExtendedData = Text(v); }},
    {"Error", [](ScanReport& r, const char* v) { r.Error = Text(v); }},
    {"ReportGuid", [](ScanReport& r, const char* v) { r.ReportGuid = Text(v); }},
    {"UserName", [](ScanReport& r, const char* v) { r.UserName = Text(v); }},
    {"Unknown", [](ScanReport& r, const char* v) { r.Unknown = Text(v); }},
    {"TimeBias", [](ScanReport& r, const char* v) { r.TimeBias = Text(v); }},
    {"Notified", [](ScanReport& r, const char* v) { r.Notified = v && std::strcmp(v, "1") == 0; }},
    {"Engine", [](ScanReport& r, const char* v) { r.Engine = Int(v); }},
    {"TransactionGuid", [](ScanReport& r, const char* v) { r.TransactionGuid = Text(v); }},
    {"UserIp", [](ScanReport& r, const char* v) { r.UserIp = Text(v); }},
    {"FileName", [](ScanReport& r, const char* v) { r.FileName = Text(v); }},
    {"VirusName", [](ScanReport& r, const char* v) { r.VirusName = Text(v); }},
    {"QuarFile", [](ScanReport& r, const char* v) { r.QuarFile = Text(v); }},
    {"ArchiveName", [](ScanReport& r, const char* v) { r.ArchiveName = Text(v); }},
    {"SentToHQS", [](ScanReport& r, const char* v) { r.SentToHQS = Text(v); }},
    {"URL", [](ScanReport& r, const char* v) { r.URL = Text(v); }},
    {"BlockedReason", [](ScanReport& r, const char* v) { r.BlockedReason = Int(v); }},
    {"FromSender", [](ScanReport& r, const char* v) { r.FromSender = Text(v); }},
    {"SenderEmail", [](ScanReport& r, const char* v) { r.SenderEmail = Text(v); }},
    {"RcptEmail", [](ScanReport& r, const char* v) { r.RcptEmail = Text(v); }},
    {"EmailSubject", [](ScanReport& r, const char* v) { r.EmailSubject = Text(v); }},
    {"SpamScore", [](ScanReport& r, const char* v) { r.SpamScore = Int(v); }},
};

} // namespace

// One shared reader, built on first use. C++ lets only one thread build it, but the queries here
// take no lock of their own.
SqliteReportReader& SqliteReportReader::instance()
{
    static SqliteReportReader reader;
    return reader;
}

SqliteReportReader::SqliteReportReader() : SqliteReportReader(ReportDatabase::DefaultPath()) {}

SqliteReportReader::SqliteReportReader(const std::string& path)
    : m_path(path), m_reportTable(ReportDatabase::ReportTable), m_logger(Poco::Logger::get("SqliteReportReader"))
{
    m_opened = InitTable();
}

SqliteReportReader::~SqliteReportReader() { close(); }

// Also run by InitTable() before it reopens, so that the old connection is not leaked.
void SqliteReportReader::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqliteReportReader::InitTable()
{
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK || !db) {
        m_logger.error(Poco::format(" FAILED to open: %s", std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))));
        // A failed open can still return a handle that has to be closed, but only after its error
        // message has been read.
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    return true;
}

// Tries again as long as opening has not succeeded, for example when the database file did not
// exist yet at construction.
bool SqliteReportReader::InitTableCheck()
{
    if (!m_opened)
        m_opened = InitTable();
    return m_opened;
}

// An empty id gives no filter, "SOA-7" gives the LIKE over all on-access reports, and "42" gives
// the comparison with ?1. BindProfile() tests the same conditions, because ?1 exists in the last
// case only; change both together.
std::string SqliteReportReader::ProfileCondition(const std::string& profileId)
{
    if (profileId.empty())
        return {};
    // Every on-access report, whatever user or run follows "SOA" in its id.
    if (StartsWithSOA(profileId))
        return " WHERE ProfileID LIKE 'SOA%'";
    return " WHERE ProfileID = ?1";
}

// Runs one statement from preparation to its last row. On failure it returns false and sets error,
// but rows the callback has already stored stay in context.
bool SqliteReportReader::query(const std::string& sql, const std::function<void(SqliteStatement&)>& bind,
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

namespace {
// Binds the profile id where the filter compares with it.
std::function<void(SqliteStatement&)> BindProfile(const std::string& profileId)
{
    // The id is copied because the returned function outlives this call.
    return [profileId](SqliteStatement& statement) {
        if (!profileId.empty() && !StartsWithSOA(profileId))
            statement.Bind(1, profileId);
    };
}
} // namespace

// An empty result can mean no match, no database or a failed query; only the log tells them apart.
std::vector<ScanReport> SqliteReportReader::Report(const std::string& profileId)
{
    std::vector<ScanReport> reports;
    if (!m_db) {
        m_logger.error("Database not initialized.");
        return reports;
    }
    std::string error;
    const std::string sql =
        std::string("SELECT ") + ReportColumns + " FROM " + m_reportTable + ProfileCondition(profileId) + ";";
    if (!query(sql, BindProfile(profileId), &SelectReportCallback, &reports, error))
        m_logger.error(Poco::format("Report() SQL FAILED: %s", error));
    return reports;
}

std::vector<ScanReport> SqliteReportReader::Report(const std::string& profileId, const std::string& fileName)
{
    std::vector<ScanReport> reports;
    if (!m_db) {
        m_logger.error("Database not initialized.");
        return reports;
    }
    std::string condition = ProfileCondition(profileId);
    // The parameter is numbered ?2 even when ProfileCondition() used no ?1, so the same Bind()
    // position fits both forms; SQLite accepts the gap.
    if (!fileName.empty())
        condition += (condition.empty() ? " WHERE" : " AND") + std::string(" FileName = ?2");
    const std::string sql = std::string("SELECT ") + ReportColumns + " FROM " + m_reportTable + condition + ";";
    auto bind = [&](SqliteStatement& statement) {
        BindProfile(profileId)(statement);
        if (!fileName.empty())
            statement.Bind(2, fileName);
    };
    std::string error;
    if (!query(sql, bind, &SelectReportCallback, &reports, error))
        m_logger.error(Poco::format("Report SQL FAILED: %s", error));
    return reports;
}

std::vector<ScanReport> SqliteReportReader::Report(const std::string& profileId, int32_t offset, int32_t limit)
{
    std::vector<ScanReport> reports;
    if (!m_db) {
        m_logger.error("Database not initialized.");
        return reports;
    }
    std::string sql = std::string("SELECT ") + ReportColumns + " FROM " + m_reportTable + ProfileCondition(profileId);
    // A limit of 0 returns all matching rows in no fixed order and ignores offset. Otherwise the
    // highest IDs come first: offset 20 and limit 10 skip the 20 highest and return the next ten.
    // Without the sort, successive pages could overlap or miss rows.
    if (limit != 0)
        sql += " ORDER BY ID DESC LIMIT ?2 OFFSET ?3";
    auto bind = [&](SqliteStatement& statement) {
        BindProfile(profileId)(statement);
        if (limit != 0) {
            statement.Bind(2, limit);
            statement.Bind(3, offset);
        }
    };
    std::string error;
    if (!query(sql + ";", bind, &SelectReportCallback, &reports, error))
        m_logger.error(Poco::format("Report SQL FAILED: %s", error));
    return reports;
}

// Returns 0 without a database but -1 when the query fails, so callers must check for a negative
// value before using it as a count.
int32_t SqliteReportReader::ReportCount(const std::string& profileId)
{
    if (!m_db) {
        m_logger.error("Database not initialized.");
        return 0;
    }
    uint32_t count = 0;
    std::string error;
    const std::string sql = "SELECT count(*) FROM " + m_reportTable + ProfileCondition(profileId) + ";";
    if (!query(sql, BindProfile(profileId), &SelectCountCallback, &count, error)) {
        m_logger.error(Poco::format("Report() SQL FAILED: %s", error));
        return -1;
    }
    return static_cast<int32_t>(count);
}

ScanGUIReport SqliteReportReader::GUIReport(const std::string& id)
{
    if (!m_db) {
        m_logger.error("Database not initialized.");
        return {};
    }
    std::vector<ScanGUIReport> rows;
    std::string error;
    const std::string sql = std::string("SELECT ") + GUIColumns + " FROM " + m_reportTable + " WHERE ID = ?1;";
    if (!query(sql, [&](SqliteStatement& statement) { statement.Bind(1, id); }, &SelectGUIReportCallback, &rows,
               error)) {
        m_logger.error(Poco::format("Report SQL FAILED: %s", error));
        return {};
    }
    // An id must match exactly one row. None or several give a default ScanGUIReport, the same as
    // a failure, so callers cannot tell these cases apart by the result.
    if (rows.size() != 1) {
        m_logger.error(Poco::format("GUIReport no unique entry found for id: %s", id));
        return {};
    }
    return rows.front();
}

// Keeps one report per file name, the one with the highest ID: IDs 4 and 7 for one file and 5 for
// another give 7 and 5. The profile id is compared exactly here, even when it begins with "SOA".
std::vector<std::string> SqliteReportReader::ReportIDList(const std::string& profileId)
{
    std::vector<std::string> ids;
    if (!m_db) {
        m_logger.error("Database not initialized.");
        return ids;
    }
    std::string error;
    const std::string sql = "SELECT max(ID) FROM " + m_reportTable + " WHERE ProfileID = ?1 GROUP BY FileName;";
    if (!query(sql, [&](SqliteStatement& statement) { statement.Bind(1, profileId); }, &SelectIDReportCallback, &ids,
               error))
        m_logger.error(Poco::format("ReportIDList SQL FAILED: %s", error));
    return ids;
}

// Looks up each column by name in ReportFields and lets the first match store the value. Fields
// without a matching column keep what the ScanReport constructor gave them.
int SqliteReportReader::SelectReportCallback(void* context, int columns, char** values, char** names)
{
    auto* reports = static_cast<std::vector<ScanReport>*>(context);
    if (!reports)
        return 0;
    ScanReport report;
    for (int i = 0; i < columns; ++i) {
        for (const auto& field : ReportFields) {
            if (names[i] && std::strcmp(names[i], field.name) == 0) {
                field.apply(report, values[i]);
                break;
            }
        }
    }
    reports->push_back(std::move(report));
    return 0;
}

int SqliteReportReader::SelectGUIReportCallback(void* context, int columns, char** values, char**)
{
    auto* reports = static_cast<std::vector<ScanGUIReport>*>(context);
    // The reads below go up to values[9], so a result with fewer than ten columns must be turned
    // away.
    if (!reports || columns < 10)
        return 0;
    ScanGUIReport report;
    report.ID = Int(values[0]);
    report.ProfileID = Text(values[1]);
    report.Date = Text(values[2]);
    report.State = Int(values[3]);
    report.Error = Text(values[4]);
    report.Engine = Int(values[5]);
    report.FileName = Text(values[6]);
    report.VirusName = Text(values[7]);
    report.QuarFile = Text(values[8]);
    report.ArchiveName = Text(values[9]);
    reports->push_back(std::move(report));
    return 0;
}

int SqliteReportReader::SelectIDReportCallback(void* context, int columns, char** values, char**)
{
    auto* ids = static_cast<std::vector<std::string>*>(context);
    // A NULL value is dropped, since a std::string cannot be built from a null pointer.
    if (ids && columns == 1 && values[0])
        ids->emplace_back(values[0]);
    return 0;
}

int SqliteReportReader::SelectCountCallback(void* context, int columns, char** values, char**)
{
    auto* count = static_cast<uint32_t*>(context);
    // Sets the count instead of adding to it, which suits the single row of count(*). NULL or
    // unreadable text sets it to 0.
    if (count && columns >= 1)
        tryParse(values[0], *count);
    return 0;
}

} // namespace VELTRA
