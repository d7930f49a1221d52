#include "vlavclientd/AVScanTask.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/HeldProfile.h"
#include "vlavcommon/LogText.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Timestamp.h>

#include <unistd.h>

namespace {

// A report of the job's history, as the daemon stores it, in the report state "Error".
constexpr int HistoryReport = 1;
constexpr unsigned ErrorState = 32;
// The first line of a JOBDONE that ends a run which failed before it scanned.
const std::string FailedRun = "2";

const std::string& ReportKey(VELTRA::ReportKeysEnum index) { return VELTRA::ReportKeys.at(index); }

} // namespace

AVScanTask::AVScanTask(std::string commandSocketPath) : AVScanTask(std::move(commandSocketPath), Timings()) {}

AVScanTask::AVScanTask(std::string commandSocketPath, const Timings& timings)
    : VELTRA::ScanTask(timings), m_commandSocketPath(std::move(commandSocketPath))
{
}

AVScanTask::~AVScanTask() = default;

void AVScanTask::set_profile(const std::string& jobId)
{
    m_jobId = jobId;
    ProfileName(jobId.substr(0, MaxProfileNameLength));
}

bool AVScanTask::delete_profile()
{
    const std::string name = m_jobId.substr(0, MaxProfileNameLength);
    VELTRA::ScanTask::Timings limits = timings();
    if (m_profileOutlivesStop && limits.checkLimit.totalMicroseconds() > 0)
        limits.abort.reset();
    try {
        VELTRA::AVClientSocket client(scanServerSocket(), limits.connectFailurePause);
        PrepareCheck(client, limits);
        if (client.pid() != 0) {
            client.deleteprofile(name);
            return true;
        }
    } catch (const Poco::Exception&) {
        // No scan server to be found: as if it were not running.
    }
    // The stop signal cut the call short: the server was never asked.
    if (limits.abort && limits.abort->raised())
        logger().information(Poco::format("scan profile %s stays on the scan server: the scan was stopped", name));
    else
        logger().error(Poco::format("failed to remove scan profile %s, scan server is not available.", name));
    return false;
}

bool AVScanTask::PrepareProfile(VELTRA::AVClientSocket& client)
{
    if (m_profileMade)
        return true;
    VELTRA::HeldProfile profile(client, profileName());
    if (profile.Make(VELTRA::HeldProfile::Renewal::EveryUse, scanOptions()))
        return true;
    m_runFailure = profile.reason();
    return false;
}

void AVScanTask::LogRunFailed(const std::string& jobId, const std::string& reason)
{
    Poco::Logger::get("AVClient.Scan.ScanTask")
        .error(Poco::format("scan of job %s failed: its scan profile cannot be had (%s); nothing is scanned",
                            VELTRA::LogText::Clip(jobId), reason));
}

void AVScanTask::TellRunFailed(const std::string& commandSocketPath, const std::string& jobId,
                               const std::set<std::string>& scanPaths, uid_t owner, const std::string& reason)
{
    LogRunFailed(jobId, reason);
    VELTRA::MapSetting report(VELTRA::ReportKeys);
    report.setEnum(ReportKey(VELTRA::ReportKeyType), HistoryReport);
    report.setString(ReportKey(VELTRA::ReportKeyProfileID), jobId);
    try {
        report.setString(ReportKey(VELTRA::ReportKeyDate),
                         Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::ISO8601_FORMAT));
    } catch (const Poco::Exception&) {
        // The report is worth more than its date.
    }
    report.setInt32(ReportKey(VELTRA::ReportKeyUserID), static_cast<int>(owner));
    report.setUInt32(ReportKey(VELTRA::ReportKeyState), ErrorState);
    report.setString(ReportKey(VELTRA::ReportKeyError),
                     "nothing was scanned: the job's scan profile cannot be had (" + reason + ")");
    std::string scope;
    for (const auto& path : scanPaths)
        scope += (scope.empty() ? "" : "|") + path;
    report.setString(ReportKey(VELTRA::ReportKeyFileName), scope);
    VELTRA::VLAVClientConnector(commandSocketPath).FullReport(jobId + "\n" + report.toString());
    VELTRA::VLAVClientConnector(commandSocketPath).JobDone(FailedRun + "\n" + jobId + "\n0\n0\n0");
}

void AVScanTask::OnScanJobStart()
{
    if (!announcesJob())
        return;
    m_runFailure.clear();
    // Progress is measured from the start of the job, across all of its paths.
    m_jobStart = now();
    m_progressSent = false;
    // The daemon takes the job's folders from the job itself when the second line is empty.
    VELTRA::VLAVClientConnector(m_commandSocketPath).JobStart(m_jobId + "\n");
}

void AVScanTask::OnVirusFound(const std::string& path, const std::string& result)
{
    VELTRA::VLAVClientConnector(m_commandSocketPath).Report(m_jobId + "\t" + path + "\t" + result);
}

void AVScanTask::OnScanFileDone(const std::string&)
{
    try {
        const Poco::Clock since = inRun() ? m_jobStart : startTimestamp();
        const long long minutes = (now() - since) / MicrosecondsPerMinute;
        if (minutes % 2 != 0) {
            m_progressSent = false;
            return;
        }
        if (m_progressSent.exchange(true))
            return;
        const std::string scanned = std::to_string(jobCounts().scanned);
        VELTRA::VLAVClientConnector(m_commandSocketPath).SendScanFileCount(m_jobId + "\n" + scanned);
        logger().information(
            Poco::format("scanning with profile %s with done with file count %s", m_jobId, scanned));
    } catch (...) {
        // Progress is a courtesy: nothing here may stop the scan.
    }
}

void AVScanTask::OnScanError(const std::string& path, const std::string& text)
{
    if (logger().error())
        logger().error(Poco::format("failed to scan File %s due to ", path) + text);
}

void AVScanTask::OnScanJobDone()
{
    if (announcesJob())
        endJob();
}

void AVScanTask::OnCancel()
{
    endJob();
}

void AVScanTask::endJob()
{
    // A run the stop signal met is cancelled, whatever failed because of it.
    if (!m_runFailure.empty() && !stopping()) {
        // The run never had a profile of its own: there is none to remove.
        TellRunFailed(m_commandSocketPath, m_jobId, scanPaths(), ::geteuid(), m_runFailure);
        if (m_runFailureListener) {
            try {
                m_runFailureListener(m_runFailure);
            } catch (...) {
                // The listener's trouble is its own.
            }
        }
        return;
    }
    // The fifth line is the job's count of suspicious files, as the other clients that
    // end jobs send it; the daemon stores it with the job's report index.
    const Counts counts = jobCounts();
    const bool cancelled = stopping();
    if (m_jobEndListener) {
        try {
            m_jobEndListener(cancelled, counts);
        } catch (...) {
            // The listener's trouble must not keep JOBDONE from the daemon.
        }
    }
    const std::string payload = std::string(cancelled ? "1" : "0") + "\n" + m_jobId + "\n" +
                                std::to_string(counts.scanned) + "\n" + std::to_string(counts.infected) + "\n" +
                                std::to_string(counts.suspicious);
    VELTRA::VLAVClientConnector(m_commandSocketPath).JobDone(payload);
    if (m_runFailure.empty())
        delete_profile();
}

void AVScanTask::OnScanFileStart(const std::string&) {}

void AVScanTask::OnFileClean(const std::string&, const std::string&) {}
