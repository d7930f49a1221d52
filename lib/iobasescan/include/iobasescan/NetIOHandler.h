#pragma once
// Serves the file of a remote light-agent client: every read is a data request
// over the client's connection, and the scan result goes back over it as well.
#include "iobasescan/IBufferHandler.h"

#include "vlsocket/Socket.h"

#include <Poco/Logger.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace VELTRA {

class NetIOHandler : public IBufferHandler {
public:
    using Clock = std::function<std::time_t()>;

    NetIOHandler(std::shared_ptr<Socket> connection, const std::string& requestId, uint64_t size, Clock clock = {});

    bool Init() override { return true; }
    uint64_t Size() override { return m_size; }
    int64_t Read(unsigned char* buffer, const int64_t& offset, const int64_t& length) override;
    int64_t Write(const unsigned char* data, const int64_t& offset, const int64_t& length) override;
    void Cleanup() override {}
    // A remote client's file is never changed from here (the client refuses writes too):
    // a claimed change would make a repair look done that was not.
    bool Truncate() override { return false; }
    bool Resize(const uint64_t&) override { return false; }
    int ConnectionState() override { return m_state; }
    // A keep-alive at most once a second.
    void HeartBeat() override;
    // Finalises the content hash and sends the result line as the closing message.
    int End(const std::string& result) override;

private:
    Poco::Logger& m_logger;
    std::string m_requestId;
    uint64_t m_size;
    std::shared_ptr<Socket> m_connection;
    Clock m_clock;
    std::time_t m_lastAlive;
    int m_state = 1;
};

} // namespace VELTRA
