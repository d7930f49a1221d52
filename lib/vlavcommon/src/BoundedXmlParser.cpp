/*
 * Parses XML held in memory while limiting how deep its elements may nest, either to check it or
 * to build a DOM document. The work is done by a SAX reader whose static callbacks receive the
 * reader back from expat and pass each event on to whichever handlers are set. Handler exceptions
 * are held in the reader while expat unwinds and are thrown again once it has returned. CheckDepth
 * runs the reader with no handlers, so only the depth count and expat's own checks apply; Parse
 * attaches a DOM builder to the same reader.
 */
#include "vlavcommon/BoundedXmlParser.h"

#include <Poco/DOM/DOMBuilder.h>
#include <Poco/Exception.h>
#include <Poco/SAX/AttributesImpl.h>
#include <Poco/SAX/ContentHandler.h>
#include <Poco/SAX/DTDHandler.h>
#include <Poco/SAX/LexicalHandler.h>
#include <Poco/SAX/SAXException.h>
#include <Poco/SAX/XMLReader.h>

#include <expat.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>

namespace Veltra {

namespace {

// Given to expat when the parser is created, which makes it override any encoding the document
// declares for itself.
const char* const DocumentEncoding = "UTF-8";
// No namespace processing: the namespace and the local name of every name stay empty.
const Poco::XML::XMLChar* const NoName = "";
// The type reported for every attribute, whatever the document type declares for it.
const Poco::XML::XMLChar* const Cdata = "CDATA";

// A SAX reader over expat that parses a document held in memory in one call and reports
// to its handlers what POCO's parser reports to a DOM builder (elements with their
// attributes, text, CDATA sections, comments, processing instructions, the document type),
// without namespace processing. It stops at the first element nested deeper than the limit.
// Handlers may throw: expat is stopped and the exception goes on to the caller.
class WholeDocumentReader : public Poco::XML::XMLReader {
public:
    // The root element is level 1, so a limit of 1 allows only the root and a limit of 0 refuses
    // any element.
    explicit WholeDocumentReader(unsigned maxDepth) : m_maxDepth(maxDepth) {}

    void setEntityResolver(Poco::XML::EntityResolver*) override {}
    Poco::XML::EntityResolver* getEntityResolver() const override { return nullptr; }
    void setDTDHandler(Poco::XML::DTDHandler* handler) override { m_dtd = handler; }
    Poco::XML::DTDHandler* getDTDHandler() const override { return m_dtd; }
    void setContentHandler(Poco::XML::ContentHandler* handler) override { m_content = handler; }
    Poco::XML::ContentHandler* getContentHandler() const override { return m_content; }
    // An error handler is accepted and ignored: parse errors leave parseMemoryNP as exceptions.
    void setErrorHandler(Poco::XML::ErrorHandler*) override {}
    Poco::XML::ErrorHandler* getErrorHandler() const override { return nullptr; }

    // No namespace processing and no external entity, whatever is asked.
    void setFeature(const Poco::XML::XMLString&, bool) override {}
    bool getFeature(const Poco::XML::XMLString&) const override { return false; }
    void setProperty(const Poco::XML::XMLString&, const Poco::XML::XMLString&) override {}
    // The lexical handler is the one property kept; others are ignored without an error. The
    // pointer must have been a LexicalHandler* before it became void*, because the cast back
    // cannot adjust the address of an object with several bases.
    void setProperty(const Poco::XML::XMLString& property, void* value) override
    {
        if (property == PROPERTY_LEXICAL_HANDLER)
            m_lexical = static_cast<Poco::XML::LexicalHandler*>(value);
    }
    void* getProperty(const Poco::XML::XMLString& property) const override
    {
        return property == PROPERTY_LEXICAL_HANDLER ? m_lexical : nullptr;
    }

    // Only parseMemoryNP reads a document; both source forms throw.
    void parse(Poco::XML::InputSource*) override { throw Poco::NotImplementedException("parse from a source"); }
    void parse(const Poco::XML::XMLString&) override { throw Poco::NotImplementedException("parse from a source"); }

    // Either returns after the whole document was reported, or throws: the handler's own exception
    // if one failed, a SAXParseException if the text is malformed. On a throw, handlers may
    // already have received the start of the document.
    void parseMemoryNP(const char* xml, std::size_t size) override
    {
        // The owner frees the expat parser on every way out, exceptions included. m_parser only
        // borrows it for the callbacks during this call.
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(DocumentEncoding),
                                                                            &XML_ParserFree);
        if (!parser)
            throw Poco::OutOfMemoryException("no XML parser");
        m_parser = parser.get();
        // Cleared for each parse, so a reader whose last document was refused halfway does not
        // start with that depth or that exception.
        m_depth = 0;
        m_failure = nullptr;
        // expat passes this pointer to every callback, where Of turns it back into the reader.
        XML_SetUserData(m_parser, this);
        // Keeps expat from processing external parameter entities, the external part of a document
        // type among them.
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetElementHandler(m_parser, &StartElement, &EndElement);
        XML_SetCharacterDataHandler(m_parser, &Characters);
        XML_SetProcessingInstructionHandler(m_parser, &ProcessingInstruction);
        XML_SetCommentHandler(m_parser, &Comment);
        XML_SetCdataSectionHandler(m_parser, &StartCdata, &EndCdata);
        XML_SetDoctypeDeclHandler(m_parser, &StartDoctype, &EndDoctype);
        XML_SetNotationDeclHandler(m_parser, &NotationDecl);
        XML_SetUnparsedEntityDeclHandler(m_parser, &UnparsedEntityDecl);
        XML_SetSkippedEntityHandler(m_parser, &SkippedEntity);

