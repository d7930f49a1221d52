#pragma once
// Recording stand-ins for the package tools the updater runs ("pkgutil", "installer",
// "osascript"), written as shell scripts into a folder that tests put first on PATH.
// "pkgutil --pkg-info <id>" answers from a receipt folder (one file per installed package
// holding its version); "installer -pkg <file> -target <t>" installs a stand-in package:
// each line "<package id> <version>" of the file becomes a receipt. Every call is
// recorded with its arguments, and a copy of each installed file is kept.
#include <string>
#include <vector>

namespace VlUpdaterTesting {

class StandInTools {
public:
    // Below `folder`, which must exist.
    explicit StandInTools(const std::string& folder);

    // The folder to put first on PATH.
    const std::string& binFolder() const { return m_bin; }
    std::string pathWithTools() const;

    void setInstalled(const std::string& packageId, const std::string& version) const;
    std::string installedVersion(const std::string& packageId) const;
    // The installer stand-in ends with status 1 from now on.
    void failInstaller() const;

    struct Call {
        std::string uid;
        std::vector<std::string> arguments;
        bool credentialsInEnvironment = false;
    };
    std::vector<Call> installerCalls() const { return calls("installer"); }
    std::vector<Call> osascriptCalls() const { return calls("osascript"); }
    std::vector<Call> pkgutilCalls() const { return calls("pkgutil"); }
    // The contents of the files the installer stand-in installed, in order.
    std::vector<std::string> installedFiles() const;

private:
    std::vector<Call> calls(const std::string& tool) const;
    void writeScript(const std::string& name, const std::string& body) const;

    std::string m_folder;
    std::string m_bin;
    std::string m_receipts;
    std::string m_records;
};

// A stand-in package for StandInTools' installer: "<id> <version>\n".
std::string StandInPackage(const std::string& packageId, const std::string& version);

// One package line of a manifest.
struct ManifestPackage {
    std::string filename;
    std::string packageId;
    std::string sha256;
    std::string version;
};

// An update manifest with one "manifest" element for this machine's kernel name and
// hardware name, minimum OS version "1.0"; with `otherPlatform` first another element
// naming the same packages in a higher version for another system.
std::string ManifestFor(const std::vector<ManifestPackage>& packages, bool otherPlatform = false);

std::string ReadWholeFile(const std::string& path);

} // namespace VlUpdaterTesting
