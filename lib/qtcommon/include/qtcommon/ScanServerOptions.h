#pragma once
// The options an on-demand scan writes into the scan server's profile "SOD" before it
// scans: the nine "common." keys with their value texts, made from the user's on-demand
// profile and the paths the walk leaves out. A std::map keeps them in the order the
// requests go out (ascending key, case-sensitive).
//
// The profile keeps its size limits in kilobytes, the scan server wants bytes; the
// product is formed in 64 bits, so limits of 2 GiB and more are written as they are
// instead of wrapping (and a limit beyond what 64 bits hold becomes the largest one).
#include "vlavclientintf/ScanProfileSetting.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ScanServerOptions {
public:
    static std::map<std::string, std::string> FromProfile(const VELTRA::ScanProfileSetting& profile,
                                                          const std::vector<std::string>& exclusions);
    // Kilobytes as bytes, saturating at the largest 64-bit value.
    static std::uint64_t KilobytesToBytes(std::uint64_t kilobytes);
};
