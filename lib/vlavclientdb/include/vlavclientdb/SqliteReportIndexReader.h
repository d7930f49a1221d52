#pragma once
// Read-only access to the job index "ScanReportGroup" of the report database: one row per
// scan-job run, written by the client daemon. The command-line client reads the last job
// with it, the GUI its status page, scan page and history list.
//
// Every value reaches SQLite as a bound parameter. A prefix is matched with LIKE (ASCII
// letters in either case; "%" and "_" in it act as wildcards). No query throws; failures
// are logged on "SqliteReportIndexReader" and give an empty result or 0.
//
// The database may not exist yet when a reader is made (the GUI can start before the
// daemon stored its first report): InitTableCheck() opens it once it does, so callers
// that may run early call it before they query. The reader has no lock of its own: the
// process-wide one is shared by the threads of one program, which query one at a time.
#include "vlavclientdb/ScanReportIndex.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace VELTRA {

class SqliteStatement;

class SqliteReportIndexReader {
public:
    using Row = SqliteReportIndex::ScanReportIndex;

    // The process-wide reader on the default path, created (and opened) on the first call.
    static SqliteReportIndexReader* instance();

    SqliteReportIndexReader();
    explicit SqliteReportIndexReader(const std::string& path);
    virtual ~SqliteReportIndexReader();
    SqliteReportIndexReader(const SqliteReportIndexReader&) = delete;
    SqliteReportIndexReader& operator=(const SqliteReportIndexReader&) = delete;

    // Opens the database read-only (never creating it); " FAILED to open: ..." when not.
    bool InitTable();
    // Opens it when it is not open yet; true when it is open.
    bool InitTableCheck();

    // Every row whose ProfileID begins with `prefix` (every row for an empty prefix).
    std::vector<Row> ReportIndex(const std::string& prefix);
    // Of those, the one with the greatest EndDate (a run without EndDate comes last; of
    // runs that ended at the same time, the one stored later).
    std::vector<Row> ReportLastIndex(const std::string& prefix);
    // The last scan job by the same rule, of every row but the on-access history ("SOA"
    // and ids beginning with "SOA-").
    std::vector<Row> ReportLastJob();
    // Rows whose ProfileID equals `profileId` (all rows for an empty id).
    uint32_t ReportCount(const std::string& profileId);
    // The sum of VirusCount over the same rows.
    uint32_t ReportVirusCount(const std::string& profileId);
    // The job rows (never one named exactly "SOA") and one row per on-access report of the
    // report table (its Date as start, end and stamp, the counts 1, 1, 1), newest start
    // first, then by ProfileID.
    std::vector<Row> ReportGroups();

    // Row readers in sqlite3_exec form, with the result container as context; always 0.
    static int ReportCallback(void* context, int columns, char** values, char** names);
    static int ReportGroupCallback(void* context, int columns, char** values, char** names);
    static int ReportCountCallback(void* context, int columns, char** values, char** names);

    const std::string& path() const { return m_path; }

private:
    using Callback = int (*)(void*, int, char**, char**);
    bool query(const std::string& sql, const std::function<void(SqliteStatement&)>& bind, Callback callback,
               void* context, std::string& error);
    uint32_t count(const std::string& column, const std::string& profileId, const char* failure);
    // The one row of the selection `where` (an SQL WHERE clause, or empty) that ended last.
    std::vector<Row> lastOf(const std::string& where, const std::function<void(SqliteStatement&)>& bind,
                            const char* failure);
    void close();

    std::string m_path;
    std::string m_table;
    sqlite3* m_db = nullptr;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
