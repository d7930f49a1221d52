/*
 * Turns the text of an update manifest into a flat list of packages. FileInfoList() parses the
 * document, reads the platform attributes of each manifest element and copies them into every
 * package found directly below it. Any missing mandatory attribute raises XmlParseException and
 * ends the whole parse, so callers get a complete list or none.
 */
#include "vlupdater/UpdateFilesXMLParser.h"

#include "vlupdater/UpdaterExceptions.h"

#include "vlavcommon/BoundedXmlParser.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>

namespace VlUpdater::Update {

using Exception::XmlParseException;

namespace {

// The attribute's value; XmlParseException(`missing`) when it is absent (present and
// empty counts as present).
std::string required(const Poco::XML::Element* element, const std::string& name, const std::string& missing)
{
    if (!element->hasAttribute(name))
        throw XmlParseException(missing);
    return element->getAttribute(name);
}

} // namespace

// os_max is optional: when absent, osMax keeps what the caller passed in, which is an empty string
// in FileInfoList().
void UpdateFilesXMLParser::ParseManifestNode(const Poco::XML::Element* element, std::string& os, std::string& arch,
                                             std::string& osMin, std::string& osMax)
{
    os = required(element, "os", "No OS name");
    arch = required(element, "arch", "No architecture");
    osMin = required(element, "os_min", "No os minimal version");
    if (element->hasAttribute("os_max"))
        osMax = element->getAttribute("os_max");
}

UpdateFileInfo UpdateFilesXMLParser::ParsePackageNode(const Poco::XML::Element* element, const std::string& os,
                                                      const std::string& arch, const std::string& osMin,
                                                      const std::string& osMax)
{
    if (!element)
        throw XmlParseException("No XML");
    UpdateFileInfo info;
    info.filename = required(element, "filename", "No filename");
    info.package_id = required(element, "package_id", "No package id defined.");
    info.sha256 = required(element, "sha256", "No sha256");
    info.version = required(element, "version", "No version");
    info.os = os;
    info.os_min = osMin;
    info.os_max = osMax;
    info.arch = arch;
    return info;
}

std::vector<UpdateFileInfo> UpdateFilesXMLParser::FileInfoList(const std::string& text)
{
    if (text.empty())
        throw XmlParseException("Empty XML input");
    // A manifest nested deeper than any real one is refused before its DOM is built.
    Poco::AutoPtr<Poco::XML::Document> document = Veltra::BoundedXmlParser::Parse(text);
    if (!document)
        throw XmlParseException("Null pointer of xml document");
    // The element belongs to the document, so the AutoPtr above must stay alive as long as root
    // and the nodes below it are used.
    Poco::XML::Element* root = document->documentElement();
    if (!root)
        throw XmlParseException("can not find document root element");

    std::vector<UpdateFileInfo> result;
    // Finds manifest elements at any depth below the root, but not the root itself.
    Poco::AutoPtr<Poco::XML::NodeList> manifests = root->getElementsByTagName("manifest");
    for (unsigned long i = 0; i < manifests->length(); ++i) {
        auto* manifest = dynamic_cast<Poco::XML::Element*>(manifests->item(i));
        if (!manifest)
            throw XmlParseException("No manifest node");
        // Declared inside the loop so that an os_max from one manifest cannot carry over to the
        // next one that has none.
        std::string os, arch, osMin, osMax;
        ParseManifestNode(manifest, os, arch, osMin, osMax);
        for (Poco::XML::Node* child = manifest->firstChild(); child; child = child->nextSibling()) {
            // Skips the whitespace text and comments between elements, and makes the static_cast
            // below valid. The tag name is not looked at: each child element counts as a package.
            if (child->nodeType() != Poco::XML::Node::ELEMENT_NODE)
                continue;
            // The limit covers the packages of all manifests together. It is tested before the
            // push, so exactly MaxPackages entries are accepted and the next one throws.
            if (result.size() >= MaxPackages)
                throw XmlParseException("The manifest names more than " + std::to_string(MaxPackages) +
                                        " packages");
            result.push_back(
                ParsePackageNode(static_cast<Poco::XML::Element*>(child), os, arch, osMin, osMax));
        }
    }
    return result;
}

} // namespace VlUpdater::Update
