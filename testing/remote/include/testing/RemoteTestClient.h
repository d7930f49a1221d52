#pragma once
// A light agent in miniature: connects to a remote scan server over TLS with a
// pre-shared key and has local files scanned through it; the server reads the
// file's bytes over the connection, or confirms a cached clean result by hashing
// the blocks it names.
#include "iobasescan/IBufferHandler.h"
#include "iobasescan/TLSPSKSocket.h"

#include "scancache/ScanCache.h"

#include <functional>
#include <memory>
#include <string>

namespace VeltraTesting {

// A local file read the way the server asks for it; blocks read feed the content hash.
// `beforeRead`, when given, runs before each block is read (with its offset): a test's
// client that takes its time, or tells when the server has begun reading.
class RemoteFileHandler : public VELTRA::IBufferHandler {
public:
    using ReadHook = std::function<void(int64_t offset)>;
    explicit RemoteFileHandler(std::string path, ReadHook beforeRead = {});
    ~RemoteFileHandler() override;
    bool Init() override;
    uint64_t Size() override;
    int64_t Read(unsigned char* buffer, const int64_t& offset, const int64_t& length) override;
    int64_t Write(const unsigned char*, const int64_t&, const int64_t&) override { return -1; }
    void Cleanup() override;
    bool Truncate() override { return false; }
    bool Resize(const uint64_t&) override { return false; }
    int ConnectionState() override { return m_fd >= 0 ? 1 : -6; }
    std::string Name() override { return m_path; }
    void HeartBeat() override {}
    int End(const std::string&) override;

private:
    std::string m_path;
    ReadHook m_beforeRead;
    int m_fd = -1;
};

struct RemoteScanOutcome {
    int state = 0;          // how the dialogue ended (2: result taken)
    std::string result;     // the result line, or "OK" after a confirmed cache hit
    unsigned contentHash = 0;
};

class RemoteTestClient {
public:
    RemoteTestClient(const std::string& address, const std::string& identity, const std::string& key,
                     long timeoutSeconds = 20);
    ~RemoteTestClient();
    bool connected() const { return m_socket != nullptr; }
    // One "ioscan" of a local file; `fileId` identifies the file to the server's
    // cache, `contentHash` is what the client knows of it (0: nothing).
    RemoteScanOutcome scan(const std::string& path, unsigned fileId, unsigned contentHash = 0,
                           RemoteFileHandler::ReadHook beforeRead = {});
    // A plain request word over the same connection and its reply.
    std::string ask(const std::string& request);
    std::shared_ptr<VELTRA::TLSPSKSocket> socket() const { return m_socket; }

private:
    std::shared_ptr<VELTRA::TLSPSKSocket> m_socket;
    VELTRA::ScanCache m_cache; // only its hashing is used
};

} // namespace VeltraTesting
