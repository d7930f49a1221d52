#pragma once
// Who owns a job id: the id under which a scan's reports, its progress and its row of the
// report index are stored, and which the history deletes. The report tables carry no
// owner, so an id is root's unless it is the id of a user's local job (the job's
// "UserID") or the report database records it as a user's (SqliteReportWriter::Owner).
// The front ends' own on-demand scans run under "SOD-" and a fresh UUID: the first of
// their words that stores something under such an id that nobody uses yet makes it the
// sending user's. The ids of the on-access history ("SOA...") and of the network-share
// profile ("SMB...") are never a user's.
#include "vlavclientd/IScanModule.h"
#include "vlavclientdb/SqliteReportWriter.h"

#include <memory>
#include <string>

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

    // "SOD-" followed by a UUID in its text form.
    static bool IsScanIdForm(const std::string& id);
    // The ids whose reports are read as those of a settings profile ("SOA...", "SOD...",
    // "SMB..."): no job takes one.
    static bool IsReserved(const std::string& id);

private:
    VELTRA::SqliteReportWriter::Claim claim(uid_t uid, const std::string& id);

    std::shared_ptr<IScanModule> m_scan;
    VELTRA::SqliteReportWriter& m_writer;
};
