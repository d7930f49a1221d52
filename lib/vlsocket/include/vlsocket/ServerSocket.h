#pragma once
// The listening side of the message socket: binds a Unix-domain socket path, listens,
// waits for pending connections with a time-out and hands every accepted connection out
// as a shared VELTRA::Socket. One thread owns it (its accept loop).
#include "vlsocket/Socket.h"

#include <Poco/Logger.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include <memory>
#include <string>

namespace VELTRA {

class ServerSocket {
public:
    // Backlog of the listening socket made by ServerSocket(const std::string&).
    static constexpr int DefaultBacklog = 64;

    // Neither bound nor listening; follow with Bind and Listen.
    ServerSocket();
    // Parses the address ("/..." a path, else "host:port"), binds it and listens with
    // DefaultBacklog at once. No folder is created, no file removed; a failure throws
    // the socket library's exception.
    explicit ServerSocket(const std::string& address);
    // Neither bound nor listening; the descriptor is made by Bind for the bound family.
    explicit ServerSocket(Poco::Net::AddressFamily::Family family);

    virtual ~ServerSocket();

    ServerSocket(const ServerSocket&) = delete;
    ServerSocket& operator=(const ServerSocket&) = delete;

    // Creates a missing parent folder, replaces a socket file left at the path by an
    // earlier run, and binds. Any other kind of file at the path (regular file, folder,
    // link, ...) is left alone and the bind refused. 0 on success, -1 on failure
    // (logged). An error while testing or removing the old socket file throws the
    // file library's exception.
    virtual int Bind(const std::string& path, bool reuseAddress);
    virtual int Listen(int backlog);
    // Receive and send time-out of the listening socket. 0 on success, -1 on failure.
    virtual int SetTimeouts(const Poco::Timespan& timeout);
    // The next pending connection; an empty pointer on failure (see LastErrno). A failure
    // for lack of descriptors (EMFILE, ENFILE) is left to the caller to report.
    virtual std::shared_ptr<Socket> Accept();
    // Does nothing.
    virtual void AsyncAccept();
    // Closes the listening descriptor; the socket file stays on disk.
    virtual void Close();
    virtual void ForceClose();

    // Error code of the last failed Accept (0 when none failed).
    int LastErrno() const { return m_lastError; }
    // A listening socket has no peer: throws the socket library's exception.
    std::string GetPeerName();
    // Waits up to `milliseconds` for a pending connection; true when one is pending.
    bool Select(int milliseconds);
    // 1 Unix-domain, 2 IPv4/IPv6 (also before Bind), 0 otherwise.
    int Type() const;
    // The bound address (the socket path after Bind).
    const Poco::Net::SocketAddress& Address() const { return m_address; }

protected:
    Poco::Timespan m_timeout{0};
    int m_lastError = 0;
    Poco::Net::SocketAddress m_address;
    Poco::Net::ServerSocket m_socket;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
