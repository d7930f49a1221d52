#pragma once
// Decouples accepting connections from serving them. The servers hand every connection
// with a request waiting to DispatchSocket; the queue keeps at most
// "Server.MaxAcceptQueueSize" of them in arrival order, and its dispatcher thread starts
// one worker task per connection on a pool of "Server.MinThreads" to "Server.MaxThreads"
// threads (a WorkerPool: one thread woken per connection). The workers run on the pool
// without a task manager, whose started and finished notifications (allocated and
// posted to every observer for each connection) cost more than the counting the queue
// does itself. Connections that cannot be queued, that waited
// too long or whose worker cannot be started are ended in the way that fits their kind of
// socket.
//
// The socket is reachable by every local user, so no one peer may take the whole server:
// a peer other than root (a local user, told by the connection's peer identity, or one
// remote client) holds at most its share of the workers and of the queue, and all of
// them together leave one worker and a quarter of the queue to root, whose on-access
// scans must always be served. The oldest connection whose peer is within its share is
// served first.
#include "WorkerPool.h"

#include "vlsocket/Socket.h"

#include <Poco/AutoPtr.h>
#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Task.h>
#include <Poco/Thread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRA {

class SocketQueue {
public:
    // Who is behind a connection, for the shares.
    struct Peer {
        std::string key; // one share per key
        bool root = false;
    };
    // Makes the worker task of one connection (the queue owns it).
    using WorkerFactory = std::function<Poco::Task*(std::shared_ptr<Socket>)>;
    using Clock = std::function<std::time_t()>;
    using PeerOf = std::function<Peer(const std::shared_ptr<Socket>&)>;

    // Worker threads above the minimum end after this long without work.
    static constexpr int WorkerIdleSeconds = 60;
    // The engines run on the worker threads.
    static constexpr int WorkerStackSize = 8388608;
    // A connection that waited this long in the queue is ended unserved.
    static constexpr std::time_t MaxWaitSeconds = 600;
    // Pause before the next start attempt while an ending worker still holds its thread.
    static constexpr long ThreadRetryMs = 2;
    // A stop lets the requests under way finish; those still running this long after it
    // began have their connections cut.
    static constexpr std::chrono::milliseconds StopLimit{60000};
    // How often a stop looks whether the remote clients of the requests it waits for
    // still answer.
    static constexpr std::chrono::milliseconds SilenceCheckInterval{100};

    struct Options {
        WorkerFactory makeWorker;                // empty: a WorkerThread
        std::function<unsigned()> maxQueueSize;  // empty: the default profile's, read at every call
        std::time_t maxWaitSeconds = MaxWaitSeconds;
        Clock now;                               // empty: the system clock
        long threadRetryMs = ThreadRetryMs;
        PeerOf peerOf;                           // empty: PeerOfConnection
        // Share of one peer other than root; 0: half the pool's maximum, and half the
        // queue's maximum, at least 1.
        unsigned maxWorkersPerPeer = 0;
        unsigned maxQueuedPerPeer = 0;
        std::chrono::milliseconds stopLimit = StopLimit;
        std::chrono::milliseconds silenceCheckInterval = SilenceCheckInterval;
    };

    // The pool needs 1 <= minThreads <= maxThreads; other limits throw Poco::Exception.
    SocketQueue(int minThreads, int maxThreads);
    SocketQueue(int minThreads, int maxThreads, Options options);
    ~SocketQueue();
    SocketQueue(const SocketQueue&) = delete;
    SocketQueue& operator=(const SocketQueue&) = delete;

