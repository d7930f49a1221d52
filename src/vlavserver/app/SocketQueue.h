#pragma once
// Decouples accepting connections from serving them. The servers hand every connection
// with a request waiting to DispatchSocket; the queue keeps at most
// "Server.MaxAcceptQueueSize" of them in arrival order, and its dispatcher thread starts
// one worker task per connection on a pool of "Server.MinThreads" to "Server.MaxThreads"
// threads. Connections that cannot be queued, that waited too long or whose worker
// cannot be started are ended in the way that fits their kind of socket.
#include "threadsafe_queue.h"

#include "vlsocket/Socket.h"

#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Task.h>
#include <Poco/TaskManager.h>
#include <Poco/TaskNotification.h>
#include <Poco/Thread.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>

namespace VELTRA {

class SocketQueue {
public:
    // Makes the worker task of one connection (the queue's task manager owns it).
    using WorkerFactory = std::function<Poco::Task*(std::shared_ptr<Socket>)>;
    using Clock = std::function<std::time_t()>;

    // Worker threads above the minimum end after this long without work.
    static constexpr int WorkerIdleSeconds = 60;
    // The engines run on the worker threads.
    static constexpr int WorkerStackSize = 8388608;
    // A connection that waited this long in the queue is ended unserved.
    static constexpr std::time_t MaxWaitSeconds = 600;
    // Pause before the next start attempt while an ending worker still holds its thread.
    static constexpr long ThreadRetryMs = 2;

    struct Options {
        WorkerFactory makeWorker;                // empty: a WorkerThread
        std::function<unsigned()> maxQueueSize;  // empty: the default profile's, read at every call
        std::time_t maxWaitSeconds = MaxWaitSeconds;
        Clock now;                               // empty: the system clock
        long threadRetryMs = ThreadRetryMs;
    };

    // The pool needs 1 <= minThreads <= maxThreads; other limits throw Poco::Exception.
    SocketQueue(int minThreads, int maxThreads);
    SocketQueue(int minThreads, int maxThreads, Options options);
    ~SocketQueue();
    SocketQueue(const SocketQueue&) = delete;
    SocketQueue& operator=(const SocketQueue&) = delete;

    // Queues the connection, or ends it without a reply when the queue is full.
    void DispatchSocket(std::shared_ptr<Socket> socket);
    bool IsSocketQueueFree();
    bool IsThreadPoolFree();
    bool StartThread(std::shared_ptr<Socket> socket);
    // Remote connections are marked terminated (their pool closes them), local ones closed.
    static void TerminateSocket(std::shared_ptr<Socket> socket);
    // Stops the dispatcher, cancels the workers and waits for them. Queued connections
    // are not served; they close when the queue is destroyed.
    void Stop();

    std::size_t QueuedCount() const { return m_queue.size(); }
    int WorkerCount() { return m_taskManager.count(); }

private:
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

    class TaskObserver {
    public:
        explicit TaskObserver(SocketQueue* owner) : m_owner(owner) {}
        void TaskFinished(Poco::TaskFinishedNotification* notification);
        void HandleTaskFailed(Poco::TaskFailedNotification* notification);

    private:
        SocketQueue* m_owner;
    };

    std::time_t now() const;
    unsigned maxQueueSize() const;

    Poco::Logger& m_logger;
    Options m_options;
    Poco::ThreadPool m_pool;
    Poco::TaskManager m_taskManager;
    threadsafe_queue<std::shared_ptr<Socket>> m_queue;
    std::unique_ptr<SocketQueueRunnable> m_runnable;
    std::unique_ptr<TaskObserver> m_observer;
    Poco::Thread m_dispatcher;
    Poco::Event m_wakeUp{Poco::Event::EVENT_AUTORESET};
    std::atomic<int> m_activeWorkers{0};
    // Held from looking at the queue's front (or finding it empty) until the worker is
    // started, so that a connection started at once never overtakes a queued one and
    // two starters never both take the pool's last place.
    std::mutex m_startLock;
};

} // namespace VELTRA
