/*
 * Shows one scan job to the user, as plain lines or XML documents, and tells the client daemon
 * about the same job. The On... methods follow the job from its start through single files and
 * targets to its end, and each message to the daemon goes over a connector made for it and carries
 * the same jobId(). Two counters kept here, for unanswered files and failed targets, correct the
 * totals of ScanTask. They are reset when a job starts, so getReport() must be read before the
 * next job begins.
 */
#include "vlavclientcli/CmdScanner.h"

#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/ScanResultXml.h"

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
    // XML output also silences the plain lines, so that they don't mix with the documents. Passing
    // false leaves m_quiet as it is.
    if (xml)
        m_quiet = true;
}

std::string CmdScanner::jobId() const { return profileName() + "-" + runId(); }

std::uint64_t CmdScanner::scannedCount() const
{
    // With 10 files counted and 3 unanswered the result is 7. The comparison keeps a smaller count
    // from going below zero, which the unsigned return type would turn into a huge number.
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
    // Targets that could not be scanned are counted in this class, so they are added to the errors
    // ScanTask knows of.
    text << c.errors + m_targetErrors << " Error(s).\n";
    text << "Started at  " << Poco::DateTimeFormatter::format(startTime(), "%H:%M:%S") << "\n";
    // The finish time is the moment the report is built, not a stored one, so the report belongs
    // directly after the scan.
    text << "Finished at " << Poco::DateTimeFormatter::format(Poco::LocalDateTime(), "%H:%M:%S") << "\n";
    text << "Duration :  " << Poco::DateTimeFormatter::format(duration(), "%H:%M:%S.%i") << "\n";
    text << Rule << "\n\n";
    return text.str();
}

std::string CmdScanner::XmlDocument(const std::string& path, const std::string& result)
{
    return ScanResultXml::Document(path, result, "SoftwareStatus", Poco::XML::XMLWriter::PRETTY_PRINT);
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
    m_targetErrors = 0;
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
    // OnFileClean serves here as the common output path: it writes the document, the plain line or
    // neither, depending on the two flags.
    OnFileClean(path, result);
}

void CmdScanner::OnTargetError(const std::string& path, const std::string& error)
{
    ++m_targetErrors;
    // Also when quiet: a scan that looked at nothing must not read as a clean one.
    std::ostream& shown = m_xml && m_err ? *m_err : m_out;
    shown << "cannot scan " << path << ": " << error << std::endl;
}

void CmdScanner::OnVirusFound(const std::string& path, const std::string& result)
{
    // The daemon gets each detection whatever the output flags say; quiet only affects the
    // terminal.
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
    // The message has one value per line: for 7 scanned files with 1 infected and none suspicious
    // it is 0, the job id, 7, 1, 0. The scanned number leaves out unanswered files, as in the
    // report.
    const auto c = counts();
    VLAVClientConnector(m_daemonSocket)
        .JobDone("0\n" + jobId() + "\n" + std::to_string(scannedCount()) + "\n" + std::to_string(c.infected) + "\n" +
                 std::to_string(c.suspicious));
}

} // namespace VELTRA
