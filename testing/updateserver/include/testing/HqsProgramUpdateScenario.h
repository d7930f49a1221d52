#pragma once
// The test server playing the management server for the program updater: the package
// repository (GET "/veltra/hqs/download/linux/repo/production/specific/Darwin/" + a file
// name: manifests and packages), the token service (POST "/veltra/hqs/api/auth/token", an
// HqsTokenReq answered by an HqsTokenResp) and the program-update report (POST
// "/veltra/hqs/api/linux/pgmupdate", accepted as it comes; the request log keeps it).
// Repository requests must carry the valid token ("Bearer <token>") in "Authorization";
// a token request makes the token it hands out the valid one.
#include "testing/TestHttpsServer.h"

#include "hqs_token.pb.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace VeltraTesting {

class HqsProgramUpdateScenario {
public:
    static const std::string RepositoryPath; // "/veltra/hqs/download/linux/repo/production/specific/Darwin/"
    static const std::string TokenPath;      // "/veltra/hqs/api/auth/token"
    static const std::string ReportPath;     // "/veltra/hqs/api/linux/pgmupdate"

    struct Script {
        // Repository files by name.
        std::map<std::string, std::string> files;
        // The token repository requests must carry (as "Bearer " + it); empty: any.
        std::string validToken = "hqs-token";
        // What the token service hands out next; none: an answer without a token.
        std::optional<std::string> issuedToken = std::string("renewed-token");
        int tokenStatus = 200;
    };

    explicit HqsProgramUpdateScenario(TestHttpsServer& server);

    void configure(const std::function<void(Script&)>& change);
    Script script() const;

    static Veltra::ZizaDedud::Business::Server::Service::Protobuf::HqsTokenReq
    decodeTokenRequest(const HttpRequestRecord& request);

private:
    bool authorised(const HttpRequestRecord& request) const;

    TestHttpsServer& m_server;
    mutable std::mutex m_mutex;
    Script m_script;
};

} // namespace VeltraTesting
