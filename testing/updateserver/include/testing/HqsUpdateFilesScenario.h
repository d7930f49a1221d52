#pragma once
// The test server playing the management server's update-file service: the file list of
// one engine (POST "/veltra/hqs/api/linux/update/fileinfos", an UpdateFileInfosReq
// answered by an UpdateFileInfosResp) and the files themselves (GET
// "/veltra/hqs/api/linux/update/files/" + the listed name, which has the form
// "<folder>/<folder>/<file>"). Uses the full-runtime copy of the file-list schema, like
// the update tool.
#include "testing/TestHttpsServer.h"

#include "linux_update.pb.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VeltraTesting {

class HqsUpdateFilesScenario {
public:
    static const std::string FileInfosPath; // "/veltra/hqs/api/linux/update/fileinfos"
    static const std::string FilesPath;     // "/veltra/hqs/api/linux/update/files/"

    struct File {
        File(std::string name = std::string(), std::string content = std::string())
            : name(std::move(name)), content(std::move(content))
        {
        }
        std::string name; // as listed, "x/y/a.vdb"
        std::string content;
        std::optional<std::string> listedCrc;
        std::optional<int> listedLength;
        std::optional<std::string> served; // served instead of the content
    };

    struct Script {
        std::string version = "1210";
        std::optional<int> internalVersion;
        std::vector<File> files;
        std::optional<std::string> rawAnswer; // served instead of the list made from `files`
        // When set, requests must carry it in "Authorization" or "X-App-Token" (else 401).
        std::string requiredToken;
    };

    explicit HqsUpdateFilesScenario(TestHttpsServer& server);

    void configure(const std::function<void(Script&)>& change);
    Script script() const;

    // The checksum the management server lists for a file: the file as 32-bit
    // little-endian words (the last one zero-padded), A += w and B += w * A modulo 2^32,
    // then A + B in decimal.
    static std::string Checksum(const std::string& content);

    static Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux::UpdateFileInfosReq
    decodeRequest(const HttpRequestRecord& request);

private:
    bool authorised(const Script& script, const HttpRequestRecord& request) const;

    TestHttpsServer& m_server;
    mutable std::mutex m_mutex;
    Script m_script;
};

} // namespace VeltraTesting
