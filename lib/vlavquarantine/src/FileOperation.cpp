#include "vlavquarantine/FileOperation.h"

#include "FileDescriptor.h"
#include "QuarantineFolder.h"

#include "vlavquarantine/Quarantine.h"

#include "vlavcommon/AVClientSocket.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

namespace {

const std::string CureProfile = "CURING";
// Root writes the quarantine; everyone may list it (the GUI reads the information files).
constexpr mode_t FolderMode = S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;

// The path with "." and ".." components resolved and without repeated or trailing
// separators; relative paths stay relative.
std::string Normalised(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result = !path.empty() && path.front() == '/' ? "/" : "";
    for (size_t n = 0; n < parts.size(); ++n)
        result += (n ? "/" : "") + parts[n];
    return result;
}

// Creates a folder and its missing parents with the given mode.
bool CreateFolders(const std::string& path, mode_t mode)
{
    const std::string normal = Normalised(path);
    for (size_t slash = normal.find('/', 1);; slash = normal.find('/', slash + 1)) {
        const std::string part = normal.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat status;
    return ::stat(normal.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

FileOperation::FileOperation(const std::string& quarantineFolder, const Requester& requester,
                             const std::string& scanServerSocket)
    : m_folder(quarantineFolder),
      m_requester(requester),
      m_scanServerSocket(scanServerSocket),
      m_logger(Poco::Logger::get("AVClient.FileOperation"))
{
}

bool FileOperation::PrepareFolder(bool replaceNonFolder)
{
    // Without the trailing separator, which would make a file there look absent.
    const std::string folder = Normalised(m_folder);
    struct stat status;
    if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return true;
    const bool present = ::lstat(folder.c_str(), &status) == 0;
    if (present && !replaceNonFolder)
        return false;
    if (present) {
        // Something that is not a folder lies where the quarantine belongs.
        if (::unlink(folder.c_str()) != 0 || !CreateFolders(folder, FolderMode)) {
            m_logger.error(Poco::format("can not create quarantinePathCheck path due to %s.", ErrnoText(errno)));
            return false;
        }
        return true;
    }
    if (!CreateFolders(folder, FolderMode)) {
        m_logger.error(Poco::format("quarantinePathCheck path can not be created due to %s", ErrnoText(errno)));
        return false;
    }
    return true;
}

bool FileOperation::execCureFile(const std::map<std::string, std::string>& cureParameters, std::string& file,
                                 std::string& virusName, std::string& profileId)
{
    const std::string original = file;
    if (!execCopyToQuarantine(file, virusName, profileId))
        return false;
    m_logger.information(Poco::format("FileOperation::execCureFile file= %s", original));
    bool cured = false;
    try {
        AVClientSocket client(m_scanServerSocket);
        client.newprofile(CureProfile);
        auto parameters = cureParameters;
        parameters.insert_or_assign("common.Disinfect", std::string(1, '1'));
        client.setValue(parameters, CureProfile);
        const auto result = client.scan(original, CureProfile);
        cured = result && result->state() == ObjectContainer::ScanResult::CURED;
    } catch (const std::exception&) {
        m_logger.error(Poco::format("FileOperation::execCureFile exception while curing file: %s", original));
    }
    if (cured) {
        std::string entryProfile;
        execDeleteFileInQuarantine(file, entryProfile);
        return true;
    }
    execDeleteFile(original);
    return false;
}

bool FileOperation::execCopyToQuarantine(std::string& file, const std::string& virusName, const std::string& profileId)
{
    struct stat status;
    if (::lstat(file.c_str(), &status) != 0) {
        m_logger.error(Poco::format("File %s does not exist", file));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        m_logger.error(Poco::format("%s is not regular file", file));
        return false;
    }
    return PrepareFolder(false) && Quarantined(file, virusName, profileId, true);
}

bool FileOperation::execMoveToQuarantine(std::string& file, const std::string& virusName, const std::string& profileId)
{
    if (m_folder.empty()) {
        m_logger.error("Path to quarantinePathCheck not configured");
        return false;
    }
    return PrepareFolder(true) && Quarantined(file, virusName, profileId, false);
}

bool FileOperation::Quarantined(std::string& file, const std::string& virusName, const std::string& profileId,
                                bool copy)
{
    Quarantine quarantine(m_folder, m_requester, m_scanServerSocket);
    quarantine.VirusName(virusName);
    const bool done = quarantine.quarantine(file, copy, profileId);
    // The content path, also of an entry that could not be made.
    file = quarantine.TargetFileName();
    return done;
}

bool FileOperation::execDeleteFile(const std::string& file)
{
    const std::string base = BaseName(file);
    FileDescriptor parent(::open(DirName(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent)
        return false;
    FileDescriptor opened(::openat(parent.get(), base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!opened || ::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (!m_requester.MayWrite(status)) {
        m_logger.warning(Poco::format("%s can not be written to or modified", file));
        return false;
    }
    // Remove the name only while it still leads to the file judged.
    struct stat now;
    if (::fstatat(parent.get(), base.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != status.st_dev ||
        now.st_ino != status.st_ino) {
        m_logger.error(Poco::format("Failed to remove %s due to %s", file, std::string("a file replaced meanwhile")));
        return false;
    }
    if (::unlinkat(parent.get(), base.c_str(), 0) != 0) {
        m_logger.error(Poco::format("Failed to remove %s due to %s", file, ErrnoText(errno)));
        return false;
    }
    m_logger.information(Poco::format("* file %s was removed successfully ", file));
    return true;
}

bool FileOperation::execDeleteFileInQuarantine(const std::string& contentPath, std::string& profileId)
{
    if (m_folder.empty()) {
        m_logger.error("qpath is not set");
        return false;
    }
    const std::string name = BaseName(contentPath);
    if (contentPath.find('/') == std::string::npos || Normalised(DirName(contentPath)) != Normalised(m_folder) ||
        name.empty() || name == "." || name == ".." || contentPath.back() == '/')
        return false;
    const std::string entryPath = m_folder + name;

    Quarantine quarantine(m_folder, m_requester, m_scanServerSocket);
    quarantine.TargetFileName(name);
    quarantine.LoadOriginalFileInfo(entryPath);
    profileId = quarantine.ProfileID();
    if (!m_requester.IsRoot()) {
        const auto attributes = quarantine.FileAttribute();
        if (!m_requester.MayWrite(attributes.userId, attributes.groupId, attributes.mode)) {
            m_logger.warning(Poco::format("%s can not be written to or modified", entryPath));
            return false;
        }
    }
    m_logger.information(Poco::format("execDeleteFileInQuarantine file: %s", contentPath));

    QuarantineFolder folder(m_folder);
    const std::string info = name + ".ifo";
    if (folder.Exists(info) && !folder.Remove(info))
        m_logger.error(Poco::format("Removing metadata file failed: %s", ErrnoText(errno)));
    if (!folder.IsRegularFile(name)) {
        m_logger.error(Poco::format("target file %s", contentPath));
        return false;
    }
    if (!folder.Remove(name)) {
        m_logger.error(Poco::format("Removing File %s failed due to %s", contentPath, ErrnoText(errno)));
        return false;
    }
    folder.Sync();
    m_logger.information(Poco::format("* File %s successfully deleted from Quarantine *", contentPath));
    return true;
}

bool FileOperation::execRestoreFromQuarantine(const std::string& contentPath, std::string& profileId)
{
    if (m_folder.empty() || contentPath.empty()) {
        m_logger.error("qpath or filepath not set");
        return false;
    }
    Quarantine quarantine(m_folder, m_requester, m_scanServerSocket);
    quarantine.TargetFileName(BaseName(contentPath));
    const bool done = quarantine.Restore();
    profileId = quarantine.ProfileID();
    if (done)
        m_logger.information(Poco::format("File %s successfully moved back from quarantine", contentPath));
    else
        m_logger.error(Poco::format("Failed to move %s back from quarantine", contentPath));
    return done;
}

bool FileOperation::execCureFileRestoreFromQuarantine(const std::map<std::string, std::string>& cureParameters,
                                                      const std::string& contentPath, std::string& profileId)
{
    if (m_folder.empty() || contentPath.empty()) {
        m_logger.error("qpath or filepath not set");
        return false;
    }
    Quarantine quarantine(m_folder, m_requester, m_scanServerSocket);
    quarantine.TargetFileName(BaseName(contentPath));
    const bool done = quarantine.CureRestore(cureParameters);
    profileId = quarantine.ProfileID();
    if (done)
        m_logger.error(Poco::format("File %s successfully moved back from quarantine *", contentPath));
    return done;
}

} // namespace VELTRA
