#include "SocketQueue.h"

#include "vlavserver/WorkerThread.h"

#include "vlavcommon/ProfileManager.h"
#include "vlsocket/SocketAuthenticator.h"
#include "vlutil/MonotonicSeconds.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace VELTRA {

SocketQueue::SocketQueue(int minThreads, int maxThreads) : SocketQueue(minThreads, maxThreads, Options()) {}

SocketQueue::SocketQueue(int minThreads, int maxThreads, Options options)
    : m_logger(Poco::Logger::get("vlavserver.SocketQueue")),
      m_options(std::move(options)),
      m_pool(minThreads, maxThreads, WorkerIdleSeconds, WorkerStackSize)
{
    if (!m_options.makeWorker)
        m_options.makeWorker = [](std::shared_ptr<Socket> socket) -> Poco::Task* {
            return new WorkerThread(std::move(socket));
        };
    if (!m_options.peerOf)
        m_options.peerOf = &PeerOfConnection;
    m_runnable = std::make_unique<SocketQueueRunnable>(this);
    m_dispatcher.setName("SocketQueue");
    m_dispatcher.start(*m_runnable);
}

SocketQueue::~SocketQueue()
{
    Stop();
}

int SocketQueue::WorkerCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_running.size());
}

SocketQueue::Peer SocketQueue::PeerOfConnection(const std::shared_ptr<Socket>& socket)
{
    if (!socket)
        return {"unknown", false};
    const int type = socket->Type();
    if (type == 2 || type == 3)
        return {"remote:" + socket->GetId(), false};
    if (type == 1) {
        try {
            const uid_t uid = SocketAuthenticator::UserId(socket);
            return {"uid:" + std::to_string(uid), uid == 0};
        } catch (const Poco::Exception&) {
        }
    }
    return {"unknown", false};
}

std::time_t SocketQueue::now() const
{
    return m_options.now ? m_options.now() : Veltra::MonotonicSeconds();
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

unsigned SocketQueue::workersPerPeer() const
{
    if (m_options.maxWorkersPerPeer != 0)
        return m_options.maxWorkersPerPeer;
    return std::max(1, m_pool.capacity() / 2);
}

unsigned SocketQueue::queuedPerPeer(unsigned maxQueue) const
{
    if (m_options.maxQueuedPerPeer != 0)
        return m_options.maxQueuedPerPeer;
    return std::max(1u, maxQueue / 2);
}

bool SocketQueue::admits(const Peer& peer, unsigned maxQueue)
{
    if (m_queue.size() >= maxQueue)
        return false;
    if (peer.root)
        return true;
    // A quarter of the queue stays free for root.
    return m_queuedNonRoot < maxQueue - maxQueue / 4 && m_queuedOf[peer.key] < queuedPerPeer(maxQueue);
}

bool SocketQueue::mayStart(const Peer& peer)
{
    const int capacity = m_pool.capacity();
    if (m_activeWorkers >= capacity)
        return false;
    if (peer.root)
        return true;
    // One worker stays free for root, where the pool has more than one.
    const int others = capacity > 1 ? capacity - 1 : capacity;
    return m_activeNonRoot < others && m_workersOf[peer.key] < static_cast<int>(workersPerPeer());
}

void SocketQueue::DispatchSocket(std::shared_ptr<Socket> socket)
{
    Peer peer = m_options.peerOf(socket);
    // Read before the lock: the setting's look-up must not hold up the workers ending.
    const unsigned maxQueue = maxQueueSize();
    WorkerPool::Wakeup wakeup; // given when the lock is released
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping) {
            // Served by no one: ended at once rather than left waiting for the stop's end.
            TerminateSocket(socket);
            return;
        }
        if (socket && admits(peer, maxQueue)) {
            // Nothing waiting and a thread free: the worker starts here and now, which
            // saves waking the dispatcher thread for every connection.
            if (m_runnable->running() && m_queue.empty() && now() - socket->SocketLiveTime() < m_options.maxWaitSeconds &&
                mayStart(peer) && m_pool.available() > 0) {
                if (!startLocked({socket, peer}, wakeup))
                    TerminateSocket(socket);
                return;
            }
            if (!peer.root)
                ++m_queuedNonRoot;
            ++m_queuedOf[peer.key];
            m_queue.push_back({std::move(socket), std::move(peer)});
            m_wakeUp.set();
            return;
        }
    }
    m_logger.error("Socket connection queue is full, rejecting connection attempt. Scan server may be overloaded.");
    TerminateSocket(socket);
    m_wakeUp.set();
}

bool SocketQueue::IsSocketQueueFree()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queue.size() < maxQueueSize();
}

bool SocketQueue::IsThreadPoolFree()
{
    // The task manager still lists a task while its end is being announced; the count of
    // workers kept here drops before the dispatcher is woken, so it never waits in vain.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_activeWorkers < m_pool.capacity();
}

std::size_t SocketQueue::QueuedCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queue.size();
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
    Peer peer = m_options.peerOf(socket);
    WorkerPool::Wakeup wakeup;
    std::lock_guard<std::mutex> lock(m_lock);
    return startLocked({std::move(socket), std::move(peer)}, wakeup);
}

