#include "vlavclientd/UserRowAccount.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/JobOwnership.h"
#include "vlavclientd/PeerTextBounds.h"
#include "vlavclientintf/KeyTables.h"

#include <Poco/Format.h>
#include <Poco/UUIDGenerator.h>

#include <algorithm>

using namespace VELTRA;

namespace {

long long Configured(ISettings* daemon, const char* key, long long fallback)
{
    try {
        const long long number = daemon ? daemon->getInt64(key, fallback) : fallback;
        return number >= 0 ? number : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

long long Size(ISettings& settings, const std::string& key)
{
    return static_cast<long long>(settings.getString(key, "").size());
}

// A stored date: "2024-05-01T13:02:03Z".
constexpr long long DateBytes = 20;
// What an outcome row holds besides the job's own texts at most: the id it is stored under
// and the quarantine entry's name.
constexpr long long OutcomeIdBytes = 40;
constexpr long long QuarantineNameBytes = 128;

} // namespace

UserRowAccount::Limits UserRowAccount::LimitsOf(ISettingsManager* settings)
{
    std::shared_ptr<ISettings> daemon;
    try {
        daemon = settings ? settings->Setting(GroupId::CAVC) : nullptr;
    } catch (const std::exception&) {
    }
    return {Configured(daemon.get(), RowsPerMinuteKey, RowsPerMinute),
            Configured(daemon.get(), BytesPerMinuteKey, BytesPerMinute),
            Configured(daemon.get(), StoredBytesPerUserKey, StoredBytesPerUser)};
}

UserRowAccount& UserRowAccount::instance()
{
    static UserRowAccount account;
    return account;
}

UserRowAccount::UserRowAccount(std::function<Clock::time_point()> clock, Clock::duration refusalLogInterval)
    : m_clock(std::move(clock)), m_refusalLogInterval(refusalLogInterval)
{
}

UserRowAccount::User& UserRowAccount::refilled(uid_t uid, const Limits& limits)
{
    const auto now = m_clock();
    const auto rows = static_cast<double>(limits.rowsPerMinute);
    const auto bytes = static_cast<double>(limits.bytesPerMinute);
    // A user seen for the first time starts with a minute's worth.
    auto [it, added] = m_users.try_emplace(uid);
    User& user = it->second;
    if (added) {
        user.rows = rows;
        user.bytes = bytes;
    } else if (now > user.at) {
        const double minutes = std::chrono::duration<double>(now - user.at).count() / 60.0;
        user.rows = std::min(rows, user.rows + minutes * rows);
        user.bytes = std::min(bytes, user.bytes + minutes * bytes);
    }
    user.at = std::max(user.at, now);
    return user;
}

bool UserRowAccount::Admit(uid_t uid, const Limits& limits)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const User& user = refilled(uid, limits);
    return user.rows >= 1.0 && user.bytes > 0.0;
}

void UserRowAccount::Charge(uid_t uid, long long rows, long long bytes, const Limits& limits)
{
    std::lock_guard<std::mutex> lock(m_lock);
    User& user = refilled(uid, limits);
    user.rows -= static_cast<double>(rows);
    user.bytes -= static_cast<double>(bytes);
    if (user.stored)
        *user.stored += bytes;
    user.due = user.due || !user.stored || *user.stored > limits.storedBytes;
}

void UserRowAccount::Refused(uid_t uid, const std::string& what, const Limits& limits, Poco::Logger& logger)
{
    long long refused = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        User& user = refilled(uid, limits);
        const auto now = m_clock();
        if (user.lastRefusalLine && now - *user.lastRefusalLine < m_refusalLogInterval) {
            ++user.refusedSinceLine;
            return;
        }
        user.lastRefusalLine = now;
        refused = user.refusedSinceLine;
        user.refusedSinceLine = 0;
    }
    logger.warning(Poco::format("%s of user %s refused: he added more than the %s report rows or %s bytes a minute "
                                "allowed (%s more refused since the last such line)",
                                what, std::to_string(uid), std::to_string(limits.rowsPerMinute),
                                std::to_string(limits.bytesPerMinute), std::to_string(refused)));
}

