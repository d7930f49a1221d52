/*
 * Turns one stored scan result line into a small XML document and returns it as text.
 * ObjectContainer parses the line, the parsed fields are copied into a Poco DOM tree under one
 * root element, and a DOMWriter serialises that tree with the caller's options.
 */
#include "vlavcommon/ScanResultXml.h"

#include "vlavcommon/ObjectContainer.h"

#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/Text.h>

#include <sstream>

namespace VELTRA {

std::string ScanResultXml::Document(const std::string& path, const std::string& resultLine,
                                    const std::string& stateElement, int writerOptions)
{
    const auto object = ObjectContainer::ScanResult::fromString(path, resultLine, false);
    // A line that does not parse ends here with an empty string and no document.
    if (!object)
        return {};
    Poco::XML::AutoPtr<Poco::XML::Document> document = new Poco::XML::Document;
    // The AutoPtr takes over the reference that createElement returns, while appendChild takes one
    // of its own, so a node in the tree outlives the local pointer.
    Poco::XML::AutoPtr<Poco::XML::Element> root = document->createElement("object");
    document->appendChild(root);
    const auto addText = [&](Poco::XML::Element* parent, const std::string& name, const std::string& text) {
        Poco::XML::AutoPtr<Poco::XML::Element> element = document->createElement(name);
        Poco::XML::AutoPtr<Poco::XML::Text> node = document->createTextNode(text);
        element->appendChild(node);
        parent->appendChild(element);
    };
    addText(root, "filename", object->filePath());
    // The state stands in for findings: an object with two findings gets two result elements and
    // no state element.
    if (object->count() == 0)
        addText(root, stateElement, std::to_string(static_cast<int>(object->state())));
    for (std::size_t i = 0; i < object->count(); ++i) {
        const auto& finding = object->at(i);
        Poco::XML::AutoPtr<Poco::XML::Element> result = document->createElement("result");
        addText(result, "engine", finding.engine());
        addText(result, "name", finding.name());
        addText(result, "virus", finding.virus());
        root->appendChild(result);
    }
    if (!object->md5().empty())
        addText(root, "md5", object->md5());
    if (!object->timeStamp().empty())
        addText(root, "timestamp", object->timeStamp());
    std::ostringstream text;
    Poco::XML::DOMWriter writer;
    writer.setOptions(writerOptions);
    writer.writeNode(text, document);
    return text.str();
}

} // namespace VELTRA
