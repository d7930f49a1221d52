/*
 * Keeps a server's connections in a connected and a terminated list and hands out those with
 * something to read. AddSocket() enters a socket as idle, Poll() marks the readable ones as in use
 * and returns them, and a socket is watched again only once its status is back to idle. Closed or
 * long idle sockets move to the terminated list, where CleanTerminatedSocket() closes them as soon
 * as nobody else holds them. Each list has its own lock, and no method here takes both at once.
 */
#include "iobasescan/SocketPool.h"

#include "vlutil/MonotonicSeconds.h"

#include <Poco/Net/Socket.h>

#include <algorithm>
#include <poll.h>

namespace VELTRA {

// An empty clock falls back to Veltra::MonotonicSeconds. A clock passed in must count on the same
// scale as SocketLiveTime(), because Poll() subtracts one from the other.
SocketPool::SocketPool(Clock clock)
    : m_logger(Poco::Logger::get("iobasescan.SocketPool"))
    , m_clock(clock ? std::move(clock) : Clock(Veltra::MonotonicSeconds))
{
}

SocketPool::~SocketPool() = default;

bool SocketPool::AddSocket(SocketPtr socket)
{
    if (!socket) {
        m_logger.error("empty socket - won't add");
        return false;
    }
    // A socket whose connection has already failed is turned away without being stored; handing it
    // to AddTerminatedSocket() is up to the caller.
    const auto error = socket->ConnectionError();
    if (error == Socket::CONNECTION_FAILED || error == Socket::PROTOCOL_ERROR)
        return false;
    // Set before the socket enters the list, so that Poll() cannot meet it there with its earlier
    // status.
    socket->SetStatus(Socket::SOCKET_IDLE);
    Poco::FastMutex::ScopedLock lock(m_connectedLock);
    m_connected.push_back(std::move(socket));
    return true;
}

bool SocketPool::AddTerminatedSocket(SocketPtr socket)
{
    if (!socket) {
        m_logger.error("socket pointer is null - won't add");
        return false;
    }
    socket->SetStatus(Socket::SOCKET_CLOSED);
    Poco::FastMutex::ScopedLock lock(m_terminatedLock);
    m_terminated.push_back(std::move(socket));
    return true;
}

// The list is sorted out under the lock, but the wait in select() runs on a copy without it, so
// other threads can add sockets meanwhile.
int SocketPool::Poll(std::vector<SocketPtr>& ready)
{
    std::vector<SocketPtr> removed;
    std::vector<SocketPtr> candidates;
    {
        Poco::FastMutex::ScopedLock lock(m_connectedLock);
        if (m_connected.empty())
            return static_cast<int>(ready.size());
        const std::time_t now = m_clock();
        for (auto it = m_connected.begin(); it != m_connected.end();) {
            const SocketPtr& socket = *it;
            const auto state = socket->Status();
            // A socket in use is exempt from the idle limit, however long its worker takes.
            if (state != Socket::SOCKET_IN_USE && std::difftime(now, socket->SocketLiveTime()) >= MaxIdleSeconds) {
                m_logger.warning("idle socket in pool fd=%?d  peer=%s  guid=%s socket state=%?d",
                                 socket->FileDescriptor(), socket->GetPeerName(), socket->GetId(),
                                 static_cast<int>(state));
                // The copy has to come before erase(), since the reference points at the element
                // being erased.
                removed.push_back(socket);
                it = m_connected.erase(it);
                continue;
            }
            // Unlike the idle limit this holds in every state, so a socket in use whose descriptor
            // is gone is retired as well.
            if (state == Socket::SOCKET_CLOSED || socket->FileDescriptor() < 0) {
                m_logger.warning("remove terminated socket from pool fd=%?d peer=%s guid=%s socket state=%?d",
                                 socket->FileDescriptor(), socket->GetPeerName(), socket->GetId(),
                                 static_cast<int>(state));
                removed.push_back(socket);
                it = m_connected.erase(it);
                continue;
            }
            if (state == Socket::SOCKET_IDLE)
                candidates.push_back(socket);
            ++it;
        }
    }
    if (!removed.empty()) {
        Poco::FastMutex::ScopedLock lock(m_terminatedLock);
        m_terminated.insert(m_terminated.end(), removed.begin(), removed.end());
    }
    ready = select(static_cast<int>(PollTimeoutMicroseconds), candidates);
    return static_cast<int>(ready.size());
}

std::vector<SocketPool::SocketPtr> SocketPool::select(int timeoutMicroseconds, std::vector<SocketPtr>& candidates)
{
    std::vector<SocketPtr> result;
    if (candidates.empty())
        return result;
    // poll() rather than select(): descriptors may lie above the select() set size.
    std::vector<pollfd> fds;
    fds.reserve(candidates.size());
    for (const SocketPtr& socket : candidates)
        fds.push_back({socket->FileDescriptor(), POLLIN, 0});
    // Rounds up to whole milliseconds: 1 microsecond becomes 1 ms and 1500 become 2 ms, where
    // plain division would turn a short wait into none.
    const int timeoutMs = (timeoutMicroseconds + 999) / 1000;
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return result;
    for (size_t i = 0; i < fds.size(); ++i) {
        // A broken descriptor is marked closed first, so the next loop does not turn it into a
        // socket in use and the next Poll() retires it. It is still reported as ready.
        if (fds[i].revents & (POLLERR | POLLNVAL))
            candidates[i]->SetStatus(Socket::SOCKET_CLOSED);
    }
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            if (candidates[i]->Status() == Socket::SOCKET_IDLE)
                candidates[i]->SetStatus(Socket::SOCKET_IN_USE);
            result.push_back(candidates[i]);
        }
    }
    return result;
}

