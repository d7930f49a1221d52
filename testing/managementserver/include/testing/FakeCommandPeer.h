#pragma once
// A stand-in for a local peer of the agent on a Unix-domain socket with length-prefixed
// messages: the client daemon's command socket or the scan server's request socket. Each
// connection carries one request; the peer records it and answers by the request's key
// (the client daemon's command word, the scan server's request word) with the reply
// scripted for that key, or closes without a reply when none is. A key can also be made
// slow or hung: its requests are answered late or never, their connections held open
// meanwhile, while other requests are served as usual.
#include "vlsocket/ServerSocket.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace VeltraTesting {

class FakeCommandPeer {
public:
    using KeyOf = std::function<std::string(const std::string& request)>;

    // The client daemon's key: the command word, the text before the first line feed.
    static std::string ClientDaemonWord(const std::string& request);
    // The scan server's key: the word after an optional "profile#", before an optional ":".
    static std::string ScanServerWord(const std::string& request);

    // Listens on `path` (its folder is created); the key function names the answer.
    FakeCommandPeer(const std::string& path, KeyOf keyOf);
    ~FakeCommandPeer();
    FakeCommandPeer(const FakeCommandPeer&) = delete;
    FakeCommandPeer& operator=(const FakeCommandPeer&) = delete;

    // Replies to every request with this key (replacing an earlier reply); nullopt: no reply.
    void answer(const std::string& key, std::optional<std::string> reply);
    // Replies to requests with this key only `after` they came (nullopt: not at all), and
    // keeps their connections open until then: a peer that is slow to answer.
    void answerLate(const std::string& key, std::optional<std::string> reply, std::chrono::milliseconds after);
    // Never answers requests with this key; their connections stay open until the peer
    // is destroyed: a peer that has hung.
    void hold(const std::string& key) { answerLate(key, std::nullopt, std::chrono::hours(24)); }
    // Every request so far, in order of arrival.
    std::vector<std::string> requests() const;
    // The requests with this key.
    std::vector<std::string> requestsWith(const std::string& key) const;
    // Waits (bounded by `patience`) until `count` requests with this key came.
    bool waitFor(const std::string& key, std::size_t count,
                 std::chrono::milliseconds patience = std::chrono::seconds(20)) const;
    const std::string& path() const { return m_path; }

private:
    struct Late {
        std::optional<std::string> reply;
        std::chrono::milliseconds after;
    };
    struct Held {
        std::shared_ptr<VELTRA::Socket> connection;
        std::optional<std::string> reply;
        std::chrono::steady_clock::time_point due;
    };
    void run();
    // Answers (or closes) the held connections that are due; `all`: closes every one.
    void release(bool all);

    const std::string m_path;
    const KeyOf m_keyOf;
    VELTRA::ServerSocket m_server;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, std::optional<std::string>> m_replies;
    std::map<std::string, Late> m_late;
    std::vector<Held> m_held; // the peer's thread only
    std::vector<std::string> m_requests;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace VeltraTesting