void UserRowAccount::KeepStoredBounds(SqliteReportWriter& writer, const Limits& limits, Poco::Logger& logger)
{
    std::vector<uid_t> due;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& [uid, user] : m_users)
            if (user.due) {
                due.push_back(uid);
                user.due = false;
            }
    }
    if (due.empty())
        return;
    const bool open = writer.InitTableCheck();
    const long long keep = limits.storedBytes / 16 * KeptSixteenths;
    for (const uid_t uid : due) {
        SqliteReportWriter::UserRows counted;
        const bool trimmed = open && writer.TrimUserRows(static_cast<int64_t>(uid), limits.storedBytes, keep, counted);
        std::lock_guard<std::mutex> lock(m_lock);
        User& user = m_users[uid];
        if (!trimmed) {
            user.due = true; // counted again at the next look
            continue;
        }
        // A row he added while the last ones were stored and counted may be missing from
        // the count: his bound is kept to within those few.
        user.stored = counted.bytes;
        const auto now = m_clock();
        if (counted.deleted > 0 && (!user.lastTrimLine || now - *user.lastTrimLine >= m_refusalLogInterval)) {
            user.lastTrimLine = now;
            logger.warning(Poco::format("%s oldest report rows of user %s deleted: his rows took more than the %s "
                                        "bytes allowed; %s bytes of his are left",
                                        std::to_string(counted.deleted), std::to_string(uid),
                                        std::to_string(limits.storedBytes), std::to_string(counted.bytes)));
        }
    }
}

std::string UserRowAccount::OutcomeId(uid_t uid, bool onAccess, SqliteReportWriter& writer)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_users.find(uid);
        if (found != m_users.end()) {
            const std::string& id = onAccess ? found->second.onAccessOutcomes : found->second.otherOutcomes;
            if (!id.empty())
                return id;
        }
    }
    // Recorded outside the lock: the database may keep it waiting. Two outcomes at once
    // may each record an id; one of them is kept.
    const std::string fresh =
        (onAccess ? "SOA-" : "") + Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    if (!JobOwnership::RecordOwner(writer, fresh, uid))
        return {};
    std::lock_guard<std::mutex> lock(m_lock);
    std::string& id = onAccess ? m_users[uid].onAccessOutcomes : m_users[uid].otherOutcomes;
    if (id.empty())
        id = fresh;
    return id;
}

std::optional<uid_t> UserRowAccount::JobUser(IScanModule* scan, const std::string& id)
{
    if (!scan || id.empty() || JobOwnership::IsReserved(id))
        return std::nullopt;
    const auto job = scan->find_job(id);
    if (!job)
        return std::nullopt;
    // A job of the management server's list is root's, whatever it says.
    for (const auto& entry : scan->RetrieveJobs(JOBMAP_SERVER))
        if (entry == job)
            return std::nullopt;
    const uid_t owner = JobOwnership::OwnerOf(*job, false);
    return owner != 0 ? std::optional<uid_t>(owner) : std::nullopt;
}

long long UserRowAccount::ReportBytes(ISettings& report)
{
    long long bytes = SqliteReportWriter::RowOverheadBytes + DateBytes;
    for (const auto key : {ReportKeyProfileID, ReportKeyExtendedData, ReportKeyError, ReportKeyGUID,
                           ReportKeyUserName, ReportKeyTransactionGUID, ReportKeyUserIp, ReportKeyFileName,
                           ReportKeyVirusName, ReportKeyQuarantineFile, ReportKeyArchiveName})
        bytes += Size(report, ReportKeys.at(key));
    return bytes;
}

long long UserRowAccount::FileActionBytes(ISettings& job)
{
    // The outcome names the file (FileName) and, for a user's job, its path again in Base64
    // (ReportGUID); it carries the detection's name, the history's id or one of the
    // outcome ids, the job's id when the GUI made it, and the quarantine entry.
    const long long path = Size(job, JobSettingKeys.at(25)); // "JobFolders"
    // Its detection's name is cut to its bound (CommandTask::boundReport).
    const long long virus = std::min<long long>(Size(job, JobSettingKeys.at(29)), // "VirusName"
                                                PeerTextBounds::DetectionTextBytes);
    return SqliteReportWriter::RowOverheadBytes + DateBytes + path + (path + 2) / 3 * 4 + virus +
           std::max(OutcomeIdBytes, Size(job, JobSettingKeys.at(30))) + // "ProfileID"
           Size(job, JobSettingKeys.at(0)) +                            // "JobID"
           std::max(QuarantineNameBytes, Size(job, JobSettingKeys.at(31))); // "QuarantinePath"
}
