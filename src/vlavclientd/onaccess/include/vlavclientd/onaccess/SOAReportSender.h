#pragma once
// Carries on-access detections to the daemon's own command socket, where they enter the
// report handling like any other report: one "REPORT" request per detection, its payload
// "SOA-" and the user id, TAB, the file path, TAB, the scan result line; the path escaped
// as LogText::Escape does (in the result line too), so that no TAB of a file name splits
// the line where the daemon does not expect it. Runs on a thread
// of its own; the message handler pushes detections and wakes it. A detection without a
// user, or one that repeats a report of the same file for the same user within the inode
// cache's lifetime, is dropped. A detection that cannot be sent is logged and lost.
#include "vlavclientd/onaccess/VirusInfo.h"
#include "vlavclientd/threadsafe_queue.h"
#include "vlavquarantine/SOAInodeCache.h"

#include <Poco/Logger.h>
#include <Poco/Runnable.h>
#include <Poco/Timespan.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace VELTRA::RealTimeProtection {

class SOAReportSender : public Poco::Runnable {
public:
    // Bound of each send and of the connect to the command socket.
    static const Poco::Timespan SocketTimeout; // 30 s

    // `cache` empty: the process-wide inode cache.
    explicit SOAReportSender(std::string reportSocketPath, SOAInodeCache* cache = nullptr);
    ~SOAReportSender() override;

    void run() override;
    // Ends run(); detections still queued are not sent.
    void Cancel();
    // Queues a detection and wakes the sender; no wake-up is lost.
    void Push(VirusInfo info);

    // False for a repeat of a recent report of the file for the same user.
    bool VirusReportValid(const VirusInfo& info) const;
    void SendReport(const VirusInfo& info) const;
    // The request as sent: "REPORT\n" and the payload.
    static std::string ReportRequest(const VirusInfo& info);

    const std::string& ReportSocketPath() const { return m_reportSocketPath; }

private:
    std::condition_variable m_wake;
    threadsafe_queue<VirusInfo> m_queue;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancelled{false};
    std::mutex m_wakeMutex;
    const std::string m_reportSocketPath;
    SOAInodeCache& m_cache;
    Poco::Logger& m_logger;
};

} // namespace VELTRA::RealTimeProtection
