/*
 * Turns one command-line argument into requests to a scan server over a socket and reports the
 * replies as text, XML or a summary. RunScanClient parses the options and then runs main, which
 * either scans files, asks for a boot sector scan or forwards the argument as it stands. A file
 * scan expands the argument as a glob pattern, sends a request per regular file found, and feeds
 * each parsed reply to classify. The counters are shared state: scan resets them, the per-file
 * methods raise them, and main uses them afterwards for the summary and the exit status.
 */
#include "vlavclientc/ScanClientApplication.h"

#include "vlavclientintf/PackageIdentity.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/CommandLine.h"
#include "vlavcommon/DirectoryFilterIterator.h"
#include "vlavcommon/LoggingInitializer.h"
#include "vlavcommon/ObjectContainer.h"
#include "vlavcommon/ProfileManager.h"
#include "vlavcommon/ScanResultXml.h"
#include "vlsocket/Socket.h"

#include <Poco/AutoPtr.h>
#include <Poco/Clock.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Glob.h>
#include <Poco/Path.h>
#include <Poco/String.h>
#include <Poco/Util/Option.h>
#include <Poco/XML/XMLWriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace VELTRA {

namespace {

using State = ObjectContainer::ScanResult::State;

const std::string Rule(40, '=');

// The first argument of a request line: after the first ":" up to the first "|", trimmed.
std::string firstArgument(const std::string& line)
{
    // "scan: /a.txt |/b.txt" gives "/a.txt". "scan: |/a.txt" leaves only a blank before the bar,
    // which trims to an empty string; scan later reports that as a missing entry.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return std::string();
    std::string rest = line.substr(colon + 1);
    const std::size_t bar = rest.find('|');
    if (bar != std::string::npos)
        rest.erase(bar);
    return Poco::trim(rest);
}

} // namespace

const std::string ScanClientApplication::_s_sVersion = PACKAGE_VERSION;
const std::string ScanClientApplication::_s_sOptSummary = "summary";
const std::string ScanClientApplication::_s_sOptVerbose = "verbose";
const std::string ScanClientApplication::_s_sOptXml = "xml";
const std::string ScanClientApplication::NoReplyText =
    "Scan result could not be parsed. Please try again or check if the scan server is running.";

// Both streams are kept by reference and must outlive the application. The subsystem is added here
// because init is what initializes the registered subsystems.
ScanClientApplication::ScanClientApplication(std::ostream& out, std::ostream& err,
                                             Poco::Timespan connectFailurePause)
    : m_out(out), m_err(err), m_connectFailurePause(connectFailurePause), m_logger(Poco::Logger::get("vlavclientc"))
{
    // Logging escapes control characters from the moment the framework has configured it.
    addSubsystem(Veltra::LoggingInitializer::EscapingSubsystem());
}

ScanClientApplication::~ScanClientApplication() = default;

void ScanClientApplication::defineOptions(Poco::Util::OptionSet& options)
{
    // The base class collects the options of the registered subsystems.
    Poco::Util::Application::defineOptions(options);
    // Since none of the three options is repeatable, giving one twice makes init throw, and
    // RunScanClient ends with EXIT_CONFIG.
    options.addOption(Poco::Util::Option(_s_sOptSummary, "s", "Display summary of detected viruses")
                          .required(false)
                          .repeatable(false));
    options.addOption(
        Poco::Util::Option(_s_sOptVerbose, "v", "Be verbose of all scan server output except for the summary")
            .required(false)
            .repeatable(false));
    options.addOption(Poco::Util::Option(_s_sOptXml, "x", "Display summary of detected viruses (XML)")
                          .required(false)
                          .repeatable(false));
}

// Poco passes the full option name even when the short form was typed, so "-s" arrives here as
// "summary".
void ScanClientApplication::handleOption(const std::string& name, const std::string& value)
{
    Poco::Util::Application::handleOption(name, value);
    if (name == _s_sOptVerbose)
        m_verbose = true;
    else if (name == _s_sOptSummary)
        m_summary = true;
    else if (name == _s_sOptXml)
        m_xml = true;
}

