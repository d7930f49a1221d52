/*
 * One thread owns every accepted connection until its request is read, refused or out of time. Add
 * hands a socket over through m_added under m_lock and writes the wake-up descriptor; run takes
 * the sockets in, polls them together and lets readSome advance each that has data. A request is a
 * four-byte length followed by that many bytes, the first line of which is the word that decides
 * how large the rest may be. Each connection taken in ends in exactly one call of m_done, made on
 * the reader's thread, so a slow receiver holds up the other connections.
 */
#include "vlavclientd/RequestReader.h"

#include "vlsocket/SocketAuthenticator.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using VELTRA::Socket;

// How far one connection has got. Reads do not block and may stop at any byte, so readSome keeps
// all its progress here and resumes from it on the next turn. Only the reader's thread touches it.
struct RequestReader::Connection {
    std::shared_ptr<Socket> socket;
    int fd = -1;
    // Set once when the connection is taken in and not extended by arriving data, so a peer
    // sending a byte at a time still runs out of time. Stopping can only bring it forward.
    Clock::time_point deadline;
    std::optional<uid_t> peer;
    bool counted = false; // against the peer's MaxPendingPerUser
    unsigned char header[4] = {};
    std::size_t headerBytes = 0;
    std::uint32_t length = 0;
    std::string body;
    bool wordChecked = false;
};

// The requests each user other than root has in the daemon. Shared with the holds the
// receiver keeps, which may outlive the reader.
struct RequestReader::UserCounts {
    std::mutex lock;
    std::map<uid_t, std::size_t> counts;

    // False when the user has his most already.
    bool Take(uid_t uid)
    {
        std::lock_guard<std::mutex> guard(lock);
        // A user not seen before gets an entry of zero here.
        auto& count = counts[uid];
        if (count >= MaxPendingPerUser)
            return false;
        ++count;
        return true;
    }
    void Give(uid_t uid)
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = counts.find(uid);
        // The entry goes with the user's last request, so the map does not grow with every user
        // ever seen.
        if (it != counts.end() && --it->second == 0)
            counts.erase(it);
    }
};

// A user's place, given back when the last copy of its hold goes.
struct RequestReader::Place {
    Place(std::shared_ptr<UserCounts> counts, uid_t uid) : counts(std::move(counts)), uid(uid) {}
    ~Place() { counts->Give(uid); }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    // Shared ownership lets the destructor give the place back even after the reader is gone.
    const std::shared_ptr<UserCounts> counts;
    const uid_t uid;
};

RequestReader::RequestReader(Poco::Timespan deadline, PayloadBound bound, Done done, long stopGraceMilliseconds)
    : m_deadline(deadline),
      m_bound(std::move(bound)),
      m_done(std::move(done)),
      m_stopGraceMilliseconds(stopGraceMilliseconds),
      m_perUser(std::make_shared<UserCounts>()),
      m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // The thread starts in the body, after the initialiser list, because run uses the descriptor
    // and the counts at once.
    m_thread = std::thread([this] { run(); });
}

RequestReader::~RequestReader()
{
    // The thread must have ended before the descriptor it polls is closed.
    Stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void RequestReader::wake()
{
    const std::uint64_t one = 1;
    if (m_wakeFd >= 0)
        (void)::write(m_wakeFd, &one, sizeof one);
}

void RequestReader::Add(std::shared_ptr<Socket> socket)
{
    if (!socket)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping)
            return; // released here: the connection closes without a reply
        m_added.push_back(std::move(socket));
        ++m_pending;
    }
    wake();
}

// Lets run finish the connections it has within the grace time and waits for that. A call from the
// reader's own thread, for instance out of m_done, only sets the flag, since a thread cannot join
// itself. A second call finds nothing to join.
void RequestReader::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    wake();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

