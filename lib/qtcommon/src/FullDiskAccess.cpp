#include "qtcommon/FullDiskAccess.h"

#include "vlavcommon/NumericVersion.h"
#include "vlavcommon/SystemInfoCollect.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <fstream>

namespace {

// Below the home folder except the first, which is absolute.
const char* const SystemProbe = "/Library/Preferences/com.apple.TimeMachine.plist";
const char* const HomeProbes[] = {
    "/Library/Application Support/CallHistoryTransactions",
    "/Library/Application Support/com.apple.TCC",
    "/Library/Application Support/AddressBook",
    "/Library/Application Support/CallHistoryDB",
    "/Library/IdentityServices",
    "/Library/Calendars",
    "/Library/Preferences/com.apple.AddressBook.plist",
    "/Library/Messages",
    "/Library/Mail",
    "/Library/Safari",
    "/Library/Suggestions",
    "/Library/Containers/com.apple.Safari",
    "/Library/PersonalizationPortrait",
    "/Library/Metadata/CoreSpotlight",
    "/Library/Cookies",
    "/Library/Caches/CloudKit/com.apple.Safari",
};

std::string HomeFolder()
{
    // Poco's home path ends with a separator; the probes begin with one.
    std::string home = Poco::Path::home();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

} // namespace

bool FullDiskAccess::IsAllowed(const std::string&)
{
    return IsAllowedOn(Veltra::ProgramInfo::CurrentLayout(), SystemInfoCollect::OsVersion(),
                       [] { return IsAllowedByFileCheck(); });
}

bool FullDiskAccess::IsAllowedOn(Veltra::ProgramInfo::Layout layout, const std::string& osVersion,
                                 const std::function<bool()>& probe)
{
    // Not macOS: no grant exists, and the system's version number means nothing here.
    if (layout != Veltra::ProgramInfo::Layout::MacOS)
        return true;
    // An unreadable version ("N/A") compares lower: no probe.
    if (NumericVersion::Compare(osVersion, FirstVersion) < 0)
        return true;
    return probe();
}

bool FullDiskAccess::IsAllowedByFileCheck() { return IsAllowedByFileCheck(HomeFolder(), IsReadableFile); }

bool FullDiskAccess::IsReadableFile(const std::string& path)
{
    std::ifstream file(path);
    return file.is_open();
}

std::vector<std::string> FullDiskAccess::ProbePaths(const std::string& home)
{
    std::vector<std::string> paths{SystemProbe};
    for (const char* probe : HomeProbes)
        paths.push_back(home + probe);
    return paths;
}

bool FullDiskAccess::IsAllowedByFileCheck(const std::string& home, const Opener& opener)
{
    int denied = 0;
    for (const auto& path : ProbePaths(home))
        if (Denied(path, opener))
            ++denied;
    return denied < DeniedThreshold;
}

bool FullDiskAccess::Denied(const std::string& path, const Opener& opener)
{
    bool isFile = false;
    try {
        Poco::File place(path);
        // A place whose permission bits forbid reading is not the grant's doing.
        if (!place.exists() || !place.canRead())
            return false;
        isFile = place.isFile();
        if (!isFile && !place.isDirectory())
            return false;
    } catch (...) {
        // Gone (or changed) between two looks: nothing was refused.
        return false;
    }
    if (isFile)
        return !opener(path);
    try {
        for (Poco::DirectoryIterator it(path), end; it != end; ++it) {
            if (it->isFile() && !opener(it->path()))
                return true;
        }
        return false;
    } catch (...) {
        // A listing that fails, or an entry that cannot be examined: the system refused.
        return true;
    }
}
