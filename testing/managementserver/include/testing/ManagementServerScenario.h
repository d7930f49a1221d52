#pragma once
// The test server playing the management server, on TestHttpsServer with our generated
// messages: the token service (enrolment of a new machine, a new token for a known one),
// the bearer check on every other path (401 for a missing, unknown or stale token), the
// configuration answer, job-progress answers, and 200 for machine information, reports
// and the light-agent and remote-scan-server posts. Every request is kept in the server's
// request log; the decoders below read it back as messages.
//
// Tests script the server between requests: expire the tokens issued so far, refuse the
// token service, change the configuration answer, or use TestHttpsServer::answerNext for a
// one-off answer.
#include "testing/TestHttpsServer.h"

#include "hqs_token.pb.h"
#include "linux.pb.h"
#include "linux_job.pb.h"
#include "linux_report.pb.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VeltraTesting {

class ManagementServerScenario {
public:
    using TokenRequest = Veltra::ZizaDedud::Business::Server::Service::Protobuf::HqsTokenReq;
    using MachineInfo = Veltra::ZizaDedud::Business::Server::Service::Protobuf::MachineInfoMsg;
    using ConfigRequest = Veltra::ZizaDedud::Business::Server::Service::Protobuf::ConfReqMsg;
    using ConfigAnswer = Veltra::ZizaDedud::Business::Server::Service::Protobuf::ConfRespMsg;
    using JobProgress = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux::JobProgressMsg;
    using JobProgressAnswer = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux::JobProgressResMsg;
    using ClientReports = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux::ClientReportMsg;

    static const std::string TokenPath;   // "/veltra/hqs/api/auth/token"
    static const std::string MachinePath; // "/veltra/hqs/api/linux/machine"
    static const std::string ConfigPath;  // "/veltra/hqs/api/linux/config"
    static const std::string StatusPath;  // "/veltra/hqs/api/linux/status"
    static const std::string ReportPath;  // "/veltra/hqs/api/linux/report"
    // The six light-agent and remote-scan-server paths ("/veltra/hqs/api/linux/lightagent/config", ...).
    static const std::vector<std::string> RolePaths;

    // The machine as the server knows it.
    struct Machine {
        std::string accessKey;
        std::string machineGuid;
    };

    explicit ManagementServerScenario(TestHttpsServer& server);

    // A token request without access key and GUID enrols a new machine (a fresh identity
    // and token); with the enrolled identity it gets a new token; any other identity 401.
    // Off: every request without an identity gets 401 too.
    void allowEnrolment(bool allow);
    // Makes the server know this machine (so a stored identity gets tokens).
    void enrol(const Machine& machine);
    // Makes the server accept `token` ("Bearer " is added by the client) as if issued.
    void acceptToken(const std::string& token);
    // Every token issued or accepted so far becomes stale: requests with it get 401.
    void expireTokens();
    // Token requests are answered with this status (0: served as usual).
    void refuseTokens(int status);

    Machine machine() const;
    // The last token issued; empty when none was.
    std::string lastToken() const;
    int tokensIssued() const;

    void setConfigAnswer(const ConfigAnswer& answer);
    // The configuration answer as these bytes, whatever they hold (an encoding no message
    // object would make, hostile entries a real server never sends).
    void setConfigAnswerBytes(std::string bytes);
    // Every token answer as these bytes (a token service of a faulty server).
    void setTokenAnswerBytes(std::string bytes);
    void setJobProgressAnswer(const JobProgressAnswer& answer);

    // The decoded requests of the log, in order (unparsable bodies are skipped).
    std::vector<TokenRequest> tokenRequests() const;
    std::vector<MachineInfo> machineInfos() const;
    std::vector<ConfigRequest> configRequests() const;
    std::vector<JobProgress> statusUploads() const;
    std::vector<ClientReports> reportUploads() const;
    // The Authorization header of each request to `path`, in order ("" when none).
    std::vector<std::string> authorizations(const std::string& path) const;
    // The bodies of the requests to `path` decoded as `Message`, in order (unparsable
    // bodies are skipped): the role posts, say.
    template <typename Message>
    std::vector<Message> decoded(const std::string& path) const
    {
        std::vector<Message> result;
        for (const auto& request : m_server.requestsTo(path)) {
            Message message;
            if (message.ParseFromString(request.body))
                result.push_back(message);
        }
        return result;
    }

private:
    HttpAnswer token(const HttpRequestRecord& request);
    // 401 unless the request carries a valid bearer token.
    bool authorised(const HttpRequestRecord& request) const;
    void onApi(const std::string& path, std::function<HttpAnswer(const HttpRequestRecord&)> answer);

    TestHttpsServer& m_server;
    mutable std::mutex m_mutex;
    bool m_allowEnrolment = true;
    int m_refuseTokens = 0;
    Machine m_machine;
    std::set<std::string> m_validTokens;
    std::string m_lastToken;
    int m_issued = 0;
    std::string m_configAnswer;
    std::optional<std::string> m_tokenAnswer;
    std::string m_jobProgressAnswer;
};

} // namespace VeltraTesting
