#pragma once
// A queue shared between threads. Consumers poll (try_pop); nothing waits on it.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <queue>

template <typename T>
class threadsafe_queue {
public:
    void push(T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push(std::move(value));
        m_cond.notify_one();
    }

    bool try_pop(T& value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty())
            return false;
        value = std::move(m_queue.front());
        m_queue.pop();
        return true;
    }

    std::shared_ptr<T> try_pop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty())
            return {};
        auto value = std::make_shared<T>(std::move(m_queue.front()));
        m_queue.pop();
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
    std::queue<T, std::deque<T>> m_queue;
    std::condition_variable m_cond;
};
