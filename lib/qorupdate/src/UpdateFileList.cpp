// The update-server session's file operations: fetching and reading the file list (plain
// or zipped XML), choosing the download addresses, streaming each queued file to disk and
// checking it by SHA-256.
#include "qorupdate/AUpdateSslSession.h"

#include "qorupdate/ZipUnpacker.h"

#include "vlavcommon/BoundedXmlParser.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/DigestEngine.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/SHA2Engine.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include <algorithm>
#include <fstream>
#include <optional>

namespace VELTRA {

namespace {

// Number of rounds for each queued file. Every round starts with an empty staged file.
constexpr int Attempts = 3;
const std::string HostPlaceholder = "%host%";
// The file that a zipped list holds.
const std::string ListInsideArchive = "upfilessha.xml";

// A dot before the last slash belongs to a folder: "v1.2/list" has no extension, while
// "list.xml.zip" yields "zip".
std::string extensionOf(const std::string& name)
{
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return name.substr(dot + 1);
}

// Completes addresses that begin with "//". Those already starting with "http", which covers
// "https" too, stay as they are.
std::string withScheme(const std::string& url)
{
    return url.compare(0, 4, "http") == 0 ? url : "https:" + url;
}

} // namespace

std::string AUpdateSslSession::completeUrl(std::string url) const
{
    url = withScheme(url);
    const auto at = url.find(HostPlaceholder);
    if (at != std::string::npos)
        url.replace(at, HostPlaceholder.size(), clientSession.host());
    return url;
}

// An empty string means that the file could not be opened or read. It cannot be confused with the
// digest of an empty file, which has 64 hex digits like any other.
std::string AUpdateSslSession::Sha256OfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
    char buffer[64 * 1024];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last block is usually short and sets the stream's fail state, so its bytes are
        // hashed before the loop tests the stream again.
        if (in.gcount() > 0)
            engine.update(buffer, static_cast<unsigned>(in.gcount()));
    }
    // Fail and eof are normal at the end of the file; only bad() signals a real read error.
    if (in.bad())
        return std::string();
    return Poco::DigestEngine::digestToHex(engine.digest());
}

bool AUpdateSslSession::isChecksumValid(const std::string& path, const std::string& expected) const
{
    try {
        const std::string digest = Sha256OfFile(path);
        // The comparison ignores case. An unreadable file never matches, not even when the
        // expected checksum is empty.
        return !digest.empty() && Poco::toUpper(digest) == Poco::toUpper(expected);
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("Exception while calculating checksum for file \"%s\": ", path) + e.what());
    }
    return false;
}

// Returns nothing on failure, so the caller can tell a broken archive from a list that is merely
// empty.
std::optional<std::string> AUpdateSslSession::unzipFileList(const std::string& archive)
{
    try {
        // A private folder of its own for every list: nobody else can plant or read
        // files there, and nothing of it stays behind.
        TemporaryFolder folder;
        const std::string archivePath = folder.path() + "/list.zip";
        const std::string content = folder.path() + "/content";
        {
            // The inner scope closes the archive before the unpacker opens it by name.
            std::ofstream out(archivePath, std::ios::binary);
            out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
            if (!out.flush())
                throw Poco::WriteFileException(archivePath);
        }
        // The limit for downloaded answers bounds the unpacked content too, so a small archive
        // cannot expand without end. The callback remembers the last member's name for the error
        // message below.
        ZipUnpacker::unpack(archivePath, content, m_limits.maxAnswerBytes,
                            [this](const std::string& member) { lastExtractedFile = member; });
        std::ifstream in(content + "/" + ListInsideArchive, std::ios::binary);
        if (!in) {
            m_logger.error(Poco::format("Error opening file for reading: %s", content + "/" + lastExtractedFile));
            return std::nullopt;
        }
        std::string list;
        char buffer[8192];
        // A short last block makes read() fail although bytes arrived, hence the second test. For
        // 10000 bytes the loop appends 8192 and then 1808.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            list.append(buffer, static_cast<std::size_t>(in.gcount()));
        return list;
    } catch (const Poco::Exception& e) {
        m_logger.error("Zipped update file list could not be unpacked: " + e.displayText());
    }
    return std::nullopt;
}

