/*
 * Decides which user a job or scan id belongs to. JobOwner() asks the scan module's current jobs
 * first; only when no job has the id does the owner table behind m_writer count. The Owns and
 * Holder methods read that answer, while the claim methods also record a user for an id. Uid 0
 * stands for the server or nobody in particular, so it neither owns nor claims here.
 */
#include "vlavclientd/JobOwnership.h"

#include "vlavclientintf/KeyTables.h"

#include <cctype>

using namespace VELTRA;

namespace {

// A job's place in the management server's list makes it the server's, whatever it says.
bool InServerList(IScanModule& scan, const std::shared_ptr<ISettings>& job)
{
    // Compares pointers, not ids: the entry must be the very same settings object.
    for (const auto& entry : scan.RetrieveJobs(JOBMAP_SERVER))
        if (entry == job)
            return true;
    return false;
}

bool IsUuidText(const std::string& text)
{
    // 8-4-4-4-12 hexadecimal digits.
    static const std::size_t dashes[] = {8, 13, 18, 23};
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == dashes[0] || i == dashes[1] || i == dashes[2] || i == dashes[3];
        // isxdigit is undefined for negative values, which a plain char can hold, hence the cast.
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

} // namespace

JobOwnership::JobOwnership(std::shared_ptr<IScanModule> scan, SqliteReportWriter& writer)
    : m_scan(std::move(scan)), m_writer(writer)
{
}

// The prefix test must come first, because substr(4) throws for an id shorter than four
// characters.
bool JobOwnership::IsScanIdForm(const std::string& id) { return id.rfind("SOD-", 0) == 0 && IsUuidText(id.substr(4)); }

bool JobOwnership::IsReserved(const std::string& id)
{
    // Without a dash the whole id is the prefix: "SMB" and "SMB-1" are reserved, "SMBX-1" is not.
    const std::string prefix = id.substr(0, id.find('-'));
    return prefix == "SOA" || prefix == "SOD" || prefix == "SMB";
}

uid_t JobOwnership::OwnerOf(ISettings& job, bool serverJob)
{
    if (serverJob || !job.getBool(JobSettingKeys.at(33), false)) // "IsLocalJob"
        return 0;
    const int user = job.getInt32(JobSettingKeys.at(34), 0); // "UserID"
    // A missing, zero or negative user number gives 0, so -1 does not turn into a huge uid.
    return user > 0 ? static_cast<uid_t>(user) : 0;
}

// An empty id is a failure here, whereas RecordOwners() skips empty ids and succeeds when none is
// left to write.
bool JobOwnership::RecordOwner(SqliteReportWriter& writer, const std::string& id, uid_t owner)
{
    return !id.empty() && RecordOwners(writer, {{id, owner}});
}

bool JobOwnership::RecordOwners(SqliteReportWriter& writer, const std::vector<std::pair<std::string, uid_t>>& owners)
{
    std::vector<std::pair<std::string, int64_t>> rows;
    for (const auto& [id, owner] : owners)
        if (!id.empty())
            rows.emplace_back(id, static_cast<int64_t>(owner));
    return rows.empty() || (writer.InitTableCheck() && writer.SetOwners(rows));
}

// No value means that no job has this id; 0 means that a job has it but no particular user owns
// it. Callers turn to the table only in the first case.
std::optional<uid_t> JobOwnership::JobOwner(const std::string& id)
{
    if (!m_scan)
        return std::nullopt;
    if (auto job = m_scan->find_job(id))
        return OwnerOf(*job, InServerList(*m_scan, job));
    // A queued file action is a job too.
    for (const auto& job : m_scan->RetrieveJobs(JOBMAP_FILEACTION))
        if (job && job->getString(JobSettingKeys.at(0), "") == id) // "JobID"
            return OwnerOf(*job, false);
    return std::nullopt;
}

bool JobOwnership::Owns(uid_t uid, const std::string& id)
{
    if (id.empty() || uid == 0)
        return false;
    if (IsReserved(id) && !IsScanIdForm(id))
        return false;
    // A current job settles the question, even if the table names someone else.
    if (const auto owner = JobOwner(id))
        return *owner == uid;
    if (!m_writer.InitTableCheck())
        return false;
    const auto owner = m_writer.Owner(id);
    return owner && *owner == static_cast<int64_t>(uid);
}

SqliteReportWriter::Claim JobOwnership::claim(uid_t uid, const std::string& id)
{
    if (!m_writer.InitTableCheck())
        return SqliteReportWriter::Claim::Refused;
    return m_writer.ClaimOwner(id, static_cast<int64_t>(uid));
}

bool JobOwnership::OwnsOrClaimsScan(uid_t uid, const std::string& id)
{
    if (Owns(uid, id))
        return true;
    // Owns() has just said no, so a job found here is another's and its id can't be claimed.
    if (uid == 0 || !IsScanIdForm(id) || JobOwner(id))
        return false;
    return claim(uid, id) != SqliteReportWriter::Claim::Refused;
}

bool JobOwnership::ProfileNameTaken(uid_t uid, const std::string& id)
{
    if (!m_scan)
        return false;
    // Two different ids clash when their first ProfileNameLength characters agree. Only jobs of
    // other owners count, so a user may reuse his own name.
    const std::string name = id.substr(0, ProfileNameLength);
    for (const auto type : {JOBMAP_SERVER, JOBMAP_LOCAL})
        for (const auto& job : m_scan->RetrieveJobs(type)) {
            const std::string other = job ? job->getString(JobSettingKeys.at(0), "") : std::string(); // "JobID"
            if (other != id && other.substr(0, ProfileNameLength) == name &&
                OwnerOf(*job, type == JOBMAP_SERVER) != uid)
                return true;
        }
    return false;
}

bool JobOwnership::ClaimForJob(uid_t uid, const std::string& id)
{
    if (uid == 0 || id.empty() || IsReserved(id))
        return false;
    // An id that names a job is that job's owner's, whether it has run yet or not.
    if (const auto owner = JobOwner(id))
        return *owner == uid;
    return claim(uid, id) != SqliteReportWriter::Claim::Refused;
}

// Returns 0 for an empty or unrecorded id and for an unusable table, as well as for a job without
// a user.
uid_t JobOwnership::Holder(const std::string& id)
{
    if (id.empty())
        return 0;
    if (const auto owner = JobOwner(id))
        return *owner;
    if (!m_writer.InitTableCheck())
        return 0;
    const auto owner = m_writer.Owner(id);
    return owner && *owner > 0 ? static_cast<uid_t>(*owner) : 0;
}

bool JobOwnership::ClaimForEntry(uid_t uid, const std::string& id)
{
    if (uid == 0 || id.empty() || IsReserved(id))
        return false;
    // His queued file action names itself: its id is recorded for him all the same, for
    // after the action has left the queue.
    if (const auto owner = JobOwner(id); owner && *owner != uid)
        return false;
    // Reached for his own job too, unlike in ClaimForJob(), which returns before writing to the
    // table.
    return claim(uid, id) != SqliteReportWriter::Claim::Refused;
}