std::string ScanClientApplication::banner() const
{
    char version[16];
    // The width of 10 counts the "0X" prefix, so version 0x01090000 prints as "0X01090000": ten
    // characters and the terminator, which fit the buffer.
    std::snprintf(version, sizeof(version), "%#010X", static_cast<unsigned>(Poco::Environment::libraryVersion()));
    return "Running: " + commandName() + " (v" + _s_sVersion + ") - Build date: [" + __DATE__ + " / " + __TIME__ +
           "] - Poco version: [" + version + "]";
}

// Throws when there is no default profile. In forward nothing catches this, so Poco's run logs it
// and returns EXIT_SOFTWARE; scanboot catches it itself and prints the text.
std::string ScanClientApplication::socketPath() const
{
    auto profile = ProfileManager::instance().defaultProfile();
    if (!profile)
        throw Poco::NullPointerException("no default scan profile");
    return profile->socketPath();
}

int ScanClientApplication::main(const std::vector<std::string>& args)
{
    const std::string usage = banner();
    // args holds what option parsing left over, without the program name. Only its first element
    // is used.
    if (args.empty() || args.front().empty()) {
        m_err << usage << "\n" << "Invalid command: see man:vlavclientc(1)" << std::endl;
        return EXIT_USAGE;
    }
    const std::string& argument = args.front();
    const CommandLine request(argument, true);

    std::string pattern = argument;
    std::string profile;
    ScanType type = Scan;
    switch (request.command()) {
    // The argument is no command, so it is taken as a path or pattern with an empty profile.
    // "/a.txt" is therefore requested as "scan:/a.txt", whereas the command "scan:/a.txt" gets the
    // profile filled in below and is requested as "default#scan:/a.txt".
    case CommandLine::INVALID:
        break;
    case CommandLine::SCANBOOT:
        return scanboot();
    case CommandLine::SCAN:
    case CommandLine::SCANPATH:
        pattern = firstArgument(argument);
        profile = request.profileName();
        if (profile.empty())
            profile = "default";
        type = request.command() == CommandLine::SCAN ? Scan : ScanPath;
        break;
    // Other commands, such as "statistics", go to the server word for word.
    default:
        return forward(argument);
    }

    // A monotonic clock, so setting the system time during a scan does not distort the duration. A
    // run of 1.5 seconds is shown as "00:00:01.500".
    const Poco::Clock start;
    const int status = scan(pattern, profile, type);
    // A nonzero status means that a single file got no reply; the run then ends without a summary.
    if (status != 0)
        return status;
    createSummary(Poco::DateTimeFormatter::format(Poco::Timespan(start.elapsed()), "%H:%M:%S.%i"));
    // Applies only if no entry at all could be looked at. With one of three entries missing, the
    // run goes on to the checks below, and the missing one shows only in the error count and on
    // the error stream.
    if (m_missing > 0 && m_missing == m_entries)
        return ExitNoInput;
    if (m_unanswered > 0) {
        // The summary counts them as errors; the status tells a script that the run was not complete.
        m_err << m_unanswered << " file(s) got no reply. " << NoReplyText << std::endl;
        return ExitUnavailable;
    }
    return EXIT_OK;
}

// Sends the request unchanged over one connection of its own and prints the reply. It touches none
// of the scan counters and prints no summary.
int ScanClientApplication::forward(const std::string& request)
{
    const std::string path = socketPath();
    Socket connection;
    if (connection.Connect(path) != 0) {
        m_err << "Cannot connect to the scan server at " << path << "." << std::endl;
        return ExitUnavailable;
    }
    std::string reply;
    if (connection.Send(request) > 0)
        connection.Read(reply);
    connection.Close();
    m_out << reply << std::endl;
    return EXIT_OK;
}

