/*
 * Runs jobs on at most m_capacity threads that share one queue. start() counts a job and queues it
 * under the mutex; work() takes it off, runs it unlocked, counts it out and then calls the end
 * hook. The destructor lets queued jobs finish before it joins the threads, so it must not run on
 * a pool thread.
 */
#include "FiringPool.h"

#include <stdexcept>

namespace VELTRA {

FiringPool::FiringPool(int capacity, std::function<void()> onJobEnded)
    : m_capacity(capacity < 1 ? 1 : capacity), m_onJobEnded(std::move(onJobEnded))
{
}

FiringPool::~FiringPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_jobAvailable.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

int FiringPool::running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void FiringPool::start(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running >= m_capacity)
        throw std::length_error("every firing thread is busy");
    // Threads are made when first needed and kept; there are never more than
    // jobs could run at once.
    if (static_cast<int>(m_threads.size()) <= m_running)
        m_threads.emplace_back([this] { work(); });
    m_queue.push_back(std::move(job));
    ++m_running;
    m_jobAvailable.notify_one();
}

void FiringPool::joinAll()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_allDone.wait(lock, [this] { return m_running == 0; });
}

void FiringPool::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_jobAvailable.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_queue.empty())
            return; // quitting
        auto job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            // Jobs catch their own failures; nothing may end a pool thread.
        }
        // Destroys what the job captured outside the mutex and before the job is counted out, so
        // it is gone when joinAll() returns.
        job = nullptr;
        lock.lock();
        --m_running;
        if (m_running == 0)
            m_allDone.notify_all();
        // The mutex is free during the hook, so the hook may call start() or running() without a
        // deadlock.
        if (m_onJobEnded) {
            lock.unlock();
            m_onJobEnded();
            lock.lock();
        }
    }
}

} // namespace VELTRA
