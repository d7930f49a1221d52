#pragma once
// A fixed-capacity pool for the scheduler's firings. Unlike a general thread pool
// it counts a job as running from start() until the job has returned, and only
// then calls the end hook, so a caller that sees running() below capacity can
// always start one more job.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace VELTRA {

class FiringPool {
public:
    // `onJobEnded` runs on the pool thread after each job has returned and been
    // counted out.
    FiringPool(int capacity, std::function<void()> onJobEnded);
    ~FiringPool();
    FiringPool(const FiringPool&) = delete;
    FiringPool& operator=(const FiringPool&) = delete;

    int capacity() const { return m_capacity; }
    int running() const;
    // Throws std::length_error when `capacity()` jobs are running already.
    void start(std::function<void()> job);
    // Waits until no job runs.
    void joinAll();

private:
    void work();

    const int m_capacity;
    std::function<void()> m_onJobEnded;
    mutable std::mutex m_mutex;
    std::condition_variable m_jobAvailable;
    std::condition_variable m_allDone;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    int m_running = 0;
    bool m_quit = false;
};

} // namespace VELTRA
