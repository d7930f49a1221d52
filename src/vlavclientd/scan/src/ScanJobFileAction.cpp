// The file actions of a job of type 3 to 8: one file (or its quarantine entry) is
// restored, disinfected, quarantined or deleted, and one report of the outcome goes to
// the daemon as FULLREPORT.
#include "vlavclientd/ScanJob.h"

#include "vlavclientd/JobValues.h"

#include "JobKeys.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/FastBase64.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/Timestamp.h>

#include <algorithm>

namespace {

const std::string& ReportKey(int index) { return VELTRA::ReportKeys.at(index); }
const std::string& ReportGUID() { return ReportKey(0); }
const std::string& ReportType() { return ReportKey(1); }
const std::string& ReportProfileID() { return ReportKey(2); }
const std::string& ReportDate() { return ReportKey(3); }
const std::string& ReportSender() { return ReportKey(4); }
const std::string& ReportState() { return ReportKey(5); }
const std::string& ReportTransactionGUID() { return ReportKey(11); }
const std::string& ReportFileName() { return ReportKey(13); }
const std::string& ReportVirusName() { return ReportKey(14); }
const std::string& ReportQuarantineFile() { return ReportKey(15); }
const std::string& ReportUserID() { return ReportKey(25); }

// The report states of the outcomes (the GUI's report-state texts).
enum Outcome : unsigned {
    Disinfected = 3,                  // "Virus disinfected"
    DisinfectionFailed = 4,           // "Virus disinfection failed"
    Removed = 5,                      // "Virus file removed"
    MovedToQuarantine = 6,            // "Moved to Quarantine"
    DisinfectionFailedQuarantined = 7, // "Disinfected and moved to Quarantine"
    Restored = 9,                     // "Moved back from Quarantine"
    DisinfectedAndRestored = 11,      // "Disinfected and moved back from Quarantine"
    RestoreFailed = 12,               // "Error when moving back from Quarantine"
    QuarantinedNotDisinfected = 13,   // "Quarantined file could not be disinfected"
    FileMissing = 19,                 // "File does not exist"
    Failed = 32,                      // "Error"
};

constexpr int DetectionReport = 1;
constexpr unsigned JobSender = 0;

bool exists(const std::string& path)
{
    try {
        return !path.empty() && Poco::File(path).exists();
    } catch (const Poco::Exception&) {
        return false;
    }
}

std::string flag(bool on) { return on ? "1" : "0"; }

} // namespace

