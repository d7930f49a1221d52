#pragma once
// Reads an update manifest: any document element, below it (at any depth) "manifest"
// elements with the platform attributes "os", "arch", "os_min" (required) and "os_max",
// and in each of them one child element per package with "filename", "package_id",
// "sha256" and "version" (required). Only presence is checked; values are taken as
// written. Every defect throws Update::Exception::XmlParseException (a syntax error
// leaves as the XML parser's own exception); no partial list is returned. A manifest
// that names more than MaxPackages packages (a real one names a handful) is a defect too:
// each package costs receipt queries, and may cost a download and an installation.
#include "vlupdater/UpdateFileInfo.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Poco::XML {
class Element;
}

namespace VlUpdater::Update {

class UpdateFilesXMLParser {
public:
    static constexpr std::size_t MaxPackages = 100;

    // The packages in document order.
    static std::vector<UpdateFileInfo> FileInfoList(const std::string& text);

    static void ParseManifestNode(const Poco::XML::Element* element, std::string& os, std::string& arch,
                                  std::string& osMin, std::string& osMax);
    static UpdateFileInfo ParsePackageNode(const Poco::XML::Element* element, const std::string& os,
                                           const std::string& arch, const std::string& osMin,
                                           const std::string& osMax);
};

} // namespace VlUpdater::Update
