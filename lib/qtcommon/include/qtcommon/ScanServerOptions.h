#pragma once
// The options an on-demand scan writes into the scan server's profile "SOD" before it
// scans: the nine "common." keys with their value texts, made from the user's on-demand
// profile and the paths the walk leaves out. A std::map keeps them in the order the
// requests go out (ascending key, case-sensitive).
//
// The size limits go out in bytes (ScanProfileSetting::MaxFileSizeBytes and its kin).
#include "vlavclientintf/ScanProfileSetting.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ScanServerOptions {
public:
    static std::map<std::string, std::string> FromProfile(const VELTRA::ScanProfileSetting& profile,
                                                          const std::vector<std::string>& exclusions);
};
