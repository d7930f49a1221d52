#pragma once
// The only component that writes the report database: the detection reports of the
// table "ScanReport" (reports of type 1), the report index "ScanReportGroup" (one row
// per scan-job run plus the on-access summary row "SOA") and the owners of report ids
// that are not root's ("ReportOwner"). It creates the tables on first use, switches the
// file to write-ahead logging, and keeps the files readable by the read-only readers of
// ordinary users (the GUI and the command-line client).
//
// Every operation returns false on failure after logging it on "SqliteReportWriter";
// none throws. One mutex serialises every statement of the writer's connection, a whole
// batch included. Values reach the database only as bound parameters.
#include "vlavclientdb/ScanReport.h"
#include "vlavclientdb/ScanReportIndex.h"
#include "vlavclientdb/SqliteStatement.h"

#include <Poco/Logger.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace VELTRA {

class SqliteReportWriter {
public:
    // How long a statement waits for another connection's write lock.
    static constexpr int BusyTimeoutMilliseconds = 100;

    // The process-wide writer on the default path, created on the first call.
    static SqliteReportWriter& instance();

    SqliteReportWriter();
    explicit SqliteReportWriter(const std::string& path);
    virtual ~SqliteReportWriter();
    SqliteReportWriter(const SqliteReportWriter&) = delete;
    SqliteReportWriter& operator=(const SqliteReportWriter&) = delete;

    // Opens the database and creates the tables.
    bool InitTable();
    // True at once when open; otherwise tries the whole opening again.
    bool InitTableCheck();
    // The foreign-keys pragma and the CREATE TABLE IF NOT EXISTS statements.
    std::string SchemaElement() const;

    // All reports in one transaction: all stored, or none.
    bool StoreList(const std::vector<SqliteReport::ScanReport>& reports);
    // One report outside any explicit transaction.
    bool Store(const SqliteReport::ScanReport& report);
    SqliteStatement InsertReplaceElement(const SqliteReport::ScanReport& report);

    // Inserts the index row, replacing a row with the same ProfileID whole.
    bool Store(const SqliteReportIndex::ScanReportIndex& index);
    SqliteStatement InsertReplaceElement(const SqliteReportIndex::ScanReportIndex& index);
    // Updates the index row of the ProfileID: StartDate and EndDate only when given, never
    // Scope, every other column always. No such row is no error.
    bool Update(const SqliteReportIndex::ScanReportIndex& index);
    SqliteStatement UpdateElement(const SqliteReportIndex::ScanReportIndex& index);

    // Deletes the oldest reports (lowest ID) beyond `keep`; keep <= 0 deletes all.
    bool ClearOld(int32_t keep);
    // The reports of a profile, or only those of one file of it. The profile "SOA" stands
    // for the whole on-access history: its reports' ids are "SOA-" and a UUID each.
    bool DeleteReport(const std::string& profileId, const std::string& fileName);
    bool DeleteReports(const std::vector<std::string>& profileIds);
    bool DeleteReportIndex(const std::string& profileId);
    bool DeleteReportIndexes(const std::vector<std::string>& profileIds);

    // The owner recorded for a report id; none when no owner is recorded (the id is
    // root's) or the database cannot be read.
    std::optional<int64_t> Owner(const std::string& profileId);
    enum class Claim {
        Claimed, // the id was free and is now the user's
        Owned,   // the id was the user's already
        Refused, // another user's, root's (rows of it exist without owner) or no answer
    };
    // Records `uid` as the owner of an id that nobody owns and that no report or index row
    // uses yet; in one transaction, so two claims of one id never both succeed.
    Claim ClaimOwner(const std::string& profileId, int64_t uid);
    // Records `uid` (0: root) as the owner of the id, over whatever was recorded: an id
    // whose owner is known for certain (its job's) is never left to a claim.
    bool SetOwner(const std::string& profileId, int64_t uid);
    // The same for several ids (id, uid), all or none, in one transaction: one write of the
    // database's log for all of them.
    bool SetOwners(const std::vector<std::pair<std::string, int64_t>>& owners);

    // What a row costs the user who adds it (see UserRowAccount in the daemon): the bytes
    // of its texts and a share for the row itself. UserRows counts stored rows the same way.
    static constexpr int64_t RowOverheadBytes = 128;
    static int64_t RowBytes(const SqliteReport::ScanReport& report);
    static int64_t RowBytes(const SqliteReportIndex::ScanReportIndex& index);

    struct UserRows {
        int64_t bytes = 0;   // what his rows take after the trim
        int64_t deleted = 0; // rows deleted (reports and index rows)
    };
    // The rows of a user: the reports and index rows stored under the ids recorded as his
    // (ReportOwner). When they take more than `bound` bytes, his oldest (by the time they
    // were stored) are deleted until at most `keep` bytes are left; no row of another id is
    // touched. False when the database fails (nothing is deleted then).
    bool TrimUserRows(int64_t uid, int64_t bound, int64_t keep, UserRows& rows);

    const std::string& path() const { return m_path; }

private:
    void close();
    // Runs a statement text without values (pragmas, transaction control).
    bool exec(const char* sql, std::string& error);
    // Read access for everyone to the database and its write-ahead files.
    void shareWithReaders();
    bool insert(const SqliteReport::ScanReport& report, std::string& error);
    // Deletes the rows of `table` whose ProfileID is one of the ids; `name` and `failure`
    // word the log lines.
    bool deleteProfiles(const std::string& table, const std::vector<std::string>& profileIds, const char* name,
                        const char* failure);
    // The report insert's text, and its values bound into `statement`.
    std::string reportInsertText() const;
    static void bindReport(SqliteStatement& statement, const SqliteReport::ScanReport& report);

    sqlite3* m_db = nullptr;
    // The report insert, prepared once per connection: a batch binds and runs it per row.
    SqliteStatement m_reportInsert;
    std::string m_path;
    std::string m_reportTable;
    std::string m_indexTable;
    std::string m_ownerTable;
    std::atomic<bool> m_opened{false};
    std::mutex m_mutex;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
