#include "vlavcommon/BoundedXmlParser.h"

#include "testing/NestedXml.h"

#include <Poco/DOM/Attr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/DOM/ProcessingInstruction.h>
#include <Poco/Exception.h>
#include <Poco/SAX/SAXException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <dlfcn.h>
#include <expat.h>

namespace {

// How often the XML library has been handed a piece of a document to parse.
std::atomic<int> g_pieces{0};

} // namespace

// Counts the pieces and hands each on to the library (XML_Parse of this program stands in
// for the library's, also for POCO's calls).
extern "C" enum XML_Status XML_Parse(XML_Parser parser, const char* text, int length, int isFinal)
{
    using Real = enum XML_Status (*)(XML_Parser, const char*, int, int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "XML_Parse"));
    ++g_pieces;
    return real(parser, text, length, isFinal);
}

namespace {

using Veltra::BoundedXmlParser;

std::string Nested(unsigned depth)
{
    return VeltraTesting::NestedXml(static_cast<int>(depth), "x");
}

TEST(BoundedXmlParser, ReadsADocumentUpToTheLimit)
{
    const auto document = BoundedXmlParser::Parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><filelist><file name=\"b\xc3\xa4.vdb\"><size>12</size>"
        "</file></filelist><!-- a comment --></root>");
    ASSERT_TRUE(document);
    Poco::XML::Element* file = document->documentElement()->getChildElement("filelist")->getChildElement("file");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getAttribute("name"), "b\xc3\xa4.vdb");
    EXPECT_EQ(file->getChildElement("size")->innerText(), "12");
    EXPECT_EQ(BoundedXmlParser::Parse(Nested(BoundedXmlParser::MaxDepth))->documentElement()->innerText(), "x");
    // Siblings do not add up: only the nesting counts.
    std::string wide = "<r>";
    for (int i = 0; i < 1000; ++i)
        wide += Nested(BoundedXmlParser::MaxDepth - 1);
    EXPECT_NO_THROW(BoundedXmlParser::Parse(wide + "</r>"));
}

TEST(BoundedXmlParser, RefusesADeeperDocumentBeforeItsDomIsBuilt)
{
    struct Case {
        unsigned depth;
        unsigned limit;
    };
    // The last one would overflow the stack when its DOM is freed.
    for (const Case& c : {Case{BoundedXmlParser::MaxDepth + 1, BoundedXmlParser::MaxDepth}, Case{4, 3},
                          Case{180000, BoundedXmlParser::MaxDepth}}) {
        SCOPED_TRACE(c.depth);
        EXPECT_THROW(BoundedXmlParser::Parse(Nested(c.depth), c.limit), Poco::DataFormatException);
        EXPECT_THROW(BoundedXmlParser::CheckDepth(Nested(c.depth), c.limit), Poco::DataFormatException);
    }
    // Never closed: refused all the same, before the parser reaches the end.
    const std::string deep = VeltraTesting::NestedXml();
    EXPECT_THROW(BoundedXmlParser::Parse(deep.substr(0, deep.size() / 2)), Poco::DataFormatException);
}

// The tree as callers see it: each node's type, name and value, elements with their
// attributes, one node a line, indented by depth.
std::string Shape(Poco::XML::Node* node, int depth = 0)
{
    std::string shape = std::string(2 * depth, ' ') + std::to_string(node->nodeType()) + " " + node->nodeName() +
                        " [" + node->nodeValue() + "]";
    if (Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = node->attributes()) {
        for (unsigned long i = 0; i < attributes->length(); ++i)
            shape += " " + attributes->item(i)->nodeName() + "=" + attributes->item(i)->nodeValue();
    }
    shape += "\n";
    for (Poco::XML::Node* child = node->firstChild(); child; child = child->nextSibling())
        shape += Shape(child, depth + 1);
    return shape;
}

