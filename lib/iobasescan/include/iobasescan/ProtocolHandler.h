#pragma once
// One endpoint of the remote-scan data protocol on one connection. On the scan
// server it asks the light-agent client for the bytes the engine reads and sends
// the result back; on the client it answers those requests from a local buffer
// handler and settles the server's chunk-hash check of a cached file.
#include "iobasescan/IBufferHandler.h"
#include "iobasescan/PMSerializer.h"

#include "scancache/CacheKey.h"
#include "vlsocket/Socket.h"

#include <Poco/Logger.h>
#include <Poco/UUID.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>

namespace VELTRA {

class ProtocolHandler {
public:
    // The longest READ a client answers (the frame limit of every socket).
    static constexpr int64_t MaxReadLength = Socket::MaxMessageSize;

    ProtocolHandler(std::shared_ptr<Socket> connection, const std::string& requestId, const std::string& profileName);

    // Senders: the connection's Send result.
    int SendRead(const int64_t& offset, const int64_t& length);
    int SendWrite(const int64_t& offset, const int64_t& length, const unsigned char* data);
    int SendFinish(const std::string& result);
    int SendAlive();
    int SendData(const std::string& message);
    int RecvData(std::string& message);
    std::string RequestID() const;

    // Reads one message and acts on it; a Connection::State, 1 while the dialogue goes on.
    int Parse(PMSerializer::MsgHeader& header);
    // Reads one READ answer and copies exactly `length` data bytes into `buffer`.
    int Parse(char* buffer, int64_t length);
    int ProcessWriteResp(const PMSerializer::MsgHeader& header);

    // The remote cache check: asks the client to hash the listed blocks of its file.
    static bool SendBDChunkRequest(std::shared_ptr<Socket> connection, const std::string& requestId,
                                   const CacheKey& key, const std::list<std::pair<int, int>>& chunks);

    // Client role.
    void SetBufferHandler(IBufferHandler* handler);
    int Scan(IBufferHandler* handler, int reserved, const CacheKey& key, const bool& archiveScan,
             const unsigned int& archiveLimitKB);
    std::string ScanResult() const { return m_result; }
    CacheKey GetCacheKey() const { return m_key; }
    static std::string getBaseInfo(std::shared_ptr<Socket> connection);
    static std::string getCoreInfo(std::shared_ptr<Socket> connection);
    void SendReadResp(VELTRA_LACONSTS::LA_RESP_CODES code, const int64_t& length, const char* data);
    void SendWriteResp(VELTRA_LACONSTS::LA_RESP_CODES code, const int64_t& length, const char* data);
    int ProcessReadReq(const PMSerializer::MsgHeader& header);
    int ProcessWriteReq(const PMSerializer::MsgHeader& header);
    int ParseFinish(const PMSerializer::MsgHeader& header);
    // True when the client's hashes match the server's (the cached result stands).
    bool ProcessBDChunkReq(const PMSerializer::MsgHeader& header);
    void SendForcedScan();

private:
    int send(uint16_t subcommand, uint16_t code, int64_t offset, int64_t length, const std::string& body);
    static std::string infoRequest(std::shared_ptr<Socket> connection, const std::string& word,
                                   const std::string& failure);

    Poco::Logger& m_logger;
    std::shared_ptr<Socket> m_connection;
    Poco::UUID m_requestId;
    std::string m_receive;
    int64_t m_dataOffset = 0;
    IBufferHandler* m_handler = nullptr;
    std::string m_result;
    CacheKey m_key;
    std::string m_profileName;
};

} // namespace VELTRA
