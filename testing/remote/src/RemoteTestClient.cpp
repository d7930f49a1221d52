/*
 * Scans local files through a remote server over one TLS connection with a pre-shared key.
 * RemoteTestClient::scan hands a RemoteFileHandler to the protocol handler, which reads blocks
 * through it; each block read also feeds the hash that End completes. The hashing goes through the
 * shared RemoteScanCache pointer, which scan sets to this client's cache and the destructor takes
 * back.
 */
#include "testing/RemoteTestClient.h"

#include "iobasescan/ProtocolHandler.h"
#include "iobasescan/ScanCacheAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VeltraTesting {

RemoteFileHandler::RemoteFileHandler(std::string path, ReadHook beforeRead)
    : m_path(std::move(path)), m_beforeRead(std::move(beforeRead))
{
}

RemoteFileHandler::~RemoteFileHandler()
{
    Cleanup();
}

bool RemoteFileHandler::Init()
{
    // Closes a descriptor left from an earlier Init, so repeated calls do not leak one.
    Cleanup();
    m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    return m_fd >= 0;
}

uint64_t RemoteFileHandler::Size()
{
    // Asks by path, so it works before Init too. A file that cannot be examined reports 0, the
    // same as an empty one.
    struct stat info {};
    return ::stat(m_path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

int64_t RemoteFileHandler::Read(unsigned char* buffer, const int64_t& offset, const int64_t& length)
{
    if (m_fd < 0 && !Init())
        return -1;
    if (offset < 0 || length < 0)
        return -1;
    if (m_beforeRead)
        m_beforeRead(offset);
    const ssize_t n = ::pread(m_fd, buffer, static_cast<size_t>(length), static_cast<off_t>(offset));
    // End of file returns 0 and leaves the hash state as it was.
    if (n <= 0)
        return n < 0 ? -1 : 0;
    // Records the bytes really read, not those asked for: 4096 wanted at offset 1000 of a
    // 1500-byte file gives the chunk (1000, 500).
    chunks.emplace_back(static_cast<int>(offset), static_cast<int>(n));
    hashedBytes += static_cast<unsigned>(n);
    if (VELTRA::ScanCache* cache = VELTRA::RemoteScanCache::get())
        cache->ProcessHashChunk(hashWordA, hashWordB, buffer, static_cast<uint64_t>(n));
    return n;
}

void RemoteFileHandler::Cleanup()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int RemoteFileHandler::End(const std::string&)
{
    VELTRA::ScanCache* cache = VELTRA::RemoteScanCache::get();
    if (!cache)
        return -1;
    contentHash = cache->Finalize(hashWordA, hashWordB, hashedBytes);
    return 0;
}

RemoteTestClient::RemoteTestClient(const std::string& address, const std::string& identity, const std::string& key,
                                   long timeoutSeconds)
    : m_socket(VELTRA::TLSPSKSocket::ConnectClient(address, identity, key, Poco::Timespan(timeoutSeconds, 0)))
{
}

RemoteTestClient::~RemoteTestClient()
{
    // Cleared only if it still points here, since another client may have set its own cache
    // meanwhile; left in place it would point at a destroyed object.
    if (VELTRA::RemoteScanCache::get() == &m_cache)
        VELTRA::RemoteScanCache::use(nullptr);
    if (m_socket)
        m_socket->Close();
}

RemoteScanOutcome RemoteTestClient::scan(const std::string& path, unsigned fileId, unsigned contentHash,
                                         RemoteFileHandler::ReadHook beforeRead)
{
    RemoteScanOutcome outcome;
    if (!m_socket)
        return outcome;
    // The client's hashing works with this client's cache (one scan at a time).
    VELTRA::RemoteScanCache::use(&m_cache);
    RemoteFileHandler file(path, std::move(beforeRead));
    VELTRA::ProtocolHandler protocol(m_socket, "", "");
    VELTRA::CacheKey key;
    key.fileId = fileId;
    key.contentHash = contentHash;
    // The result and the content hash are taken from the protocol handler after this call, when
    // the dialogue is over.
    outcome.state = protocol.Scan(&file, 0, key, true, 0);
    outcome.result = protocol.ScanResult();
    outcome.contentHash = protocol.GetCacheKey().contentHash;
    return outcome;
}

std::string RemoteTestClient::ask(const std::string& request)
{
    if (!m_socket || m_socket->Send(request) <= 0)
        return {};
    std::string reply;
    if (m_socket->Read(reply) <= 0)
        return {};
    return reply;
}

} // namespace VeltraTesting
