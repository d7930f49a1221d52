#pragma once
// What the package receipt database knows of an installed package, asked through the
// receipt tool "pkgutil" (with "grep" and "awk"), found on the search path. Where no
// receipt tool exists (Linux), every package counts as not installed.
#include <string>

class SoftwareInformation {
public:
    // The installed version; empty when unknown or not installed.
    static std::string Version(const std::string& packageId);
    static bool IsInstalled(const std::string& packageId);
};
