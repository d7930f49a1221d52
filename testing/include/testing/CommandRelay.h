#pragma once
// A recording relay for a command socket: listens on its own socket path and passes each
// request on, over a fresh connection, to the real server behind it (the client daemon's
// command socket), and the reply, if any, back. Tests point a client at the relay to see
// exactly which requests it sends, in which order, while the real server answers them.
//
// hold() keeps the next requests waiting before they are passed on (a server that is
// slow to answer) until release(), each for at most the hold's deadline. With an empty
// target the relay answers nothing and keeps each connection open until the client gives
// up (a server that never answers); silence() makes it so for the requests that hold a
// given text (a server that hangs in one kind of request).
#include "vlsocket/ServerSocket.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VeltraTesting {

class CommandRelay {
public:
    // Bound of every wait of the relay and of the waits it offers tests.
    static constexpr std::chrono::seconds Deadline{20};

    // `holdDeadline`: how long a held request waits at the most (a test that holds a server
    // while it does much gives a longer one).
    CommandRelay(std::string path, std::string target, std::chrono::seconds holdDeadline = Deadline);
    ~CommandRelay();
    CommandRelay(const CommandRelay&) = delete;
    CommandRelay& operator=(const CommandRelay&) = delete;

    const std::string& path() const { return m_path; }

    struct Exchange {
        std::string request;
        std::string reply; // empty: none (yet)
    };

    // The whole requests read so far, in order (recorded before they are passed on).
    std::vector<std::string> requests() const;
    // The same with the server's replies (each recorded before it is passed back).
    std::vector<Exchange> exchanges() const;
    // Their command words: the text before the first line feed.
    std::vector<std::string> words() const;
    // Forgets what was recorded.
    void clear();
    // Waits until `count` requests have been read; false when the deadline passed first.
    bool waitForRequests(std::size_t count) const;

    void hold();
    void release();
    // From now on requests holding `part` are recorded and never answered, each kept open
    // until its client gives up (or the relay ends); an empty text: none.
    void silence(std::string part);

private:
    void run();
    void serve(VELTRA::Socket& client);
    bool stopping() const;

    const std::string m_path;
    const std::string m_target;
    const std::chrono::seconds m_holdDeadline;
    VELTRA::ServerSocket m_server;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Exchange> m_exchanges;
    bool m_held = false;
    bool m_stop = false;
    std::string m_silenced;
    std::thread m_thread;
};

} // namespace VeltraTesting
