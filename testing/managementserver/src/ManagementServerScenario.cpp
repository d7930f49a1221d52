/*
 * Two kinds of route are registered on the test server: the token path, served by token(), and the
 * other API paths, which pass the bearer check in onApi() before their own answer. They meet in
 * m_validTokens: token() adds to it, authorised() looks in it, and expireTokens() empties it, so
 * requests get 401 until a token is issued or accepted again. The setters and getters share
 * m_mutex with the handlers, while the request decoders read the server's log instead.
 */
#include "testing/ManagementServerScenario.h"

#include <Poco/String.h>

#include <unistd.h>

namespace VeltraTesting {

const std::string ManagementServerScenario::TokenPath = "/veltra/hqs/api/auth/token";
const std::string ManagementServerScenario::MachinePath = "/veltra/hqs/api/linux/machine";
const std::string ManagementServerScenario::ConfigPath = "/veltra/hqs/api/linux/config";
const std::string ManagementServerScenario::StatusPath = "/veltra/hqs/api/linux/status";
const std::string ManagementServerScenario::ReportPath = "/veltra/hqs/api/linux/report";
const std::vector<std::string> ManagementServerScenario::RolePaths = {
    "/veltra/hqs/api/linux/lightagent/config",        "/veltra/hqs/api/linux/lightagent/status",
    "/veltra/hqs/api/linux/lightagent/statistic",     "/veltra/hqs/api/linux/remotescanserver/config",
    "/veltra/hqs/api/linux/remotescanserver/status",  "/veltra/hqs/api/linux/remotescanserver/statistic"};

namespace {
const std::string Bearer = "Bearer ";
}

ManagementServerScenario::ManagementServerScenario(TestHttpsServer& server) : m_server(server)
{
    // Registered without onApi(), because a client asking for its first token has none to show.
    // The handlers capture this, so the scenario must outlive the requests the server still
    // serves.
    m_server.on("POST", TokenPath, [this](const HttpRequestRecord& request) { return token(request); });
    onApi(MachinePath, [](const HttpRequestRecord&) { return HttpAnswer::Bytes(std::string()); });
    onApi(ConfigPath, [this](const HttpRequestRecord&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return HttpAnswer::Bytes(m_configAnswer);
    });
    onApi(StatusPath, [this](const HttpRequestRecord&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return HttpAnswer::Bytes(m_jobProgressAnswer);
    });
    onApi(ReportPath, [](const HttpRequestRecord&) { return HttpAnswer::Bytes(std::string()); });
    for (const auto& path : RolePaths)
        onApi(path, [](const HttpRequestRecord&) { return HttpAnswer::Bytes(std::string()); });
}

void ManagementServerScenario::onApi(const std::string& path,
                                     std::function<HttpAnswer(const HttpRequestRecord&)> answer)
{
    // authorised() releases m_mutex before the answer runs; the configuration and status answers
    // lock it again, and holding it across both would deadlock, as std::mutex is not recursive.
    m_server.on("", path, [this, answer](const HttpRequestRecord& request) {
        if (!authorised(request))
            return HttpAnswer::Status(401, "token missing or not valid");
        return answer(request);
    });
}

bool ManagementServerScenario::authorised(const HttpRequestRecord& request) const
{
    const std::string value = request.header("Authorization");
    // The prefix must match exactly, case and space included; an empty or shorter value compares
    // unequal and is refused.
    if (value.compare(0, Bearer.size(), Bearer) != 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_validTokens.count(value.substr(Bearer.size())) != 0;
}

HttpAnswer ManagementServerScenario::token(const HttpRequestRecord& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Checked before parsing, so a refused request changes neither the identity nor the token
    // count.
    if (m_refuseTokens != 0)
        return HttpAnswer::Status(m_refuseTokens, "token service refused");
    TokenRequest asked;
    if (!asked.ParseFromString(request.body))
        return HttpAnswer::Status(400, "token request does not parse");
    Veltra::ZizaDedud::Business::Server::Service::Protobuf::HqsTokenResp answer;
    // Either field alone marks a known machine, and then both must match. The check for an empty
    // key refuses every identity until one is enrolled; without it two empty fields would match
    // the blank m_machine.
    if (asked.has_access_key() || asked.has_machine_guid()) {
        if (m_machine.accessKey.empty() || asked.access_key() != m_machine.accessKey ||
            asked.machine_guid() != m_machine.machineGuid)
            return HttpAnswer::Status(401, "unknown machine");
    } else {
        if (!m_allowEnrolment)
            return HttpAnswer::Status(401, "enrolment closed");
        // The serial is the number the token below will get: a first enrolment yields access-key-1
        // and a token starting "token-1-", a renewal then "token-2-", and another enrolment
        // access-key-3. That one replaces the known machine, so the earlier identity gets 401
        // afterwards.
        const std::string serial = std::to_string(m_issued + 1);
        m_machine = {"access-key-" + serial, "machine-guid-" + serial};
        answer.set_access_key(m_machine.accessKey);
    }
    ++m_issued;
    m_lastToken = "token-" + std::to_string(m_issued) + "-" + std::to_string(::getpid());
    m_validTokens.insert(m_lastToken);
    answer.set_token(m_lastToken);
    answer.set_machine_guid(m_machine.machineGuid);
    // Scripted bytes replace the answer only after the token was issued, so tokensIssued() and
    // lastToken() still move on.
    if (m_tokenAnswer)
        return HttpAnswer::Bytes(*m_tokenAnswer);
    return HttpAnswer::Bytes(answer.SerializeAsString());
}

void ManagementServerScenario::allowEnrolment(bool allow)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_allowEnrolment = allow;
}

void ManagementServerScenario::enrol(const Machine& machine)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_machine = machine;
}

