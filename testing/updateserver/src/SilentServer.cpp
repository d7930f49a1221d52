/*
 * Accepts connections on a loopback port and reads from them without ever answering. The
 * constructor opens the socket and a wake pipe, then starts one thread that polls both along with
 * the accepted connections. The destructor writes to the pipe to end that thread, and joins it
 * before closing the descriptors it polls.
 */
#include "testing/SilentServer.h"

#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VeltraTesting {

SilentServer::SilentServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 64) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        // The destructor does not run when the constructor throws, so the socket is closed here.
        if (m_listen >= 0)
            ::close(m_listen);
        throw std::runtime_error("silent server: no listening socket");
    }
    // The address was bound with port 0; getsockname has filled in the port the system chose.
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

SilentServer::~SilentServer()
{
    (void)!::write(m_wake[1], "x", 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void SilentServer::run()
{
    // Entry 0 is the wake pipe, entry 1 the listening socket; accepted connections follow from
    // index 2.
    std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int connection = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                fds.push_back({connection, POLLIN, 0});
                ++m_accepted;
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            char buffer[4096];
            if (::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0) {
                // The client went away: forget it.
                ::close(fds[i].fd);
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
                // The next entry has moved into this place; stepping back keeps it from being
                // skipped.
                --i;
            }
        }
    }
    for (std::size_t i = 2; i < fds.size(); ++i)
        ::close(fds[i].fd);
}

} // namespace VeltraTesting
