#include "vlavclientcli/CmdScanner.h"

#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/ObjectContainer.h"

#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/Text.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>
#include <Poco/XML/XMLWriter.h>

#include <sstream>

namespace VELTRA {

namespace {

const std::string Rule(40, '=');

} // namespace

CmdScanner::CmdScanner(std::ostream& out, std::string daemonSocket, const Timings& timings)
    : ScanTask(timings), m_out(out), m_daemonSocket(std::move(daemonSocket))
{
}

CmdScanner::~CmdScanner() = default;

void CmdScanner::ProfileName(const std::string& name) { ScanTask::ProfileName(name); }

void CmdScanner::setXML(bool xml)
{
    m_xml = xml;
    if (xml)
        m_quiet = true;
}

std::string CmdScanner::jobId() const { return profileName() + "-" + runId(); }

std::uint64_t CmdScanner::scannedCount() const
{
    const auto c = counts();
    // A file the scan server never answered was not scanned: it counts as an error only.
    return c.scanned >= m_unanswered ? c.scanned - m_unanswered : 0;
}

std::string CmdScanner::getReport() const
{
    const auto c = counts();
    std::ostringstream text;
    text << "\n" << Rule << "\n";
    text << scannedCount() << " File(s) scanned.\n";
    text << c.infected << " Virus(es) found.\n";
    text << c.errors << " Error(s).\n";
    text << "Started at  " << Poco::DateTimeFormatter::format(startTime(), "%H:%M:%S") << "\n";
    text << "Finished at " << Poco::DateTimeFormatter::format(Poco::LocalDateTime(), "%H:%M:%S") << "\n";
    text << "Duration :  " << Poco::DateTimeFormatter::format(duration(), "%H:%M:%S.%i") << "\n";
    text << Rule << "\n\n";
    return text.str();
}

std::string CmdScanner::XmlDocument(const std::string& path, const std::string& result)
{
    const auto object = ObjectContainer::ScanResult::fromString(path, result, false);
    if (!object)
        return {};
    Poco::XML::AutoPtr<Poco::XML::Document> document = new Poco::XML::Document;
    Poco::XML::AutoPtr<Poco::XML::Element> root = document->createElement("object");
    document->appendChild(root);
    const auto addText = [&](Poco::XML::Element* parent, const std::string& name, const std::string& text) {
        Poco::XML::AutoPtr<Poco::XML::Element> element = document->createElement(name);
        Poco::XML::AutoPtr<Poco::XML::Text> node = document->createTextNode(text);
        element->appendChild(node);
        parent->appendChild(element);
    };
    addText(root, "filename", object->filePath());
    if (object->count() == 0)
        addText(root, "SoftwareStatus", std::to_string(static_cast<int>(object->state())));
    for (std::size_t i = 0; i < object->count(); ++i) {
        const auto& finding = object->at(i);
        Poco::XML::AutoPtr<Poco::XML::Element> element = document->createElement("result");
        addText(element, "engine", finding.engine());
        addText(element, "name", finding.name());
        addText(element, "virus", finding.virus());
        root->appendChild(element);
    }
    if (!object->md5().empty())
        addText(root, "md5", object->md5());
    if (!object->timeStamp().empty())
        addText(root, "timestamp", object->timeStamp());
    std::ostringstream text;
    Poco::XML::DOMWriter writer;
    writer.setOptions(Poco::XML::XMLWriter::PRETTY_PRINT);
    writer.writeNode(text, document);
    return text.str();
}

void CmdScanner::XmlOutput(const std::string& path, const std::string& result)
{
    const std::string document = XmlDocument(path, result);
    if (!document.empty())
        m_out << document << std::endl;
}

void CmdScanner::OnScanJobStart()
{
    m_unanswered = 0;
    if (!m_quiet)
        m_out << "Scan job with " << currentPath() << " started." << std::endl;
    VLAVClientConnector(m_daemonSocket).JobStart(jobId() + "\n" + currentPath());
}

void CmdScanner::OnFileClean(const std::string& path, const std::string& result)
{
    if (m_xml)
        XmlOutput(path, result);
    if (!m_quiet)
        m_out << "scanning " << path << ": " << result << std::endl;
}

void CmdScanner::OnScanError(const std::string& path, const std::string& result)
{
    // The no-answer text reads as an ERROR result line: in XML it is an object with state 100.
    if (result == NoAnswerText)
        ++m_unanswered;
    OnFileClean(path, result);
}

void CmdScanner::OnVirusFound(const std::string& path, const std::string& result)
{
    VLAVClientConnector(m_daemonSocket).Report(jobId() + "\t" + path + "\t" + result);
    if (!m_quiet)
        m_out << result << std::endl;
    if (m_xml)
        XmlOutput(path, result);
}

void CmdScanner::OnScanJobDone()
{
    if (!m_quiet)
        m_out << "Scan job done." << std::endl;
    const auto c = counts();
    VLAVClientConnector(m_daemonSocket)
        .JobDone("0\n" + jobId() + "\n" + std::to_string(scannedCount()) + "\n" + std::to_string(c.infected) + "\n" +
                 std::to_string(c.suspicious));
}

} // namespace VELTRA
