#include "vlavclientd/onaccess/SOAReportSender.h"

#include "vlavclientintf/CommandWords.h"
#include "vlavcommon/LogText.h"
#include "vlsocket/Socket.h"

#include <Poco/Format.h>

#include <sys/stat.h>

namespace VELTRA::RealTimeProtection {

const Poco::Timespan SOAReportSender::SocketTimeout(30, 0);

namespace {

// The daemon splits a report at its first two TABs: a TAB inside the file path would
// move the scan result (a crafted file name could make a detection read as clean), and the
// scan server's answer names the path too, so its TABs would split the answer's fields.
// The path goes escaped (LogText::Escape, which the report intake undoes for on-access
// reports: "\t", "\\" and the like), in the payload's path and wherever the answer
// names it. Any other byte, one that is no UTF-8 included, travels as it is in the
// length-framed request.
std::string PathForReport(const std::string& path) { return LogText::Escape(path, LogText::Whole); }

std::string AnswerForReport(const std::string& answer, const std::string& path)
{
    const std::string escaped = PathForReport(path);
    if (path.empty() || escaped == path)
        return answer;
    std::string shown;
    std::size_t from = 0;
    for (std::size_t at; (at = answer.find(path, from)) != std::string::npos; from = at + path.size())
        shown += answer.substr(from, at - from) + escaped;
    return shown + answer.substr(from);
}

} // namespace

SOAReportSender::SOAReportSender(std::string reportSocketPath, SOAInodeCache* cache)
    : m_reportSocketPath(std::move(reportSocketPath)),
      m_cache(cache ? *cache : SOAInodeCache::instance()),
      m_logger(Poco::Logger::get("MacOS.SOAReportSender"))
{
}

SOAReportSender::~SOAReportSender() { Cancel(); }

void SOAReportSender::Cancel()
{
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_cancelled = true;
    m_running = false;
    m_wake.notify_all();
}

void SOAReportSender::Push(VirusInfo info)
{
    m_queue.push(std::move(info));
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wake.notify_all();
}

void SOAReportSender::run()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        // A Cancel that came before the thread got here is not forgotten.
        if (m_cancelled)
            return;
        m_running = true;
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_wakeMutex);
            m_wake.wait(lock, [this] { return !m_running || !m_queue.empty(); });
        }
        VirusInfo info;
        while (m_running && m_queue.try_pop(info)) {
            if (info.UserId() < 0)
                continue;
            if (VirusReportValid(info))
                SendReport(info);
        }
        if (!m_running)
            return;
    }
}

bool SOAReportSender::VirusReportValid(const VirusInfo& info) const
{
    struct stat status {};
    if (::stat(info.FilePath().c_str(), &status) != 0)
        return true;
    if (status.st_uid != static_cast<uid_t>(info.UserId())) {
        m_logger.information(Poco::format("SOAReportSender::VirusReportValid - File UID %?i != %d",
                                          static_cast<unsigned>(status.st_uid), info.UserId()));
        status.st_uid = static_cast<uid_t>(info.UserId());
    }
    if (m_cache.hasDuplicateReport(status)) {
        m_logger.information(Poco::format("SOAReportSender::VirusReportValid - ignoring the duplicate report of %s (inode %?u)",
                                          info.FilePath(), static_cast<std::uint64_t>(status.st_ino)));
        return false;
    }
    m_cache.storeFileInfo(status);
    return true;
}

std::string SOAReportSender::ReportRequest(const VirusInfo& info)
{
    return VLAVCLIENTCOMMANDKEYS.at(CMD_REPORT) + "SOA-" + std::to_string(info.UserId()) + "\t" +
           PathForReport(info.FilePath()) + "\t" + AnswerForReport(info.ScanServerReport(), info.FilePath());
}

void SOAReportSender::SendReport(const VirusInfo& info) const
{
    Socket socket;
    socket.SetTimeouts(SocketTimeout);
    if (socket.Connect(m_reportSocketPath, SocketTimeout) != 0) {
        m_logger.error(Poco::format("SOAReportSender::SendReport - Failed to connect, cannot send report for %s",
                                    info.FilePath()));
        return;
    }
    if (socket.Send(ReportRequest(info)) < 1)
        m_logger.error(Poco::format("SOAReportSender::SendReport - Failed to send report for %s", info.FilePath()));
    socket.Close();
}

} // namespace VELTRA::RealTimeProtection
