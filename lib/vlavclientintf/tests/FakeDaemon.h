#pragma once
// A stand-in for the client daemon's command socket: listens on a Unix-domain path and
// serves a script, one entry per connection, recording the exact bytes each connection
// sent before the reply.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace VeltraSettingsTest {

struct Exchange {
    std::optional<std::string> reply; // framed and sent after the request
    bool rawReply = false;            // send `reply` as it stands, without a header
    bool read = true;                 // false: read nothing (the client's send must give up)
    bool hold = false;                // keep the connection, silent, until the client leaves
    int closeAfterMs = 0;             // keep the connection this long after the reply
};

class FakeDaemon {
public:
    // Longest wait for a client to connect or to send; keeps a broken test from hanging.
    static constexpr int kPatienceMs = 10000;

    FakeDaemon(const std::string& path, std::vector<Exchange> script)
        : m_path(path)
        , m_script(std::move(script))
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        ::unlink(path.c_str());
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_listener, 16), 0);
        m_thread = std::thread([this] { run(); });
    }

    ~FakeDaemon()
    {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }

    // Waits until the script is done; then `received` holds one entry per connection.
    const std::vector<std::string>& finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return received;
    }

    static std::string frame(const std::string& payload)
    {
        const auto n = static_cast<uint32_t>(payload.size());
        std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                        static_cast<char>(n)};
        return out + payload;
    }

    std::vector<std::string> received;
    // When each connection was ended.
    std::vector<std::chrono::steady_clock::time_point> closedAt;

private:
    static bool waitReadable(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, kPatienceMs) == 1;
    }

    // Reads one framed message (or whatever arrives before the client closes).
    static std::string readMessage(int fd)
    {
        std::string bytes;
        char buffer[65536];
        std::size_t want = 4;
        while (bytes.size() < want && waitReadable(fd)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(n));
            if (bytes.size() >= 4 && want == 4)
                want = 4 + ((static_cast<unsigned char>(bytes[0]) << 24) | (static_cast<unsigned char>(bytes[1]) << 16) |
                            (static_cast<unsigned char>(bytes[2]) << 8) | static_cast<unsigned char>(bytes[3]));
        }
        return bytes;
    }

    void run()
    {
        for (const Exchange& step : m_script) {
            if (!waitReadable(m_listener)) {
                ADD_FAILURE() << "no client came";
                return;
            }
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            received.push_back(step.read ? readMessage(fd) : std::string());
            if (step.reply) {
                const std::string out = step.rawReply ? *step.reply : frame(*step.reply);
                (void)::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            }
            if (step.hold) {
                pollfd p{fd, POLLRDHUP, 0};
                ::poll(&p, 1, kPatienceMs);
            }
            if (step.closeAfterMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(step.closeAfterMs));
            closedAt.push_back(std::chrono::steady_clock::now());
            ::close(fd);
        }
    }

    std::string m_path;
    std::vector<Exchange> m_script;
    int m_listener = -1;
    std::thread m_thread;
};

} // namespace VeltraSettingsTest
