#include "vlesclientd/AVScan/ScanTaskQueue.h"

#include "vlesclientd/AVScan/Settings.h"
#include "vlesclientd/Notification/Observer.h"

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Util/Application.h>

namespace Veltra {
namespace AVScan {

namespace {

using AuthenticationObserver = Notification::Observer<ScanTaskQueue, Notification::AVScanAuthenticationEvent>;
using NotifyObserver = Notification::Observer<ScanTaskQueue, Notification::AVScanNotifyEvent>;
using FinishedObserver = Poco::NObserver<ScanTaskQueue, Poco::TaskFinishedNotification>;

} // namespace

ScanTaskQueue::ScanTaskQueue(std::string socketPath, ScanTaskType type)
    : m_socketPath(std::move(socketPath))
    , m_logger(Poco::Logger::get("AVScan.ScanTaskQueue"))
    , m_pool(1, DefaultThreadCount, PoolIdleSeconds)
    , m_taskManager(m_pool)
    , m_type(type)
{
    const Poco::Util::AbstractConfiguration& config = Poco::Util::Application::instance().config();
    int threads;
    if (type == ScanTaskType::Authentication) {
        threads = config.getInt("AVScan.AuthenticationTask.MaxThreadCount", 20);
        Poco::NotificationCenter::defaultCenter().addObserver(
            AuthenticationObserver(*this, &ScanTaskQueue::HandleZizadedudScanAuthenticationEventNotification));
    } else {
        threads = config.getInt("AVScan.NotificationTask.MaxThreadCount", 4);
        Poco::NotificationCenter::defaultCenter().addObserver(
            NotifyObserver(*this, &ScanTaskQueue::HandleZizadedudScanNotifyEventNotification));
    }
    m_observing = true;
    if (threads > 0)
        m_maxRunning = threads;
    // Room for the threads of scans that have just reported their end.
    m_pool.addCapacity(2 * m_maxRunning - DefaultThreadCount);
}

ScanTaskQueue::~ScanTaskQueue()
{
    Stop();
    // Events still queued are released here; each allows its open itself.
}

void ScanTaskQueue::Unobserve()
{
    if (!m_observing.exchange(false))
        return;
    if (m_type == ScanTaskType::Authentication)
        Poco::NotificationCenter::defaultCenter().removeObserver(
            AuthenticationObserver(*this, &ScanTaskQueue::HandleZizadedudScanAuthenticationEventNotification));
    else
        Poco::NotificationCenter::defaultCenter().removeObserver(
            NotifyObserver(*this, &ScanTaskQueue::HandleZizadedudScanNotifyEventNotification));
}

void ScanTaskQueue::Stop()
{
    Unobserve();
    m_stop = true;
    // Scans held by the server end now (their opens allowed) rather than at their time-out.
    m_stopSignal.Raise();
    m_wakeUp.set();
    m_taskManager.cancelAll();
    m_taskManager.joinAll();
}

void ScanTaskQueue::Append(std::shared_ptr<EndpointSecurityClient::MessageWrapper> wrapper)
{
    bool wake = true;
    {
        Poco::FastMutex::ScopedLock lock(m_mutex);
        // With nothing waiting and a scan free, the scan starts here: every open would
        // otherwise wait for one more thread to wake up.
        if (m_started && !m_stop && m_queue.empty() && m_running < m_maxRunning) {
            ++m_running;
            try {
                m_taskManager.start(new ScanThread(wrapper, m_socketPath, m_timeout, m_stopSignal.Descriptor()));
                return;
            } catch (const Poco::Exception& e) {
                --m_running;
                m_logger.error("Exception while starting task: %s", e.displayText());
            }
        } else if (m_started && !m_stop) {
            // Every scan is taken (or others wait already): the next scan to end starts
            // the queue's head, so the queue's thread need not wake for each event queued.
            wake = false;
        }
        m_queue.push_back(std::move(wrapper));
    }
    if (wake)
        m_wakeUp.set();
}

void ScanTaskQueue::HandleZizadedudScanAuthenticationEventNotification(
    const Poco::AutoPtr<Notification::AVScanAuthenticationEvent>& notification)
{
    if (m_type == ScanTaskType::Authentication)
        Append(notification->MessageWrapperPointer());
    else
        m_wakeUp.set();
}

void ScanTaskQueue::HandleZizadedudScanNotifyEventNotification(
    const Poco::AutoPtr<Notification::AVScanNotifyEvent>& notification)
{
    if (m_type == ScanTaskType::Notification)
        Append(notification->MessageWrapperPointer());
    else
        m_wakeUp.set();
}

void ScanTaskQueue::HandleTaskFinishedNotification(const Poco::AutoPtr<Poco::TaskFinishedNotification>&)
{
    // The count drops before the queue is looked at: an event queued after the look
    // found the place free and started its scan itself. With nothing queued the loop
    // sleeps on, which spares a thread wake-up per scan. With events queued, the head's
    // scan is started here, on the thread of the scan that ended (the pool has room for
    // it), which spares the wake-up of the queue's thread.
    --m_running;
    bool retry = false;
    {
        Poco::FastMutex::ScopedLock lock(m_mutex);
        if (m_queue.empty() || m_stop || !m_started || m_running >= m_maxRunning)
            return;
        ++m_running;
        try {
            m_taskManager.start(new ScanThread(m_queue.front(), m_socketPath, m_timeout, m_stopSignal.Descriptor()));
            m_queue.pop_front();
        } catch (const std::exception& e) {
            --m_running;
            m_logger.error("Exception while starting task: %s", std::string(e.what()));
            retry = true;
        } catch (...) {
            --m_running;
            retry = true;
        }
    }
    if (retry)
        m_wakeUp.set();
}

bool ScanTaskQueue::QueueEmpty() const
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    return m_queue.empty();
}

std::size_t ScanTaskQueue::QueueSize() const
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    return m_queue.size();
}

int ScanTaskQueue::MaxThreads() const
{
    return m_maxRunning;
}

void ScanTaskQueue::run()
{
    m_taskManager.addObserver(FinishedObserver(*this, &ScanTaskQueue::HandleTaskFinishedNotification));
    {
        Poco::FastMutex::ScopedLock lock(m_mutex);
        m_timeout = Settings::RequestTimeout();
        m_started = true;
    }
    const Poco::Timespan timeout = m_timeout;
    while (!m_stop) {
        bool failed = false;
        while (!m_stop) {
            try {
                Poco::FastMutex::ScopedLock lock(m_mutex);
                if (m_queue.empty() || m_running >= m_maxRunning)
                    break;
                ++m_running;
                try {
                    m_taskManager.start(new ScanThread(m_queue.front(), m_socketPath, timeout, m_stopSignal.Descriptor()));
                } catch (...) {
                    --m_running;
                    throw;
                }
                m_queue.pop_front();
            } catch (const Poco::Exception& e) {
                m_logger.error("Exception while starting task: %s", e.displayText());
                failed = true;
                break;
            } catch (const std::exception& e) {
                m_logger.error("Exception while starting task: %s", std::string(e.what()));
                failed = true;
                break;
            }
        }
        // The event at the head is tried again at the next wake-up; after a failed start
        // that need not wait for another event to arrive.
        if (failed)
            m_wakeUp.tryWait(RetryMilliseconds);
        else
            m_wakeUp.wait();
    }
    {
        Poco::FastMutex::ScopedLock lock(m_mutex);
        m_started = false;
    }
    m_taskManager.removeObserver(FinishedObserver(*this, &ScanTaskQueue::HandleTaskFinishedNotification));
}

} // namespace AVScan
} // namespace Veltra
