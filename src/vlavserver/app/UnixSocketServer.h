#pragma once
// The scan server's task that owns the local Unix-domain listening socket: binds it
// (creating its folder, replacing a stale socket file), opens it to every local user,
// accepts connections until cancelled and hands each to the connection queue. The accept
// waits in the system; cancelling the task ends that wait at once.
//
// Every accepted connection gets a receive and send time-out and a deadline for its whole
// request, so that a client that connects and then sends nothing, or trickles its request
// a byte at a time, cannot hold a worker for long. When the process has run out of file
// descriptors the server stops accepting for a moment (the connections wait in the
// listen backlog) instead of ending, and says so in the log now and then.
#include "SocketQueue.h"

#include "vlsocket/RateLimit.h"
#include "vlsocket/ServerSocket.h"

#include <Poco/Logger.h>
#include <Poco/Task.h>
#include <Poco/Timespan.h>

#include <memory>
#include <mutex>
#include <string>

namespace VELTRA {

class UnixSocketServer : public Poco::Task {
public:
    static constexpr int ListenBacklog = 128;
    static constexpr unsigned SocketFileMode = 01777;
    // An accept that sees no connection in this time returns and waits again.
    static constexpr int ListeningTimeoutSeconds = 10;
    // Time-out of single reads and sends on an accepted connection.
    static constexpr long ConnectionTimeoutMilliseconds = 10000;
    // Time a client has to send its whole request.
    static constexpr long RequestDeadlineMilliseconds = 10000;
    // Pause of accepting after an accept failed for lack of file descriptors.
    static constexpr long DescriptorPauseMilliseconds = 100;
    // At most one log line about missing descriptors in this time.
    static constexpr long DescriptorLogIntervalMilliseconds = 10000;

    struct Options {
        int listeningTimeoutSeconds = ListeningTimeoutSeconds;
        long connectionTimeoutMilliseconds = ConnectionTimeoutMilliseconds;
        long requestDeadlineMilliseconds = RequestDeadlineMilliseconds;
        long descriptorPauseMilliseconds = DescriptorPauseMilliseconds;
        long descriptorLogIntervalMilliseconds = DescriptorLogIntervalMilliseconds;
    };

    // Whether an accept failed for lack of file descriptors (of the process or the system).
    static bool OutOfDescriptors(int error);

    explicit UnixSocketServer(std::shared_ptr<SocketQueue> queue);
    UnixSocketServer(std::shared_ptr<SocketQueue> queue, Options options);

    void runTask() override;
    // Also ends an accept waiting for a connection, at once.
    void cancel() override;

protected:
    ~UnixSocketServer() override;

private:
    // Announces the failure to the task manager's observers (the application ends then).
    void fail(const std::string& text);
    // Without descriptors nothing can be accepted: pauses, and logs now and then.
    void outOfDescriptors();
    // Publishes the listening descriptor to cancel() while it lives, and closes the
    // socket at its end (its number may then be given to another file).
    class Listening {
    public:
        Listening(UnixSocketServer& owner, ServerSocket& server);
        ~Listening();
        Listening(const Listening&) = delete;
        Listening& operator=(const Listening&) = delete;

    private:
        UnixSocketServer& m_owner;
        ServerSocket& m_server;
    };

    std::shared_ptr<SocketQueue> m_queue;
    Options m_options;
    Poco::Logger& m_logger;
    RateLimit m_descriptorLog;
    std::mutex m_listeningLock;
    int m_listening = -1; // the listening descriptor while accepts may wait on it
};

} // namespace VELTRA
