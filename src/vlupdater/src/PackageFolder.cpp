#include "vlupdater/PackageFolder.h"

#include "vlupdater/UpdaterExceptions.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace VlUpdater {

namespace {

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

bool PackageFolder::IsPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

void PackageFolder::PrepareDownloadFolder(const std::string& folder)
{
    const std::string path = withoutTrailingSlash(folder);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        std::error_code error;
        std::filesystem::remove_all(path, error); // a link itself, never its target
        if (error)
            throw Poco::FileException(path, error.message());
    }
    if (::lstat(path.c_str(), &info) != 0) {
        Poco::File(Poco::Path(path).parent()).createDirectories();
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            throw Poco::CreateFileException(path, std::strerror(errno));
        if (::lstat(path.c_str(), &info) != 0)
            throw Poco::CreateFileException(path, std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode))
        throw Poco::CreateFileException(path, "not a folder");
    if (info.st_uid != ::geteuid())
        throw Poco::FileAccessDeniedException(path, "the download folder belongs to another user");
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        throw Poco::FileAccessDeniedException(path, std::strerror(errno));
}

PackageFolder::PackageFolder(const std::string& downloadFolder)
{
    std::string pattern = withoutTrailingSlash(downloadFolder) + "/run-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw Poco::CreateFileException(pattern, std::strerror(errno));
    m_path = pattern;
}

PackageFolder::~PackageFolder()
{
    Remove();
}

void PackageFolder::Remove()
{
    if (m_path.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
    if (error)
        Poco::Logger::get("SoftwareUpdate").error("Failed to remove %s: %s", m_path, error.message());
    m_path.clear();
}

std::string PackageFolder::PathFor(const std::string& fileName) const
{
    if (m_path.empty())
        throw Poco::IllegalStateException("the package folder was removed");
    if (!IsPlainName(fileName))
        throw Update::Exception::XmlParseException("Package file name is not a plain name");
    return m_path + "/" + fileName;
}

} // namespace VlUpdater
