#include "iobasescan/ProtocolHandler.h"

#include "iobasescan/ScanCacheAccess.h"

#include "scancache/ScanCache.h"

#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>
#include <Poco/UUIDGenerator.h>

#include <vector>

namespace VELTRA {

using namespace VELTRA_LACONSTS;

namespace {

std::vector<std::string> split(const std::string& text, char delim)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(delim, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

std::string uuidText(const unsigned char bytes[16])
{
    Poco::UUID id;
    id.copyFrom(reinterpret_cast<const char*>(bytes));
    return id.toString();
}

} // namespace

ProtocolHandler::ProtocolHandler(std::shared_ptr<Socket> connection, const std::string& requestId,
                                 const std::string& profileName)
    : m_logger(Poco::Logger::get("iobasescan.ProtocolHandler"))
    , m_connection(std::move(connection))
    , m_profileName(profileName)
{
    if (!requestId.empty()) {
        if (!m_requestId.tryParse(requestId)) {
            m_logger.error("RequestID not in uuid format: %s", requestId);
            m_requestId = Poco::UUID::null();
        }
    } else {
        m_requestId = Poco::UUIDGenerator::defaultGenerator().createOne();
    }
}

std::string ProtocolHandler::RequestID() const
{
    return m_requestId.toString();
}

int ProtocolHandler::send(uint16_t subcommand, uint16_t code, int64_t offset, int64_t length, const std::string& body)
{
    PMSerializer::MsgHeader header;
    header.subcommand = subcommand;
    header.responseCode = code;
    header.offset = offset;
    header.length = length;
    m_requestId.copyTo(reinterpret_cast<char*>(header.requestId));
    return SendData(PMSerializer::EncodeStruct(header) + body);
}

int ProtocolHandler::SendRead(const int64_t& offset, const int64_t& length)
{
    return send(LA_SUBCMD_READ, 0, offset, length, {});
}

int ProtocolHandler::SendWrite(const int64_t& offset, const int64_t& length, const unsigned char*)
{
    // The peer only ever refuses writes, so the bytes themselves do not travel.
    return send(LA_SUBCMD_WRITE, 0, offset, length, {});
}

int ProtocolHandler::SendFinish(const std::string& result)
{
    return send(LA_SUBCMD_DONE, 0, 0, static_cast<int64_t>(result.size()), result);
}

int ProtocolHandler::SendAlive()
{
    return send(LA_SUBCMD_OPEN, 0, 0, 0, {});
}

int ProtocolHandler::SendData(const std::string& message)
{
    if (message.empty() || !m_connection)
        return -1;
    return m_connection->Send(message);
}

int ProtocolHandler::RecvData(std::string& message)
{
    if (!m_connection)
        return -1;
    return m_connection->Read(message);
}

int ProtocolHandler::Parse(PMSerializer::MsgHeader& header)
{
    int read = 0;
    try {
        read = RecvData(m_receive);
    } catch (const std::exception& e) {
        m_logger.error("Nothing received, caught Exception: %s", std::string(e.what()));
        return Connection::INCOMPLETE_MESSAGE;
    } catch (...) {
        m_logger.error("Nothing received while getting exception");
        return Connection::INCOMPLETE_MESSAGE;
    }
    if (read < 0) {
        m_logger.information("Socket read failed: %?d", read);
        return Connection::INCOMPLETE_MESSAGE;
    }
    if (read == 0)
        m_receive.clear();
    if (PMSerializer::DecodeString(m_receive, header) != 0) {
        m_logger.error("Decoding failed");
        return Connection::INCONSISTENT_MESSAGES;
    }
    if (header.subcommand >= LA_SUBCMD_COUNT) {
        m_logger.error("Command not in range: %?d", static_cast<int>(header.subcommand));
        return Connection::INCONSISTENT_MESSAGES;
    }
    Poco::UUID id;
    id.copyFrom(reinterpret_cast<const char*>(header.requestId));
    if (id != m_requestId)
        m_logger.error("UUID from request: %s != %s", id.toString(), m_requestId.toString());

    const int64_t size = static_cast<int64_t>(m_receive.size());
    switch (header.subcommand) {
    case LA_SUBCMD_OPEN:
        m_logger.information("Server side receive client LA_SUBCMD_OPEN!");
        return Connection::CONNECTED;
    case LA_SUBCMD_CLOSE:
        m_logger.information("Server side: client aborted scan (LA_SUBCMD_CLOSE)!");
        return Connection::CLIENT_ABORTED;
    case LA_SUBCMD_READ:
        m_logger.information("Client side receive server LA_SUBCMD_READ!");
        return ProcessReadReq(header);
    case LA_SUBCMD_READ_RESP:
        m_logger.information("Server side receive client LA_SUBCMD_READ_RESP!");
        if (header.length < 0 || header.length > size) {
            m_logger.error("ProcessReadResp() Size: %z request: %?d", m_receive.size(), header.length);
            return Connection::FINISHED;
        }
        m_dataOffset = size - header.length;
        return Connection::CONNECTED;
    case LA_SUBCMD_WRITE:
        m_logger.information("Client side receive server LA_SUBCMD_WRITE!");
        return ProcessWriteReq(header);
    case LA_SUBCMD_WRITE_RESP:
        m_logger.information("Server side receive client LA_SUBCMD_WRITE_RESP!");
        return ProcessWriteResp(header);
    case LA_SUBCMD_DONE:
        m_logger.information("Client side receive Server LA_SUBCMD_DONE!");
        return ParseFinish(header);
    case LA_SUBCMD_BDCHUNK:
    default:
        if (ProcessBDChunkReq(header))
            return Connection::FINISHED;
        SendForcedScan();
        return Connection::CONNECTED;
    }
}

int ProtocolHandler::ProcessWriteResp(const PMSerializer::MsgHeader& header)
{
    return header.responseCode == LA_RESP_WRITE_OK ? Connection::CONNECTED : Connection::FINISHED;
}

int ProtocolHandler::Parse(char* buffer, int64_t length)
{
    PMSerializer::MsgHeader header;
    const int result = Parse(header);
    if (result != Connection::CONNECTED) {
        m_logger.error("Parsing gave state: %s", std::string(Connection::EnumToString(result)));
        return result;
    }
    // Only a READ answer carries the data asked for; any other message that lets
    // the dialogue go on leaves nothing to copy.
    if (header.subcommand != LA_SUBCMD_READ_RESP || length < 0 ||
        static_cast<int64_t>(m_receive.size()) - m_dataOffset < length) {
        m_logger.error("Requested more bytes than available, state: %s",
                       std::string(Connection::EnumToString(Connection::CONNECTED)));
        return Connection::INCOMPLETE_MESSAGE;
    }
    m_receive.copy(buffer, static_cast<size_t>(length), static_cast<size_t>(m_dataOffset));
    return Connection::CONNECTED;
}

bool ProtocolHandler::SendBDChunkRequest(std::shared_ptr<Socket> connection, const std::string& requestId,
                                         const CacheKey& key, const std::list<std::pair<int, int>>& chunks)
{
    std::string body = std::to_string(key.fileId) + "|" + std::to_string(key.contentHash) + "|";
    for (const auto& [offset, length] : chunks)
        body += std::to_string(offset) + "," + std::to_string(length) + ";";
    body.pop_back();
    PMSerializer::MsgHeader header;
    header.subcommand = LA_SUBCMD_BDCHUNK;
    header.length = static_cast<int64_t>(body.size());
    Poco::UUID id;
    if (!id.tryParse(requestId)) {
        Poco::Logger::get("iobasescan.ProtocolHandler").error("Not a UUID: %s", requestId);
        id = Poco::UUID::null();
    }
    id.copyTo(reinterpret_cast<char*>(header.requestId));
    return connection && connection->Send(PMSerializer::EncodeStruct(header) + body) > 0;
}

void ProtocolHandler::SetBufferHandler(IBufferHandler* handler)
{
    m_handler = handler;
}

int ProtocolHandler::Scan(IBufferHandler* handler, int reserved, const CacheKey& key, const bool& archiveScan,
                          const unsigned int& archiveLimitKB)
{
    if (!handler) {
        m_logger.error("Invalid IBufferHandler");
        return Connection::DISK_READ_FAILED;
    }
    m_handler = handler;
    m_key = key;
    std::string prefix;
    if (!m_profileName.empty()) {
        if (m_profileName != "SOA")
            m_profileName = "SOD";
        prefix = m_profileName + "#";
    }
    const std::string line = prefix + "ioscan:" + RequestID() + "|" + std::to_string(handler->Size()) + "|" +
                             std::to_string(reserved) + "|" + std::to_string(key.fileId) + "|" +
                             (archiveScan ? "1" : "0") + "|" + std::to_string(archiveLimitKB) + "|" +
                             std::to_string(key.contentHash) + "|" + std::to_string(static_cast<int>(key.cacheKeyCode));
    m_logger.information("Send request: %s", line);
    SendData(line);
    PMSerializer::MsgHeader header;
    int state;
    while ((state = Parse(header)) == Connection::CONNECTED) {
    }
    return state;
}

std::string ProtocolHandler::infoRequest(std::shared_ptr<Socket> connection, const std::string& word,
                                         const std::string& failure)
{
    if (connection && connection->Send(word) >= 1) {
        std::string reply;
        if (connection->Read(reply) > 0)
            return reply;
        return {};
    }
    Poco::Logger::get("iobasescan.ProtocolHandler").error(failure);
    return {};
}

std::string ProtocolHandler::getBaseInfo(std::shared_ptr<Socket> connection)
{
    return infoRequest(std::move(connection), "baseinfo", "Failed to send GetBaseInfo");
}

std::string ProtocolHandler::getCoreInfo(std::shared_ptr<Socket> connection)
{
    return infoRequest(std::move(connection), "coreinfo", "Failed to send GetCoreInfo");
}

void ProtocolHandler::SendReadResp(LA_RESP_CODES code, const int64_t& length, const char* data)
{
    send(LA_SUBCMD_READ_RESP, code, 0, length,
         (data && length > 0) ? std::string(data, static_cast<size_t>(length)) : std::string());
}

void ProtocolHandler::SendWriteResp(LA_RESP_CODES code, const int64_t& length, const char* data)
{
    send(LA_SUBCMD_WRITE_RESP, code, 0, length,
         (data && length > 0) ? std::string(data, static_cast<size_t>(length)) : std::string());
}

int ProtocolHandler::ProcessReadReq(const PMSerializer::MsgHeader& header)
{
    if (!m_handler) {
        m_logger.error("Buffer is NULL!");
        return Connection::INCONSISTENT_MESSAGES;
    }
    if (header.length <= 0 || header.length > MaxReadLength) {
        m_logger.error("Invalid length information: %?d", header.length);
        return Connection::INCONSISTENT_MESSAGES;
    }
    std::string buffer(static_cast<size_t>(header.length), '\0');
    const int64_t n = m_handler->Read(reinterpret_cast<unsigned char*>(buffer.data()), header.offset, header.length);
    if (n > 0) {
        SendReadResp(LA_RESP_READ_OK, n, buffer.data());
        return Connection::CONNECTED;
    }
    m_logger.error("Filling buffer failed with >%?d< sending empty response.", n);
    SendReadResp(LA_RESP_READ_FAILED, 0, nullptr);
    return Connection::INCOMPLETE_MESSAGE;
}

int ProtocolHandler::ProcessWriteReq(const PMSerializer::MsgHeader&)
{
    SendWriteResp(LA_RESP_WRITE_REFUSED, 0, nullptr);
    return Connection::CONNECTED;
}

int ProtocolHandler::ParseFinish(const PMSerializer::MsgHeader& header)
{
    const int64_t size = static_cast<int64_t>(m_receive.size());
    if (header.length < 0 || header.length >= size) {
        m_logger.error("Length is not right, length: %?d", header.length);
        return Connection::INCONSISTENT_MESSAGES;
    }
    // A peer may send DONE to an endpoint that has no file behind it; the result
    // is taken all the same, there is just no content hash to compute.
    if (m_handler) {
        m_handler->End("");
        m_key.contentHash = m_handler->contentHash;
    }
    m_logger.information("Request id: %s has content hash: %u", RequestID(), m_key.contentHash);
    m_dataOffset = size - header.length;
    m_result = m_receive.substr(static_cast<size_t>(m_dataOffset));
    return Connection::FINISHED;
}

bool ProtocolHandler::ProcessBDChunkReq(const PMSerializer::MsgHeader& header)
{
    const int64_t size = static_cast<int64_t>(m_receive.size());
    if (header.length < 0 || header.length >= size)
        return false;
    const std::string body = m_receive.substr(static_cast<size_t>(size - header.length));
    const std::vector<std::string> fields = split(body, '|');
    if (fields.size() < 3) {
        m_logger.error("Not enough fields in: %s", body);
        return false;
    }
    const std::string headerId = uuidText(header.requestId);
    if (headerId != RequestID()) {
        m_logger.error("RequestID don't match: %s != %s", RequestID(), headerId);
        return false;
    }
    unsigned serverFileId = 0;
    unsigned serverHash = 0;
    if (!Poco::NumberParser::tryParseUnsigned(fields[0], serverFileId)) {
        m_logger.error("Unable to parse as number: %s", fields[0]);
        return false;
    }
    if (!Poco::NumberParser::tryParseUnsigned(fields[1], serverHash)) {
        m_logger.error("Unable to parse as number: %s", fields[1]);
        return false;
    }
    if (serverFileId != m_key.fileId)
        m_logger.error("File id from server: %u != %u", serverFileId, m_key.fileId);
    std::list<std::pair<int, int>> pairs;
    for (const std::string& piece : split(fields[2], ';')) {
        const size_t comma = piece.find(',');
        int offset = 0;
        int length = 0;
        // A malformed piece is skipped; the hash then differs and the file is scanned.
        if (comma == std::string::npos || !Poco::NumberParser::tryParse(piece.substr(0, comma), offset) ||
            !Poco::NumberParser::tryParse(piece.substr(comma + 1), length)) {
            m_logger.error("Substring split failed for: %s", piece);
            continue;
        }
        pairs.emplace_back(offset, length);
    }
    if (ScanCache* cache = RemoteScanCache::get()) {
        const std::string path = m_handler ? m_handler->Name() : std::string();
        m_key.contentHash = cache->HashBDChunks(path.c_str(), pairs);
    } else {
        m_logger.error("The scan cache is not available. Skipping chunk hashing.");
    }
    if (m_key.contentHash == serverHash) {
        m_logger.information("Cache hit for: %s", RequestID());
        m_result = "OK";
        return true;
    }
    m_logger.information("Request for: %s from server: %u != %u", RequestID(), serverHash, m_key.contentHash);
    return false;
}

void ProtocolHandler::SendForcedScan()
{
    if (!m_handler) {
        m_logger.error("Null buffer");
        return;
    }
    const std::string prefix = m_profileName.empty() ? std::string() : m_profileName + "#";
    SendData(prefix + "fioscan:" + RequestID() + "|" + std::to_string(m_handler->Size()) + "|0|" +
             std::to_string(m_key.fileId) + "|1|0|" + std::to_string(m_key.contentHash) + "|" +
             std::to_string(static_cast<int>(m_key.cacheKeyCode)));
}

} // namespace VELTRA
