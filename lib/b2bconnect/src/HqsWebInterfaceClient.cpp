/*
 * Finds out which version the repository server offers and which checksum belongs to its Darwin
 * package. Fetch turns every failure it catches into an empty string, and the two parsing methods
 * take text alone, so they work without a server. HqsRepoVersion and DarwinPackageChecksum join
 * the two halves; an empty result means that nothing usable was found.
 */
#include "b2bconnect/HqsWebInterfaceClient.h"

#include "b2bconnect/HqsConfigFile.h"
#include "b2bconnect/HqsConnectHelper.h"

#include "vlavcommon/BoundedXmlParser.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Attr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/DOM/NodeFilter.h>
#include <Poco/DOM/NodeIterator.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Logger.h>

namespace VELTRA {

const std::string HqsWebInterfaceClient::RepositoryPath = "/veltra/hqs/download/linux/repo/";
// Built from RepositoryPath, which must stay defined above it: constants in one source file are
// initialised in the order of their definitions.
const std::string HqsWebInterfaceClient::ReleasePath = RepositoryPath + "Release.xml";

namespace {

const std::string ProductPackage = "VELTRA-ZizadedudSolutions.pkg";

// The document alone (no external entity is fetched), refused before its DOM is built
// when it is nested deeper than any real one.
Poco::AutoPtr<Poco::XML::Document> Parse(const std::string& xml)
{
    return Veltra::BoundedXmlParser::Parse(xml);
}

std::string Fetch(const std::string& path)
{
    try {
        // Throws when the file names no server at all; the handlers below log that and give an
        // empty text.
        const auto address = HqsConnectHelper::RepositoryServerAddress(HqsConfigFile::Path());
        return HqsConnectHelper::FetchFileFromServer(address, path);
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("HqsConnectHelper").error("No repository server: " + e.displayText());
    } catch (const std::exception& e) {
        Poco::Logger::get("HqsConnectHelper").error(std::string("No repository server: ") + e.what());
    }
    return {};
}

} // namespace

std::string HqsWebInterfaceClient::VersionFromRelease(const std::string& xml)
{
    if (xml.empty())
        return {};
    try {
        Poco::AutoPtr<Poco::XML::Document> document = Parse(xml);
        Poco::XML::Element* root = document->documentElement();
        // Only a direct child of the root counts, not a version element nested deeper.
        Poco::XML::Element* version = root ? root->getChildElement("version") : nullptr;
        return version ? version->innerText() : std::string();
    } catch (...) {
        return {};
    }
}

std::string HqsWebInterfaceClient::ChecksumFromPackageInfo(const std::string& xml)
{
    // Declared outside the try so that the return after the handler can reach it; a document that
    // does not parse gives the empty string.
    std::string pending;
    try {
        Poco::AutoPtr<Poco::XML::Document> document = Parse(xml);
        Poco::XML::NodeIterator walk(document, Poco::XML::NodeFilter::SHOW_ELEMENT);
        for (Poco::XML::Node* node = walk.nextNode(); node; node = walk.nextNode()) {
            // The cast holds because the iterator is limited to elements.
            auto* os = static_cast<Poco::XML::Element*>(node);
            if (os->nodeName() != "OS" || !os->hasAttribute("name") || os->getAttribute("name") != "Darwin")
                continue;
            for (Poco::XML::Node* child = os->firstChild(); child; child = child->nextSibling()) {
                if (child->nodeType() != Poco::XML::Node::ELEMENT_NODE || !child->hasAttributes())
                    continue;
                // attributes() hands over a map that the caller must release, which the AutoPtr
                // does.
                Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = child->attributes();
                for (unsigned long i = 0; i < attributes->length(); ++i) {
                    Poco::XML::Node* attribute = attributes->item(i);
                    if (attribute->nodeName() == "name") {
                        // The name attribute carries the checksum and is remembered until a
                        // destination decides on it, so name has to come before destination. An
                        // element with name "ab12" and a destination ending in the product package
                        // returns "ab12".
                        pending = attribute->nodeValue();
                    } else if (attribute->nodeName() == "destination") {
                        if (attribute->nodeValue().find(ProductPackage) != std::string::npos)
                            return pending;
                        // This name belongs to another package and must not be returned for a
                        // later match.
                        pending.clear();
                    }
                }
            }
        }
    } catch (...) {
    }
    return pending;
}

std::string HqsWebInterfaceClient::HqsRepoVersion() { return VersionFromRelease(Fetch(ReleasePath)); }

std::string HqsWebInterfaceClient::DarwinPackageChecksum(const std::string& version)
{
    // Version "1.2.3" leads to "/veltra/hqs/download/linux/repo/1.2.3/hqs_info.xml".
    const std::string body = Fetch(RepositoryPath + version + "/hqs_info.xml");
    return body.empty() ? std::string() : ChecksumFromPackageInfo(body);
}

} // namespace VELTRA
