/*
 * Serves program downloads, tokens and reports on a TestHttpsServer, answering from a Script that
 * tests change through configure(). A token request can issue a token, which later downloads must
 * then carry. The script is shared with the server's threads and guarded by m_mutex. The
 * registered handlers keep a pointer to the scenario, so it must live as long as the server
 * serves.
 */
#include "testing/HqsProgramUpdateScenario.h"

namespace VeltraTesting {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

const std::string HqsProgramUpdateScenario::RepositoryPath =
    "/veltra/hqs/download/linux/repo/production/specific/Darwin/";
const std::string HqsProgramUpdateScenario::TokenPath = "/veltra/hqs/api/auth/token";
const std::string HqsProgramUpdateScenario::ReportPath = "/veltra/hqs/api/linux/pgmupdate";

HqsProgramUpdateScenario::HqsProgramUpdateScenario(TestHttpsServer& server) : m_server(server)
{
    m_server.onPrefix("GET", RepositoryPath, [this](const HttpRequestRecord& request) {
        if (!authorised(request))
            return HttpAnswer::Status(401);
        const Script s = script();
        const auto file = s.files.find(request.path.substr(RepositoryPath.size()));
        if (file == s.files.end())
            return HttpAnswer::Status(404, "no such file");
        return HttpAnswer::Bytes(file->second, "application/octet-stream");
    });
    m_server.on("POST", TokenPath, [this](const HttpRequestRecord&) {
        // Held for the whole answer, so that issuing a token and making it the valid one are a
        // single step. The handler reads m_script directly because script() would lock the same
        // non-recursive mutex again.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_script.tokenStatus != 200)
            return HttpAnswer::Status(m_script.tokenStatus);
        pb::HqsTokenResp answer;
        if (m_script.issuedToken) {
            answer.set_token(*m_script.issuedToken);
            m_script.validToken = *m_script.issuedToken;
        }
        answer.set_machine_guid("guid-from-server");
        return HttpAnswer::Bytes(answer.SerializeAsString());
    });
    m_server.on("POST", ReportPath, [](const HttpRequestRecord&) { return HttpAnswer::Bytes(std::string()); });
}

void HqsProgramUpdateScenario::configure(const std::function<void(Script&)>& change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Runs under the lock, so the change must not call configure() or script() itself.
    change(m_script);
}

HqsProgramUpdateScenario::Script HqsProgramUpdateScenario::script() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_script;
}

bool HqsProgramUpdateScenario::authorised(const HttpRequestRecord& request) const
{
    const Script s = script();
    // An empty validToken lets every request through; otherwise the header must match exactly,
    // "Bearer " included.
    return s.validToken.empty() || request.header("Authorization") == "Bearer " + s.validToken;
}

pb::HqsTokenReq HqsProgramUpdateScenario::decodeTokenRequest(const HttpRequestRecord& request)
{
    pb::HqsTokenReq message;
    message.ParseFromString(request.body);
    return message;
}

} // namespace VeltraTesting