        // Goes through Report like the callbacks do, so an exception from startDocument is stored
        // too; ok then starts false and expat is given nothing.
        Report([&] {
            if (m_content)
                m_content->startDocument();
        });
        // One call holds the whole document (expat counts in int; a larger one, which no
        // peer may send, goes in the largest pieces it takes).
        bool ok = m_failure == nullptr;
        // The body runs once even for size 0, so an empty text reaches expat as a final piece and
        // is reported as an error instead of passing as a document.
        do {
            const std::size_t piece = std::min<std::size_t>(size, INT_MAX);
            // The piece that equals what is left is marked final. For 3221225472 bytes the first
            // piece is 2147483647 and not final, the second is 1073741825 and final. Once ok is
            // false, XML_Parse is not called again.
            ok = ok && XML_Parse(m_parser, xml, static_cast<int>(piece), piece == size) == XML_STATUS_OK;
            xml += piece;
            size -= piece;
        } while (ok && size > 0);
        // Looked at before ok, because a stopped parser also makes XML_Parse fail, and its general
        // "aborted" error would hide the handler's exception.
        if (m_failure)
            std::rethrow_exception(m_failure);
        // The message and position are read while the parser is still alive; it is freed only as
        // the exception leaves this method.
        if (!ok)
            throw Poco::XML::SAXParseException(XML_ErrorString(XML_GetErrorCode(m_parser)), "", "",
                                               static_cast<int>(XML_GetCurrentLineNumber(m_parser)),
                                               static_cast<int>(XML_GetCurrentColumnNumber(m_parser)));
        // endDocument is reported only after a complete parse, and it may throw as well, hence the
        // second look at m_failure.
        Report([&] {
            if (m_content)
                m_content->endDocument();
        });
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    static WholeDocumentReader& Of(void* user) { return *static_cast<WholeDocumentReader*>(user); }

    // Runs one report to a handler; an exception stops the parser and is kept.
    template <typename Call>
    void Report(Call&& call)
    {
        // expat may still deliver a few callbacks after it was told to stop. They are dropped
        // here, so handlers see nothing after the failure and the first exception is the one kept.
        if (m_failure)
            return;
        try {
            call();
        } catch (...) {
            // The exception is stored because it must not travel through expat's C frames.
            // XML_FALSE makes the stop final, not a pause that could be resumed.
            m_failure = std::current_exception();
            XML_StopParser(m_parser, XML_FALSE);
        }
    }

    static void XMLCALL StartElement(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        WholeDocumentReader& self = Of(user);
        self.Report([&] {
            // With a limit of 2, the <c> in <a><b><c/> raises the depth to 3 and throws before the
            // handler hears of it. This comes before the handler check because CheckDepth sets no
            // handler and still needs the count.
            if (++self.m_depth > self.m_maxDepth)
                throw Poco::DataFormatException("XML document nested deeper than " + std::to_string(self.m_maxDepth) +
                                                " levels");
            if (!self.m_content)
                return;
            // Attributes the document type gives a default value come after the specified ones.
            const int specified = XML_GetSpecifiedAttributeCount(self.m_parser);
            Poco::XML::AttributesImpl list;
            // attributes holds names and values in turn and ends with a null name. The specified
            // count covers both entries of a pair, so it compares directly with i: two written
            // attributes give 4, and the pair at i = 4 is a default.
            for (int i = 0; attributes[i]; i += 2) // copied once, into the list, from expat's text
                list.addAttribute(NoName, NoName, attributes[i], Cdata, attributes[i + 1], i < specified);
            self.m_content->startElement("", "", name, list);
        });
    }

    static void XMLCALL EndElement(void* user, const XML_Char* name)
    {
        WholeDocumentReader& self = Of(user);
        self.Report([&] {
            // Leaving an element lowers the count, so siblings do not add up: <a><b/><b/></a>
            // reaches only 2.
            --self.m_depth;
            if (self.m_content)
                self.m_content->endElement("", "", name);
        });
    }

    static void XMLCALL Characters(void* user, const XML_Char* text, int length)
    {
        // The text is not null-terminated, so length alone bounds it. One run of text may arrive
        // in several calls.
        WholeDocumentReader& self = Of(user);
        self.Report([&] {
            if (self.m_content)
                self.m_content->characters(text, 0, length);
        });
    }

