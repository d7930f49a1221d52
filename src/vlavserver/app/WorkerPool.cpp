#include "WorkerPool.h"

#include <Poco/ErrorHandler.h>
#include <Poco/Exception.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>

namespace VELTRA {

WorkerPool::Wakeup& WorkerPool::Wakeup::operator=(Wakeup&& other) noexcept
{
    if (this != &other) {
        wake();
        m_slot = std::move(other.m_slot);
    }
    return *this;
}

void WorkerPool::Wakeup::wake()
{
    // The reference keeps the slot even if its thread has run on and ended meanwhile.
    if (m_slot) {
        sem_post(&m_slot->posted);
        m_slot.reset();
    }
}

WorkerPool::Slot::Slot(WorkerPool& owner) : pool(owner)
{
    if (sem_init(&posted, 0, 0) != 0)
        throw Poco::SystemException("cannot make a semaphore");
}

WorkerPool::Slot::~Slot()
{
    sem_destroy(&posted);
}

bool WorkerPool::Slot::waitPosted(int seconds)
{
    // On the monotonic clock: a step of the date neither retires an idle thread at once nor
    // keeps it for the length of the step.
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += seconds;
    while (sem_clockwait(&posted, CLOCK_MONOTONIC, &until) != 0) {
        if (errno == ETIMEDOUT)
            return false;
        if (errno != EINTR)
            throw Poco::SystemException("waiting for work failed");
    }
    return true;
}

WorkerPool::WorkerPool(int minThreads, int maxThreads, int idleSeconds, int stackSize)
    : m_minThreads(minThreads), m_maxThreads(maxThreads), m_idleSeconds(idleSeconds), m_stackSize(stackSize)
{
    if (minThreads < 1 || maxThreads < minThreads || idleSeconds < 1)
        throw Poco::InvalidArgumentException("worker pool limits");
    std::lock_guard<std::mutex> lock(m_lock);
    for (int i = 0; i < minThreads; ++i)
        m_idle.push_back(startSlotLocked(nullptr));
}

WorkerPool::~WorkerPool()
{
    std::vector<SlotPtr> threads;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        threads = m_slots;
        threads.insert(threads.end(), m_retired.begin(), m_retired.end());
    }
    for (const auto& slot : threads)
        sem_post(&slot->posted);
    for (const auto& slot : threads) {
        try {
            slot->thread.join();
        } catch (...) {
        }
    }
}

WorkerPool::SlotPtr WorkerPool::startSlotLocked(Poco::Runnable* job)
{
    auto slot = std::make_shared<Slot>(*this);
    slot->job = job;
    slot->thread.setStackSize(m_stackSize);
    slot->thread.start(*slot);
    m_slots.push_back(slot);
    return slot;
}

int WorkerPool::available()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_idle.size()) + m_maxThreads - static_cast<int>(m_slots.size());
}

int WorkerPool::threads()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_slots.size());
}

WorkerPool::Wakeup WorkerPool::start(Poco::Runnable& job)
{
    std::vector<SlotPtr> ended;
    Wakeup wakeup;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping)
            throw Poco::NoThreadAvailableException("the worker pool is ending");
        if (!m_idle.empty()) {
            SlotPtr slot = std::move(m_idle.back());
            m_idle.pop_back();
            slot->job = &job;
            wakeup = Wakeup(std::move(slot));
        } else if (static_cast<int>(m_slots.size()) < m_maxThreads) {
            startSlotLocked(&job);
            ended.swap(m_retired);
        } else {
            throw Poco::NoThreadAvailableException();
        }
        ++m_busy;
    }
    // Threads that ended for want of work are joined when a new one starts, never while
    // the lock is held.
    for (const auto& slot : ended) {
        try {
            slot->thread.join();
        } catch (...) {
        }
    }
    return wakeup;
}

void WorkerPool::joinAll()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_allIdle.wait(lock, [this] { return m_busy == 0; });
}

void WorkerPool::serve(Slot& slot)
{
    for (;;) {
        Poco::Runnable* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            while (!slot.job) {
                if (m_stopping)
                    return;
                lock.unlock();
                const bool posted = slot.waitPosted(m_idleSeconds);
                lock.lock();
                // A post may come late, after a time-out found the job already given:
                // the next wait then returns at once and finds no job; it waits again.
                if (posted || slot.job || m_stopping || static_cast<int>(m_slots.size()) <= m_minThreads)
                    continue;
                // Idle too long above the minimum: the thread ends; a later start joins it.
                auto self = slot.shared_from_this();
                m_idle.erase(std::remove(m_idle.begin(), m_idle.end(), self), m_idle.end());
                m_slots.erase(std::remove(m_slots.begin(), m_slots.end(), self), m_slots.end());
                m_retired.push_back(std::move(self));
                return;
            }
            job = slot.job;
        }
        try {
            job->run();
        } catch (const Poco::Exception& e) {
            Poco::ErrorHandler::handle(e);
        } catch (const std::exception& e) {
            Poco::ErrorHandler::handle(e);
        } catch (...) {
            Poco::ErrorHandler::handle();
        }
        std::lock_guard<std::mutex> lock(m_lock);
        slot.job = nullptr;
        m_idle.push_back(slot.shared_from_this());
        if (--m_busy == 0)
            m_allIdle.notify_all();
    }
}

} // namespace VELTRA
