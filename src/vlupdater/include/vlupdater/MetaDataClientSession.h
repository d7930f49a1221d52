#pragma once
// A request whose answer body (a protobuf message or a manifest) comes back in memory.
#include "vlupdater/ClientSession.h"

namespace VlUpdater::Update {

class MetaDataClientSession : public ClientSession {
public:
    static constexpr int ConnectSeconds = 120;
    static constexpr int IoSeconds = 10;
    // Larger answers are refused; messages and manifests are far smaller.
    static constexpr std::uint64_t DefaultMaxAnswerBytes = 32u * 1024 * 1024;

    explicit MetaDataClientSession(TlsClientContext::Pointer context = nullptr,
                                   std::uint64_t maxAnswerBytes = DefaultMaxAnswerBytes);
    ~MetaDataClientSession() override;

    // The body of a 200 answer (possibly empty). Another status logs "Server responded
    // with HTTP error %s" and throws Exception::WrongHttpResponseException; transport
    // failures are logged, reset the connection and leave as they came.
    virtual std::string RequestQuery(const Poco::URI& uri, const std::string& token, const std::string& body);

    void SetTimeouts(int connectSeconds, int ioSeconds)
    {
        m_connectSeconds = connectSeconds;
        m_ioSeconds = ioSeconds;
    }

private:
    Poco::Logger& m_queryLogger;
    std::uint64_t m_maxAnswerBytes;
    int m_connectSeconds = ConnectSeconds;
    int m_ioSeconds = IoSeconds;
};

} // namespace VlUpdater::Update
