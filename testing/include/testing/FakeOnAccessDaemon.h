#pragma once
// The on-access daemon's side of the control socket, for tests: listens on the socket
// path, serves one client connection at a time, records every frame it receives with its
// raw header, and sends whatever frames the test gives it. Frames are read and written
// byte by byte here, not with the protocol library under test.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace OnAccessTest {

// Bound of every wait; reached only when a test fails.
constexpr int WaitMilliseconds = 20000;

struct Frame {
    int connection; // 1 for the first client connection, and so on
    std::string header; // the 12 bytes as received
    std::uint32_t type;
    std::string body;
};

// The 12-byte header: version 1, type and length, each big-endian.
std::string Header(std::uint32_t type, std::uint32_t length, std::uint32_t version = 1);
// A whole frame of `type` with `body`.
std::string FrameBytes(std::uint32_t type, const std::string& body);

class FakeOnAccessDaemon {
public:
    explicit FakeOnAccessDaemon(std::string socketPath);
    ~FakeOnAccessDaemon();
    FakeOnAccessDaemon(const FakeOnAccessDaemon&) = delete;
    FakeOnAccessDaemon& operator=(const FakeOnAccessDaemon&) = delete;

    // Stops listening and closes the client's connection, as a daemon that ends does;
    // Start listens again on the same path.
    void Stop();
    void Start();

    // Waits until at least `count` client connections were accepted.
    bool WaitForConnections(int count);
    int Connections();
    // Whether the current client is still connected (it may have closed meanwhile).
    bool ClientConnected();
    // Waits until the client of the current connection has closed it.
    bool WaitForClientGone();

    // Every frame received so far.
    std::vector<Frame> Frames();
    // Waits until `count` frames have been received.
    bool WaitForFrames(std::size_t count);
    // Waits until a received frame satisfies `match`; the first such frame.
    bool WaitForFrame(const std::function<bool(const Frame&)>& match, Frame* found = nullptr);

    // Writes raw bytes to the current client; false without one.
    bool Send(const std::string& bytes);

private:
    void Serve();
    void Listen();

    const std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_listener = -1;
    int m_client = -1;
    int m_wake[2] = {-1, -1};
    bool m_stop = false;
    int m_connections = 0;
    std::string m_pending; // bytes of the current client not yet a whole frame
    std::vector<Frame> m_frames;
    std::thread m_thread;
};

} // namespace OnAccessTest
