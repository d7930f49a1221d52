#pragma once
// Read-only access to the report table "ScanReport" through a connection of its own: the
// daemon counts the on-access reports with it, the GUI and the command-line client (as
// ordinary users) count and page through a profile's reports. The database is in
// write-ahead-log mode, so reading goes on while the daemon writes.
//
// Profile filter of every query that takes a profile id: empty means every row; an id
// beginning with "SOA" means every on-access report (ProfileID LIKE 'SOA%'); any other
// id the rows of exactly that ProfileID. No query throws; failures are logged on
// "SqliteReportReader" and give empty results. The reader has no lock of its own: one
// thread uses it at a time.
#include "vlavclientdb/ScanGUIReport.h"
#include "vlavclientdb/ScanReport.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace VELTRA {

class SqliteStatement;

class SqliteReportReader {
public:
    // The process-wide reader on the default path, created on the first call.
    static SqliteReportReader& instance();

    SqliteReportReader();
    explicit SqliteReportReader(const std::string& path);
    virtual ~SqliteReportReader();
    SqliteReportReader(const SqliteReportReader&) = delete;
    SqliteReportReader& operator=(const SqliteReportReader&) = delete;

    // Opens the database read-only (never creating it).
    bool InitTable();
    bool InitTableCheck();

    // Every row of the profile, in no particular order.
    std::vector<SqliteReport::ScanReport> Report(const std::string& profileId);
    // The rows of the profile; only those of `fileName` when it is not empty.
    std::vector<SqliteReport::ScanReport> Report(const std::string& profileId, const std::string& fileName);
    // With a limit other than 0: newest first (ID descending), `offset` rows skipped, at
    // most `limit` rows. With limit 0: every row of the profile, offset ignored.
    std::vector<SqliteReport::ScanReport> Report(const std::string& profileId, int32_t offset, int32_t limit);
    // Rows of the profile; -1 when the query fails, 0 while the database is not open.
    int32_t ReportCount(const std::string& profileId);
    // The row with that ID when exactly one has it; otherwise an all-empty record.
    SqliteReport::ScanGUIReport GUIReport(const std::string& id);
    // For the rows of exactly that ProfileID, the largest ID of each FileName.
    std::vector<std::string> ReportIDList(const std::string& profileId);

    // One result row each (values, null for NULL, and column names) with the result
    // container as context; always 0, so that a query runs to its end.
    static int SelectReportCallback(void* context, int columns, char** values, char** names);
    static int SelectGUIReportCallback(void* context, int columns, char** values, char** names);
    static int SelectIDReportCallback(void* context, int columns, char** values, char** names);
    static int SelectCountCallback(void* context, int columns, char** values, char** names);

    const std::string& path() const { return m_path; }

private:
    using Callback = int (*)(void*, int, char**, char**);
    // The WHERE clause of the profile filter (empty for no condition); it names the
    // parameter ?1 when it compares with the id.
    static std::string ProfileCondition(const std::string& profileId);
    // Prepares `sql`, lets `bind` bind its values and feeds every row to `callback`.
    // False (error in `error`) when the statement fails.
    bool query(const std::string& sql, const std::function<void(SqliteStatement&)>& bind, Callback callback,
               void* context, std::string& error);
    void close();

    sqlite3* m_db = nullptr;
    std::string m_path;
    std::string m_reportTable;
    bool m_opened = false;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
