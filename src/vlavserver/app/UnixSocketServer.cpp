#include "UnixSocketServer.h"

#include "driverport/UserClient.h"
#include "vlavcommon/NumericVersion.h"
#include "vlavcommon/ProfileManager.h"
#include "vlavcommon/SystemInfoCollect.h"
#include "vlsocket/ServerSocket.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/TaskNotification.h>

#include <cerrno>
#include <poll.h>
#include <sys/stat.h>

namespace VELTRA {

namespace {

// The listening socket with a readiness wait that needs no descriptor of its own
// (poll(2) instead of the socket library's epoll queue), so that a process that has run
// out of descriptors still reaches the accept and learns why it fails, instead of
// failing every wait at once and spinning.
class ListeningSocket : public ServerSocket {
public:
    bool Select(int milliseconds)
    {
        pollfd entry{};
        entry.fd = m_socket.impl()->sockfd();
        entry.events = POLLIN;
        int rc;
        do {
            rc = ::poll(&entry, 1, milliseconds);
        } while (rc < 0 && errno == EINTR);
        if (rc < 0 || (entry.revents & POLLNVAL))
            throw Poco::Net::InvalidSocketException("listening socket");
        return rc > 0 && (entry.revents & POLLIN);
    }
};

} // namespace

UnixSocketServer::UnixSocketServer(std::shared_ptr<SocketQueue> queue) : UnixSocketServer(std::move(queue), Options())
{
}

UnixSocketServer::UnixSocketServer(std::shared_ptr<SocketQueue> queue, Options options)
    : Poco::Task("ServerTask"),
      m_queue(std::move(queue)),
      m_options(std::move(options)),
      m_logger(Poco::Logger::get("vlavserver.UnixSocketServer")),
      m_descriptorLog(std::chrono::milliseconds(m_options.descriptorLogIntervalMilliseconds))
{
}

bool UnixSocketServer::OutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

UnixSocketServer::~UnixSocketServer() = default;

void UnixSocketServer::fail(const std::string& text)
{
    postNotification(new Poco::TaskFailedNotification(this, Poco::Exception(text)));
}

void UnixSocketServer::outOfDescriptors()
{
    unsigned heldBack = 0;
    if (m_descriptorLog.allow(heldBack))
        m_logger.error("Out of file descriptors: not accepting connections for a moment (%u times more since the "
                       "last report).",
                       heldBack);
    // The connection waits in the listen backlog until workers have ended and given
    // their descriptors back.
    sleep(m_options.descriptorPauseMilliseconds);
}

void UnixSocketServer::runTask()
{
    auto profile = ProfileManager::instance().defaultProfile();
    if (!profile)
        throw Poco::NullPointerException("no default scan profile");
    const std::string path = profile->socketPath();
    // Before macOS 10.15 the file-system kernel extension learns the scan server's
    // socket from it; elsewhere the client stays idle.
    UserClient kernelExtension;
    if (SystemInfoCollect::Distribution() == "Mac OS X" &&
        NumericVersion::Compare(SystemInfoCollect::OsVersion(), "10.15") < 0)
        kernelExtension.NotifyKernelWhenReady(path, 1);

    ListeningSocket server;
    if (server.Bind(path, true) != 0) {
        m_logger.error("Binding local UNIX socket failed. Path: %s", path);
        fail("Failed to bind local socket file");
        return;
    }
    // Every local user may connect; the sticky bit keeps others from removing the file.
    ::chmod(path.c_str(), SocketFileMode);
    if (server.Listen(ListenBacklog) != 0) {
        m_logger.error("Could not listen to local UNIX socket. Path: %s", path);
        fail("Failed to listen to local socket");
        return;
    }
    server.SetTimeouts(Poco::Timespan(ListeningTimeoutSeconds, 0));
    // The file-system kernel extension that would be told about the socket exists only
    // on old macOS versions; there is nothing to announce here.

    const Poco::Timespan connectionTimeout(m_options.connectionTimeoutMilliseconds * 1000);
    const Poco::Timespan requestDeadline(m_options.requestDeadlineMilliseconds * 1000);
    while (!isCancelled()) {
        try {
            if (!server.Select(static_cast<int>(m_options.pollMilliseconds)))
                continue;
            if (isCancelled())
                break;
            auto connection = server.Accept();
            if (connection) {
                // Only the worker's reads and sends use the connection, and they keep to
                // the time-outs themselves.
                if (connectionTimeout.totalMicroseconds() > 0)
                    connection->SetWaitTimeouts(connectionTimeout);
                connection->SetReadDeadline(requestDeadline);
                m_queue->DispatchSocket(connection);
                continue;
            }
            if (OutOfDescriptors(server.LastErrno()))
                outOfDescriptors();
        } catch (const Poco::Net::InvalidSocketException&) {
            m_logger.error("Socket is not valid any more.");
            fail("Invalid Socket");
            return;
        } catch (const Poco::Exception& e) {
            m_logger.warning("select/poll failed: %s", e.displayText());
        }
    }
    server.Close();
}

} // namespace VELTRA
