#pragma once
// The events of one kind waiting for a scan, oldest first, and the pool that scans them:
// at most the configured number of scans run at the same time ("AVScan.
// AuthenticationTask.MaxThreadCount", default 20, or "AVScan.NotificationTask.
// MaxThreadCount", default 4; 0 or less keeps 4); every finished scan starts the next.
// The queue itself has no bound: the deadline monitor answers authorisations that wait
// too long, and a scan of an answered event ends without a request.
#include "vlesclientd/AVScan/ScanThread.h"
#include "vlesclientd/AVScan/StopSignal.h"
#include "vlesclientd/Notification/AVScanAuthenticationEvent.h"
#include "vlesclientd/Notification/AVScanNotifyEvent.h"

#include <Poco/AutoPtr.h>
#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/TaskManager.h>
#include <Poco/TaskNotification.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>

namespace Veltra {
namespace AVScan {

class ScanTaskQueue : public Poco::Runnable {
public:
    static constexpr int DefaultThreadCount = 4;
    static constexpr int PoolIdleSeconds = 60;
    // After a scan could not be started, the next try.
    static constexpr long RetryMilliseconds = 100;

    // Sizes the pool and starts observing the events of its kind.
    ScanTaskQueue(std::string socketPath, ScanTaskType type);
    ~ScanTaskQueue() override;
    ScanTaskQueue(const ScanTaskQueue&) = delete;
    ScanTaskQueue& operator=(const ScanTaskQueue&) = delete;

    void run() override;
    // Stops observing, ends the loop and waits for the running scans, whose requests to the
    // scan server it ends first.
    void Stop();

    void HandleZizadedudScanAuthenticationEventNotification(
        const Poco::AutoPtr<Notification::AVScanAuthenticationEvent>& notification);
    void HandleZizadedudScanNotifyEventNotification(const Poco::AutoPtr<Notification::AVScanNotifyEvent>& notification);
    void HandleTaskFinishedNotification(const Poco::AutoPtr<Poco::TaskFinishedNotification>& notification);

    bool QueueEmpty() const;
    std::size_t QueueSize() const;
    int MaxThreads() const;

private:
    void Append(std::shared_ptr<EndpointSecurityClient::MessageWrapper> wrapper);
    void Unobserve();

    std::string m_socketPath;
    Poco::Event m_wakeUp; // auto-reset
    mutable Poco::FastMutex m_mutex;
    Poco::Logger& m_logger;
    Poco::ThreadPool m_pool;
    Poco::TaskManager m_taskManager;
    int m_maxRunning = DefaultThreadCount;
    // Scans started and not finished. Counted here rather than asked of the pool: a task
    // reports its end a moment before its thread is free again.
    std::atomic<int> m_running{0};
    std::atomic<bool> m_stop{false};
    StopSignal m_stopSignal;
    std::atomic<bool> m_observing{false};
    std::deque<std::shared_ptr<EndpointSecurityClient::MessageWrapper>> m_queue;
    ScanTaskType m_type;
    // Set while run() serves the queue (guarded by m_mutex), with the request time-out.
    bool m_started = false;
    Poco::Timespan m_timeout;
};

} // namespace AVScan
} // namespace Veltra
