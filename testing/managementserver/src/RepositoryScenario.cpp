/*
 * Answers GET requests below one fixed path from a map of files held in memory. The map is read at
 * request time under the same mutex that setFile takes, so a file added or replaced later shows up
 * in the next answer.
 */
#include "testing/RepositoryScenario.h"

namespace VeltraTesting {

const std::string RepositoryScenario::RepositoryPath = "/veltra/hqs/download/linux/repo/";

RepositoryScenario::RepositoryScenario(TestHttpsServer& server) : m_server(server)
{
    m_server.onPrefix("GET", RepositoryPath, [this](const HttpRequestRecord& request) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The prefix is cut off to get the key: RepositoryPath followed by "Release.xml" looks up
        // "Release.xml", the name setRelease stores under.
        const auto file = m_files.find(request.path.substr(RepositoryPath.size()));
        if (file == m_files.end())
            return HttpAnswer::Status(404, "not in the repository");
        return HttpAnswer::Bytes(file->second, "application/octet-stream");
    });
}

void RepositoryScenario::setFile(const std::string& relativePath, const std::string& content)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files[relativePath] = content;
}

std::string RepositoryScenario::ReleaseXml(const std::string& version)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<release>\n  <name>Veltra Zizadedud</name>\n  <version>" +
           version + "</version>\n</release>\n";
}

void RepositoryScenario::setRelease(const std::string& version) { setFile("Release.xml", ReleaseXml(version)); }

} // namespace VeltraTesting
