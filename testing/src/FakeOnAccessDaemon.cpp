/*
 * Plays the daemon's side of a framed Unix socket protocol for tests. A background thread accepts
 * one client at a time, collects its bytes and cuts them into frames, while test threads send
 * bytes, stop or restart the listener and wait for events. One mutex guards the descriptors, the
 * counters and the frames, and the condition variable reports each change to the waiting methods.
 * A pipe wakes the thread out of its poll.
 */
#include "testing/FakeOnAccessDaemon.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace OnAccessTest {

namespace {

// Writes the highest byte first: 12 becomes 00 00 00 0C.
void Append(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t Decode(const char* bytes)
{
    // Read as unsigned, since a byte such as 0xFF in a signed char would turn negative and spoil
    // the upper bits.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

constexpr auto Bound = std::chrono::milliseconds(WaitMilliseconds);

} // namespace

// The header is 12 bytes: version at offset 0, type at 4 and length at 8. Length and version are
// free parameters, so a test can build headers that do not match their body.
std::string Header(std::uint32_t type, std::uint32_t length, std::uint32_t version)
{
    std::string out;
    Append(out, version);
    Append(out, type);
    Append(out, length);
    return out;
}

std::string FrameBytes(std::uint32_t type, const std::string& body)
{
    return Header(type, static_cast<std::uint32_t>(body.size())) + body;
}

FakeOnAccessDaemon::FakeOnAccessDaemon(std::string socketPath) : m_path(std::move(socketPath))
{
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // Called before the thread starts, so clients can connect once the constructor returns and a
    // failure is thrown to the caller.
    Listen();
    m_thread = std::thread([this] { Serve(); });
}

FakeOnAccessDaemon::~FakeOnAccessDaemon()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    const char byte = 's';
    (void)!::write(m_wake[1], &byte, 1);
    // The thread must be gone before the sockets and the pipe it polls are closed.
    m_thread.join();
    Stop();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void FakeOnAccessDaemon::Listen()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero too, hence >= and the + 1 in the copy.
    if (m_path.size() >= sizeof(address.sun_path))
        throw std::runtime_error("socket path too long: " + m_path);
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    ::unlink(m_path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 8) != 0) {
        if (listener >= 0)
            ::close(listener);
        throw std::runtime_error("cannot listen on " + m_path);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listener = listener;
}

void FakeOnAccessDaemon::Start()
{
    Listen();
    // Wakes the thread so that it picks up the new listener without waiting out its poll.
    const char byte = 'w';
    (void)!::write(m_wake[1], &byte, 1);
}

// Drops the client and the listener but keeps the recorded frames and the connection count, so
// waits after a restart must count on from the earlier numbers.
void FakeOnAccessDaemon::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_client >= 0) {
        ::shutdown(m_client, SHUT_RDWR);
        ::close(m_client);
        m_client = -1;
    }
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
        ::unlink(m_path.c_str());
    }
    // Bytes of an unfinished frame must not run into those of the next client.
    m_pending.clear();
    m_changed.notify_all();
}

void FakeOnAccessDaemon::Serve()
{
    for (;;) {
        int listener = -1;
        int client = -1;
        {
            // The descriptors are copied under the lock and polled without it, so the test's calls
            // are not blocked meanwhile.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            listener = m_listener;
            client = m_client;
        }
        // The listener is polled only while there is no client; a second client waits in the
        // backlog until the first is gone.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
        if (client >= 0)
            fds.push_back({client, POLLIN, 0});
        else if (listener >= 0)
            fds.push_back({listener, POLLIN, 0});
        // A bounded poll: Stop and Start from the test thread change the descriptors.
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        // The byte only ends the poll. What it announces is read from the shared state at the top
        // of the loop.
        if (fds[0].revents) {
            char drain[16];
            (void)!::read(m_wake[0], drain, sizeof drain);
            continue;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        // Stop may have closed the client between the poll and this lock, so the copy is compared
        // with the current descriptor before use.
        if (client >= 0 && client == m_client) {
            char buffer[65536];
            // Must not block, because the mutex is held here.
            const ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // 0 means the client closed its end; other errors are treated in the same way.
            if (got <= 0) {
                ::close(m_client);
                m_client = -1;
                m_pending.clear();
                m_changed.notify_all();
                continue;
            }
            m_pending.append(buffer, static_cast<std::size_t>(got));
            // One read may bring several frames or part of one. With a length of 5 a frame needs
            // 17 bytes, so 15 pending bytes stay until more arrive.
            while (m_pending.size() >= 12) {
                const std::uint32_t length = Decode(m_pending.data() + 8);
                if (m_pending.size() < 12 + static_cast<std::size_t>(length))
                    break;
                // The raw header is kept beside the decoded type, so tests can check the version
                // and length as sent. The connection number tells which client sent the frame.
                m_frames.push_back(
                    {m_connections, m_pending.substr(0, 12), Decode(m_pending.data() + 4), m_pending.substr(12, length)});
                m_pending.erase(0, 12 + static_cast<std::size_t>(length));
            }
            m_changed.notify_all();
        } else if (client < 0 && listener >= 0 && listener == m_listener) {
            const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted >= 0) {
                m_client = accepted;
                ++m_connections;
                m_changed.notify_all();
            }
        }
    }
}

bool FakeOnAccessDaemon::WaitForConnections(int count)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, Bound, [&] { return m_connections >= count; });
}

int FakeOnAccessDaemon::Connections()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

bool FakeOnAccessDaemon::ClientConnected()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_client >= 0;
}

bool FakeOnAccessDaemon::WaitForClientGone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Also true at once when no client has connected yet.
    return m_changed.wait_for(lock, Bound, [&] { return m_client < 0; });
}

std::vector<Frame> FakeOnAccessDaemon::Frames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

bool FakeOnAccessDaemon::WaitForFrames(std::size_t count)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, Bound, [&] { return m_frames.size() >= count; });
}

// Searches the frames recorded so far and again after each change, giving the first match. The
// match function runs with the mutex held, so it must not call this object's methods. On a
// time-out found is left untouched.
bool FakeOnAccessDaemon::WaitForFrame(const std::function<bool(const Frame&)>& match, Frame* found)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, Bound, [&] {
        for (const auto& frame : m_frames)
            if (match(frame)) {
                if (found)
                    *found = frame;
                return true;
            }
        return false;
    });
}

bool FakeOnAccessDaemon::Send(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_client < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test.
        const ssize_t n = ::send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace OnAccessTest
