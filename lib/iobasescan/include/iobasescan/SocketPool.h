#pragma once
// Keeps the remote connections between requests: finds those with a waiting
// request, retires closed, broken and long-idle ones, and closes retired ones on a
// separate pass.
#include "vlsocket/Socket.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace VELTRA {

class SocketPool {
public:
    using SocketPtr = std::shared_ptr<Socket>;
    using Clock = std::function<std::time_t()>;

    // A connection not in use for this long is retired.
    static constexpr double MaxIdleSeconds = 600;
    // Wait of one poll pass for readable connections.
    static constexpr long PollTimeoutMicroseconds = 5;

    explicit SocketPool(Clock clock = {});
    virtual ~SocketPool();

    bool AddSocket(SocketPtr socket);
    bool AddTerminatedSocket(SocketPtr socket);
    int Poll(std::vector<SocketPtr>& ready);
    std::vector<SocketPtr> select(int timeoutMicroseconds, std::vector<SocketPtr>& candidates);
    static SocketPtr FindSocketByFileDescriptor(int descriptor, std::vector<SocketPtr>& list);
    // Closes retired connections that nobody else holds any more; one still held
    // (by a worker finishing its request) waits for a later pass.
    void CleanTerminatedSocket();
    bool RemoveConnectedSockets();
    bool CancelUsedSockets();
    bool RemoveUsedSockets();

    size_t ConnectedCount();
    size_t TerminatedCount();

private:
    std::vector<SocketPtr> m_connected;
    std::vector<SocketPtr> m_terminated;
    Poco::FastMutex m_connectedLock;
    Poco::FastMutex m_terminatedLock;
    Poco::Logger& m_logger;
    Clock m_clock;
};

} // namespace VELTRA