    static void XMLCALL ProcessingInstruction(void* user, const XML_Char* target, const XML_Char* data)
    {
        WholeDocumentReader& self = Of(user);
        self.Report([&] {
            if (self.m_content)
                self.m_content->processingInstruction(target, data ? data : "");
        });
    }

    static void XMLCALL Comment(void* user, const XML_Char* text)
    {
        WholeDocumentReader& self = Of(user);
        self.Report([&] {
            if (self.m_lexical) {
                // expat gives a comment as null-terminated text without a length, while the
                // handler wants one.
                const Poco::XML::XMLString comment(text);
                self.m_lexical->comment(comment.data(), 0, static_cast<int>(comment.size()));
            }
        });
    }

    static void XMLCALL StartCdata(void* user)
    {
        WholeDocumentReader& self = Of(user);
        self.Report([&] {
            if (self.m_lexical)
                self.m_lexical->startCDATA();
        });
    }

    static void XMLCALL EndCdata(void* user)
    {
        WholeDocumentReader& self = Of(user);
        self.Report([&] {
            if (self.m_lexical)
                self.m_lexical->endCDATA();
        });
    }

    static void XMLCALL StartDoctype(void* user, const XML_Char* name, const XML_Char* systemId,
                                     const XML_Char* publicId, int)
    {
        WholeDocumentReader& self = Of(user);
        self.Report([&] {
            // The two identifiers change places: expat gives system before public, the handler
            // takes public first. A missing one becomes an empty string.
            if (self.m_lexical)
                self.m_lexical->startDTD(name, publicId ? publicId : "", systemId ? systemId : "");
        });
    }

    static void XMLCALL EndDoctype(void* user)
    {
        WholeDocumentReader& self = Of(user);
        self.Report([&] {
            if (self.m_lexical)
                self.m_lexical->endDTD();
        });
    }

    static void XMLCALL NotationDecl(void* user, const XML_Char* name, const XML_Char*, const XML_Char* systemId,
                                     const XML_Char* publicId)
    {
        WholeDocumentReader& self = Of(user);
        self.Report([&] {
            if (!self.m_dtd)
                return;
            // A notation may lack either identifier, and the handler is told so by a null pointer.
            // The strings are locals, so the pointers hold only during the call.
            const Poco::XML::XMLString system(systemId ? systemId : ""), public_(publicId ? publicId : "");
            self.m_dtd->notationDecl(name, publicId ? &public_ : nullptr, systemId ? &system : nullptr);
        });
    }

    static void XMLCALL UnparsedEntityDecl(void* user, const XML_Char* name, const XML_Char*, const XML_Char* systemId,
                                           const XML_Char* publicId, const XML_Char* notation)
    {
        WholeDocumentReader& self = Of(user);
        self.Report([&] {
            if (!self.m_dtd)
                return;
            const Poco::XML::XMLString public_(publicId ? publicId : "");
            // Only the public identifier may be reported as missing, by a null pointer; the system
            // identifier is passed as text.
            self.m_dtd->unparsedEntityDecl(name, publicId ? &public_ : nullptr, systemId ? systemId : "",
                                           notation ? notation : "");
        });
    }

    static void XMLCALL SkippedEntity(void* user, const XML_Char* name, int)
    {
        WholeDocumentReader& self = Of(user);
        self.Report([&] {
            if (self.m_content)
                self.m_content->skippedEntity(name);
        });
    }

    const unsigned m_maxDepth;
    // The handlers are borrowed and not freed here; whoever sets them must keep them alive through
    // the parse. Each may be null, and its events are then dropped.
    Poco::XML::ContentHandler* m_content = nullptr;
    Poco::XML::DTDHandler* m_dtd = nullptr;
    Poco::XML::LexicalHandler* m_lexical = nullptr;
    XML_Parser m_parser = nullptr;
    // The number of elements open at this point of the parse.
    unsigned m_depth = 0;
    // The first exception of the current parse; while it is set, Report does nothing.
    std::exception_ptr m_failure;
};

} // namespace

// Returns normally only if the text is well formed and within the limit, and throws otherwise, so
// malformed text is refused here too.
void BoundedXmlParser::CheckDepth(const std::string& text, unsigned maxDepth)
{
    WholeDocumentReader reader(maxDepth);
    reader.parseMemoryNP(text.data(), text.size());
}

Poco::AutoPtr<Poco::XML::Document> BoundedXmlParser::Parse(const std::string& text, unsigned maxDepth)
{
    // One pass: the reader refuses the first element below the limit before the builder
    // sees it, and the builder frees what it built so far.
    WholeDocumentReader reader(maxDepth);
    // The builder holds a reference to the reader and registers itself as its handlers, so the
    // reader has to be declared first and outlive it.
    Poco::XML::DOMBuilder builder(reader);
    return Poco::AutoPtr<Poco::XML::Document>(builder.parseMemoryNP(text.data(), text.size()));
}

} // namespace Veltra
