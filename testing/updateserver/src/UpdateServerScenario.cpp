/*
 * Plays the update service on a test HTTPS server: API routes answer with protobuf messages, and
 * two download prefixes serve a file list and the files it names. The answers come from one
 * script, kept under a mutex because a test may change it while requests are handled. A handler
 * that needs the script works on a copy, so a change made through configure() shows in later
 * requests. List entries and download paths are derived from the same file records, so they agree
 * unless the script overrides a value.
 */
#include "testing/UpdateServerScenario.h"

#include "testing/ZipBuilder.h"

#include <Poco/DigestEngine.h>
#include <Poco/SHA2Engine.h>
#include <Poco/String.h>

namespace VeltraTesting {

namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;

namespace {

// One pass over the input, so the ampersands it writes are not escaped again: a&"b becomes
// a&amp;&quot;b. Apostrophes stay as they are, which is valid because ListDocument() puts its
// attributes in double quotes.
std::string xmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

HttpAnswer message(const google::protobuf::MessageLite& message)
{
    return HttpAnswer::Bytes(message.SerializeAsString());
}

} // namespace

// The handlers capture this, so the scenario must still exist whenever the server runs one of
// them.
UpdateServerScenario::UpdateServerScenario(TestHttpsServer& server) : m_server(server)
{
    m_server.on("GET", "/api/status", [](const HttpRequestRecord&) { return HttpAnswer::Status(200, "OK"); });
    m_server.on("GET", "/api/update/region", [this](const HttpRequestRecord&) {
        pb::RegionResult result;
        result.set_region(script().region);
        return message(result);
    });
    m_server.on("POST", "/api/auth/login", [this](const HttpRequestRecord&) {
        pb::AuthLoginResult result;
        result.set_code(0);
        result.set_token(script().loginToken);
        return message(result);
    });
    m_server.on("POST", "/api/update/info", [this](const HttpRequestRecord&) {
        // One snapshot for the whole reply keeps its fields from mixing two configurations.
        const Script s = script();
        pb::UpdateInfoResult result;
        // An optional without a value leaves its field unset in the message, which is not the same
        // as setting it to an empty value.
        if (s.infoResult)
            result.set_servererror(*s.infoResult);
        result.set_token(s.infoToken);
        result.set_version(s.version);
        if (s.downloadUri)
            result.set_downloaduri(*s.downloadUri);
        if (s.shaDataDownloadUri)
            result.set_shadatadownloaduri(*s.shaDataDownloadUri);
        if (s.shaConfigFile)
            result.set_shaconfigfile(*s.shaConfigFile);
        return message(result);
    });
    m_server.on("POST", "/api/update/confirm", [this](const HttpRequestRecord& request) {
        const Script s = script();
        if (!tokenAccepted(s, request))
            return HttpAnswer::Status(401);
        pb::ConfirmUpdateResult result;
        result.set_servererror(s.confirmResult);
        return message(result);
    });
    m_server.on("POST", "/api/update/computerid", [this](const HttpRequestRecord& request) {
        const Script s = script();
        if (!tokenAccepted(s, request))
            return HttpAnswer::Status(401);
        pb::ComputerIdResult result;
        if (s.computerIdResult)
            result.set_servererror(*s.computerIdResult);
        return message(result);
    });
    // Both prefixes lead to the same lookup. The prefix is captured by value because the loop
    // variable is gone when a request arrives; "/files/a.dat" is looked up as "a.dat".
    for (const std::string base : {"/files/", "/sha/"}) {
        m_server.onPrefix("GET", base, [this, base](const HttpRequestRecord& request) {
            return serveDocument(request, request.path.substr(base.size()));
        });
    }
}

// Edits the current script in place, so settings from earlier calls stay. The callback runs with
// the mutex held and must not call script() or configure() on this scenario, as the mutex is not
// recursive.
void UpdateServerScenario::configure(const std::function<void(Script&)>& change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    change(m_script);
}

UpdateServerScenario::Script UpdateServerScenario::script() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_script;
}

// An empty set switches the check off, so even a request without the header passes.
bool UpdateServerScenario::tokenAccepted(const Script& script, const HttpRequestRecord& request) const
{
    return script.acceptedTokens.empty() || script.acceptedTokens.count(request.header("X-App-Token"));
}

std::string UpdateServerScenario::Sha256Hex(const std::string& content)
{
    Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
    engine.update(content);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

// A raw list replaces the generated one entirely. Otherwise listed sizes and hashes are written as
// given, even if they contradict the content; without them "alpha" is listed with size 5 and its
// real hash.
std::string UpdateServerScenario::ListDocument(const Script& script)
{
    if (script.rawList)
        return *script.rawList;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (script.layout == ListLayout::FileList) {
        xml += "<update>\n  <filelist>\n";
        for (const File& file : script.files) {
            xml += "    <file name=\"" + xmlEscape(file.name) + "\">\n";
            xml += "      <size>" + file.listedSize.value_or(std::to_string(file.content.size())) + "</size>\n";
            xml += "      <sha>" + file.listedSha.value_or(Sha256Hex(file.content)) + "</sha>\n";
            xml += "    </file>\n";
        }
        xml += "  </filelist>\n</update>\n";
    } else {
        xml += "<updates>\n";
        for (const File& file : script.files) {
            xml += "  <Updatefile name=\"" + xmlEscape(file.name) + "\" length=\"" +
                   file.listedSize.value_or(std::to_string(file.content.size())) + "\" sha=\"" +
                   file.listedSha.value_or(Sha256Hex(file.content)) + "\"";
            if (!file.os.empty())
                xml += " os=\"" + xmlEscape(file.os) + "\"";
            xml += "/>\n";
        }
        xml += "</updates>\n";
    }
    return xml;
}

// The order decides which source wins: list names, then extra documents, then files. The token is
// checked for the lists alone.
HttpAnswer UpdateServerScenario::serveDocument(const HttpRequestRecord& request, const std::string& relative) const
{
    const Script s = script();
    if (s.listNames.count(relative)) {
        if (!tokenAccepted(s, request))
            return HttpAnswer::Status(401);
        const std::string list = ListDocument(s);
        // The length test keeps the start position from wrapping below zero. "upfilessha.xml.zip"
        // has 18 characters, so the comparison starts at 14.
        if (relative.size() > 4 && relative.compare(relative.size() - 4, 4, ".zip") == 0)
            return HttpAnswer::Bytes(ZipBuilder().add("upfilessha.xml", list).bytes(), "application/octet-stream");
        return HttpAnswer::Bytes(list, "application/octet-stream");
    }
    if (auto document = s.documents.find(relative); document != s.documents.end())
        return HttpAnswer::Bytes(document->second, "application/octet-stream");
    for (const File& file : s.files) {
        // The path follows the listed hash, even a false one, in lower case: a hash starting with
        // AB is found under "ab/ab...bin".
        const std::string sha = Poco::toLower(file.listedSha.value_or(Sha256Hex(file.content)));
        if (relative == file.name || relative == sha.substr(0, 2) + "/" + sha + ".bin")
            return HttpAnswer::Bytes(file.served.value_or(file.content), "application/octet-stream");
    }
    return HttpAnswer::Status(404, "no such file");
}

} // namespace VeltraTesting
