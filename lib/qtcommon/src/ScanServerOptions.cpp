/*
 * Turns a scan profile and a list of excluded paths into the text options that ScanThread sends to
 * the scan server one by one and also keeps for itself.
 */
#include "qtcommon/ScanServerOptions.h"

std::map<std::string, std::string> ScanServerOptions::FromProfile(const VELTRA::ScanProfileSetting& profile,
                                                                  const std::vector<std::string>& exclusions)
{
    // Joined without a trailing comma: "/proc" and "/sys" give "/proc,/sys", and an empty list
    // gives an empty value.
    std::string excluded;
    for (const auto& path : exclusions) {
        if (!excluded.empty())
            excluded += ',';
        excluded += path;
    }
    // Only 1 and 2 select a single engine; 0, 3 or another value ends up as "all".
    const int engines = static_cast<int>(profile.UseEngines());
    const int fileTypes = static_cast<int>(profile.FileTypes());
    return {
        {"common.Disinfect", "0"},
        {"common.Engines", engines == 1 ? "EngineA" : engines == 2 ? "EngineB" : "all"},
        {"common.ExcludePaths", excluded},
        // Odd: program files only; even: every file.
        {"common.FileTypes", fileTypes % 2 != 0 ? "exec" : "all"},
        {"common.Heuristic", profile.HeuristicEnabled() ? "1" : "0"},
        {"common.MaxArchiveSize", std::to_string(profile.MaxArchiveSizeBytes())},
        {"common.MaxFileSize", std::to_string(profile.MaxFileSizeBytes())},
        {"common.ScanArchives", profile.CheckArchivesEnabled() ? "1" : "0"},
        {"common.Skipable", "False"},
    };
}
