#pragma once
// What a user other than root makes the daemon store in root's report database: the
// report rows of his scans and local jobs (also those the daemon's own scan of his job
// sends), the outcomes of his file actions and the index rows of his scans' history.
// Each user has two allowances that hold at most one minute's worth and refill at their
// rate, one of rows and one of bytes (SqliteReportWriter::RowBytes); a new row, or a
// request of his that will add some, is refused while either is spent, and the refusals
// are logged at most once a RefusalLogInterval per user. What an admitted request adds
// is taken from the allowances afterwards, so they may fall below nothing by the rows of
// the requests admitted before the first was taken (at most as many as the daemon runs
// commands at once), which the refill makes up first.
//
// The rows he has stored are his by their ids (the report database's owner records, see
// JobOwnership): the ids of his jobs and scans, and the two this account makes his for
// the outcomes of file actions that name a history not his (the on-access history, or
// none). When they take more than his bound of stored bytes, the storage cycle deletes
// his oldest rows (KeepStoredBounds); no row of another id is touched.
#include "vlavclientd/IScanModule.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientdb/SqliteReportWriter.h"
#include "vlavclientintf/ISettings.h"

#include <Poco/Logger.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class UserRowAccount {
public:
    using Clock = std::chrono::steady_clock;

    // The defaults keep every row of a scan with thousands of detections: a minute's worth
    // is there at once. Keys of the daemon's configuration file may set other numbers (0:
    // nothing at all).
    static constexpr long long RowsPerMinute = 10000;
    static constexpr const char* RowsPerMinuteKey = "ReportRowsPerMinute";
    static constexpr long long BytesPerMinute = 4LL << 20;
    static constexpr const char* BytesPerMinuteKey = "ReportBytesPerMinute";
    static constexpr long long StoredBytesPerUser = 32LL << 20;
    static constexpr const char* StoredBytesPerUserKey = "MaxReportBytesPerUser";
    // A user past his bound of stored bytes keeps this share of it (his newest rows), so
    // that his rows are not counted again with every row he adds.
    static constexpr long long KeptSixteenths = 15;
    static constexpr Clock::duration RefusalLogInterval = std::chrono::minutes(1);

    struct Limits {
        long long rowsPerMinute = RowsPerMinute;
        long long bytesPerMinute = BytesPerMinute;
        long long storedBytes = StoredBytesPerUser;
    };
    // The limits the daemon's configuration file sets (defaults for what it leaves out).
    static Limits LimitsOf(ISettingsManager* settings);

    // The daemon's one account.
    static UserRowAccount& instance();

    explicit UserRowAccount(std::function<Clock::time_point()> clock = &Clock::now,
                            Clock::duration refusalLogInterval = RefusalLogInterval);

    // Whether the user has rows and bytes left for one more request now.
    bool Admit(uid_t uid, const Limits& limits);
    // Takes `rows` rows of `bytes` bytes he added (or will add) from his allowances and
    // from what his stored rows may still take.
    void Charge(uid_t uid, long long rows, long long bytes, const Limits& limits);
    // Logs that a row (`what`: the word) of his was refused, unless a line was logged for
    // him within the interval; the next line tells how many were refused meanwhile.
    void Refused(uid_t uid, const std::string& what, const Limits& limits, Poco::Logger& logger);
    // Deletes the oldest rows of every user whose stored rows may have passed his bound
    // since the last look (one query each; a failure is tried again at the next look).
    void KeepStoredBounds(VELTRA::SqliteReportWriter& writer, const Limits& limits, Poco::Logger& logger);

    // The id under which the outcome of his file action is stored when the history it
    // names is not his: one id for outcomes in the on-access history ("SOA-" and a UUID,
    // part of that history) and one for the others (a UUID), made his (in the report
    // database) the first time each is needed. Empty when that could not be recorded.
    std::string OutcomeId(uid_t uid, bool onAccess, VELTRA::SqliteReportWriter& writer);

    // The user a row stored under a job id counts against when root's own scan sends it:
    // the user of a local job of his; none for every other id.
    static std::optional<uid_t> JobUser(IScanModule* scan, const std::string& id);
    // What a report (a settings object over the report keys) costs once stored.
    static long long ReportBytes(VELTRA::ISettings& report);
    // What the outcome of a file action (a job) will cost once stored.
    static long long FileActionBytes(VELTRA::ISettings& job);

private:
    struct User {
        double rows = 0;
        double bytes = 0;
        Clock::time_point at{};
        // His stored bytes as last counted, plus what he added since; none before the
        // first count of this run.
        std::optional<long long> stored;
        bool due = false;
        std::optional<Clock::time_point> lastRefusalLine;
        long long refusedSinceLine = 0;
        std::optional<Clock::time_point> lastTrimLine;
        std::string onAccessOutcomes;
        std::string otherOutcomes;
    };
    // His entry with its allowances refilled up to now (the lock held).
    User& refilled(uid_t uid, const Limits& limits);

    const std::function<Clock::time_point()> m_clock;
    const Clock::duration m_refusalLogInterval;
    std::mutex m_lock;
    std::map<uid_t, User> m_users;
};