// Returns nonzero only when a single file got no reply. Missing entries and unanswered files
// inside folders are left in the counters for main to judge.
int ScanClientApplication::scan(std::string pattern, std::string profile, ScanType type)
{
    m_filesScanned = 0;
    m_virusesFound = 0;
    m_errors = 0;
    m_unanswered = 0;
    // Text lines would mix with the XML documents on the same stream, so XML wins over "-v".
    if (m_xml)
        m_verbose = false;

    // The set sorts the matches and drops duplicates, which gives a fixed order: a.txt is
    // requested before b.txt.
    std::set<std::string> entries;
    // An empty pattern names nothing (made absolute it would name the current folder).
    if (!pattern.empty())
        Poco::Glob::glob(Poco::Path(pattern).makeAbsolute().toString(), entries);
    if (entries.empty())
        entries.insert(pattern);
    m_entries = entries.size();

    m_missing = 0;
    for (const std::string& entry : entries) {
        // A path that is not there, or not to be looked at by this user, names nothing to
        // scan: the run says so rather than end as a clean one.
        struct stat status {};
        // lstat does not follow links, so a link whose target is gone passes here and is skipped
        // further down without being counted as missing.
        if (entry.empty() || ::lstat(entry.c_str(), &status) != 0) {
            // An empty entry never reaches lstat, so errno says nothing about it and ENOENT is
            // used instead.
            m_err << "cannot scan " << entry << ": " << std::strerror(entry.empty() ? ENOENT : errno) << std::endl;
            ++m_errors;
            ++m_missing;
            continue;
        }
        Poco::File file(entry);
        try {
            if (!file.exists())
                continue; // a link whose target is gone
        } catch (const Poco::Exception&) {
            continue;
        }
        if (file.isFile()) {
            if (scanSingleFile(entry, profile, type) == FileOutcome::NoReply) {
                // A lone file without a reply ends the run: nothing after it would fare better.
                m_err << NoReplyText << std::endl;
                return ExitUnavailable;
            }
        } else if (file.isDirectory() && !file.isLink()) {
            // A link to a folder does not get here, nor does a device or socket; a link to a
            // regular file was already taken by the branch above.
            walkFolder(entry, profile, type);
        }
    }
    return 0;
}

// Scans one entry named by the argument. The path is flushed before the request, so that the user
// sees which file is being worked on while the server is busy.
ScanClientApplication::FileOutcome ScanClientApplication::scanSingleFile(const std::string& path,
                                                                         const std::string& profile, ScanType type)
{
    if (m_verbose)
        m_out << path << '\t' << std::flush;
    try {
        AVClientSocket client(socketPath(), m_connectFailurePause);
        auto result = type == Scan ? client.scan(path, profile) : client.scanPath(path, profile);
        // A null result means that no reply came. The line already begun is ended, and the file is
        // not counted as scanned.
        if (!result) {
            if (m_verbose)
                m_out << std::endl;
            return FileOutcome::NoReply;
        }
        ++m_filesScanned;
        const std::string line = result->toString();
        if (m_verbose)
            m_out << line << std::flush;
        classify(path, line, result->state());
        if (m_verbose)
            m_out << std::endl;
    } catch (...) {
        // The entry is abandoned; the scan goes on with the next one.
    }
    return FileOutcome::Answered;
}

// Scans the files below a folder. Unlike in scanSingleFile, a missing reply does not stop the run:
// the file is counted in m_unanswered, and main turns that into ExitUnavailable once the summary
// is out.
void ScanClientApplication::walkFolder(const std::string& folder, const std::string& profile, ScanType type)
{
    // Hidden files are included and symbolic links left out. The iterator is created outside the
    // try block, so a folder that cannot be read ends the whole run with EXIT_SOFTWARE.
    DirectoryFilterIterator walk(folder,
                                 DirectoryFilterIterator::Filters(DirectoryFilterIterator::Files |
                                                                  DirectoryFilterIterator::NoSymLinks |
                                                                  DirectoryFilterIterator::Hidden),
                                 DirectoryFilterIterator::IteratorFlags(DirectoryFilterIterator::Subdirectories));
    while (walk.hasNext()) {
        const std::string path = walk.next();
        if (path.empty())
            break;
        try {
            if (m_verbose)
                m_out << path << '\t';
            AVClientSocket client(socketPath(), m_connectFailurePause);
            auto result = type == Scan ? client.scan(path, profile) : client.scanPath(path, profile);
            // Counted before the result is looked at, so an unanswered file raises both the
            // scanned and the error count.
            ++m_filesScanned;
            if (m_verbose)
                m_out << client.response() << std::flush;
            if (result) {
                classify(path, result->toString(), result->state());
            } else {
                // No reply is a failure of this file, not a clean result.
                ++m_errors;
                ++m_unanswered;
                if (m_xml) {
                    // With no result to print, an object in state CONNECTIONERROR supplies the
                    // line, so the file still gets its XML document.
                    ObjectContainer failed(path);
                    failed.setState(ObjectContainer::ScanResult::CONNECTIONERROR);
                    CreateXML(path, failed.toString());
                }
            }
            if (m_verbose)
                m_out << std::endl;
        } catch (...) {
            if (m_xml) {
                ++m_errors;
                ObjectContainer failed(path);
                failed.setState(ObjectContainer::ScanResult::ERROR);
                CreateXML(path, failed.toString());
            }
        }
    }
}

