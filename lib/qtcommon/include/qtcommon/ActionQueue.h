#pragma once
// The message worker's queue of pending actions between the GUI thread, which pushes,
// and the worker thread, which pops and performs them one at a time.
//
// No action a user asked for is ever refused while the queue is open: an action whose
// code is already waiting is merged into the waiting one (which then carries the later
// payload, in its place in the queue), so the queue never holds a code twice and stays
// bounded by the number of codes. Only periodic refreshes are refused, once
// PeriodicBacklog actions are waiting, so that a slow daemon does not pile them up.
//
// Close() lets the consumer take what is still waiting; once that is done, and at once
// when nothing waits, every Pop() returns no action, in every waiting thread.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

class ActionQueue {
public:
    static constexpr std::size_t PeriodicBacklog = 4;

    struct Action {
        int code = 0;
        // What a sending action sends, made when the action was asked for.
        std::string payload;
        // Its number among the sends of its settings group (SentSettings); 0 for others.
        unsigned sent = 0;
    };

    enum PushResult : std::uint8_t {
        Queued = 0,
        Full = 1,   // a periodic action found PeriodicBacklog actions waiting: dropped
        Closed = 2, // the queue is draining or closed: dropped
        Merged = 3, // the same code was waiting: it now carries this payload
    };

    enum State { Open = 0, Draining = 1, Shut = 2 };

    PushResult Push(Action action, bool periodic = false);
    // Blocks until an action is waiting or the queue is shut.
    std::optional<Action> Pop();
    void Close();

    State state() const;
    bool IsClosed() const { return state() == Shut; }
    std::size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_available;
    std::deque<Action> m_actions;
    State m_state = Open;
};
