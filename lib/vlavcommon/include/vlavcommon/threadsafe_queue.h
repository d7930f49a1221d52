#pragma once
// A queue shared between threads. Consumers poll (try_pop); nothing waits on it.
// Used by the client daemon's report queues and by the readers of the report pages.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

template <typename T>
class threadsafe_queue {
public:
    void push(T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(value));
        m_cond.notify_one();
    }

    // Puts a value back in front of the others: a consumer that could not deliver what it
    // took returns it without letting newer values overtake it.
    void push_front(T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_front(std::move(value));
        m_cond.notify_one();
    }

    bool try_pop(T& value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty())
            return false;
        value = std::move(m_queue.front());
        m_queue.pop_front();
        return true;
    }

    std::shared_ptr<T> try_pop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty())
            return {};
        auto value = std::make_shared<T>(std::move(m_queue.front()));
        m_queue.pop_front();
        return value;
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue.size();
    }

    bool empty() const { return size() == 0; }

private:
    mutable std::mutex m_mutex;
    std::deque<T> m_queue;
    std::condition_variable m_cond;
};