// Depends on the order of the State values: detections are tested first, then everything above
// CURED counts as an error. CURED and the states below it change no counter. A state added after
// CURED therefore becomes an error unless it is handled before that test.
void ScanClientApplication::classify(const std::string& path, const std::string& resultLine, int state)
{
    if (state == ObjectContainer::ScanResult::INFECTED || state == ObjectContainer::ScanResult::SUSPICIOUS) {
        if (m_xml)
            CreateXML(path, resultLine);
        ++m_virusesFound;
    } else if (state > ObjectContainer::ScanResult::CURED) {
        if (m_xml)
            CreateXML(path, resultLine);
        ++m_errors;
    } else if (m_xml) {
        CreateXML(path, resultLine);
    }
}

// Handles its exceptions here so that their text reaches the error stream; whichever is caught,
// the status is EXIT_SOFTWARE. An empty reply counts as an unavailable server.
int ScanClientApplication::scanboot()
{
    try {
        AVClientSocket client(socketPath(), m_connectFailurePause);
        m_logger.information("scanboot");
        client.scanBoot("#BootSector");
        const std::string reply = client.response();
        if (reply.empty()) {
            m_err << NoReplyText << std::endl;
            return ExitUnavailable;
        }
        m_out << reply << std::flush;
        m_logger.information("result %s", reply);
        m_out << std::endl;
        return EXIT_OK;
    } catch (const Poco::Exception& e) {
        // Poco::Exception derives from std::exception, so its handler has to come first or its
        // display text would be lost.
        m_logger.critical("Poco::Exception Error text    : ->\n %s", e.displayText());
        m_err << e.name() << " : " << e.message() << std::endl;
    } catch (const std::exception& e) {
        m_logger.critical("std::exception Error text    : ->\n %s", std::string(e.what()));
        m_err << e.what() << std::endl;
    } catch (...) {
        m_logger.critical("unknown exception");
        m_err << "CRITICAL unknown exception" << std::endl;
    }
    return EXIT_SOFTWARE;
}

// Prints only with "-s". The result is 0 either way and main does not use it.
int ScanClientApplication::createSummary(std::string duration)
{
    if (!m_summary)
        return 0;
    std::ostringstream block;
    block << "\n" << Rule << "\n"
          << m_filesScanned << " Files scanned.\n"
          << m_virusesFound << " Viruses found.\n"
          << m_errors << " Errors.\n"
          << "Duration : " << duration << "\n"
          << Rule << "\n\n";
    m_out << block.str() << std::flush;
    return 0;
}

// Every call writes a complete document with its own XML declaration, so a run over several files
// yields a sequence of documents, not one. An empty document prints nothing.
void ScanClientApplication::CreateXML(std::string path, std::string resultLine)
{
    const std::string document =
        ScanResultXml::Document(path, resultLine, "status", Poco::XML::XMLWriter::WRITE_XML_DECLARATION);
    if (!document.empty())
        m_out << document << std::endl;
}

// args must start with the program name, as init expects. Option errors surface in init and give
// EXIT_CONFIG; run then calls main. Poco allows one Application at a time, so the AutoPtr
// releasing it on return is what lets a process call this function again.
int RunScanClient(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  Poco::Timespan connectFailurePause)
{
    Poco::AutoPtr<ScanClientApplication> app = new ScanClientApplication(out, err, connectFailurePause);
    try {
        app->init(args);
    } catch (const Poco::Exception& e) {
        app->logger().log(e);
        return Poco::Util::Application::EXIT_CONFIG;
    }
    return app->run();
}

} // namespace VELTRA
