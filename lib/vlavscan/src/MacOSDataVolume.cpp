/*
 * Decides from layout and system version whether a scan must leave out the macOS data volume, and
 * adds that folder to the exclusions unless a scan path already names it.
 */
#include "vlavscan/MacOSDataVolume.h"

#include "vlavcommon/NumericVersion.h"
#include "vlavcommon/SystemInfoCollect.h"

namespace VELTRA {

const std::string MacOSDataVolume::Folder = "/System/Volumes/Data";

bool MacOSDataVolume::NeedExcludePathFix()
{
    const auto layout = Veltra::ProgramInfo::CurrentLayout();
    // Elsewhere the version is the distribution's, which means nothing against "10.15".
    if (layout != Veltra::ProgramInfo::Layout::MacOS)
        return false;
    return NeedExcludePathFix(layout, SystemInfoCollect::OsVersion());
}

bool MacOSDataVolume::NeedExcludePathFix(Veltra::ProgramInfo::Layout layout, const std::string& osVersion)
{
    return layout == Veltra::ProgramInfo::Layout::MacOS && NumericVersion::Compare(osVersion, "10.15") >= 0;
}

void MacOSDataVolume::AddExclusion(bool needed, const std::set<std::string>& scanPaths,
                                   std::set<std::string>& excluded)
{
    if (!needed)
        return;
    // One scan path with the folder's text anywhere in it, such as /System/Volumes/Data/Users,
    // keeps the exclusion out for the whole set, so what was asked for is still scanned.
    for (const std::string& path : scanPaths) {
        if (path.find(Folder) != std::string::npos)
            return;
    }
    excluded.insert(Folder);
}

} // namespace VELTRA
