#pragma once
// Hands messages from the event reader to the delivery thread, and the reader's log lines
// too: the reader must not log itself, as a log channel may open a file under a mark.
// Shared by the client and its delivery thread, so the thread can outlive the client
// when the client ends on that very thread.
#include "endpointsecurity/PlatformTypes.h"

#include <Poco/Message.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRA {
namespace ESPort {

class DeliveryQueue {
public:
    struct Item {
        std::unique_ptr<PlatformMessage> message; // or else a log line
        Poco::Message::Priority priority = Poco::Message::PRIO_INFORMATION;
        std::string text;
    };

    // False once stopped.
    bool Push(Item item)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopped)
                return false;
            m_items.push_back(std::move(item));
        }
        m_ready.notify_one();
        return true;
    }
    void Log(Poco::Message::Priority priority, std::string text)
    {
        Item item;
        item.priority = priority;
        item.text = std::move(text);
        Push(std::move(item));
    }
    // Waits for the next item; false once stopped (what was still queued is dropped).
    bool Pop(Item& item)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [&] { return m_stopped || !m_items.empty(); });
        if (m_stopped)
            return false;
        item = std::move(m_items.front());
        m_items.pop_front();
        return true;
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
            m_items.clear();
        }
        m_ready.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Item> m_items;
    bool m_stopped = false;
};

} // namespace ESPort
} // namespace VELTRA
