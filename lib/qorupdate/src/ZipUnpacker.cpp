#include "qorupdate/ZipUnpacker.h"

#include "qorupdate/StagedFile.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/StringTokenizer.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipException.h>
#include <Poco/Zip/ZipStream.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace VELTRA {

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
    const Poco::Zip::ZipArchive zip(in);
    // Local headers without their central directory entries (or no members at all): a
    // cut-off archive or none.
    const auto headers = std::distance(zip.headerBegin(), zip.headerEnd());
    if (headers == 0 || headers != std::distance(zip.fileInfoBegin(), zip.fileInfoEnd()))
        throw Poco::Zip::ZipException("not a complete zip archive", archive);
    for (auto it = zip.headerBegin(); it != zip.headerEnd(); ++it) {
        if (!IsSafeMemberName(it->second.getFileName()))
            throw Poco::Zip::ZipException("refused member name", it->second.getFileName());
    }

    Poco::File(target).createDirectories();
    std::vector<std::string> members;
    std::uint64_t total = 0;
    for (auto it = zip.headerBegin(); it != zip.headerEnd(); ++it) {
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