// The documents the programs read, and what such documents may hold besides, come out
// as POCO's own DOM parser builds them.
TEST(BoundedXmlParser, BuildsTheDocumentPocosParserBuilds)
{
    for (const char* text : {
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><filelist><file name=\"b\xc3\xa4.vdb\"><size>12</size>"
             "<sha>ab</sha></file></filelist></root>",
             "<Updatefiles>\n  <Updatefile name=\"a.vdb\" os=\"linux\" length=\"3\" sha=\"x\"/>\n</Updatefiles>\n",
             "<!DOCTYPE r [<!ENTITY who \"world\">]><r a='1' b=\"&lt;&who;&gt;\">hello &who; &amp; <![CDATA[<raw>]]>"
             "<!-- note --><?tool run it?>tail</r>",
             "<r>\r\nline\r\n<e/>&#x41;&#66;</r>",
         }) {
        SCOPED_TRACE(text);
        Poco::XML::DOMParser poco;
        Poco::AutoPtr<Poco::XML::Document> expected = poco.parseString(text);
        EXPECT_EQ(Shape(BoundedXmlParser::Parse(text)), Shape(expected));
    }
}

// A token far longer than the pieces a parser is usually handed (an attribute value, a
// comment, a processing instruction, text, a CDATA section) is read whole and right.
TEST(BoundedXmlParser, ReadsLongTokensWhole)
{
    const std::string big(4 << 20, 'v');
    const std::string text = "<r a=\"" + big + "\"><!--" + big + "--><?pi " + big + "?><t>" + big + "</t><![CDATA[" +
                             big + "]]></r>";
    const auto document = BoundedXmlParser::Parse(text);
    Poco::XML::Element* root = document->documentElement();
    EXPECT_EQ(root->getAttribute("a"), big);
    Poco::XML::Node* comment = root->firstChild();
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->nodeType(), Poco::XML::Node::COMMENT_NODE);
    EXPECT_EQ(comment->nodeValue(), big);
    Poco::XML::Node* instruction = comment->nextSibling();
    ASSERT_TRUE(instruction);
    EXPECT_EQ(instruction->nodeType(), Poco::XML::Node::PROCESSING_INSTRUCTION_NODE);
    EXPECT_EQ(static_cast<Poco::XML::ProcessingInstruction*>(instruction)->data(), big);
    EXPECT_EQ(root->getChildElement("t")->innerText(), big);
    ASSERT_TRUE(root->lastChild());
    EXPECT_EQ(root->lastChild()->nodeType(), Poco::XML::Node::CDATA_SECTION_NODE);
    EXPECT_EQ(root->lastChild()->nodeValue(), big);
    BoundedXmlParser::CheckDepth(text);
}

// The library reads a token that is not complete yet again from its start with every
// piece it is handed, so a document handed over in pieces of a fixed size costs time
// quadratic in the length of its longest token (half a minute for 16 MiB). Handed over in
// one piece, every byte is read once: the number of pieces does not grow with the size.
TEST(BoundedXmlParser, HandsTheDocumentToTheXmlLibraryInOnePiece)
{
    for (const std::size_t bytes : {std::size_t{64} << 10, std::size_t{4} << 20}) {
        SCOPED_TRACE(bytes);
        const std::string text = "<list><file name=\"" + std::string(bytes, 'a') + "\"/><!--" +
                                 std::string(bytes, 'c') + "--></list>";
        g_pieces = 0;
        BoundedXmlParser::Parse(text);
        EXPECT_EQ(g_pieces, 1) << "pieces handed over to parse the document";
        g_pieces = 0;
        BoundedXmlParser::CheckDepth(text);
        EXPECT_EQ(g_pieces, 1) << "pieces handed over to check its depth";
    }
}

TEST(BoundedXmlParser, ADocumentThatDoesNotParseThrowsTheParsersException)
{
    for (const char* text : {"", "<a>", "<a></b>", "not xml", "<a><b></a></b>"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(BoundedXmlParser::Parse(text), Poco::XML::SAXParseException);
    }
}

} // namespace
