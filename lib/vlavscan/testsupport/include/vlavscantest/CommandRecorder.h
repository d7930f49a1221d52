#pragma once
// Stands in for the client daemon's command socket: accepts any number of connections,
// reads one message from each (as the daemon does for the job messages, which get no
// reply) and keeps the messages in the order they arrived. Given a second path, it passes
// each message on to the daemon listening there (a reply is not passed back).
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VELTRA {
class ServerSocket;
}

namespace ScanTest {

class CommandRecorder {
public:
    explicit CommandRecorder(std::string path, std::string forwardTo = std::string());
    ~CommandRecorder();
    CommandRecorder(const CommandRecorder&) = delete;
    CommandRecorder& operator=(const CommandRecorder&) = delete;

    const std::string& Path() const { return m_path; }
    // Every message sent before this call, in order: waits (bounded) until the recorder
    // has read them all.
    std::vector<std::string> Messages();
    // Forgets what was recorded so far.
    void Clear();

private:
    void serve();

    std::string m_path;
    std::string m_forwardTo;
    std::unique_ptr<VELTRA::ServerSocket> m_listener;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::string> m_messages;
    unsigned m_markers = 0;
    std::thread m_thread;
};

} // namespace ScanTest
