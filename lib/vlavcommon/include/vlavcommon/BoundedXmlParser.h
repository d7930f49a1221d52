#pragma once
// Reads an XML document that comes from outside (an update server's file list or
// manifest, the management server's release documents) into POCO's DOM, refusing a
// document nested deeper than a small limit before a node below the limit is made. POCO's
// DOM frees its nodes recursively, one stack frame per level, so a document of a few
// hundred thousand nested elements (half a megabyte of "<a>") would overflow the stack when
// the document goes; the documents these programs read are three or four levels deep. No
// external entity is fetched.
//
// The document is handed to the XML library (expat) in one piece. POCO's own parser hands
// it over 4 KiB at a time, and expat reads a token that is not complete yet again from its
// start with every piece, so one long token (an attribute value, a comment) cost time
// quadratic in its length: half a minute for 16 MiB. In one piece every byte is read once.
// POCO's DOM builder builds the document as POCO's DOM parser does, except that names are
// taken as written (no namespace processing): callers find elements and attributes by the
// names the documents use.
#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>

#include <string>

namespace Veltra {

class BoundedXmlParser {
public:
    static constexpr unsigned MaxDepth = 32;

    // The document of `text` (read as UTF-8). Throws Poco::DataFormatException for a
    // document nested deeper than `maxDepth` elements, and Poco::XML::SAXParseException
    // (with the XML library's message, line and column) for one that does not parse.
    static Poco::AutoPtr<Poco::XML::Document> Parse(const std::string& text, unsigned maxDepth = MaxDepth);

    // Throws Poco::DataFormatException when `text` nests elements deeper than `maxDepth`
    // (the parser's exception when it does not parse as far as that).
    static void CheckDepth(const std::string& text, unsigned maxDepth = MaxDepth);
};

} // namespace Veltra