void ScanJob::InvokeFileAction(const std::string& jobId)
{
    std::string path = m_job->getString(JobKeys::JobFolders(), "");
    const std::string transaction = m_job->getString(JobKeys::TransactionID(), "");
    const unsigned action = JobKeys::TypeOf(*m_job);
    if (path.empty()) {
        m_logger.error(Poco::format("Job with ID %s has no file path", jobId));
        setStatus(JobValues::Error);
        return;
    }
    const int status = static_cast<int>(m_job->getEnum(JobKeys::JobStatus(), JobValues::Open));
    // Done already, or under way.
    if (status == JobValues::Finished || status == JobValues::Working)
        return;
    std::replace(path.begin(), path.end(), '\\', '/');
    setStatus(JobValues::Working);
    m_hasRun = true;
    m_interrupted = false;

    auto report = std::make_shared<VELTRA::MapSetting>(VELTRA::ReportKeys);
    if (m_job->getBool(JobKeys::IsLocalJob(), false))
        report->setString(ReportGUID(), VELTRA::FastBase64::Encode(path));
    else
        report->setString(ReportTransactionGUID(), transaction);
    if (jobId.rfind("GUI", 0) == 0)
        report->setString(ReportTransactionGUID(), jobId);

    // The job's scan settings are the options of a disinfection.
    const unsigned engines = m_job->getEnum(JobKeys::Engines(), 0);
    m_options["common.Engines"] = engines == 0 ? "EngineA" : engines == 1 ? "EngineB" : "all";
    m_options["common.FileTypes"] = m_job->getEnum(JobKeys::FileTypes(), 2) == 1 ? "exec" : "all";
    m_options["common.Heuristic"] = flag(m_job->getBool(JobKeys::Heuristic(), true));
    m_options["common.ScanArchives"] = flag(m_job->getBool(JobKeys::CheckArchives(), true));
    m_options["common.DetectPUP"] = flag(m_job->getBool(JobKeys::DetectPUP(), true));
    m_options["common.MaxArchiveSize"] = std::to_string(m_job->getUInt64(JobKeys::MaxArchiveSize(), 0));

    std::string profileId = m_job->getString(JobKeys::ProfileID(), "");
    try {
        report->setString(ReportDate(),
                          Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::ISO8601_FORMAT));
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("can not get time of the day due to %s", e.displayText()));
    }
    report->setInt32(ReportUserID(), m_job->getInt32(JobKeys::UserID(), 0));
    if (!profileId.empty()) {
        report->setUInt32(ReportSender(), JobSender);
        report->setString(ReportProfileID(), profileId);
    }
    report->setEnum(ReportType(), DetectionReport);
    report->setString(ReportFileName(), path);
    // The outcome's row replaces the detection's in the history: what was found goes on.
    const std::string virusName = m_job->getString(JobKeys::VirusName(), "");
    if (!virusName.empty())
        report->setString(ReportVirusName(), virusName);

    if (!m_fileOperation) {
        m_logger.error("file operator is nullptr");
        report->setUInt32(ReportState(), Failed);
        SendFullReportForJob(profileId, report, m_context.commandSocketPath);
        return;
    }

    unsigned outcome = FileMissing;
    // A disinfection the daemon's stop broke off changed nothing: the job is as it was.
    bool interrupted = false;
    if (exists(path)) {
        std::string virus = virusName;
        std::string file = path;
        // The report goes under the history the job names; a new entry may be filed under
        // another id (EntryId).
        std::string entryId = action == JobValues::CureFile || action == JobValues::MoveToQuarantine
                                  ? EntryId(jobId, profileId)
                                  : profileId;
        switch (action) {
        case JobValues::CureFile:
            if (m_fileOperation->execCureFile(m_options, file, virus, entryId)) {
                outcome = Disinfected;
            } else if (file != path) {
                // The file is gone from its place; its copy stays in the quarantine.
                outcome = DisinfectionFailedQuarantined;
                report->setString(ReportQuarantineFile(), file);
            } else if (m_fileOperation->LastDeclined() == VELTRA::FileOperation::Declined::Interrupted) {
                interrupted = true;
            } else if (m_fileOperation->LastDeclined() == VELTRA::FileOperation::Declined::NoCureProfile) {
                // No cure was tried: nothing changed.
                outcome = DisinfectionFailed;
            } else {
                // No backup copy could be made: nothing changed.
                outcome = Failed;
            }
            break;
        case JobValues::MoveToQuarantine:
            if (m_fileOperation->execMoveToQuarantine(file, virus, entryId)) {
                outcome = MovedToQuarantine;
                report->setString(ReportQuarantineFile(), file);
            } else {
                outcome = Failed;
            }
            break;
        case JobValues::DeleteFile:
            outcome = m_fileOperation->execDeleteFile(path) ? Removed : Failed;
            break;
        default:
            outcome = Failed;
            break;
        }
    }

    const std::string quarantinePath = m_job->getString(JobKeys::QuarantinePath(), "");
    if (!quarantinePath.empty()) {
        // An entry is named by its content file: only the quarantine folder is looked in,
        // whatever folder the path names.
        const std::string name = Poco::Path(quarantinePath).getFileName();
        const std::string entry = m_context.quarantineFolder + name;
        if (!name.empty() && exists(entry)) {
            switch (action) {
            case JobValues::RestoreFromQuarantine:
                outcome = m_fileOperation->execRestoreFromQuarantine(entry, profileId) ? Restored
                                                                                              : RestoreFailed;
                report->setString(ReportQuarantineFile(), path);
                break;
            case JobValues::DeleteQuarantined:
                outcome = m_fileOperation->execDeleteFileInQuarantine(entry, profileId) ? Removed : Failed;
                break;
            case JobValues::CureAndRestore:
                if (m_fileOperation->execCureFileRestoreFromQuarantine(m_options, entry, profileId))
                    outcome = DisinfectedAndRestored;
                else if (m_fileOperation->LastDeclined() == VELTRA::FileOperation::Declined::Interrupted)
                    interrupted = true;
                else
                    outcome = QuarantinedNotDisinfected;
                report->setString(ReportQuarantineFile(), path);
                break;
            default:
                break;
            }
        } else {
            outcome = FileMissing;
        }
    }

    if (interrupted) {
        m_interrupted = true;
        setStatus(status);
        m_logger.information(Poco::format("Job with ID %s is broken off as the daemon stops; it runs again", jobId));
        return;
    }
    m_logger.information(Poco::format("Job with ID %s is finished", jobId));
    setStatus(JobValues::Finished);
    report->setUInt32(ReportState(), outcome);
    SendFullReportForJob(profileId, report, m_context.commandSocketPath);
}
