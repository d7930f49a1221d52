#pragma once
// The scan server's task that owns the local Unix-domain listening socket: binds it
// (creating its folder, replacing a stale socket file), opens it to every local user,
// accepts connections until cancelled and hands each to the connection queue.
//
// Every accepted connection gets a receive and send time-out, so that a client that
// connects and then sends nothing cannot hold a worker for ever.
#include "SocketQueue.h"

#include <Poco/Logger.h>
#include <Poco/Task.h>
#include <Poco/Timespan.h>

#include <functional>
#include <memory>
#include <string>

namespace VELTRA {

class UnixSocketServer : public Poco::Task {
public:
    static constexpr int ListenBacklog = 128;
    static constexpr unsigned SocketFileMode = 01777;
    static constexpr int ListeningTimeoutSeconds = 10;
    // How often the accept loop looks for pending connections and for cancellation.
    static constexpr long PollMilliseconds = 100;
    // Time-out of single reads and sends on an accepted connection.
    static constexpr long ConnectionTimeoutMilliseconds = 10000;
    // Error code of an accept that failed for lack of file descriptors.
    static constexpr int OutOfDescriptors = 24;

    struct Options {
        long pollMilliseconds = PollMilliseconds;
        long connectionTimeoutMilliseconds = ConnectionTimeoutMilliseconds;
        // Asks the application to stop in order; empty: the server application's terminate.
        std::function<void()> requestTermination;
    };

    explicit UnixSocketServer(std::shared_ptr<SocketQueue> queue);
    UnixSocketServer(std::shared_ptr<SocketQueue> queue, Options options);

    void runTask() override;

protected:
    ~UnixSocketServer() override;

private:
    // Announces the failure to the task manager's observers (the application ends then).
    void fail(const std::string& text);
    // Without descriptors nothing can be served: asks for an orderly stop.
    void outOfDescriptors();

    std::shared_ptr<SocketQueue> m_queue;
    Options m_options;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
