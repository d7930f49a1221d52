/*
 * Fetches one signature set over a single HTTPS connection that every step shares.
 * connectToServer() has to run first, since it creates the connection without which
 * requestFileList() and requestFile() return false. requestFileList() posts the update kind, turns
 * the answer into tupleList and the download prefix, and passes control to the base class to
 * evaluate the list; requestFile() then handles the front entry of downloadQueue, one file per
 * call. Both requests go through query(), which retries them. The checksum functions need no
 * connection and work on files already on disk.
 */
#include "vlavupdate/AUpdateSslSocketSession.h"

#include "b2bconnect/HQSSrvConnection.h"
#include "b2bconnect/HqsConnectWrapper.h"
#include "linux_update.pb.h"
#include "protowire/WireBudget.h"
#include "qorupdate/StagedFile.h"

#include <Poco/Format.h>
#include <Poco/NumberParser.h>

#include <algorithm>
#include <fstream>

namespace VELTRA {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux;

const std::string hqs_api_update_fileinfos = "veltra/hqs/api/linux/update/fileinfos";
// Ends in "/" because requestFile() appends the prefix and the name directly: prefix "a/b/" and
// name "c.dat" give ".../update/files/a/b/c.dat".
const std::string hqs_api_udpate_file = "veltra/hqs/api/linux/update/files/";

namespace {

constexpr int DefaultPort = 443;

// Every part between the separators, empty ones included.
std::vector<std::string> splitKeepingEmpty(const std::string& text, char separator)
{
    // The result holds at least one part, so callers may read parts[0] unchecked: "" gives one
    // empty part, and "a//b" gives "a", "" and "b". Because empty parts count, a name with a
    // doubled separator cannot pass as one with fewer parts.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Kinds for which requestFileList() removes local files that the list does not name. The own
// engine's kind 13 is not among them, so its folder skips that step.
bool isBdKind(int kind)
{
    return kind == 5 || kind == 18 || kind == 19;
}

} // namespace

AUpdateSslSocketSession::AUpdateSslSocketSession()
    : m_socketLogger(Poco::Logger::get("qorupdate.AUpdateSslSocketSession"))
{
}

AUpdateSslSocketSession::AUpdateSslSocketSession(const std::string& path, const std::string& version)
    : AUpdateBase(path, version), m_socketLogger(Poco::Logger::get("qorupdate.AUpdateSslSocketSession"))
{
}

// Defined here, where HQSSrvConnection is complete: the header only forward-declares it, and
// std::unique_ptr cannot delete an incomplete type.
AUpdateSslSocketSession::~AUpdateSslSocketSession() = default;

bool AUpdateSslSocketSession::connectToServer()
{
    if (!AUpdateBase::connectToServer())
        return false;
    const std::vector<std::string> parts = splitKeepingEmpty(m_hqsServer, ':');
    int port = DefaultPort;
    // The default port stays unless the text after the first colon is a number from 1 to 65535:
    // "host:8443" gives 8443, while "host", "host:", "host:0" and "host:70000" all give 443.
    int parsed = 0;
    if (parts.size() > 1 && !parts[1].empty() && Poco::NumberParser::tryParse(parts[1], parsed, ',') && parsed > 0 &&
        parsed <= 65535)
        port = parsed;
    HQSSrvConnection::Options options;
    // The limit is copied into the connection here, so setMaxFileBytes() has to be called before
    // connectToServer() to have an effect on it.
    options.maxAnswerBytes = m_maxFileBytes;
    // The server's certificate is verified against the host name (HQSSrvConnection).
    m_connection = std::make_unique<HQSSrvConnection>(parts[0], true, static_cast<unsigned short>(port), options);
    if (!m_proxyHost.empty()) {
        m_connection->session().setProxy(m_proxyHost, static_cast<Poco::UInt16>(m_proxyPort > 0 ? m_proxyPort : 80));
        m_connection->session().setProxyCredentials(m_proxyUserName, m_proxyPassword);
    }
    return true;
}

bool AUpdateSslSocketSession::requestFileList()
{
    if (!m_connection)
        return false;
    pb::UpdateFileInfosReq request;
    int kind = -1;
    if (!Poco::NumberParser::tryParse(component(), kind))
        kind = -1;
    request.set_update_type(kind);
    // A tag outside the enum leaves the field unset instead of putting an undefined value into the
    // message.
    if (pb::OsTypeEnum_IsValid(os_tag()))
        request.set_os_tag(static_cast<pb::OsTypeEnum>(os_tag()));
    const std::string body = request.SerializeAsString();

    // The list is small: a server that trickles it is cut off at the whole request's deadline.
    m_connection->setDeadlineFactor(HQSSrvConnection::DefaultDeadlineFactor);
    std::string answer;
    const int status = query(hqs_api_update_fileinfos, body, answer, [](const std::string& error, int attempt) {
        return Poco::format("Retrieving update file info from HQS failed with exception: %s (Try %?d of 3)", error,
                            attempt);
    });
    if (status != 200) {
        m_socketLogger.error(Poco::format("Received management server error, HTTP response code: %?d", status));
        return false;
    }
    // The return value is not needed: the call is virtual and leaves its result in the member
    // tupleList, which the steps below work on.
    createTupleListFromRaw(answer);
    if (isBdKind(kind))
        cleanFilesNotInTupleList();
    evaluateTupleList();
    return true;
}

// An empty body selects GET, so a POST needs a non-empty one. Any status other than 200 is retried
// as well as an exception, without a pause between tries. The result belongs to the last try
// alone: 500, 503, then an exception returns 0. After a failure `answer` may still hold the body
// of an error reply, so callers must look at the status first.
int AUpdateSslSocketSession::query(const std::string& path, const std::string& body, std::string& answer,
                                   const std::function<std::string(const std::string&, int)>& failure)
{
    int status = 0;
    for (int attempt = 1; attempt <= Attempts && status != 200; ++attempt) {
        try {
            // Each request reads the token afresh from the connection file.
            HqsConnectWrapper wrapper(*m_connection);
            // Cleared for each try, so that bytes left by a failed one cannot end up in front of
            // the next answer.
            answer.clear();
            status = body.empty() ? wrapper.Get(path.c_str(), answer) : wrapper.Send(path.c_str(), body, answer);
        } catch (const std::exception& e) {
            status = 0;
            m_socketLogger.error(failure(e.what(), attempt));
        }
    }
    return status;
}

AUpdateBase::TupleList AUpdateSslSocketSession::createTupleListFromRaw(const std::string& raw)
{
    tupleList.clear();
    if (raw.empty()) {
        m_socketLogger.error("Failed to receive file list from HQS.");
        return tupleList;
    }
    try {
        // A list of more entries than a set may have is refused before it is decoded: its
        // bytes alone (up to the file bound) would decode into millions of objects.
        VELTRA::WireBudget::Limits limits;
        limits.entries = {{pb::UpdateFileInfosResp::descriptor()->full_name() + ".file_infos", m_maxListFiles}};
        const std::string refusal = VELTRA::WireBudget(limits).Walk(raw, *pb::UpdateFileInfosResp::descriptor());
        // An empty text means the answer keeps within the limits. On refusal the caller gets the
        // list emptied above, not the entries of an earlier call.
        if (!refusal.empty()) {
            failFile("Update file list received from HQS refused: " + refusal);
            return tupleList;
        }
        pb::UpdateFileInfosResp answer;
        if (!answer.ParseFromString(raw)) {
            m_socketLogger.error("Failed to parse update file list received from HQS.");
            return tupleList;
        }
        m_downloadPrefix.clear();
        for (int index = 0; index < answer.file_infos_size(); ++index) {
            const pb::UpdateFileInfosResp_FileInfo& info = answer.file_infos(index);
            const std::vector<std::string> parts = splitKeepingEmpty(info.name(), '/');
            if (parts.size() != 3) {
                m_socketLogger.error(Poco::format(
                    "Update file list entry contains invalid number of elements at index %?u: Expected 3, got %?u.",
                    index, parts.size()));
                continue;
            }
            // Set before the exclusion check, so even an excluded entry can supply the prefix.
            // With "a/b/c.dat" as the first three-part name, the prefix becomes "a/b/" and the
            // entry is stored as "c.dat"; the folders of later entries are not kept.
            if (m_downloadPrefix.empty())
                m_downloadPrefix = parts[0] + "/" + parts[1] + "/";
            if (std::find(m_excludedNames.begin(), m_excludedNames.end(), parts[2]) != m_excludedNames.end())
                continue;
            // The order is fixed: requestFile() reads the name at index 0 and the length, as
            // decimal text, at index 1. The checksum follows at index 2.
            tupleList.push_back({parts[2], std::to_string(info.length()), info.crc()});
        }
    } catch (const std::exception& e) {
        m_socketLogger.error(Poco::format("Exception parsing file list received from HQS: %s", std::string(e.what())));
        tupleList.clear();
    }
    return tupleList;
}

bool AUpdateSslSocketSession::requestFile()
{
    if (downloadQueue.empty() || !m_connection)
        return false;
    // A copy, because a reference into the queue would dangle as soon as the entry is popped.
    const Tuple tuple = downloadQueue.front();
    // The name comes from the server and becomes part of a local path, so it is checked before
    // anything is requested or written.
    if (tuple.size() < 3 || !IsPlainFileName(tuple[0])) {
        failFile(Poco::format("Update file name \"%s\" refused: not a plain file name.",
                              tuple.empty() ? std::string() : tuple[0]));
        return false;
    }
    const std::string path = hqs_api_udpate_file + m_downloadPrefix + tuple[0];
    // Files of hundreds of MiB come this way: each receive has its time-out, the run has
    // its byte bound and the client daemon's time limit.
    m_connection->setDeadlineFactor(0);
    std::string answer;
    const int status = query(path, std::string(), answer, [&path](const std::string& error, int attempt) {
        return Poco::format("Retrieving data for update file \"%s\" from HQS failed with exception: %s (Try %?d of 3)",
                            path, error, attempt);
    });
    // This return and the one for an unexpected empty answer leave the entry at the front of the
    // queue.
    if (status != 200)
        return false;
    // A file that arrived has left the queue, also when it was refused (the run then fails).
    if (!answer.empty()) {
        writeFile(answer, tuple);
        return true;
    }
    // Only a file listed as empty may arrive empty.
    if (tuple[1] != "0")
        return false;
    // A file listed with length 0 never passes through writeFile(), so an empty staged file is
    // installed in its place.
    try {
        StagedFile staged(localPath(tuple));
        installStaged(staged, tuple);
    } catch (const Poco::Exception& e) {
        failFile(Poco::format("Update file \"%s\" could not be stored: %s", tuple[0], e.displayText()));
    }
    // Reached after a storage error too, so the same entry is not requested again.
    downloadQueue.pop_front();
    return true;
}

// Worked example: the bytes 01 00 00 00 02 form the words 1 and 2. After the first, a = 1 and b =
// 1; after the second, a = 3 and b = 1 + 2 * 3 = 7, so the result is "10". An empty file gives
// "0", which keeps it distinct from the empty text for an unreadable one.
std::string AUpdateSslSocketSession::Checksum(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    // A multiple of 4, so only the last piece can end inside a word.
    char buffer[64 * 1024];
    // The last, short read sets the fail state but still delivers bytes, so gcount() decides how
    // much is processed and the stream is tested only afterwards.
    while (in) {
        in.read(buffer, sizeof buffer);
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t at = 0; at < got; at += 4) {
            std::uint32_t word = 0;
            for (std::size_t i = 0; i < 4 && at + i < got; ++i)
                word |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[at + i])) << (8 * i);
            // `a` must be updated before `b`, which uses the new sum; unsigned arithmetic supplies
            // the wrap-around at 2^32.
            a += word;
            b += word * a;
        }
    }
    // Reaching the end sets only the eof and fail bits; bad() singles out a real read error, whose
    // partial sum must not be returned.
    if (in.bad())
        return std::string();
    return std::to_string(static_cast<std::uint32_t>(a + b));
}

bool AUpdateSslSocketSession::isChecksumValid(const std::string& path, const std::string& expected) const
{
    const std::string sum = Checksum(path);
    // The test for an empty sum keeps an unreadable file from matching an entry listed without a
    // checksum.
    return !sum.empty() && sum == expected;
}

} // namespace VELTRA
