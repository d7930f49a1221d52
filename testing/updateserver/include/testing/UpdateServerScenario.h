#pragma once
// The test server playing the maker's update server: region lookup, status probe, login,
// update information, file lists (plain or zipped, both XML layouts), files by name or by
// checksum, confirmation and computer id. What it answers comes from a Script that a test
// changes between runs; the server's request log (TestHttpsServer) shows what the client
// sent, and decode() helpers turn logged bodies back into messages.
//
// Paths: "/api/status", "/api/update/region", "/api/auth/login", "/api/update/info",
// "/api/update/confirm", "/api/update/computerid"; list and files below "/files/" (by
// name) and "/sha/" ("<first two hex digits>/<sha256>.bin").
#include "testing/TestHttpsServer.h"

#include "update_server.pb.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VeltraTesting {

class UpdateServerScenario {
public:
    enum class ListLayout {
        FileList,   // <filelist><file name=".."><size/><sha/></file></filelist>
        UpdateFile, // <Updatefile name=".." length=".." sha=".." os=".."/>
    };

    struct File {
        File(std::string name = std::string(), std::string content = std::string())
            : name(std::move(name)), content(std::move(content))
        {
        }
        std::string name;
        std::string content;
        // What the list says and what is served instead of the name, checksum or content.
        std::optional<std::string> listedSize;
        std::optional<std::string> listedSha;
        std::optional<std::string> served;
        std::string os; // the "os" attribute of the UpdateFile layout
    };

    struct Script {
        std::string region = "europ";
        // Update information.
        std::optional<int> infoResult = 0; // absent: the answer has no field 1
        std::string version = "1210";
        std::string infoToken = "info-token";
        std::optional<std::string> downloadUri = std::string("//%host%/files/");
        std::optional<std::string> shaDataDownloadUri;
        std::optional<std::string> shaConfigFile;
        // Login and the tokens the list, confirmation and computer id take (none: any).
        std::string loginToken = "login-token";
        std::set<std::string> acceptedTokens;
        // File lists served under these names; a name ending in ".zip" is the list zipped
        // as "upfilessha.xml".
        std::set<std::string> listNames = {"upfilessha.xml", "upfilessha.xml.zip"};
        ListLayout layout = ListLayout::FileList;
        std::optional<std::string> rawList; // served instead of the one made from `files`
        std::vector<File> files;
        // Further documents by name below "/files/" and "/sha/" (patch lists).
        std::map<std::string, std::string> documents;
        int confirmResult = 0;
        std::optional<int> computerIdResult = 0;
    };

    explicit UpdateServerScenario(TestHttpsServer& server);

    void configure(const std::function<void(Script&)>& change);
    Script script() const;

    // The list document the server makes from `files`.
    static std::string ListDocument(const Script& script);
    static std::string Sha256Hex(const std::string& content);

    template <typename Message>
    static Message decode(const HttpRequestRecord& request)
    {
        Message message;
        message.ParseFromString(request.body);
        return message;
    }

private:
    HttpAnswer serveDocument(const HttpRequestRecord& request, const std::string& relative) const;
    bool tokenAccepted(const Script& script, const HttpRequestRecord& request) const;

    TestHttpsServer& m_server;
    mutable std::mutex m_mutex;
    Script m_script;
};

} // namespace VeltraTesting
