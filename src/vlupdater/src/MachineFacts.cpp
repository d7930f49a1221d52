/*
 * Collects system name, architecture and version from uname, and on macOS takes the version from
 * SystemInfoCollect.
 */
#include "vlupdater/MachineFacts.h"

#include "vlavcommon/SystemInfoCollect.h"

#include <sys/utsname.h>

namespace VlUpdater {

// Keeps the leading digits and dots without a trailing dot: "5.15.0-91-generic" gives "5.15.0",
// and "6.1.x" gives "6.1".
std::string MachineFacts::LeadingVersion(const std::string& release)
{
    const auto end = release.find_first_not_of("0123456789.");
    std::string version = release.substr(0, end);
    while (!version.empty() && version.back() == '.')
        version.pop_back();
    return version;
}

MachineFacts MachineFacts::Current()
{
    MachineFacts facts;
    struct utsname names {};
    if (::uname(&names) == 0) {
        facts.os = names.sysname;
        facts.arch = names.machine;
        facts.osVersion = LeadingVersion(names.release);
    }
    // On Darwin uname reports the kernel's release, not the macOS version, so that value is
    // replaced; "N/A" becomes empty.
    if (facts.os == "Darwin") {
        facts.osVersion = SystemInfoCollect::OsVersion();
        if (facts.osVersion == "N/A")
            facts.osVersion.clear();
    }
    return facts;
}

} // namespace VlUpdater
