#pragma once
// From macOS 10.15 on, the system volume's user data is also reachable below
// "/System/Volumes/Data", so a walk of "/" would meet every user file twice. The scan
// task and the file counter keep that folder out of a walk unless a scan path names it.
// On every other system the gate is closed.
#include "vlavcommon/ProgramInfo.h"

#include <set>
#include <string>

namespace VELTRA {

class MacOSDataVolume {
public:
    static const std::string Folder; // "/System/Volumes/Data"

    // True on macOS 10.15 or later (the running system).
    static bool NeedExcludePathFix();
    // The same decision for a given layout and operating-system version.
    static bool NeedExcludePathFix(Veltra::ProgramInfo::Layout layout, const std::string& osVersion);

    // Adds Folder to `excluded` when `needed` and no scan path contains its text.
    static void AddExclusion(bool needed, const std::set<std::string>& scanPaths, std::set<std::string>& excluded);
};

} // namespace VELTRA
