#include "vlavcommon/BoundedXmlParser.h"

#include <Poco/DOM/DOMParser.h>
#include <Poco/Exception.h>
#include <Poco/SAX/DefaultHandler.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/SAX/XMLReader.h>

namespace Veltra {

namespace {

const char* const Encoding = "UTF-8";

// Counts open elements while the parser reads; stops the read at the first element
// below the limit.
class DepthCounter : public Poco::XML::DefaultHandler {
public:
    explicit DepthCounter(unsigned maxDepth) : m_maxDepth(maxDepth) {}

    void startElement(const Poco::XML::XMLString&, const Poco::XML::XMLString&, const Poco::XML::XMLString&,
                      const Poco::XML::Attributes&) override
    {
        if (++m_depth > m_maxDepth)
            throw Poco::DataFormatException("XML document nested deeper than " + std::to_string(m_maxDepth) +
                                            " levels");
    }
    void endElement(const Poco::XML::XMLString&, const Poco::XML::XMLString&, const Poco::XML::XMLString&) override
    {
        --m_depth;
    }

private:
    const unsigned m_maxDepth;
    unsigned m_depth = 0;
};

template <typename Parser>
void WithoutExternalEntities(Parser& parser)
{
    parser.setEncoding(Encoding);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
}

} // namespace

void BoundedXmlParser::CheckDepth(const std::string& text, unsigned maxDepth)
{
    Poco::XML::SAXParser parser;
    WithoutExternalEntities(parser);
    DepthCounter counter(maxDepth);
    parser.setContentHandler(&counter);
    parser.parseString(text);
}

Poco::AutoPtr<Poco::XML::Document> BoundedXmlParser::Parse(const std::string& text, unsigned maxDepth)
{
    CheckDepth(text, maxDepth);
    Poco::XML::DOMParser parser;
    WithoutExternalEntities(parser);
    return Poco::AutoPtr<Poco::XML::Document>(parser.parseString(text));
}

} // namespace Veltra
