#pragma once
// What the management server's repository tells about its packages: the current
// repository version ("Release.xml") and the checksum entry of the macOS package of a
// version ("hqs_info.xml"). Both find the repository through the connection file.
#include <string>

namespace VELTRA {

class HqsWebInterfaceClient {
public:
    static const std::string RepositoryPath;  // "/veltra/hqs/download/linux/repo/"
    static const std::string ReleasePath;     // RepositoryPath + "Release.xml"

    // The text of the root's "version" child of "Release.xml"; empty on any failure.
    static std::string HqsRepoVersion();
    // The "name" of the entry below the "OS" element named "Darwin" whose "destination"
    // names the product package; empty when there is none.
    static std::string DarwinPackageChecksum(const std::string& version);

    // The two readers on a document already fetched.
    static std::string VersionFromRelease(const std::string& xml);
    static std::string ChecksumFromPackageInfo(const std::string& xml);
};

} // namespace VELTRA
