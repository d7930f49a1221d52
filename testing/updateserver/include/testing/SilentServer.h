#pragma once
// A server on 127.0.0.1 that accepts every connection and never says a word: no TLS
// handshake, no answer. It reads what clients send (so they are never held by a full
// buffer) and keeps their connections open until it is destroyed. Clients of the update
// servers and the management server meet it to show that they give up once, at their
// time-out, and that a program stopping meanwhile is not held up by it.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace VeltraTesting {

class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "127.0.0.1:<port>"
    std::string authority() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Connections accepted so far.
    int accepted() const { return m_accepted; }

private:
    void run();

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

} // namespace VeltraTesting