// Reads what has arrived without blocking. An empty return means the connection stays in the poll
// set; a result ends it, and run passes that to finish.
std::optional<RequestReader::Result> RequestReader::readSome(Connection& c)
{
    auto result = [&c](Outcome outcome) {
        Result r{outcome, {}, c.length, -1, c.peer, {}};
        return std::optional<Result>(std::move(r));
    };
    std::size_t taken = 0;
    for (;;) {
        if (c.headerBytes < sizeof c.header) {
            const ssize_t n = ::recv(c.fd, c.header + c.headerBytes, sizeof c.header - c.headerBytes, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return std::nullopt;
            if (n <= 0)
                return result(Outcome::Broken);
            c.headerBytes += static_cast<std::size_t>(n);
            if (c.headerBytes < sizeof c.header)
                continue;
            // The length comes most significant byte first: 00 00 01 02 gives 258. It counts the
            // word and the payload, not these four bytes.
            c.length = (std::uint32_t(c.header[0]) << 24) | (std::uint32_t(c.header[1]) << 16) |
                       (std::uint32_t(c.header[2]) << 8) | std::uint32_t(c.header[3]);
            if (c.length == 0)
                return result(Outcome::Broken);
            if (c.length > Socket::MaxMessageSize)
                return result(Outcome::TooLarge);
            continue;
        }
        // Before the word is known, no more than a word is read: the bound of the word
        // decides whether the payload is read at all.
        std::size_t want = c.length - c.body.size();
        if (!c.wordChecked)
            want = std::min(want, MaxWordBytes - c.body.size());
        else
            want = std::min(want, MaxBytesPerTurn - taken);
        // Only the per-turn limit can bring this to zero: a full body or a word that has reached
        // its limit has already returned below.
        if (want == 0)
            return std::nullopt; // the others' turn; poll reports the rest again
        const std::size_t before = c.body.size();
        c.body.resize(before + want);
        const ssize_t n = ::recv(c.fd, c.body.data() + before, want, MSG_DONTWAIT);
        // Cuts off the part of the buffer recv did not fill, also after an error. Shrinking does
        // not allocate, so errno is still the one recv set.
        c.body.resize(before + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return std::nullopt;
        if (n <= 0) {
            auto broken = result(Outcome::Broken);
            // A length of 0 tells the receiver that the peer closed in the middle of the body, -1
            // that the receive failed.
            broken->length = n == 0 ? 0 : -1;
            return broken;
        }
        taken += static_cast<std::size_t>(n);
        if (!c.wordChecked) {
            const auto lineFeed = c.body.find('\n');
            if (lineFeed == std::string::npos) {
                // No line feed can follow any more: either the word limit is reached or the whole
                // request has been read. The receiver gets the text read so far.
                if (c.body.size() >= MaxWordBytes || c.body.size() == c.length) {
                    auto notCommand = result(Outcome::NotACommand);
                    notCommand->request = std::move(c.body);
                    return notCommand;
                }
                continue;
            }
            // The word keeps its line feed. For "PING\n" in a request of 1000 bytes the word is 5
            // bytes long and the remaining 995 are held against the bound.
            const std::string word = c.body.substr(0, lineFeed + 1);
            const auto bound = m_bound(word, c.peer);
            if (!bound) {
                auto notCommand = result(Outcome::NotACommand);
                notCommand->request = std::move(c.body);
                return notCommand;
            }
            if (c.length - word.size() > *bound) {
                auto tooLarge = result(Outcome::TooLarge);
                tooLarge->request = word;
                return tooLarge;
            }
            c.wordChecked = true;
            // Memory for the whole request is set aside only now that its size is accepted; the
            // resizes above then need no further allocation.
            c.body.reserve(c.length);
        }
        if (c.body.size() == c.length) {
            auto complete = result(Outcome::Complete);
            complete->request = std::move(c.body);
            return complete;
        }
    }
}

void RequestReader::run()
{
    std::vector<Connection> pending;
    // Fixed in the first round that sees the stop, so later rounds do not push the grace time out
    // again.
    std::optional<Clock::time_point> stopAt;
    // A connection counted against its user (c.counted) hands its place on to the hold of
    // a complete request, and gives it back otherwise.
    auto finish = [&](Connection& c, Result result) {
        if (c.counted) {
            const uid_t uid = *c.peer;
            if (result.outcome == Outcome::Complete) {
                try {
                    // From here the place lives as long as the receiver keeps a copy of the hold.
                    // If the hold cannot be made, the place is given back at once and the request
                    // is still delivered without one.
                    result.hold = std::make_shared<Place>(m_perUser, uid);
                } catch (...) {
                    m_perUser->Give(uid);
                }
            } else {
                m_perUser->Give(uid);
            }
        }
        try {
            m_done(std::move(c.socket), std::move(result));
        } catch (...) {
            // The receiver reports its own failures; the reader goes on with the others.
        }
        --m_pending;
    };
    for (;;) {
        std::vector<std::shared_ptr<Socket>> added;
        bool stopping = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            added.swap(m_added);
            stopping = m_stopping;
        }
        auto now = Clock::now();
        const auto deadline = now + std::chrono::microseconds(m_deadline.totalMicroseconds());
        for (auto& socket : added) {
            Connection c;
            c.socket = std::move(socket);
            c.fd = c.socket->FileDescriptor();
            c.deadline = deadline;
            try {
                // If the peer cannot be determined, it stays empty and m_bound is asked with the
                // empty value.
                c.peer = VELTRA::SocketAuthenticator::UserId(c.socket);
            } catch (...) {
            }
            const auto peer = c.peer;
            if (c.fd < 0) {
                finish(c, Result{Outcome::Broken, {}, 0, -1, peer, {}});
                continue;
            }
            if (peer && *peer != 0) {
                // Taken before the connection joins the poll set. A refused connection has counted
                // still false, so finish gives nothing back for it.
                if (!m_perUser->Take(*peer)) {
                    finish(c, Result{Outcome::TooMany, {}, 0, -1, peer, {}});
                    continue;
                }
                c.counted = true;
            }
            pending.push_back(std::move(c));
        }
        if (stopping) {
            if (!stopAt)
                stopAt = now + std::chrono::milliseconds(m_stopGraceMilliseconds);
            for (auto& c : pending)
                c.deadline = std::min(c.deadline, *stopAt);
            if (pending.empty()) {
                // Add refuses sockets once m_stopping is set, so an empty list seen here under the
                // lock is final.
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_added.empty())
                    return;
                continue;
            }
        }

        std::vector<pollfd> fds;
        fds.reserve(pending.size() + 1);
        // Slot 0 is the wake-up descriptor and slot i + 1 belongs to pending[i]; pending must not
        // change until the results are read below. A negative descriptor is ignored by poll.
        fds.push_back({m_wakeFd, POLLIN, 0});
        auto earliest = Clock::time_point::max();
        for (const auto& c : pending) {
            fds.push_back({c.fd, POLLIN, 0});
            earliest = std::min(earliest, c.deadline);
        }
        int timeout = -1;
        if (!pending.empty()) {
            // Rounded up, so that 0.4 ms left waits 1 ms instead of polling with zero until the
            // deadline passes. A wait cut to 60 seconds merely leads to another round.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - now).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        }
        // Without a wake-up descriptor, new connections and Stop are seen by looking often.
        if (m_wakeFd < 0 && (timeout < 0 || timeout > 100))
            timeout = 100;
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            // Out of memory for the poll: try again a moment later instead of spinning.
            if (errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // One read resets the counter, however many wake-ups were written since the last round.
        if (fds[0].revents != 0) {
            std::uint64_t count = 0;
            (void)::read(m_wakeFd, &count, sizeof count);
        }
        now = Clock::now();
        std::vector<Connection> still;
        still.reserve(pending.size());
        for (std::size_t i = 0; i < pending.size(); ++i) {
            Connection& c = pending[i];
            std::optional<Result> result;
            if (fds[i + 1].revents != 0) {
                try {
                    result = readSome(c);
                } catch (...) { // no memory for the request
                    result = Result{Outcome::Broken, {}, c.length, -1, c.peer, {}};
                }
            }
            // Checked after reading, so a request completed in this round counts even if its
            // deadline has just passed.
            if (!result && now >= c.deadline)
                result = Result{Outcome::TimedOut, {}, c.length, -1, c.peer, {}};
            if (result)
                finish(c, std::move(*result));
            else
                still.push_back(std::move(c));
        }
        pending.swap(still);
    }
}
