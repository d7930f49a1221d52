#include "iobasescan/NetIOHandler.h"

#include "iobasescan/PMSerializer.h"
#include "iobasescan/ProtocolHandler.h"
#include "iobasescan/ScanCacheAccess.h"

#include "scancache/ScanCache.h"
#include "vlutil/MonotonicSeconds.h"

namespace VELTRA {

namespace {
const std::string NoScanCache = "The scan cache is not available. Skipping chunk hashing.";
}

NetIOHandler::NetIOHandler(std::shared_ptr<Socket> connection, const std::string& requestId, uint64_t size,
                           Clock clock)
    : m_logger(Poco::Logger::get("iobasescan.NetIOHandler"))
    , m_requestId(requestId)
    , m_size(size)
    , m_connection(std::move(connection))
    , m_clock(clock ? std::move(clock) : Clock(Veltra::MonotonicSeconds))
    , m_lastAlive(m_clock())
{
}

int64_t NetIOHandler::Read(unsigned char* buffer, const int64_t& offset, const int64_t& length)
{
    if (m_state != Connection::CONNECTED) {
        if (m_state != Connection::FINISHED)
            m_logger.warning("Read() Broken connection, not requesting anything, state: %s",
                             std::string(Connection::EnumToString(m_state)));
        m_logger.error("Read() connection is lost");
        return -1;
    }
    ProtocolHandler protocol(m_connection, m_requestId, "");
    if (protocol.SendRead(offset, length) < 0) {
        m_logger.error("Read() can not send Read request to other side");
        return -1;
    }
    const int result = protocol.Parse(reinterpret_cast<char*>(buffer), length);
    if (result != Connection::CONNECTED) {
        m_logger.error("Read() Parse with connection lost");
        m_state = result;
        return 0;
    }
    hashedBytes += static_cast<unsigned>(length);
    chunks.emplace_back(static_cast<int>(offset), static_cast<int>(length));
    if (ScanCache* cache = RemoteScanCache::get())
        cache->ProcessHashChunk(hashWordA, hashWordB, buffer, static_cast<uint64_t>(length));
    else
        m_logger.error("Read() " + NoScanCache);
    return length;
}

int64_t NetIOHandler::Write(const unsigned char* data, const int64_t& offset, const int64_t& length)
{
    ProtocolHandler protocol(m_connection, m_requestId, "");
    protocol.SendWrite(offset, length, data);
    PMSerializer::MsgHeader header;
    const int result = protocol.Parse(header);
    if (result == Connection::CONNECTED && header.subcommand == VELTRA_LACONSTS::LA_SUBCMD_WRITE_RESP &&
        header.responseCode == VELTRA_LACONSTS::LA_RESP_WRITE_OK)
        return length;
    m_logger.error("Write() Parse error, connection is lost");
    return 0;
}

void NetIOHandler::HeartBeat()
{
    const std::time_t now = m_clock();
    if (std::difftime(now, m_lastAlive) < 1.0)
        return;
    ProtocolHandler(m_connection, m_requestId, "").SendAlive();
    m_lastAlive = now;
}

int NetIOHandler::End(const std::string& result)
{
    if (ScanCache* cache = RemoteScanCache::get())
        contentHash = cache->Finalize(hashWordA, hashWordB, hashedBytes);
    else
        m_logger.error(NoScanCache);
    return ProtocolHandler(m_connection, m_requestId, "").SendFinish(result);
}

} // namespace VELTRA
