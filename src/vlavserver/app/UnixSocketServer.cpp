#include "UnixSocketServer.h"

#include "driverport/UserClient.h"
#include "vlavcommon/NumericVersion.h"
#include "vlavcommon/ProfileManager.h"
#include "vlavcommon/SystemInfoCollect.h"
#include "vlsocket/ServerSocket.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/TaskNotification.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>

namespace VELTRA {

namespace {

// The listening socket. An accept waits in the system until a connection comes, with
// no readiness wait before it: one system call per connection instead of two, and no
// timer set and cancelled each time. A stop shuts the socket down, which ends a waiting
// accept at once. Nothing is asked of the peer's address: the connection keeps the
// listening socket's.
class ListeningSocket : public ServerSocket {
public:
    int Descriptor() { return m_socket.impl()->sockfd(); }

    // The next connection; empty, with the error number in `error`, when none came.
    std::shared_ptr<Socket> AcceptNext(int& error)
    {
        int fd;
        do {
            fd = ::accept4(Descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = errno;
            return {};
        }
        return std::make_shared<Socket>(Poco::Net::StreamSocket(new Poco::Net::StreamSocketImpl(fd)), m_address);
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

void UnixSocketServer::cancel()
{
    Poco::Task::cancel();
    // Ends an accept that waits for a connection. Under the lock: the descriptor is not
    // closed (and its number given to another file) meanwhile.
    std::lock_guard<std::mutex> lock(m_listeningLock);
    if (m_listening >= 0)
        ::shutdown(m_listening, SHUT_RDWR);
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
    // An accept that sees no connection for this long returns and looks again; a stop
    // does not wait for it (see cancel()).
    server.SetTimeouts(Poco::Timespan(m_options.listeningTimeoutSeconds, 0));
    // The file-system kernel extension that would be told about the socket exists only
    // on old macOS versions; there is nothing to announce here.
    Listening published(*this, server);

    const Poco::Timespan connectionTimeout(m_options.connectionTimeoutMilliseconds * 1000);
    const Poco::Timespan requestDeadline(m_options.requestDeadlineMilliseconds * 1000);
    // Looked at after the descriptor is published: a stop before that is seen here, one
    // after it shuts the socket down.
    while (!isCancelled()) {
        try {
            int error = 0;
            auto connection = server.AcceptNext(error);
            if (connection) {
                // Only the worker's reads and sends use the connection, and they keep to
                // the time-outs themselves.
                if (connectionTimeout.totalMicroseconds() > 0)
                    connection->SetWaitTimeouts(connectionTimeout);
                connection->SetReadDeadline(requestDeadline);
                m_queue->DispatchSocket(connection);
                continue;
            }
            if (isCancelled())
                break;
            if (error == EAGAIN || error == EWOULDBLOCK || error == ECONNABORTED)
                continue; // none in the time-out, or one that went away meanwhile
            if (OutOfDescriptors(error)) {
                outOfDescriptors();
                continue;
            }
            if (error == EBADF || error == ENOTSOCK || error == EINVAL) {
                m_logger.error("Socket is not valid any more.");
                fail("Invalid Socket");
                return;
            }
            m_logger.warning("accept failed: %s", std::string(std::strerror(error)));
        } catch (const Poco::Exception& e) {
            m_logger.warning("accepting a connection failed: %s", e.displayText());
        }
    }
}

UnixSocketServer::Listening::Listening(UnixSocketServer& owner, ServerSocket& server) : m_owner(owner), m_server(server)
{
    std::lock_guard<std::mutex> lock(m_owner.m_listeningLock);
    m_owner.m_listening = static_cast<ListeningSocket&>(server).Descriptor();
}

UnixSocketServer::Listening::~Listening()
{
    std::lock_guard<std::mutex> lock(m_owner.m_listeningLock);
    m_owner.m_listening = -1;
    m_server.Close();
}

} // namespace VELTRA
