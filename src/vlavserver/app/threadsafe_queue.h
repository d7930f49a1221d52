#pragma once
// A first-in first-out queue shared between threads: producers push, the one consumer
// looks at the oldest element and pops it. Nothing here waits for an element.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace VELTRA {

template <typename T>
class threadsafe_queue {
public:
    void push(T value)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.push_back(std::move(value));
        }
        m_condition.notify_one();
    }
    // Moves the oldest element into `value` and removes it; false when empty.
    bool try_pop(T& value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_items.empty())
            return false;
        value = std::move(m_items.front());
        m_items.pop_front();
        return true;
    }
    // A copy of the oldest element, left in place; false when empty.
    bool front(T& value) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_items.empty())
            return false;
        value = m_items.front();
        return true;
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }
    bool empty() const { return size() == 0; }

private:
    mutable std::mutex m_mutex;
    std::deque<T> m_items;
    std::condition_variable m_condition;
};

} // namespace VELTRA