SocketPool::SocketPtr SocketPool::FindSocketByFileDescriptor(int descriptor, std::vector<SocketPtr>& list)
{
    for (const SocketPtr& socket : list) {
        if (socket->FileDescriptor() == descriptor)
            return socket;
    }
    return {};
}

void SocketPool::CleanTerminatedSocket()
{
    // Sockets still held elsewhere are set aside here instead of being put back at once, or the
    // loop would pop them again and never end.
    std::vector<SocketPtr> held;
    for (;;) {
        SocketPtr socket;
        {
            Poco::FastMutex::ScopedLock lock(m_terminatedLock);
            if (m_terminated.empty())
                break;
            socket = std::move(m_terminated.back());
            m_terminated.pop_back();
        }
        // Retired sockets can only be reached through this list, so a count above
        // one means a worker (or the queue) still has it: close it on a later pass.
        if (socket.use_count() > 1) {
            held.push_back(std::move(socket));
            continue;
        }
        socket->SetTimeouts(Poco::Timespan(0, 10));
        socket->Close();
    }
    if (!held.empty()) {
        // Popping from the back reversed the order: of A, B, C with B and C held, this list is C,
        // B. Reversed and inserted in front, they stand before sockets retired meanwhile.
        std::reverse(held.begin(), held.end());
        Poco::FastMutex::ScopedLock lock(m_terminatedLock);
        m_terminated.insert(m_terminated.begin(), held.begin(), held.end());
    }
}

bool SocketPool::RemoveConnectedSockets()
{
    Poco::FastMutex::ScopedLock lock(m_connectedLock);
    for (const SocketPtr& socket : m_connected) {
        // Sockets in use are left to their workers; CancelUsedSockets() deals with those. The
        // closed ones stay in the list until Poll() moves them.
        if (socket->Status() != Socket::SOCKET_IN_USE)
            socket->ForceClose();
    }
    return true;
}

bool SocketPool::CancelUsedSockets()
{
    Poco::FastMutex::ScopedLock lock(m_connectedLock);
    for (const SocketPtr& socket : m_connected) {
        if (socket->Status() == Socket::SOCKET_IN_USE)
            socket->Cancel();
    }
    return true;
}

bool SocketPool::RemoveUsedSockets()
{
    Poco::FastMutex::ScopedLock lock(m_connectedLock);
    for (const SocketPtr& socket : m_connected)
        socket->ForceClose();
    m_connected.clear();
    return true;
}

size_t SocketPool::ConnectedCount()
{
    Poco::FastMutex::ScopedLock lock(m_connectedLock);
    return m_connected.size();
}

size_t SocketPool::TerminatedCount()
{
    Poco::FastMutex::ScopedLock lock(m_terminatedLock);
    return m_terminated.size();
}

} // namespace VELTRA
