#include "qorupdate/ZipUnpacker.h"

#include "qorupdate/StagedFile.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/StringTokenizer.h>
#include <Poco/Zip/SkipCallback.h>
#include <Poco/Zip/ZipArchiveInfo.h>
#include <Poco/Zip/ZipException.h>
#include <Poco/Zip/ZipFileInfo.h>
#include <Poco/Zip/ZipLocalFileHeader.h>
#include <Poco/Zip/ZipStream.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

namespace VELTRA {

namespace {

using Headers = std::map<std::string, Poco::Zip::ZipLocalFileHeader>;

// Bytes from the read position to the end of the stream (the position is kept).
std::uint64_t bytesLeft(std::istream& in)
{
    const std::streamoff at = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(at);
    return at < 0 || end < at ? 0 : static_cast<std::uint64_t>(end - at);
}

// The members' local headers, read as the zip library's own reader does, record by record
// from the start, each member's data skipped, its place taken from its central directory
// entry. One thing differs: the library trusts the size a ZIP64 end record declares for an
// allocation before it reads anything of what the record holds, so a damaged record (a size
// past the end of the file) made it throw std::bad_alloc, or take that much memory. Here
// such a record refuses the archive before the library reads it.
Headers readHeaders(std::istream& in, const std::string& archive, std::size_t& directoryEntries)
{
    Headers headers;
    std::map<std::string, bool> listed;
    Poco::Zip::SkipCallback skip;
    bool directoryEnded = false;
    while (in.good() && !in.eof()) {
        char signature[Poco::Zip::ZipCommon::HEADER_SIZE] = {};
        in.read(signature, sizeof signature);
        if (in.eof())
            break;
        if (std::memcmp(signature, Poco::Zip::ZipLocalFileHeader::HEADER, sizeof signature) == 0) {
            Poco::Zip::ZipLocalFileHeader header(in, true, skip);
            if (!headers.emplace(header.getFileName(), header).second)
                throw Poco::Zip::ZipException("member found twice", header.getFileName());
        } else if (std::memcmp(signature, Poco::Zip::ZipFileInfo::HEADER, sizeof signature) == 0) {
            Poco::Zip::ZipFileInfo info(in, true);
            if (!listed.emplace(info.getFileName(), true).second)
                throw Poco::Zip::ZipException("member listed twice", info.getFileName());
            if (auto found = headers.find(info.getFileName()); found != headers.end())
                found->second.setStartPos(static_cast<std::streamoff>(info.getOffset()));
        } else if (std::memcmp(signature, Poco::Zip::ZipArchiveInfo::HEADER, sizeof signature) == 0) {
            Poco::Zip::ZipArchiveInfo end(in, true);
            directoryEnded = true;
        } else if (std::memcmp(signature, Poco::Zip::ZipArchiveInfo64::HEADER, sizeof signature) == 0) {
            // The record's size counts what follows the size itself.
            unsigned char size[8] = {};
            in.read(reinterpret_cast<char*>(size), sizeof size);
            std::uint64_t declared = 0;
            for (int i = 7; i >= 0; --i)
                declared = (declared << 8) | size[i];
            if (!in || declared > bytesLeft(in))
                throw Poco::Zip::ZipException("damaged zip archive: its ZIP64 end record declares " +
                                                  std::to_string(declared) + " bytes, more than the archive holds",
                                              archive);
            in.seekg(-static_cast<std::streamoff>(sizeof size), std::ios::cur);
            Poco::Zip::ZipArchiveInfo64 end(in, true);
            directoryEnded = true;
        } else {
            throw Poco::Zip::ZipException(directoryEnded ? "garbage after the central directory" : "not a zip archive",
                                          archive);
        }
    }
    directoryEntries = listed.size();
    return headers;
}

// Reads and unpacks the archive; see ZipUnpacker::unpack.
std::vector<std::string> unpackMembers(std::ifstream& in, const std::string& archive, const std::string& target,
                                       std::uint64_t maxTotalBytes, const ZipUnpacker::EntryHandler& onEntry);

} // namespace

bool ZipUnpacker::IsSafeMemberName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos)
        return false;
    Poco::StringTokenizer parts(name, "/");
    for (const std::string& part : parts) {
        if (part == "..")
            return false;
    }
    return true;
}

std::vector<std::string> ZipUnpacker::unpack(const std::string& archive, const std::string& target,
                                             std::uint64_t maxTotalBytes, const EntryHandler& onEntry)
{
    std::ifstream in(archive, std::ios::binary);
    if (!in)
        throw Poco::OpenFileException(archive);
    try {
        return unpackMembers(in, archive, target, maxTotalBytes, onEntry);
    } catch (const Poco::Exception&) {
        throw;
    } catch (const std::exception& e) {
        // Some damage makes the zip library fail with an exception of the standard library:
        // a damaged archive all the same.
        throw Poco::Zip::ZipException("damaged zip archive (" + std::string(e.what()) + ")", archive);
    }
}

namespace {

std::vector<std::string> unpackMembers(std::ifstream& in, const std::string& archive, const std::string& target,
                                       std::uint64_t maxTotalBytes, const ZipUnpacker::EntryHandler& onEntry)
{
    std::size_t listed = 0;
    const Headers headers = readHeaders(in, archive, listed);
    // Local headers without their central directory entries (or no members at all): a
    // cut-off archive or none.
    if (headers.empty() || headers.size() != listed)
        throw Poco::Zip::ZipException("not a complete zip archive", archive);
    for (const auto& [name, header] : headers) {
        if (!ZipUnpacker::IsSafeMemberName(name))
            throw Poco::Zip::ZipException("refused member name", name);
    }

    Poco::File(target).createDirectories();
    std::vector<std::string> members;
    std::uint64_t total = 0;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const Poco::Zip::ZipLocalFileHeader& header = it->second;
        const std::string name = header.getFileName();
        const std::string destination = target + "/" + name;
        if (header.isDirectory()) {
            Poco::File(destination).createDirectories();
        } else {
            const auto slash = destination.rfind('/');
            Poco::File(destination.substr(0, slash)).createDirectories();
            StagedFile staged(destination);
            in.clear();
            Poco::Zip::ZipInputStream data(in, header, true);
            char buffer[8192];
            while (data) {
                data.read(buffer, sizeof buffer);
                const auto n = static_cast<std::size_t>(data.gcount());
                if (n == 0)
                    break;
                total += n;
                if (maxTotalBytes != 0 && total > maxTotalBytes)
                    throw Poco::Zip::ZipException("archive unpacks to more than the allowed size", archive);
                staged.stream().write(buffer, static_cast<std::streamsize>(n));
            }
            if (data.bad())
                throw Poco::Zip::ZipException("member could not be read", name);
            staged.commit();
        }
        members.push_back(name);
        if (onEntry)
            onEntry(name);
    }
    return members;
}

} // namespace

TemporaryFolder::TemporaryFolder(const std::string& prefix)
{
    std::string pattern = Poco::Path::temp() + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw Poco::CreateFileException(pattern, std::strerror(errno));
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    try {
        Poco::File(m_path).remove(true);
    } catch (const Poco::Exception&) {
    }
}

} // namespace VELTRA
