// The relay's scan-job steps: the daemon's copies of the management-server jobs, and
// aligning them with the server's list.
#include "vlb2bclientd/AVClientConnect.h"

#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/DuplicatedSetting.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/FastBase64.h"

#include <Poco/Format.h>
#include <Poco/StringTokenizer.h>

#include <vector>

namespace B2B {

using VELTRA::ISettings;
using VELTRA::VLAVClientConnector;

// Merges the daemon's job list into m_localJobs. Entries are added or replaced but not removed
// here, so a job the daemon stops reporting stays until UpdateLocalJob() erases it.
void AVClientConnect::RetrieveLocalJobStatus()
{
    const std::string reply = daemon()->GetHQSTask();
    if (reply.empty()) {
        m_logger.information("There is no HQS job on the client");
        return;
    }
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (true) {
        const auto end = reply.find('\x18', start);
        // Splits at the 0x18 byte: two separators give three pieces, and a trailing separator
        // gives an empty last piece, which the decoding loop skips. The count logged below
        // includes such empty pieces.
        pieces.push_back(reply.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    m_logger.information(Poco::format("Received %z jobs from vlavclientd size", pieces.size()));
    for (const auto& piece : pieces) {
        const std::string text = VELTRA::FastBase64::Decode(piece);
        if (text.empty())
            continue;
        auto job = NewJob();
        if (!job->fromString(text)) {
            m_logger.error(Poco::format("Failed to parse string %s", text));
            continue;
        }
        const std::string id = job->getString("JobID", "");
        if (id.empty())
            continue;
        // Jobs the user defined on the client are kept out of the map, so the server's list can
        // never mark them for removal.
        if (job->getBool("IsLocalJob", false)) {
            m_logger.information(Poco::format("Local user defined Job with id %s found... ignore ", id));
            continue;
        }
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        // A job marked 8 keeps that mark even if the daemon still reports an older status;
        // replacing the entry would lose the pending removal.
        const auto known = m_localJobs.find(id);
        if (known != m_localJobs.end() && known->second && known->second->getEnum("JobStatus", 0) == 8) {
            m_logger.information(Poco::format("Job %s is already marked as to be removed by client side, ignore", id));
            continue;
        }
        m_logger.information(Poco::format("Local job with ID %s found", id));
        m_localJobs[id] = job;
    }
}

// Compares both job maps and collects what the daemon must be told: status changes as single
// messages, changed and new jobs as one list. Nothing is marked as delivered, so a job list that
// fails to arrive is built again in the next cycle.
void AVClientConnect::UpdateLocalJob()
{
    // Decided under the lock, sent after it: a slow daemon never holds up the
    // synchronisation, which takes the same lock.
    std::vector<std::string> statusTexts;
    std::vector<std::shared_ptr<ISettings>> sendList;
    {
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        std::vector<std::string> deleteList;
        for (auto& [key, local] : m_localJobs) {
            if (!local)
                continue;
            const std::string id = local->getString("JobID", "");
            if (id.empty() || local->getBool("IsLocalJob", false))
                continue;
            const unsigned int localStatus = local->getEnum("JobStatus", 0);
            const auto found = m_serverJobs.find(id);
            if (found == m_serverJobs.end()) {
                m_logger.information(Poco::format(
                    "Failed to find job >%s< in incoming HQS job, therefore delete job in local list", id));
                local->setEnum("JobStatus", 8);
                // Erased after the loops, because erasing from the map inside this range-based
                // loop would invalidate its iterator.
                deleteList.push_back(key);
                statusTexts.push_back(local->toString());
                continue;
            }
            const auto& server = found->second;
            if (!server)
                continue;
            // A removed or unset status reads as 0, which matches none of the orders below.
            const unsigned int order = server->getEnum("JobStatus", 0);
            bool passed = false;
            // A start is held back while the local job is at 6 or 8, and a cancel passes only at
            // 6; a removal always passes. An order held back stays on the server's entry and is
            // tried again: with order 4 and local status 6 nothing is sent until the local status
            // changes.
            if (order == 4 && localStatus != 6 && localStatus != 8) {
                local->setEnum("JobStatus", 4);
                passed = true;
            } else if (order == 7 && localStatus == 6) {
                local->setEnum("JobStatus", 7);
                passed = true;
            } else if (order == 8) {
                local->setEnum("JobStatus", 8);
                passed = true;
            }
            if (passed) {
                // Uses up the order. Otherwise it would be sent again in each cycle, and would
                // even outlast a new answer, which carries the status part over.
                server->remove("JobStatus");
                statusTexts.push_back(local->toString());
            }
            // A differing hash means the server has changed the job's definition. The local entry
            // is not altered, so the difference persists until the daemon reports the new hash.
            if (server->getString("JobHash", "") != local->getString("JobHash", "")) {
                auto changed = NewJob();
                if (server->getSettingsCount() >= 2) {
                    // Definition and profile come from the server, the status from the local job,
                    // so a changed definition does not reset progress. The status is copied after
                    // the order above was applied and therefore includes it.
                    changed->getSettingByPos(0)->fromString(server->getSettingByPos(0)->toString());
                    changed->getSettingByPos(1)->fromString(server->getSettingByPos(1)->toString());
                }
                if (local->getSettingsCount() >= 3)
                    changed->getSettingByPos(2)->fromString(local->getSettingByPos(2)->toString());
                if (!changed->toString().empty())
                    sendList.push_back(changed);
            }
        }
        // Jobs on the server's list that the daemon has not reported yet. They are sent in each
        // cycle until they appear in m_localJobs.
        for (auto& [id, server] : m_serverJobs) {
            if (!server || server->getString("JobID", "").empty() || m_localJobs.count(id))
                continue;
            m_logger.information(Poco::format("some new from HQS side with >%s<", server->debugString()));
            // A copy: the server's entry keeps changing under the lock after this.
            auto copy = NewJob();
            copy->fromString(server->toString());
            sendList.push_back(copy);
        }
        for (const auto& id : deleteList)
            m_localJobs.erase(id);
    }
    for (const auto& text : statusTexts)
        daemon()->JobStatus(text);
    if (!sendList.empty() && !daemon()->JobTaskList(VELTRA::DuplicatedSetting(sendList).toString()))
        m_logger.error("failed to sync hqs Job to the vlavclient.");
}

// Translates one job message into settings. The status part is not written, which leaves it free
// for updateSOSSetting() to carry over the old one.
void AVClientConnect::ImportJobSetting(const std::shared_ptr<ISettings>& job, const JobConfigMsg& config,
                                       const ScanProfileMsg& profile)
{
    if (!job) {
        Poco::Logger::get("AVClientConnect").error("Job to import settings from is null!");
        return;
    }
    const auto& hash = config.hash_msg();
    const auto& scan = config.scan_params();
    const auto& params = config.job_params();
    const auto& interval = params.job_interval();
    job->setString("JobID", hash.id());
    job->setString("JobHash", hash.hash());
    job->setEnum("JobType", config.job_type());
    job->setBool("ScanMBR", scan.scan_mbr());
    job->setBool("UserCanCancel", params.user_can_cancel());
    job->setBool("NoUserNotification", params.no_user_notification());
    job->setBool("NoProgressReport", params.no_progress_report());
    job->setBool("IsLocalJob", false);
    job->setBool("ShutDownAfterJob", params.shutdown_after_job());
    job->setEnum("JobPriority", params.job_priority());
    job->setBool("UseAllCPU", params.use_all_cpus());
    job->setEnum("IntervalMode", interval.interval_mode());
    static const char* const Days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // The size test comes first because the message may list fewer than seven days: with five
    // entries Saturday and Sunday become false.
    for (int day = 0; day < 7; ++day)
        job->setBool(Days[day], day < interval.day_of_week_size() && interval.day_of_week(day));
    job->setBool("UseStartTime", interval.use_start_time());
    job->setString("Periodic", interval.periodic());
    job->setString("StartDate", interval.start_date());
    job->setEnum("JobTaskType", config.jobtask_type());
    job->setString("JobName", config.job_name());
    job->setString("GroupID", config.group_id());
    job->setString("JobFolders", config.job_folders());
    const int type = config.job_type();
    // For these types the folder text is also stored as the quarantine path, in addition to
    // "JobFolders".
    if (type == 3 || type == 7 || type == 8)
        job->setString("QuarantinePath", config.job_folders());
    job->setEnum("JobTargetType", config.job_target_type());
    job->setString("TransactionID", config.transaction_id());
    job->setString("VirusName", config.virus_name());
    job->setString("ProfileID", hash.id());

    // The profile part ("ProfileID" of the job part is set above: a job's profile is named
    // after the job).
    auto part = job->getSettingsCount() >= 2 ? job->getSettingByPos(1) : job;
    part->setBool("Heuristic", scan.use_heuristic());
    part->setBool("CheckArchives", scan.scan_archives());
    part->setEnum("Engines", scan.engine_usage());
    part->setEnum("FileTypes", scan.file_handling());
    part->setEnum("FileAction", scan.virus_handling_file());
    part->setEnum("ArchiveAction", scan.virus_handling_archive());
    part->setEnum("FileFailAction", scan.action_on_fail_file());
    part->setEnum("ArchiveFailAction", scan.action_on_fail_archive());
    part->setBool("Report", params.no_progress_report());
    // The exclude paths come from the module's profile, not from the job, so all jobs of one
    // answer share them.
    if (profile.has_exclude_paths())
        part->setString("ExcludePaths", StripExcludeMarkers(profile.exclude_paths()));
    // The last three options are stored just when the message has them, so that an absent option
    // stays unset instead of becoming false.
    if (scan.has_no_email_archives())
        job->setBool("NoEmailArchive", scan.no_email_archives());
    if (scan.has_scan_spyware())
        part->setBool("DetectPUP", scan.scan_spyware());
    if (scan.has_no_root_kits())
        part->setBool("NoRootKit", scan.no_root_kits());
}

} // namespace B2B
