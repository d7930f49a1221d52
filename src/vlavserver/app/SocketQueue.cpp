#include "SocketQueue.h"

#include "vlavserver/WorkerThread.h"

#include "vlavcommon/ProfileManager.h"

#include <Poco/Exception.h>
#include <Poco/Observer.h>

#include <exception>

namespace VELTRA {

SocketQueue::SocketQueue(int minThreads, int maxThreads) : SocketQueue(minThreads, maxThreads, Options()) {}

SocketQueue::SocketQueue(int minThreads, int maxThreads, Options options)
    : m_logger(Poco::Logger::get("vlavserver.SocketQueue")),
      m_options(std::move(options)),
      m_pool(minThreads, maxThreads, WorkerIdleSeconds, WorkerStackSize),
      m_taskManager(m_pool)
{
    if (!m_options.makeWorker)
        m_options.makeWorker = [](std::shared_ptr<Socket> socket) -> Poco::Task* {
            return new WorkerThread(std::move(socket));
        };
    m_runnable = std::make_unique<SocketQueueRunnable>(this);
    m_observer = std::make_unique<TaskObserver>(this);
    m_dispatcher.setName("SocketQueue");
    m_dispatcher.start(*m_runnable);
    m_taskManager.addObserver(
        Poco::Observer<TaskObserver, Poco::TaskFinishedNotification>(*m_observer, &TaskObserver::TaskFinished));
    m_taskManager.addObserver(
        Poco::Observer<TaskObserver, Poco::TaskFailedNotification>(*m_observer, &TaskObserver::HandleTaskFailed));
}

SocketQueue::~SocketQueue()
{
    Stop();
    m_taskManager.removeObserver(
        Poco::Observer<TaskObserver, Poco::TaskFinishedNotification>(*m_observer, &TaskObserver::TaskFinished));
    m_taskManager.removeObserver(
        Poco::Observer<TaskObserver, Poco::TaskFailedNotification>(*m_observer, &TaskObserver::HandleTaskFailed));
}

std::time_t SocketQueue::now() const
{
    return m_options.now ? m_options.now() : std::time(nullptr);
}

unsigned SocketQueue::maxQueueSize() const
{
    if (m_options.maxQueueSize)
        return m_options.maxQueueSize();
    auto profile = ProfileManager::instance().defaultProfile();
    if (!profile)
        throw Poco::NullPointerException("no default scan profile");
    return profile->maxAcceptQSize();
}

void SocketQueue::DispatchSocket(std::shared_ptr<Socket> socket)
{
    if (!IsSocketQueueFree()) {
        m_logger.error("Socket connection queue is full, rejecting connection attempt. Scan server may be overloaded.");
        TerminateSocket(socket);
        m_wakeUp.set();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_startLock);
        // Nothing waiting and a thread free: the worker starts here and now, which saves
        // waking the dispatcher thread for every connection.
        if (socket && m_runnable->running() && m_queue.empty() &&
            now() - socket->SocketLiveTime() < m_options.maxWaitSeconds && IsThreadPoolFree() &&
            m_pool.available() > 0) {
            if (!StartThread(socket))
                TerminateSocket(socket);
            return;
        }
        m_queue.push(std::move(socket));
    }
    m_wakeUp.set();
}

bool SocketQueue::IsSocketQueueFree()
{
    return m_queue.size() < maxQueueSize();
}

bool SocketQueue::IsThreadPoolFree()
{
    // The task manager still lists a task while its end is being announced; the count of
    // workers kept here drops before the dispatcher is woken, so it never waits in vain.
    return m_activeWorkers.load() < m_pool.capacity();
}

void SocketQueue::TerminateSocket(std::shared_ptr<Socket> socket)
{
    if (!socket)
        return;
    switch (socket->Type()) {
    case 2:
    case 3:
        socket->SetStatus(Socket::SOCKET_CLOSED);
        break;
    case 1:
        socket->Close();
        break;
    default:
        break;
    }
}

bool SocketQueue::StartThread(std::shared_ptr<Socket> socket)
{
    if (!socket) {
        m_logger.error("Starting socket connection queue thread failed: Socket pointer is null.");
        return false;
    }
    ++m_activeWorkers;
    try {
        // The task manager owns the task from here on, also when it cannot start it.
        m_taskManager.start(m_options.makeWorker(std::move(socket)));
        return true;
    } catch (const Poco::Exception& e) {
        m_logger.error("Exception while starting socket connection queue thread: %s", e.displayText());
    } catch (const std::exception& e) {
        m_logger.error("Exception while starting socket connection queue thread: %s", std::string(e.what()));
    } catch (...) {
        m_logger.error("Unknown exception while starting socket connection queue thread.");
    }
    --m_activeWorkers;
    return false;
}

void SocketQueue::Stop()
{
    if (m_runnable && m_dispatcher.isRunning()) {
        try {
            m_runnable->cancel();
            m_wakeUp.set();
            m_dispatcher.join();
        } catch (const Poco::Exception& e) {
            m_logger.error("Failed to stop socket connection queue thread: %s", e.displayText());
        } catch (const std::exception& e) {
            m_logger.error("Failed to stop socket connection queue thread: %s", std::string(e.what()));
        }
    }
    try {
        m_taskManager.cancelAll();
        m_taskManager.joinAll();
    } catch (const Poco::Exception& e) {
        m_logger.error("Failed to close remaining queued client connections: %s", e.message());
    }
}

void SocketQueue::SocketQueueRunnable::run()
{
    SocketQueue& queue = *m_owner;
    enum class Next { Again, Wait, Retry };
    while (m_running) {
        Next next = Next::Again;
        {
            std::lock_guard<std::mutex> lock(queue.m_startLock);
            std::shared_ptr<Socket> socket;
            if (!queue.m_queue.front(socket)) {
                next = Next::Wait;
            } else if (queue.now() - socket->SocketLiveTime() >= queue.m_options.maxWaitSeconds) {
                queue.m_queue.try_pop(socket);
                TerminateSocket(socket);
            } else if (!queue.IsThreadPoolFree()) {
                next = Next::Wait;
            } else if (queue.m_pool.available() == 0) {
                // A worker has ended but its thread is not back in the pool yet: the
                // connection stays queued until it is.
                next = Next::Retry;
            } else {
                const bool started = queue.StartThread(socket);
                queue.m_queue.try_pop(socket);
                if (!started)
                    TerminateSocket(socket);
            }
        }
        if (next == Next::Wait)
            queue.m_wakeUp.wait();
        else if (next == Next::Retry)
            queue.m_wakeUp.tryWait(queue.m_options.threadRetryMs);
    }
}

void SocketQueue::TaskObserver::TaskFinished(Poco::TaskFinishedNotification* notification)
{
    --m_owner->m_activeWorkers;
    // Only queued connections wait for a free place; with none, the dispatcher sleeps on.
    if (!m_owner->m_queue.empty())
        m_owner->m_wakeUp.set();
    notification->release();
}

void SocketQueue::TaskObserver::HandleTaskFailed(Poco::TaskFailedNotification* notification)
{
    m_owner->m_wakeUp.set();
    notification->release();
}

} // namespace VELTRA