void ManagementServerScenario::acceptToken(const std::string& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_validTokens.insert(token);
}

void ManagementServerScenario::expireTokens()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_issued and m_lastToken stay as they are: lastToken() may name a stale token, and numbering
    // goes on instead of starting again.
    m_validTokens.clear();
}

void ManagementServerScenario::refuseTokens(int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuseTokens = status;
}

ManagementServerScenario::Machine ManagementServerScenario::machine() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_machine;
}

std::string ManagementServerScenario::lastToken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastToken;
}

int ManagementServerScenario::tokensIssued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_issued;
}

void ManagementServerScenario::setConfigAnswer(const ConfigAnswer& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Serialised now, so later changes to the caller's message have no effect.
    // setConfigAnswerBytes() writes the same field, and the last call wins.
    m_configAnswer = answer.SerializeAsString();
}

void ManagementServerScenario::setConfigAnswerBytes(std::string bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_configAnswer = std::move(bytes);
}

void ManagementServerScenario::setTokenAnswerBytes(std::string bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tokenAnswer = std::move(bytes);
}

void ManagementServerScenario::setJobProgressAnswer(const JobProgressAnswer& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobProgressAnswer = answer.SerializeAsString();
}

std::vector<ManagementServerScenario::TokenRequest> ManagementServerScenario::tokenRequests() const
{
    return decoded<TokenRequest>(TokenPath);
}

std::vector<ManagementServerScenario::MachineInfo> ManagementServerScenario::machineInfos() const
{
    return decoded<MachineInfo>(MachinePath);
}

std::vector<ManagementServerScenario::ConfigRequest> ManagementServerScenario::configRequests() const
{
    return decoded<ConfigRequest>(ConfigPath);
}

std::vector<ManagementServerScenario::JobProgress> ManagementServerScenario::statusUploads() const
{
    return decoded<JobProgress>(StatusPath);
}

std::vector<ManagementServerScenario::ClientReports> ManagementServerScenario::reportUploads() const
{
    return decoded<ClientReports>(ReportPath);
}

std::vector<std::string> ManagementServerScenario::authorizations(const std::string& path) const
{
    std::vector<std::string> result;
    // One entry for each logged request, so positions here can differ from those of decoded(),
    // which skips bodies that do not parse.
    for (const auto& request : m_server.requestsTo(path))
        result.push_back(request.header("Authorization"));
    return result;
}

} // namespace VeltraTesting
