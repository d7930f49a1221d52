#pragma once
// The repository the management server offers over plain HTTP, on a plain
// TestHttpsServer: GET below "/veltra/hqs/download/linux/repo/" serves the files a test
// put there ("Release.xml", "<version>/hqs_info.xml", "<version>/repo_install.sh", ...),
// 404 for others. It asks for no token: a test checks in the request log that none came.
#include "testing/TestHttpsServer.h"

#include <map>
#include <mutex>
#include <string>

namespace VeltraTesting {

class RepositoryScenario {
public:
    static const std::string RepositoryPath; // "/veltra/hqs/download/linux/repo/"

    // `server` must be a plain-HTTP server.
    explicit RepositoryScenario(TestHttpsServer& server);

    // Serves `content` at RepositoryPath + `relativePath`.
    void setFile(const std::string& relativePath, const std::string& content);
    // "Release.xml" naming `version`.
    void setRelease(const std::string& version);
    static std::string ReleaseXml(const std::string& version);
    // The full path of a file of the repository.
    static std::string PathOf(const std::string& relativePath) { return RepositoryPath + relativePath; }

private:
    TestHttpsServer& m_server;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
};

} // namespace VeltraTesting