    // Queues the connection, or ends it without a reply when the queue (or the peer's
    // share of it) is full, or the queue is stopping.
    void DispatchSocket(std::shared_ptr<Socket> socket);
    bool IsSocketQueueFree();
    bool IsThreadPoolFree();
    bool StartThread(std::shared_ptr<Socket> socket);
    // Remote connections are marked terminated (their pool closes them), local ones closed.
    static void TerminateSocket(std::shared_ptr<Socket> socket);
    // Stops the dispatcher and ends the queued connections (and any handed over from now
    // on) without a reply. The workers under way finish: a scan sends its answer, and a
    // worker still reading its request ends at the request's deadline. A worker whose
    // remote client has been silent for its read time-out, and every worker still running
    // `stopLimit` after the stop began, is cancelled and has its connection cut. Returns
    // once every worker has ended.
    void Stop();

    // A local connection's peer by its user id ("uid:N"; root for 0), a remote one by its
    // client ("remote:" and the client id); "unknown" when it cannot be told.
    static Peer PeerOfConnection(const std::shared_ptr<Socket>& socket);

    std::size_t QueuedCount();
    int WorkerCount();

private:
    struct Waiting {
        std::shared_ptr<Socket> socket;
        Peer peer;
    };

    class SocketQueueRunnable : public Poco::Runnable {
    public:
        explicit SocketQueueRunnable(SocketQueue* owner) : m_owner(owner) {}
        void run() override;
        void cancel() { m_running = false; }
        bool running() const { return m_running; }

    private:
        SocketQueue* m_owner;
        std::atomic<bool> m_running{true};
    };

    // One connection's worker on a pool thread. The task runs without an owner (a failure
    // ends it like a return); the job is counted off and destroyed when it ends.
    class Job : public Poco::Runnable {
    public:
        Job(SocketQueue& owner, Poco::AutoPtr<Poco::Task> task, Waiting waiting)
            : m_owner(owner), m_task(std::move(task)), m_waiting(std::move(waiting))
        {
        }
        void run() override;
        Poco::Task& task() { return *m_task; }
        const Waiting& waiting() const { return m_waiting; }

    private:
        SocketQueue& m_owner;
        Poco::AutoPtr<Poco::Task> m_task;
        Waiting m_waiting;
    };

    enum class Pass { Again, Wait, Retry };

    std::time_t now() const;
    unsigned maxQueueSize() const;
    unsigned workersPerPeer() const;
    unsigned queuedPerPeer(unsigned maxQueue) const;
    // Whether a queued connection of the peer is taken; m_lock is held.
    bool admits(const Peer& peer, unsigned maxQueue);
    // Whether a worker may start for the peer now; m_lock is held.
    bool mayStart(const Peer& peer);
    // Starts the worker of one connection and counts it; m_lock is held. Its thread is
    // woken by `wakeup`, which the caller gives up after releasing m_lock, so that the
    // worker never finds the lock taken as it sets out.
    bool startLocked(const Waiting& waiting, WorkerPool::Wakeup& wakeup);
    // One pass of the dispatcher; m_lock is held.
    Pass dispatchOnce(WorkerPool::Wakeup& wakeup);
    void workerEnded(const Job* job);
    // The part of a stop that waits for the workers under way (see Stop).
    void finishRunning();

    Poco::Logger& m_logger;
    Options m_options;
    WorkerPool m_pool;
    std::unique_ptr<SocketQueueRunnable> m_runnable;
    Poco::Thread m_dispatcher;
    Poco::Event m_wakeUp{Poco::Event::EVENT_AUTORESET};
    // Guards everything below. Held from looking at the queue (or finding it empty) until
    // the worker is started, so that a connection started at once never overtakes a
    // queued one and two starters never both take the pool's last place.
    std::mutex m_lock;
    std::deque<Waiting> m_queue;
    int m_activeWorkers = 0;
    int m_activeNonRoot = 0;
    std::size_t m_queuedNonRoot = 0;
    std::map<std::string, int> m_workersOf;
    std::map<std::string, std::size_t> m_queuedOf;
    std::map<const Job*, std::unique_ptr<Job>> m_running;
    // Set when a stop begins: nothing is queued or started any more, and every worker
    // that ends wakes the stop.
    bool m_stopping = false;
    std::condition_variable m_workerEnded;
};

} // namespace VELTRA