bool SocketQueue::startLocked(const Waiting& waiting, WorkerPool::Wakeup& wakeup)
{
    if (!waiting.socket) {
        m_logger.error("Starting socket connection queue thread failed: Socket pointer is null.");
        return false;
    }
    const Job* started = nullptr;
    try {
        Poco::AutoPtr<Poco::Task> task(m_options.makeWorker(waiting.socket));
        auto job = std::make_unique<Job>(*this, std::move(task), waiting);
        started = job.get();
        m_running.emplace(started, std::move(job));
        ++m_activeWorkers;
        ++m_workersOf[waiting.peer.key];
        if (!waiting.peer.root)
            ++m_activeNonRoot;
        // Its end is counted under this lock, so not before the counts above are complete.
        wakeup = m_pool.start(*m_running[started]);
        return true;
    } catch (const Poco::Exception& e) {
        m_logger.error("Exception while starting socket connection queue thread: %s", e.displayText());
    } catch (const std::exception& e) {
        m_logger.error("Exception while starting socket connection queue thread: %s", std::string(e.what()));
    } catch (...) {
        m_logger.error("Unknown exception while starting socket connection queue thread.");
    }
    if (auto found = m_running.find(started); started && found != m_running.end()) {
        --m_activeWorkers;
        --m_workersOf[waiting.peer.key];
        if (!waiting.peer.root)
            --m_activeNonRoot;
        m_running.erase(found);
    }
    return false;
}

void SocketQueue::Job::run()
{
    // Task::run catches what runTask throws; without an owner nobody is told.
    m_task->run();
    m_owner.workerEnded(this); // destroys this job: nothing of it is touched after
}

void SocketQueue::workerEnded(const Job* job)
{
    std::unique_ptr<Job> ended;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_running.find(job);
        if (found == m_running.end())
            return;
        ended = std::move(found->second);
        m_running.erase(found);
        --m_activeWorkers;
        const Peer& peer = ended->waiting().peer;
        if (--m_workersOf[peer.key] == 0)
            m_workersOf.erase(peer.key);
        if (!peer.root)
            --m_activeNonRoot;
        // Only queued connections wait for a free place; with none, the dispatcher sleeps on.
        if (!m_queue.empty())
            m_wakeUp.set();
        if (m_stopping)
            m_workerEnded.notify_all();
    }
    // The task and its connection go here, outside the lock.
}

void SocketQueue::Stop()
{
    std::deque<Waiting> queued;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        queued.swap(m_queue);
        m_queuedNonRoot = 0;
        m_queuedOf.clear();
    }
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
    // Connections no worker has taken are closed unanswered: their clients learn at once
    // that they are not served.
    for (const auto& waiting : queued)
        TerminateSocket(waiting.socket);
    if (!queued.empty())
        m_logger.information("Stopping: %z waiting connections closed unanswered", queued.size());
    finishRunning();
    try {
        m_pool.joinAll();
    } catch (const Poco::Exception& e) {
        m_logger.error("Failed to close remaining queued client connections: %s", e.message());
    }
}

void SocketQueue::finishRunning()
{
    const auto deadline = std::chrono::steady_clock::now() + m_options.stopLimit;
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_running.empty())
        m_logger.information("Stopping: waiting for %z requests under way", m_running.size());
    std::vector<const Job*> cut;
    while (!m_running.empty()) {
        const auto now = std::chrono::steady_clock::now();
        const bool late = now >= deadline;
        for (auto& [key, job] : m_running) {
            if (std::find(cut.begin(), cut.end(), key) != cut.end())
                continue;
            const auto& socket = job->waiting().socket;
            if (!late && !socket->PeerSilent())
                continue;
            m_logger.warning(late ? "Stopping: a request still running when the stop's time was up is cut off"
                                  : "Stopping: a request whose client has been silent for its read time-out is cut off");
            // The task learns it is cancelled; its connection fails its sends and reads,
            // also one blocked in the system.
            job->task().cancel();
            socket->Cancel();
            socket->Shutdown();
            cut.push_back(key);
        }
        if (late)
            return; // the pool's join waits for the workers cut
        m_workerEnded.wait_until(lock, std::min(deadline, now + m_options.silenceCheckInterval));
    }
}

SocketQueue::Pass SocketQueue::dispatchOnce(WorkerPool::Wakeup& wakeup)
{
    bool threadBusy = false;
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        auto forget = [&] {
            if (!it->peer.root)
                --m_queuedNonRoot;
            if (--m_queuedOf[it->peer.key] == 0)
                m_queuedOf.erase(it->peer.key);
            m_queue.erase(it);
        };
        if (now() - it->socket->SocketLiveTime() >= m_options.maxWaitSeconds) {
            TerminateSocket(it->socket);
            forget();
            return Pass::Again;
        }
        if (!mayStart(it->peer))
            continue; // its peer holds its share: a later one of another peer may go
        if (m_pool.available() == 0) {
            // A worker has ended but its thread is not back in the pool yet: the
            // connection stays queued until it is.
            threadBusy = true;
            break;
        }
        const Waiting waiting = *it;
        forget();
        if (!startLocked(waiting, wakeup))
            TerminateSocket(waiting.socket);
        return Pass::Again;
    }
    return threadBusy ? Pass::Retry : Pass::Wait;
}

void SocketQueue::SocketQueueRunnable::run()
{
    SocketQueue& queue = *m_owner;
    while (m_running) {
        Pass next;
        {
            WorkerPool::Wakeup wakeup;
            std::lock_guard<std::mutex> lock(queue.m_lock);
            next = queue.dispatchOnce(wakeup);
        }
        if (next == Pass::Wait)
            queue.m_wakeUp.wait();
        else if (next == Pass::Retry)
            queue.m_wakeUp.tryWait(queue.m_options.threadRetryMs);
    }
}

} // namespace VELTRA
