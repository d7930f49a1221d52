#pragma once
// Reads the one request of every command-socket connection, all connections together:
// one thread waits until any of them has data (poll) and takes what has arrived without
// blocking, so a client that sends slowly, or not at all, holds only its own connection
// and never the reading of the others. Each request has a deadline for the whole of it
// (length header and payload), and a size bound that depends on its command word and
// its peer: the word is looked at as soon as it has arrived, and a request over its
// bound is dropped before its payload is read. A user other than root has at most
// MaxPendingPerUser requests in the daemon at once, from the first byte until the
// receiver lets go of the request's hold (after its command has run), so that one user's
// requests, read or waiting for a command task, never take more than that many payloads
// of memory.
#include "vlsocket/Socket.h"

#include <Poco/Timespan.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

class RequestReader {
public:
    enum class Outcome {
        Complete,     // the whole request arrived: `request` holds it
        Broken,       // the connection ended or failed before the request was whole
        TimedOut,     // the deadline passed first
        TooLarge,     // announced length over the bound of its command word (or of any word)
        NotACommand,  // the text before the first line feed is no command word
        TooMany,      // the peer's user already has MaxPendingPerUser requests in the daemon
    };

    struct Result {
        Outcome outcome;
        std::string request;          // Complete: the request; NotACommand: what came first
        std::uint32_t announced = 0;  // the length header, once it arrived
        long length = -1;             // Broken: 0 after the header, -1 before it
        std::optional<uid_t> peer;    // the peer's user, when known
        // Complete: while the receiver keeps it, the request still counts against its
        // user's MaxPendingPerUser. Empty for root and for a peer that is not known.
        std::shared_ptr<void> hold;
    };

    // The largest payload (after the word's line feed) a word allows a peer (empty: the
    // peer's user is not known); no value for a text that is no command word. The word
    // includes its line feed.
    using PayloadBound =
        std::function<std::optional<std::size_t>(const std::string& word, std::optional<uid_t> peer)>;
    // Called on the reader's thread once per connection, with the socket and its result.
    using Done = std::function<void(std::shared_ptr<VELTRA::Socket>, Result)>;

    // Longest command word, line feed included: a text with no line feed within this many
    // bytes is no request.
    static constexpr std::size_t MaxWordBytes = 32;
    // Requests of one user other than root in the daemon at the same time (being read, or
    // held by the receiver); more are dropped at once, so one user cannot take every
    // descriptor of the daemon nor fill its memory with queued payloads.
    static constexpr std::size_t MaxPendingPerUser = 32;
    // Bytes taken from one connection before the others get their turn.
    static constexpr std::size_t MaxBytesPerTurn = 1 << 20;
    // What a read in progress still gets once Stop was called.
    static constexpr long StopGraceMilliseconds = 1000;

    RequestReader(Poco::Timespan deadline, PayloadBound bound, Done done,
                  long stopGraceMilliseconds = StopGraceMilliseconds);
    ~RequestReader();
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // Starts reading the request of `socket` (the reader keeps it until it is done).
    // After Stop the socket is released at once.
    void Add(std::shared_ptr<VELTRA::Socket> socket);
    // Takes no more connections; reads in progress get at most the stop grace more. Returns
    // when every connection is done. Called again, it does nothing.
    void Stop();
    // Connections handed over whose result has not been delivered yet.
    std::size_t Pending() const { return m_pending.load(); }

private:
    struct Connection;
    struct UserCounts;
    struct Place;
    using Clock = std::chrono::steady_clock;

    void run();
    // Reads what has arrived; a result once the connection is done.
    std::optional<Result> readSome(Connection& connection);
    void wake();

    const Poco::Timespan m_deadline;
    const PayloadBound m_bound;
    const Done m_done;
    const long m_stopGraceMilliseconds;

    const std::shared_ptr<UserCounts> m_perUser;
    std::mutex m_lock;
    std::vector<std::shared_ptr<VELTRA::Socket>> m_added;
    std::atomic<std::size_t> m_pending{0};
    bool m_stopping = false;
    int m_wakeFd = -1;
    std::thread m_thread;
};
