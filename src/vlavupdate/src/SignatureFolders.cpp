// The signature folders of an engine: the engine reads its signatures at one fixed path,
// a relative symbolic link to the active versioned folder beside it ("bdav" ->
// "bdav7.90002"). A finished download becomes the next versioned folder, the link is
// switched to it, the folder before it stays for a rollback and older ones are removed.
#include "vlavupdate/QORUpdate.h"

#include "vlavcommon/InfoMap.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

Poco::Logger& folderLogger()
{
    return Poco::Logger::get("qorupdate");
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The parent folder of `path`, ending in "/".
std::string parentOf(const std::string& path)
{
    const std::string clean = withoutTrailingSlashes(path);
    const auto slash = clean.rfind('/');
    return slash == std::string::npos ? std::string("./") : clean.substr(0, slash + 1);
}

std::string lastComponent(const std::string& path)
{
    const std::string clean = withoutTrailingSlashes(path);
    const auto slash = clean.rfind('/');
    return slash == std::string::npos ? clean : clean.substr(slash + 1);
}

// Exists, following a symbolic link: a link whose target is gone counts as absent.
bool existsThrough(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::path(path), error);
}

// Anything at the path itself, a dangling link included.
bool presentAt(const std::string& path)
{
    std::error_code error;
    return fs::symlink_status(fs::path(path), error).type() != fs::file_type::not_found && !error;
}

} // namespace

std::list<std::string> QORUpdate::SignaturePathList(const std::string& link)
{
    std::vector<std::string> folders;
    std::error_code error;
    for (fs::directory_iterator it(parentOf(link), error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_directory(typeError) || it->is_symlink(typeError))
            continue;
        const std::string path = it->path().string();
        if (path.find(link) != std::string::npos)
            folders.push_back(path);
    }
    std::sort(folders.begin(), folders.end());
    return std::list<std::string>(folders.begin(), folders.end());
}

bool QORUpdate::CreateSymbolicLink(const std::string& folder, const std::string& link)
{
    // A file or link standing there goes; a real folder cannot be unlinked and stays.
    ::unlink(withoutTrailingSlashes(link).c_str());
    const std::string parent = parentOf(folder);
    const int directory = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        folderLogger().error(Poco::format("Could not get a file descriptor for path: %s", parent));
        return false;
    }
    // The link holds the bare folder name, so it resolves beside itself wherever the
    // installation root lies.
    const std::string name = lastComponent(folder);
    const int result = ::symlinkat(name.c_str(), directory, withoutTrailingSlashes(link).c_str());
    const int failure = errno;
    ::close(directory);
    if (result != 0) {
        folderLogger().error(Poco::format("Could not create a symbolic link from \"%s\" to \"%s\": %s", name, link,
                                    std::string(std::strerror(failure))));
        return false;
    }
    return true;
}

bool QORUpdate::UpdateSignatureSymbolicLink(const std::string& folder, const std::string& link)
{
    if (fs::path(withoutTrailingSlashes(folder)).lexically_normal() ==
        fs::path(withoutTrailingSlashes(link)).lexically_normal()) {
        folderLogger().error("Source path is same as the link path. Won't update it.");
        return false;
    }
    if (existsThrough(link)) {
        // remove_all removes a symbolic link itself, never what it points to.
        std::error_code error;
        fs::remove_all(fs::path(withoutTrailingSlashes(link)), error);
        if (error)
            folderLogger().error(Poco::format("Failed to remove symbolic link \"%s\": %s", link, error.message()));
    }
    if (!CreateSymbolicLink(folder, link)) {
        folderLogger().error(Poco::format("Failed to create symbolic link from \"%s\" to \"%s\".", folder, link));
        return false;
    }
    return true;
}

std::string QORUpdate::SignatureVersion(const std::string& baseFile)
{
    const VELTRA::InfoMap info = VELTRA::InfoMap::fromIniFile(baseFile, "BASE");
    std::string version = info.count("Version") ? info.at("Version") : std::string();
    const auto blank = version.find(' ');
    if (blank != std::string::npos)
        version.erase(0, blank + 1);
    return version;
}

