#pragma once
// Helpers for the socket tests: a VELTRA::Socket wired to a raw descriptor, so a test
// sees exactly what goes over the wire, and a log channel that keeps what was logged.
#include "vlsocket/Socket.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Net/StreamSocketImpl.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace VlsocketTest {

// One end of a connected Unix-domain pair wrapped in a VELTRA::Socket, the other end a
// plain descriptor. SOCK_SEQPACKET keeps every send call a record of its own, so the
// raw side sees the pieces; SOCK_STREAM behaves as the product's sockets do.
struct Pair {
    explicit Pair(int type = SOCK_STREAM)
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, type, 0, fds), 0);
        raw = fds[1];
        socket = std::make_shared<VELTRA::Socket>(
            Poco::Net::StreamSocket(new Poco::Net::StreamSocketImpl(fds[0])),
            Poco::Net::SocketAddress(Poco::Net::AddressFamily::UNIX_LOCAL, "/pair"));
    }
    ~Pair() { closeRaw(); }

    void closeRaw()
    {
        if (raw >= 0)
            ::close(raw);
        raw = -1;
    }

    // Writes all of `bytes` to the raw end (blocking).
    void write(const std::string& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(raw, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
    }

    // The next record (SOCK_SEQPACKET) or whatever is ready (SOCK_STREAM); "" when none.
    std::string readSome(bool wait = true) const
    {
        std::string buffer(65536, '\0');
        const ssize_t n = ::recv(raw, buffer.data(), buffer.size(), wait ? 0 : MSG_DONTWAIT);
        return n > 0 ? buffer.substr(0, static_cast<std::size_t>(n)) : std::string();
    }

    std::shared_ptr<VELTRA::Socket> socket;
    int raw = -1;
};

inline std::string header(std::uint32_t n)
{
    return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)};
}

inline std::string pattern(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

} // namespace VlsocketTest