// Needs the updateInfo of a successful requestVersion() and a connected session. It fetches the
// list, unpacks it if zipped, fills tupleList, has it evaluated, and leaves the base address for
// requestFile() in downloadBaseUrl.
bool AUpdateSslSession::requestFileList()
{
    std::string listName;
    if (updateInfo.has_shaconfigfile()) {
        m_logger.information("has shaconfigfile");
        listBaseUrl = updateInfo.shadatadownloaduri();
        listName = updateInfo.shaconfigfile();
    } else {
        m_logger.information("no shaconfigfile");
        listBaseUrl = updateInfo.downloaduri();
        listName = fileList();
    }
    // Resolved once, before the query: a login during queryWithToken() may change the session's
    // host, but the list is still requested from this address, and confirm() returns to it.
    listBaseUrl = completeUrl(listBaseUrl);

    std::string answer = queryWithToken([&] { return listBaseUrl + listName; }, std::string());
    if (answer.empty()) {
        m_logger.error("Could not receive data from update server - response was empty.");
        return false;
    }
    if (extensionOf(listName) == "zip") {
        auto list = unzipFileList(answer);
        if (!list)
            return false;
        answer = std::move(*list);
    }
    createTupleListFromRaw(answer);
    // A prefix test: rfind with position 0 can match only at the start, as for "BD64".
    if (component().rfind("BD", 0) == 0)
        cleanFilesNotInTupleList();
    evaluateTupleList();

    // The same condition decides in requestFile() whether files are named by checksum, so the two
    // must be changed together.
    const bool byChecksum = updateInfo.has_shadatadownloaduri() && !updateInfo.shadatadownloaduri().empty();
    downloadBaseUrl = withScheme(byChecksum ? updateInfo.shadatadownloaduri() : updateInfo.downloaduri());
    const auto at = downloadBaseUrl.find(HostPlaceholder);
    if (at != std::string::npos) {
        downloadBaseUrl.replace(at, HostPlaceholder.size(), clientSession.host());
    } else if (!downloadQueue.empty()) {
        // An address without the placeholder names its own server, and the session has to move
        // there before the first download. With an empty queue no connection is made.
        try {
            clientSession.connectToHost(Poco::URI(downloadBaseUrl), m_limits.transferTimeout);
        } catch (const Poco::Exception& e) {
            m_logger.error(Poco::format("Invalid download address %s: %s", downloadBaseUrl, e.displayText()));
            return false;
        }
    }
    return true;
}

// Reads two layouts: a "filelist" element with "file" children, or "Updatefile" elements anywhere
// in the document. The filters for system and excluded names apply to the second only. Each entry
// holds name, size and checksum in that order, which requestFile() relies on by index.
AUpdateBase::TupleList AUpdateSslSession::createTupleListFromRaw(const std::string& raw)
{
    using Poco::XML::Element;
    tupleList.clear();
    if (raw.empty()) {
        m_logger.information("Update file list is empty.");
        return tupleList;
    }
    try {
        // A list nested deeper than any real one is refused before its DOM is built.
        Poco::AutoPtr<Poco::XML::Document> document = Veltra::BoundedXmlParser::Parse(raw);
        Element* root = document ? document->documentElement() : nullptr;
        // Caught below like a parser error, so it is logged and the caller gets an empty list.
        if (!root)
            throw Poco::DataFormatException("no document element");
        auto text = [](Element* element, const std::string& child) {
            Element* found = element->getChildElement(child);
            // A missing child gives an empty text, so an entry still has its three parts.
            return found ? found->innerText() : std::string();
        };
        if (Element* list = root->getChildElement("filelist")) {
            for (Poco::XML::Node* node = list->firstChild(); node; node = node->nextSibling()) {
                // The children also include the white space between elements, for which the cast
                // gives null.
                auto* file = dynamic_cast<Element*>(node);
                if (file && file->nodeName() == "file")
                    tupleList.push_back({file->getAttribute("name"), text(file, "size"), text(file, "sha")});
            }
        } else {
            Poco::AutoPtr<Poco::XML::NodeList> files = document->getElementsByTagName("Updatefile");
            for (unsigned long i = 0; i < files->length(); ++i) {
                // The cast needs no check, because getElementsByTagName yields elements only.
                auto* file = static_cast<Element*>(files->item(i));
                const std::string os = file->getAttribute("os");
                if (!os.empty() && os != _s_sOpSys)
                    continue;
                const std::string name = file->getAttribute("name");
                if (std::find(excludedFiles.begin(), excludedFiles.end(), name) != excludedFiles.end())
                    continue;
                tupleList.push_back({name, file->getAttribute("length"), file->getAttribute("sha")});
            }
        }
        m_logger.information(Poco::format("Update file list contains %z files.", tupleList.size()));
    } catch (const Poco::Exception& e) {
        m_logger.error("Error parsing update server XML: " + e.displayText());
    }
    return tupleList;
}

