#pragma once
// One installable package as an update manifest lists it (file name, package id, SHA-256
// and version, with the platform of its "manifest" element), or, built by the package
// selection, one installed package with the facts of this machine.
#include <string>

namespace VlUpdater::Update {

struct UpdateFileInfo {
    std::string filename;
    std::string package_id;
    std::string sha256;
    std::string version;
    std::string os;
    std::string os_min;
    std::string os_max;
    std::string arch;

    bool operator==(const UpdateFileInfo&) const = default;
};

} // namespace VlUpdater::Update
