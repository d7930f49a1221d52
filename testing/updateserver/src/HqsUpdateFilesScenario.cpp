/*
 * Answers file-list requests and serves the listed files, both from one Script that tests change
 * through configure(). Each handler copies the script once and uses that copy for the token check
 * and the answer, so a change made meanwhile cannot mix two states in one answer. The handlers
 * keep a pointer to the scenario, which must therefore outlive the serving.
 */
#include "testing/HqsUpdateFilesScenario.h"

#include <cstdint>

namespace VeltraTesting {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux;

const std::string HqsUpdateFilesScenario::FileInfosPath = "/veltra/hqs/api/linux/update/fileinfos";
const std::string HqsUpdateFilesScenario::FilesPath = "/veltra/hqs/api/linux/update/files/";

HqsUpdateFilesScenario::HqsUpdateFilesScenario(TestHttpsServer& server) : m_server(server)
{
    m_server.on("POST", FileInfosPath, [this](const HttpRequestRecord& request) {
        const Script s = script();
        if (!authorised(s, request))
            return HttpAnswer::Status(401);
        // Comes after the token check, so a raw answer also needs the required token.
        if (s.rawAnswer)
            return HttpAnswer::Bytes(*s.rawAnswer);
        pb::UpdateFileInfosResp answer;
        answer.set_version(s.version);
        if (s.internalVersion)
            answer.set_internal_vl_sig_version(*s.internalVersion);
        for (const File& file : s.files) {
            auto* info = answer.add_file_infos();
            info->set_name(file.name);
            // Checksum and length describe the content unless the test lists others. They ignore
            // `served`, so a test can make the list and the download disagree.
            info->set_crc(file.listedCrc.value_or(Checksum(file.content)));
            info->set_length(file.listedLength.value_or(static_cast<int>(file.content.size())));
            info->set_os_tag(pb::mac);
        }
        return HttpAnswer::Bytes(answer.SerializeAsString());
    });
    m_server.onPrefix("GET", FilesPath, [this](const HttpRequestRecord& request) {
        const Script s = script();
        if (!authorised(s, request))
            return HttpAnswer::Status(401);
        const std::string name = request.path.substr(FilesPath.size());
        // The first file of that name wins when the script holds duplicates.
        for (const File& file : s.files) {
            if (file.name == name)
                return HttpAnswer::Bytes(file.served.value_or(file.content), "application/octet-stream");
        }
        return HttpAnswer::Status(404, "no such file");
    });
}

void HqsUpdateFilesScenario::configure(const std::function<void(Script&)>& change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    change(m_script);
}

HqsUpdateFilesScenario::Script HqsUpdateFilesScenario::script() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_script;
}

bool HqsUpdateFilesScenario::authorised(const Script& script, const HttpRequestRecord& request) const
{
    if (script.requiredToken.empty())
        return true;
    const std::string authorization = request.header("Authorization");
    return request.header("X-App-Token") == script.requiredToken || authorization == script.requiredToken ||
           authorization == "Bearer " + script.requiredToken;
}

// For the bytes 01 00 00 00 02 the words are 1 and 2: A goes 1, 3 and B goes 1, 1 + 2 * 3 = 7,
// which gives "10". Empty content gives "0".
std::string HqsUpdateFilesScenario::Checksum(const std::string& content)
{
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    for (std::size_t at = 0; at < content.size(); at += 4) {
        std::uint32_t word = 0;
        // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the
        // higher bytes of the word.
        for (std::size_t i = 0; i < 4 && at + i < content.size(); ++i)
            word |= static_cast<std::uint32_t>(static_cast<unsigned char>(content[at + i])) << (8 * i);
        a += word;
        b += word * a;
    }
    return std::to_string(static_cast<std::uint32_t>(a + b));
}

pb::UpdateFileInfosReq HqsUpdateFilesScenario::decodeRequest(const HttpRequestRecord& request)
{
    pb::UpdateFileInfosReq message;
    message.ParseFromString(request.body);
    return message;
}

} // namespace VeltraTesting