// Handles the front entry of downloadQueue. True means it was dealt with and removed, even if
// storing it failed, or that the run's byte allowance is spent. False means that the queue is
// empty, the entry is unusable, no temporary file could be made, or the server sent nothing
// usable.
bool AUpdateSslSession::requestFile()
{
    if (downloadQueue.empty())
        return false;
    const Tuple tuple = downloadQueue.front();
    if (tuple.empty() || tuple[0].empty()) {
        m_logger.warning("Filename was not set in the update file list.");
        return false;
    }
    // The name becomes part of a local path, so a name with folders in it must not get through.
    // The size test covers the accesses to tuple[1] and tuple[2] below.
    if (tuple.size() < 3 || !IsPlainFileName(tuple[0])) {
        failFile(Poco::format("Update file name \"%s\" refused: not a plain file name.", tuple[0]));
        return false;
    }
    std::string remote = tuple[0];
    if (updateInfo.has_shadatadownloaduri() && !updateInfo.shadatadownloaduri().empty()) {
        const std::string sha = Poco::toLower(tuple[2]);
        // Files stored by checksum lie in folders named after its first two digits: "AB12..." is
        // fetched as "ab/ab12....bin".
        remote = sha.substr(0, 2) + "/" + sha + ".bin";
    }
    std::string url = downloadBaseUrl + remote;
    try {
        url = Poco::URI(url).toString(); // escapes what a path may not hold
    } catch (const Poco::SyntaxException&) {
    }
    // A file larger than its list entry says can never match its checksum.
    Poco::UInt64 listed = 0;
    const std::uint64_t remaining = remainingRunBytes();
    if (remaining == 0) {
        failFile(Poco::format("Update file \"%s\" not fetched: the run has fetched all it may.", tuple[0]));
        // Nothing more can be fetched in this run, so the remaining entries are dropped as well.
        downloadQueue.clear();
        return true;
    }
    // Nor may it take more than the run may still fetch.
    const std::uint64_t bound = std::min<std::uint64_t>(
        Poco::NumberParser::tryParseUnsigned64(tuple[1], listed, ',')
            ? std::min<std::uint64_t>(listed, m_limits.maxDownloadBytes)
            : m_limits.maxDownloadBytes,
        remaining);

    for (int attempt = 0; attempt < Attempts; ++attempt) {
        // Declared inside the loop so that a failed round's partial file is removed by the
        // destructor before the next round starts.
        std::optional<StagedFile> staged;
        try {
            staged.emplace(localPath(tuple));
        } catch (const Poco::Exception& e) {
            failFile(Poco::format("Update file \"%s\" could not be stored: %s", tuple[0], e.displayText()));
            return false;
        }
        std::uint64_t received = 0;
        const auto status = clientSession.requestToStream(url, staged->stream(), bound, received);
        // An answer without any bytes counts as a failure and is tried again, even with status
        // 200.
        if (status == Poco::Net::HTTPResponse::HTTP_OK && received > 0) {
            try {
                installStaged(*staged, tuple);
            } catch (const Poco::Exception& e) {
                // Fetching again would not cure a local storage error, so the entry is still
                // removed and the queue moves on.
                failFile(Poco::format("Update file \"%s\" could not be stored: %s", tuple[0], e.displayText()));
            }
            downloadQueue.pop_front();
            return true;
        }
    }
    m_logger.error(Poco::format("No data received from server for update file \"%s\" with URL: %s", tuple[0],
                                downloadBaseUrl + remote));
    return false;
}

} // namespace VELTRA
