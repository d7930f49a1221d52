/*
 * Hands actions from producer threads to consumers, with at most one waiting per code. Push adds
 * or merges, and Pop blocks until an action waits or the queue is shut. After Close, Push refuses
 * everything, but Pop still delivers what was waiting, and taking the last one shuts the queue.
 */
#include "qtcommon/ActionQueue.h"

#include <algorithm>

ActionQueue::PushResult ActionQueue::Push(Action action, bool periodic)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state != Open)
            return Closed;
        auto waiting = std::find_if(m_actions.begin(), m_actions.end(),
                                    [&](const Action& a) { return a.code == action.code; });
        if (waiting != m_actions.end()) {
            // A periodic refresh never replaces what a user asked for; a user's later
            // payload replaces the earlier one.
            if (!periodic) {
                // The entry keeps its place in the queue, so a repeated request is not pushed
                // behind later ones.
                waiting->payload = std::move(action.payload);
                waiting->sent = action.sent;
            }
            return Merged;
        }
        // Only periodic actions are bounded; a user's is queued whatever the backlog.
        if (periodic && m_actions.size() >= PeriodicBacklog)
            return Full;
        m_actions.push_back(std::move(action));
    }
    m_available.notify_one();
    return Queued;
}

std::optional<ActionQueue::Action> ActionQueue::Pop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_available.wait(lock, [this] { return !m_actions.empty() || m_state == Shut; });
    if (m_actions.empty())
        return std::nullopt;
    Action action = std::move(m_actions.front());
    m_actions.pop_front();
    // No Push can follow Close, so other threads blocked in Pop would wait forever unless woken
    // here.
    if (m_state == Draining && m_actions.empty()) {
        m_state = Shut;
        lock.unlock();
        m_available.notify_all();
    }
    return action;
}

void ActionQueue::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state != Open)
            return;
        m_state = m_actions.empty() ? Shut : Draining;
    }
    m_available.notify_all();
}

ActionQueue::State ActionQueue::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

std::size_t ActionQueue::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_actions.size();
}
