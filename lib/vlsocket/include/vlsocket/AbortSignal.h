#pragma once
// Ends calls to peers that are in progress and refuses later ones: a daemon that stops
// raises it, and every socket watching it stops waiting for its peer at once, however
// long its time-out, so that SIGTERM ends the daemon within seconds even when a peer has
// hung. Raised once, it stays raised. One signal may be watched by many sockets on many
// threads; raising it is safe from any thread.
#include <atomic>

namespace VELTRA {

class AbortSignal {
public:
    AbortSignal();
    ~AbortSignal();
    AbortSignal(const AbortSignal&) = delete;
    AbortSignal& operator=(const AbortSignal&) = delete;

    void raise();
    bool raised() const { return m_raised.load(); }
    // A descriptor that becomes readable when the signal is raised (and stays so), for
    // waits on a socket and the signal together; -1 when none could be made, in which case
    // waits notice the signal only when they end.
    int descriptor() const { return m_fd; }

private:
    int m_fd = -1;
    std::atomic<bool> m_raised{false};
};

} // namespace VELTRA
