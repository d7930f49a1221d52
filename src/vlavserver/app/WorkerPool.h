#pragma once
// The threads the connection queue runs its workers on: from a minimum to a maximum of
// threads, each running one job at a time; threads above the minimum end after a while
// without work.
//
// A job is handed to one idle thread, and only that thread is woken, by a semaphore of
// its own: no broadcast, and no lock to take again on waking (a thread woken from a
// condition variable takes its lock back marked as contended, which costs one more system
// call at its release, at every connection). The wake-up can be given after the caller's
// own lock is released, so that the woken thread never waits for it. The thread idle for
// the shortest time is taken first: its stack and caches are the warmest.
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <semaphore.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace VELTRA {

class WorkerPool {
    struct Slot;
    using SlotPtr = std::shared_ptr<Slot>;

public:
    // Wakes the thread a job was given to: at wake() or when it goes, whichever comes
    // first. Empty for a job that went to a new thread (it starts with its job).
    class Wakeup {
    public:
        Wakeup() = default;
        Wakeup(Wakeup&&) noexcept = default;
        Wakeup& operator=(Wakeup&& other) noexcept;
        ~Wakeup() { wake(); }
        void wake();

    private:
        friend class WorkerPool;
        explicit Wakeup(SlotPtr slot) : m_slot(std::move(slot)) {}
        SlotPtr m_slot;
    };

    // Needs 1 <= minThreads <= maxThreads and idleSeconds >= 1; other limits throw
    // Poco::InvalidArgumentException. The minimum of threads is started at once.
    WorkerPool(int minThreads, int maxThreads, int idleSeconds, int stackSize);
    // Lets the running jobs end and ends every thread.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int capacity() const { return m_maxThreads; }
    // Jobs that could start now: idle threads and threads not started yet.
    int available();
    // Threads started that have not ended.
    int threads();
    // Gives the job to an idle or a new thread; Poco::NoThreadAvailableException when all
    // are busy (or the pool is ending), Poco::SystemException when no thread can be
    // started. What the job throws goes to Poco's error handler.
    [[nodiscard]] Wakeup start(Poco::Runnable& job);
    // Waits until no job runs.
    void joinAll();

private:
    struct Slot : Poco::Runnable, std::enable_shared_from_this<Slot> {
        explicit Slot(WorkerPool& owner);
        ~Slot() override;
        void run() override { pool.serve(*this); }
        // False when the wait timed out.
        bool waitPosted(int seconds);

        WorkerPool& pool;
        Poco::Thread thread;
        sem_t posted;
        Poco::Runnable* job = nullptr; // guarded by the pool's lock
    };

    void serve(Slot& slot);
    // Starts a thread for a new slot; m_lock is held.
    SlotPtr startSlotLocked(Poco::Runnable* job);

    const int m_minThreads;
    const int m_maxThreads;
    const int m_idleSeconds;
    const int m_stackSize;
    std::mutex m_lock;
    std::condition_variable m_allIdle;
    std::vector<SlotPtr> m_slots;   // every thread that has not ended
    std::vector<SlotPtr> m_idle;    // the idle ones, the latest last
    std::vector<SlotPtr> m_retired; // ended for want of work, not joined yet
    int m_busy = 0;
    bool m_stopping = false;
};

} // namespace VELTRA
