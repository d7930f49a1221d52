#pragma once
// Adds the machine's access token to the requests of an HQSSrvConnection and keeps the
// token and the machine's identity in the connection file "/etc/veltra/hqs.cfg".
//
// A request refused with 401 leads to one token request ("veltra/hqs/api/auth/token":
// access key, machine GUID, computer names, client type, package id) and, when that
// answered 200, to one repetition of the request with the new token; a second 401 is
// returned as it stands. The server alone judges a token: none is expired here.
//
// The token is the process's: every wrapper shares it (in memory, behind one reader/writer
// lock) and every construction resets it to the file's value. The token and the access key
// never reach a log line, and they are never sent over plain HTTP: over a session without
// TLS requests carry no Authorization header and a 401 is final (no token request).
//
// A token answer whose token, access key or machine id is longer than MaxIdentityBytes
// is refused whole, as a failed token request (result 11, one error line): nothing of it
// is kept, stored or sent.
//
// The connection file is read and rewritten under HqsConfigFile's lock; it is never
// created here.
#include "b2bconnect/HQSSrvConnection.h"
#include "b2bconnect/IConnectorWrapper.h"

#include <Poco/Logger.h>
#include <Poco/Timestamp.h>

#include <cstddef>
#include <memory>
#include <string>

namespace VELTRA {

class HqsConnectWrapper : public IConnectorWrapper {
public:
    static const std::string TokenPath; // "veltra/hqs/api/auth/token"
    // Real tokens, access keys and machine ids are far shorter.
    static constexpr std::size_t MaxIdentityBytes = 4096;

    // Whether a 401 leads to a token request. The agent and the signature update tool
    // refresh; a program that must leave the token to the agent passes Never.
    enum class TokenRefresh { OnUnauthorized, Never };

    // Loads the connection file (and with it the process's token).
    explicit HqsConnectWrapper(std::shared_ptr<HQSSrvConnection> connection,
                               TokenRefresh refresh = TokenRefresh::OnUnauthorized);
    // Over a connection the caller keeps alive for the wrapper's life.
    explicit HqsConnectWrapper(HQSSrvConnection& connection, TokenRefresh refresh = TokenRefresh::OnUnauthorized);

    // Reads the identity and the token from the connection file.
    void load();
    // Writes the identity, client type and token into the connection file (when it exists).
    void save();
    // The process's Authorization value ("Bearer " and the token), empty when none.
    static std::string GetToken();
    // When the token was last refreshed; the process start until then.
    static Poco::Timestamp LastTokenUpdate();
    // One token request; 200 on success, else the failure result.
    int UpdateToken();

    int Post(const char* path, const std::string& body) override;
    int Send(const char* path, const std::string& body, std::string& answer, const char* file = nullptr) override;
    int Get(const char* path, std::string& answer) override;
    std::string Ip() override;

    const std::string& accessKey() const { return m_accessKey; }
    const std::string& machineGuid() const { return m_machineGuid; }
    unsigned int clientType() const { return m_clientType; }

private:
    // Sends with the token; on 401 refreshes and repeats once.
    int request(const char* caller, const char* path, const std::string& body, std::string& answer);
    // The Authorization value for this session: none over plain HTTP.
    std::string authorization() const;

    std::shared_ptr<HQSSrvConnection> m_connection;
    const TokenRefresh m_refresh;
    std::string m_accessKey;
    std::string m_machineGuid;
    std::string m_hostName;
    unsigned int m_clientType = 0;
    std::string m_packageId;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
