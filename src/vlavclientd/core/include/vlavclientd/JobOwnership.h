#pragma once
// Who owns a job id: the id under which a scan's reports, its progress and its row of the
// report index are stored, and which the history deletes. The report tables carry no
// owner, so an id is root's unless it is the id of a user's local job (the job's
// "UserID") or the report database records it as a user's (SqliteReportWriter::Owner).
// The front ends' own on-demand scans run under "SOD-" and a fresh UUID: the first of
// their words that stores something under such an id that nobody uses yet makes it the
// sending user's. The ids of the on-access history ("SOA...") and of the network-share
// profile ("SMB...") are never a user's. An id that names a job (the management server's,
// a local one, a queued file action) is that job's owner's and is never claimed, also
// before the job has run; when the job is deleted its owner is recorded for the id
// (RecordOwner), so an owner recorded wrongly before does not outlive it.
#include "vlavclientd/IScanModule.h"
#include "vlavclientdb/SqliteReportWriter.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

class JobOwnership {
public:
    // `scan` may be empty (no scan module: only the recorded owners count).
    JobOwnership(std::shared_ptr<IScanModule> scan, VELTRA::SqliteReportWriter& writer);

    // Whether `uid` (a user other than root) owns the id.
    bool Owns(uid_t uid, const std::string& id);
    // The same; an on-demand scan id of the front ends' form that no job, report or
    // owner uses yet becomes his.
    bool OwnsOrClaimsScan(uid_t uid, const std::string& id);
    // A new local job of the user: its id becomes his unless another owns it or reports of
    // it are stored.
    bool ClaimForJob(uid_t uid, const std::string& id);
    // Who the id belongs to, whatever it is used for: the owner of the job it names, else
    // the owner recorded for it, else root (0). (Owns, which gives rights, also keeps
    // the settings profiles' ids from every user.)
    uid_t Holder(const std::string& id);
    // Makes the id `uid`'s for a quarantine entry he asks for (the id of his own file
    // action): true when it is his now, false when it is another's, reserved, or used by
    // rows of no recorded owner.
    bool ClaimForEntry(uid_t uid, const std::string& id);
    // Whether a job of another owner than `uid` has a scan-server profile of the name a
    // job of the id would have: a profile is named with an id's first ProfileNameLength
    // characters only, so ids that agree in them share it. A user's new job with such an
    // id is refused; taken, it would leave the earlier owner's job without its profile.
    bool ProfileNameTaken(uid_t uid, const std::string& id);

    static constexpr std::size_t ProfileNameLength = 40;

    // The owner of a job: root for the management server's and root's, the user of a
    // user's local job.
    static uid_t OwnerOf(VELTRA::ISettings& job, bool serverJob);
    // Records `owner` as the owner of the id, over any owner recorded before.
    static bool RecordOwner(VELTRA::SqliteReportWriter& writer, const std::string& id, uid_t owner);
    // The same for several ids (id, owner), in one write.
    static bool RecordOwners(VELTRA::SqliteReportWriter& writer, const std::vector<std::pair<std::string, uid_t>>& owners);

    // "SOD-" followed by a UUID in its text form.
    static bool IsScanIdForm(const std::string& id);
    // The ids whose reports are read as those of a settings profile ("SOA...", "SOD...",
    // "SMB..."): no job takes one.
    static bool IsReserved(const std::string& id);

private:
    VELTRA::SqliteReportWriter::Claim claim(uid_t uid, const std::string& id);
    // The owner of the job the id names; none when it names no job.
    std::optional<uid_t> JobOwner(const std::string& id);

    std::shared_ptr<IScanModule> m_scan;
    VELTRA::SqliteReportWriter& m_writer;
};
