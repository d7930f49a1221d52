#include "vlavclientd/AVScanTask.h"

#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/AVClientSocket.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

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
    try {
        VELTRA::AVClientSocket client(scanServerSocket(), timings().connectFailurePause);
        if (client.pid() != 0) {
            client.deleteprofile(name);
            return true;
        }
    } catch (const Poco::Exception&) {
        // No scan server to be found: as if it were not running.
    }
    logger().error(Poco::format("failed to remove scan profile %s, scan server is not available.", name));
    return false;
}

void AVScanTask::OnScanJobStart()
{
    if (!announcesJob())
        return;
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
    // The fifth line is the job's count of suspicious files, as the other clients that
    // end jobs send it; the daemon stores it with the job's report index.
    const Counts counts = jobCounts();
    const bool cancelled = isCancelled();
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
    delete_profile();
}

void AVScanTask::OnScanFileStart(const std::string&) {}

void AVScanTask::OnFileClean(const std::string&, const std::string&) {}
