/*
 * Lets the tests run both roles of a remote scan in one process. Two Pipes, one for each
 * direction, are shared crosswise by two Channels, so what one end sends the other reads, whole
 * message by whole message and across threads. MemoryHandler stands for the client's file and
 * records the blocks, byte count and hash that a test compares with the server's. It hashes only
 * while CacheInPlace, or other code, has registered a cache.
 */
#pragma once
// Helpers of the remote-scan tests: an in-memory connection pair and a buffer
// handler over a string.
#include "iobasescan/IBufferHandler.h"
#include "iobasescan/ScanCacheAccess.h"

#include "scancache/ScanCache.h"
#include "vlsocket/Socket.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace RemoteTest {

// One direction of a connection. The mutex m guards both messages and closed, and each change
// notifies cv so that a waiting Read wakes up.
struct Pipe {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> messages;
    bool closed = false;
};

// One end of an in-memory connection: Send appends to the peer's queue, Read takes
// the next message (0 when the peer closed, -1 after a generous wait).
class Channel : public VELTRA::Socket {
public:
    Channel(std::shared_ptr<Pipe> in, std::shared_ptr<Pipe> out) : m_in(std::move(in)), m_out(std::move(out)) {}
    ~Channel() override { Close(); }

    int Send(const std::string& payload) override
    {
        std::lock_guard<std::mutex> lock(m_out->m);
        // A closed pipe is reported as 0 even for an empty payload. An empty payload on an open
        // pipe gives -1, because a message of size 0 would look like a close to the reader.
        if (m_out->closed || payload.empty())
            return m_out->closed ? 0 : -1;
        m_out->messages.push_back(payload);
        m_out->cv.notify_all();
        ++sent;
        return static_cast<int>(payload.size());
    }
    int Read(std::string& out) override
    {
        std::unique_lock<std::mutex> lock(m_in->m);
        if (!m_in->cv.wait_for(lock, std::chrono::seconds(20),
                               [&] { return !m_in->messages.empty() || m_in->closed; }))
            return -1;
        // Messages queued before the close are still delivered; 0 comes only once the queue is
        // empty. On 0 and -1 the caller's string is left as it was.
        if (m_in->messages.empty())
            return 0;
        out = std::move(m_in->messages.front());
        m_in->messages.pop_front();
        return static_cast<int>(out.size());
    }
    void Close() override
    {
        std::lock_guard<std::mutex> lock(m_out->m);
        m_out->closed = true;
        m_out->cv.notify_all();
    }
    // Messages waiting for this end.
    size_t waiting()
    {
        std::lock_guard<std::mutex> lock(m_in->m);
        return m_in->messages.size();
    }
    // Counts accepted messages only. Tests read it without the lock, so the sending thread must be
    // finished by then.
    int sent = 0;

private:
    std::shared_ptr<Pipe> m_in;
    std::shared_ptr<Pipe> m_out;
};

inline std::pair<std::shared_ptr<Channel>, std::shared_ptr<Channel>> channelPair()
{
    auto a = std::make_shared<Pipe>();
    auto b = std::make_shared<Pipe>();
    return {std::make_shared<Channel>(a, b), std::make_shared<Channel>(b, a)};
}

// A file held in memory; hashes what is read like the file handler does.
class MemoryHandler : public VELTRA::IBufferHandler {
public:
    explicit MemoryHandler(std::string data, std::string name = "memory")
        : m_data(std::move(data)), m_name(std::move(name)) {}
    bool Init() override { return true; }
    uint64_t Size() override { return m_data.size(); }
    int64_t Read(unsigned char* buffer, const int64_t& offset, const int64_t& length) override
    {
        if (offset < 0 || length < 0 || offset >= static_cast<int64_t>(m_data.size()))
            return offset < 0 || length < 0 ? -1 : 0;
        // A read across the end is cut: with 10 bytes, offset 8 and length 5 give 2. The chunk
        // list records this shortened length.
        const int64_t n = std::min<int64_t>(length, static_cast<int64_t>(m_data.size()) - offset);
        m_data.copy(reinterpret_cast<char*>(buffer), static_cast<size_t>(n), static_cast<size_t>(offset));
        chunks.emplace_back(static_cast<int>(offset), static_cast<int>(n));
        hashedBytes += static_cast<unsigned>(n);
        // Without a cache the bytes are still counted, but the hash words stay unchanged.
        if (VELTRA::ScanCache* cache = VELTRA::RemoteScanCache::get())
            cache->ProcessHashChunk(hashWordA, hashWordB, buffer, static_cast<uint64_t>(n));
        return n;
    }
    int64_t Write(const unsigned char*, const int64_t&, const int64_t&) override { return -1; }
    void Cleanup() override {}
    bool Truncate() override { return false; }
    bool Resize(const uint64_t&) override { return false; }
    int ConnectionState() override { return 1; }
    std::string Name() override { return m_name; }
    void HeartBeat() override {}
    int End(const std::string&) override
    {
        ++ends;
        if (VELTRA::ScanCache* cache = VELTRA::RemoteScanCache::get())
            contentHash = cache->Finalize(hashWordA, hashWordB, hashedBytes);
        return 0;
    }
    int ends = 0;

private:
    std::string m_data;
    std::string m_name;
};

// Puts a memory scan cache in place for one test.
struct CacheInPlace {
    VELTRA::ScanCache cache;
    CacheInPlace()
    {
        cache.InitKeyStorage(VELTRA::ScanCache::MEMORY, "", 24);
        VELTRA::RemoteScanCache::use(&cache);
    }
    // Unregisters the pointer before the member cache is destroyed. Declare this object first in a
    // test, so that it outlives the handlers that use the cache.
    ~CacheInPlace() { VELTRA::RemoteScanCache::use(nullptr); }
};

} // namespace RemoteTest