bool QORUpdate::IsValidVersionName(const std::string& version)
{
    return !version.empty() && std::all_of(version.begin(), version.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

std::string QORUpdate::ActiveSignatureFolder(const std::string& link)
{
    const std::string path = withoutTrailingSlashes(link);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error)
        return std::string();
    if (fs::is_directory(status))
        return path;
    if (!fs::is_symlink(status) || !existsThrough(path))
        return std::string();
    const fs::path target = fs::read_symlink(path, error);
    if (error)
        return std::string();
    return target.is_absolute() ? target.string() : (fs::path(parentOf(path)) / target).lexically_normal().string();
}

std::string QORUpdate::BackupVdb(const std::string& link, const std::string& source, const std::string& baseFile)
{
    const std::string version = SignatureVersion(source + "/" + baseFile);
    // The version comes with the download: only a plain name may extend the link's path,
    // and an empty one would make the new folder the link itself.
    if (!IsValidVersionName(version)) {
        folderLogger().error(Poco::format("Signature version \"%s\" of \"%s\" cannot name a signature folder; the current "
                                    "signatures stay active.",
                                    version, source));
        return std::string();
    }
    const std::string newFolder = withoutTrailingSlashes(link) + version;
    const std::string previous = ActiveSignatureFolder(link);

    // A folder of that name (the same version installed again, perhaps the active one)
    // is put aside under a name no signature-folder list matches, and removed only once
    // the new one is in place.
    std::string aside;
    if (presentAt(newFolder)) {
        aside = parentOf(newFolder) + "." + lastComponent(newFolder) + ".replaced";
        std::error_code error;
        fs::remove_all(aside, error);
        fs::rename(newFolder, aside, error);
        if (error) {
            folderLogger().error(Poco::format("Failed to remove signature directory \"%s\": %s", newFolder, error.message()));
            return std::string();
        }
    }
    auto putBack = [&] {
        if (aside.empty())
            return;
        std::error_code error;
        fs::rename(aside, newFolder, error);
        if (error)
            folderLogger().error(Poco::format("Failed to restore signature directory \"%s\": %s", newFolder, error.message()));
    };

    folderLogger().information(Poco::format("backup the path %s to %s ", source, newFolder));
    std::error_code renameError;
    fs::rename(withoutTrailingSlashes(source), newFolder, renameError);
    if (renameError) {
        folderLogger().error(
            Poco::format("Failed to rename \"%s\" to \"%s\": %s", source, newFolder, renameError.message()));
        putBack();
        return std::string();
    }

    if (UpdateSignatureSymbolicLink(newFolder, link)) {
        if (!aside.empty()) {
            std::error_code error;
            fs::remove_all(aside, error);
            if (error)
                folderLogger().error(Poco::format("Failed to remove signature directory \"%s\": %s", aside, error.message()));
        }
        return newFolder;
    }

    // The link could not be switched: back to the folder that was active, when it still
    // exists (a real folder at the link's place is gone by now; the new set then stays).
    const bool previousKept =
        !previous.empty() && previous != withoutTrailingSlashes(link) && (previous == newFolder || existsThrough(previous));
    if (previousKept) {
        std::error_code error;
        fs::remove_all(newFolder, error);
        putBack();
        CreateSymbolicLink(previous, link);
    }
    folderLogger().error(Poco::format("The signature link \"%s\" could not be switched to \"%s\".", link, newFolder));
    return std::string();
}

void QORUpdate::CleanBackup(const std::string& link, const std::string& keep, unsigned long count)
{
    std::list<std::string> folders = SignaturePathList(link);
    // The folder in use is never removed as a surplus backup; only a deliberate removal
    // of every folder (count 0) takes it too.
    const std::string active = count > 0 ? ActiveSignatureFolder(link) : std::string();
    while (folders.size() > count) {
        const std::string first = folders.front();
        folders.pop_front();
        if (first == keep || (!active.empty() && fs::path(first) == fs::path(active)))
            continue;
        if (!existsThrough(first))
            continue;
        std::error_code error;
        fs::remove_all(first, error);
        if (error)
            folderLogger().error(Poco::format("Failed to delete old signature directory \"%s\": %s", first, error.message()));
    }
}

bool QORUpdate::SignatureRollback(const std::string& link, const std::string& failed)
{
    if (failed.empty()) {
        folderLogger().error("No failed signature directory given; nothing is rolled back.");
        return false;
    }
    if (SignaturePathList(link).size() < 2)
        return true;
    if (existsThrough(link)) {
        std::error_code error;
        fs::remove_all(fs::path(withoutTrailingSlashes(link)), error);
        if (error) {
            folderLogger().error(Poco::format("Failed to remove symbolic link \"%s\": %s", link, error.message()));
            return false;
        }
    }
    if (existsThrough(failed)) {
        std::error_code error;
        fs::remove_all(failed, error);
        if (error) {
            folderLogger().error(Poco::format("Failed to remove file \"%s\": %s", failed, error.message()));
            return false;
        }
    }
    const std::list<std::string> remaining = SignaturePathList(link);
    if (remaining.empty())
        return false;
    return UpdateSignatureSymbolicLink(remaining.back(), link);
}
