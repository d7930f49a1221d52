#pragma once
// The byte source (and sink) through which an engine reads the object it
// scans. Every block read is fed into the scan cache's running content hash and
// remembered in the chunk list, so the engine can fill the cache key afterwards.
#include <cstdint>
#include <list>
#include <string>
#include <utility>

namespace VELTRA {

class IBufferHandler {
public:
    virtual ~IBufferHandler() { chunks.clear(); }

    virtual bool Init() = 0;
    virtual uint64_t Size() = 0;
    // Bytes placed in the buffer; 0 at the end or after a failed exchange, -1 on failure.
    virtual int64_t Read(unsigned char* buffer, const int64_t& offset, const int64_t& length) = 0;
    virtual int64_t Write(const unsigned char* data, const int64_t& offset, const int64_t& length) = 0;
    virtual void Cleanup() = 0;
    virtual bool Truncate() = 0;
    virtual bool Resize(const uint64_t& size) = 0;
    virtual int ConnectionState() = 0;
    virtual std::string Name() { return {}; }
    virtual void HeartBeat() = 0;
    // The scan is over; `result` is the scan result line.
    virtual int End(const std::string& result) = 0;

    unsigned contentHash = 0;
    unsigned hashWordA = 1337;
    unsigned hashWordB = 0;
    unsigned hashedBytes = 0;
    std::list<std::pair<int, int>> chunks;
};

} // namespace VELTRA
