#pragma once
// FullDiskAccess: whether the running application may open the protected places of the
// user's home folder (mail, messages, calendars, contacts, browser data, ...). macOS from
// 10.14 on refuses an application without the user's grant to open those files or list
// those folders while their permission bits allow it; the probe tries them and counts the
// refusals. Other systems have no such grant: there the answer is always yes.
#include "vlavcommon/ProgramInfo.h"

#include <functional>
#include <string>
#include <vector>

class FullDiskAccess {
public:
    // The application counts as allowed while fewer probes than this are denied.
    static constexpr int DeniedThreshold = 4;
    // The first macOS version with the grant.
    static constexpr const char* FirstVersion = "10.14";

    // Opens a file for reading and closes it at once; false when that fails.
    using Opener = std::function<bool(const std::string&)>;

    // The question of the GUI (`application` names the asker; the answer does not
    // depend on it).
    static bool IsAllowed(const std::string& application);
    // The probe over the protected places of the current user's home folder.
    static bool IsAllowedByFileCheck();
    static bool IsReadableFile(const std::string& path);

    // The same decisions with the system, its version, the home folder and the file
    // opener given (the stand-in layer the tests drive).
    static bool IsAllowedOn(Veltra::ProgramInfo::Layout layout, const std::string& osVersion,
                            const std::function<bool()>& probe);
    static bool IsAllowedByFileCheck(const std::string& home, const Opener& opener);
    // The protected places, in probe order.
    static std::vector<std::string> ProbePaths(const std::string& home);

private:
    // True when the place at `path` was denied (at most one per place).
    static bool Denied(const std::string& path, const Opener& opener);
};
