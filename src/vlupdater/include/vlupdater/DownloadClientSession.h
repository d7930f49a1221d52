#pragma once
// A download into a file, checked against an expected SHA-256 before it is handed over.
// The file is written under a temporary name beside the destination (created exclusively)
// and renamed to the destination only once its checksum matched, so nothing unverified
// ever stands at the destination; a failed download leaves nothing behind.
#include "vlupdater/ClientSession.h"

namespace VlUpdater::Update {

class DownloadClientSession : public ClientSession {
public:
    static constexpr int ConnectSeconds = 180;
    static constexpr int IoSeconds = 10;
    // Larger downloads are refused.
    static constexpr std::uint64_t DefaultMaxDownloadBytes = 4ull * 1024 * 1024 * 1024;

    explicit DownloadClientSession(TlsClientContext::Pointer context = nullptr,
                                   std::uint64_t maxDownloadBytes = DefaultMaxDownloadBytes);
    ~DownloadClientSession() override;

    // GET `uri` into `destination`. Another status than 200 throws
    // Exception::WrongHttpResponseException ("Response is not OK status = ..."), a
    // content with another checksum Exception::InvalidFileChecksumException ("Checksum
    // does not match with data"); both reset the connection.
    virtual void DownloadFile(const Poco::URI& uri, const std::string& expectedSha256, const std::string& token,
                              const std::string& destination);

    void SetTimeouts(int connectSeconds, int ioSeconds)
    {
        m_connectSeconds = connectSeconds;
        m_ioSeconds = ioSeconds;
    }

private:
    std::uint64_t m_maxDownloadBytes;
    int m_connectSeconds = ConnectSeconds;
    int m_ioSeconds = IoSeconds;
};

} // namespace VlUpdater::Update
