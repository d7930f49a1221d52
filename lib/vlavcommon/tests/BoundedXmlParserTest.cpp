#include "vlavcommon/BoundedXmlParser.h"

#include "testing/NestedXml.h"

#include <Poco/DOM/Element.h>
#include <Poco/Exception.h>
#include <Poco/SAX/SAXException.h>

#include <gtest/gtest.h>

#include <string>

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

TEST(BoundedXmlParser, ADocumentThatDoesNotParseThrowsTheParsersException)
{
    for (const char* text : {"", "<a>", "<a></b>", "not xml", "<a><b></a></b>"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(BoundedXmlParser::Parse(text), Poco::XML::SAXParseException);
    }
}

} // namespace
