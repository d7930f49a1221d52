#pragma once
// A closable blocking queue between producer and consumer threads. A counting semaphore
// counts the values Pop may take, so Pop blocks without holding the lock. Close lets the
// consumers drain what is queued; once the queue is empty and closed every Pop returns
// no value at once, in every waiting thread.
#include <semaphore.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>

template <typename T, std::size_t Capacity = 0, typename Mutex = std::mutex>
class SemQueue {
public:
    enum State { Open = 0, Draining = 1, Closed = 2 };

    // The counting semaphore: starts at 0, counts the values available to Pop.
    class mac_semaphore {
    public:
        mac_semaphore() { sem_init(&m_sem, 0, 0); }
        ~mac_semaphore() { sem_destroy(&m_sem); }
        mac_semaphore(const mac_semaphore&) = delete;
        mac_semaphore& operator=(const mac_semaphore&) = delete;
        void signal() { sem_post(&m_sem); }
        void wait()
        {
            while (sem_wait(&m_sem) != 0) {
                if (errno != EINTR)
                    throw std::system_error(errno, std::generic_category(), "sem_wait failed");
            }
        }

    private:
        sem_t m_sem;
    };

    // 0 queued; 1 full (only with a capacity); 2 draining or closed.
    int Push(T value)
    {
        std::lock_guard<Mutex> lock(m_mutex);
        if (m_state != Open)
            return 2;
        if (Capacity != 0 && m_values.size() >= Capacity)
            return 1;
        m_values.push_back(std::move(value));
        m_sem.signal();
        return 0;
    }

    std::optional<T> Pop()
    {
        m_sem.wait();
        std::lock_guard<Mutex> lock(m_mutex);
        if (m_state == Closed || m_values.empty()) {
            m_sem.signal(); // wake the next waiter as well
            return std::nullopt;
        }
        T value = std::move(m_values.front());
        m_values.pop_front();
        if (m_state == Draining && m_values.empty()) {
            m_state = Closed;
            m_sem.signal();
        }
        return value;
    }

    void Close()
    {
        std::lock_guard<Mutex> lock(m_mutex);
        if (m_state != Open)
            return;
        if (m_values.empty()) {
            m_state = Closed;
            m_sem.signal();
        } else {
            m_state = Draining;
        }
    }

    State state() const
    {
        std::lock_guard<Mutex> lock(m_mutex);
        return m_state;
    }
    bool IsClosed() const { return state() == Closed; }

private:
    mutable Mutex m_mutex;
    std::deque<T> m_values;
    State m_state = Open;
    mac_semaphore m_sem;
};
