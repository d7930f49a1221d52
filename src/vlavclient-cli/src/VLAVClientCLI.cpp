#include "vlavclientcli/VLAVClientCLI.h"

#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/LoggingInitializer.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlutil/PidFileHandler.h"
#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/NullChannel.h>
#include <Poco/Path.h>
#include <Poco/SimpleFileChannel.h>
#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionException.h>
#include <Poco/Util/RegExpValidator.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

namespace {

const std::string OPTION_GROUP = "options";
const std::string COMMAND_GROUP = "commands";
const std::string OPTION_SILENT = "silent";
const std::string OPTION_XML = "xml";
const std::string OPTION_ACTION = "action";
const std::string COMMAND_HELP = "help";
const std::string COMMAND_HQS = "hqsconnection";
const std::string COMMAND_INFO = "information";
const std::string COMMAND_PROFILE = "profile";
const std::string COMMAND_L_SCAN = "LastScan";
const std::string COMMAND_L_UPDATE = "LastUpdate";
const std::string COMMAND_VER = "Version";
const std::string COMMAND_UPDATE = "SigUpdate";
const std::string COMMAND_LOGLEVEL = "loglevel";
const std::string COMMAND_DEBUG = "debuginfo";
const std::string COMMAND_SCAN = "scan";
const std::string COMMAND_GUARD = "guard";

const std::string ActionPattern =
    "((?i)\\breport\\b)|((?i)\\bdisinfect\\b)|((?i)\\bdelete\\b)|((?i)\\bquarantine\\b)";
const std::string ProfilePattern = "((?i)\\bsoa\\b)|((?i)\\bsod\\b)";
const std::string LogLevelPattern = "((?i)\\bnone\\b)|((?i)\\bfatal\\b)|((?i)\\bcritical\\b)|((?i)\\berror\\b)|((?"
                                    "i)\\bwarning\\b)|((?i)\\bnotice\\b)|((?i)\\binformation\\b)";
const std::string GuardPattern = "((?i)\\bon\\b)|((?i)\\boff\\b)";

// The maker's name in the footer of the help text.
const std::string CompanyName = "Veltra";

// One row of the option table.
struct OptionRow {
    const std::string& name;
    const char* shortName;
    const char* argument; // empty: none
    bool argumentRequired;
    const std::string* group; // null: none
    const std::string* pattern;
    const char* description;
};

std::string Key(const std::string* group, const std::string& name)
{
    return (group ? *group : OPTION_GROUP) + "." + name;
}

// The log names what was scanned: a user's log folder in his home and the log files are
// his alone, also those an older version left readable by others. What is no regular file
// or folder of this user (a link put there) is left as it is. False when nothing was open.
bool KeepToOwner(int fd, mode_t mode, bool folder)
{
    struct stat st {};
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
    ::close(fd);
    return true;
}

// Creates the log folder (an existing one is fine); false when there is none afterwards.
bool PrepareLogFolder(const std::string& folder, bool users)
{
    const mode_t mode = users ? 0700 : 0755;
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
        return false;
    if (users)
        KeepToOwner(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), mode, true);
    return true;
}

// Creates (or only opens) a log file and makes it the owner's alone; false when it
// could not be opened.
bool PrepareLogFile(const std::string& path, bool create)
{
    constexpr mode_t mode = 0600;
    const int flags = (create ? O_WRONLY | O_CREAT | O_APPEND : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    return KeepToOwner(::open(path.c_str(), flags, mode), mode, false);
}

} // namespace

VLAVClientCLI::VLAVClientCLI(std::ostream& out, std::ostream& err)
    : m_out(out), m_err(err), m_options(new Poco::Util::MapConfiguration), m_logger(Poco::Logger::get("vlavclient-cli"))
{
    // The log file's channel (set below, before the framework configures logging) escapes
    // control characters like every program's.
    addSubsystem(Veltra::LoggingInitializer::EscapingSubsystem());
}

VLAVClientCLI::~VLAVClientCLI() = default;

void VLAVClientCLI::exitWith(int code)
{
    m_out.flush();
    throw Exit{code};
}

void VLAVClientCLI::initialize(Poco::Util::Application& self)
{
    // A user's log goes to the home folder, root's to the system's log folder.
    const bool users = ::getuid() != 0;
    const std::string folder = users ? Poco::Path::home() + ".veltra" : Veltra::SystemPath("/var/log/veltra");
    const std::string log = folder + "/vlavclient-cli.log";
    // Every logger, also those the shared code made already, writes into the file. When
    // there is no file to write (a home that does not exist, a folder that is not the
    // user's), the lines are dropped: the output on the terminal is the commands' alone.
    if (PrepareLogFolder(folder, users) && PrepareLogFile(log, true)) {
        // The channel writes the file and, after a rotation, the secondary one ("<path>.1"),
        // which it creates then: nothing this program creates is for other users.
        ::umask(077);
        PrepareLogFile(log + ".1", false);
        Poco::AutoPtr<Poco::SimpleFileChannel> channel = new Poco::SimpleFileChannel;
        channel->setProperty("path", log);
        channel->setProperty("rotation", "10 M");
        Poco::Logger::setChannel("", channel);
    } else {
        Poco::AutoPtr<Poco::NullChannel> nowhere = new Poco::NullChannel;
        Poco::Logger::setChannel("", nowhere);
    }
    Poco::Util::Application::initialize(self);
}

void VLAVClientCLI::defineOptions(Poco::Util::OptionSet& options)
{
    Poco::Util::Application::defineOptions(options);
    const OptionRow rows[] = {
        {OPTION_SILENT, "s", "", false, &OPTION_GROUP, nullptr, "Silence scan output, only show the summary."},
        {OPTION_XML, "x", "", false, &OPTION_GROUP, nullptr, "Generate XML output for scan results."},
        {OPTION_ACTION, "", "<option>", true, nullptr, &ActionPattern,
         "Action to be taken on infected or suspicious files when scanning. Valid values for <option> are 'report' "
         "(initial), 'disinfect', 'delete' or 'quarantine'. Note: Changes the default action for all future scans "
         "on demand."},
        {COMMAND_HELP, "h", "", false, &COMMAND_GROUP, nullptr,
         "Display this help page about the command line tool."},
        {COMMAND_HQS, "m", "", false, &COMMAND_GROUP, nullptr,
         "Display the Veltra Management Server connection status."},
        {COMMAND_INFO, "i", "", false, &COMMAND_GROUP, nullptr,
         "Display the status and additional information about the Veltra ZizaDedud Software."},
        {COMMAND_PROFILE, "p", "<type>", true, &COMMAND_GROUP, &ProfilePattern,
         "Display the Scan Profile Settings, where <type> is one of 'SOA' or 'SOD'."},
        {COMMAND_L_SCAN, "", "", false, &COMMAND_GROUP, nullptr, "Display the status of the last scan."},
        {COMMAND_L_UPDATE, "", "", false, &COMMAND_GROUP, nullptr,
         "Display the status of the last signature update."},
        {COMMAND_VER, "v", "", false, &COMMAND_GROUP, nullptr, "Retrieve the version of the vlavclient daemon."},
        {COMMAND_UPDATE, "u", "", false, &COMMAND_GROUP, nullptr, "Start a signature update in the background."},
        {COMMAND_LOGLEVEL, "l", "<level>", true, &COMMAND_GROUP, &LogLevelPattern,
         "Change the log level of the vlavclient daemon without restart. <level> can be one of (from none to most "
         "verbose) 'none', 'fatal', 'critical', 'error', 'warning', 'notice' or 'information'."},
        {COMMAND_DEBUG, "d", "", false, &COMMAND_GROUP, nullptr,
         "Generate system debugging information including logs."},
        {COMMAND_SCAN, "", "<path>", false, &COMMAND_GROUP, nullptr,
         "Start a scan on demand for path or file given by <path>. <path> may be omitted to scan the whole system."},
        {COMMAND_GUARD, "g", "<action>", true, &COMMAND_GROUP, &GuardPattern,
         "Turn Real Time Protection on (<action> = 'on') or off (<action> = 'off')."},
    };
    for (const auto& row : rows) {
        Poco::Util::Option option(row.name, row.shortName, row.description, false);
        option.repeatable(false);
        if (*row.argument)
            option.argument(row.argument, row.argumentRequired);
        if (row.group)
            option.group(*row.group);
        // The option takes over one reference to the store (and releases it when it ends).
        m_options->duplicate();
        option.binding(Key(row.group, row.name), m_options.get());
        if (row.pattern)
            option.validator(new Poco::Util::RegExpValidator(*row.pattern));
        options.addOption(option);
    }
}

void VLAVClientCLI::handleOption(const std::string& name, const std::string& value)
{
    try {
        Poco::Util::Application::handleOption(name, value);
    } catch (const Poco::Util::OptionException& e) {
        usageError(std::string("Error: ") + e.what());
    } catch (const Poco::InvalidArgumentException& e) {
        // What the pattern validator throws for a value it does not let through.
        usageError(std::string("Error: ") + e.what());
    }
}

void VLAVClientCLI::usageError(const std::string& message)
{
    m_err << message << "\n" << std::endl;
    displayHelpHint();
    exitWith(ExitUsage);
}

void VLAVClientCLI::displayHelpHint()
{
    m_out << "Use 'vlavclient-cli -h' to display the help information" << std::endl;
}

void VLAVClientCLI::DisplayHelp()
{
    Poco::Util::HelpFormatter formatter(options());
    formatter.setCommand(commandName());
    formatter.setWidth(120);
    formatter.setUnixStyle(true);
    formatter.setAutoIndent();
    formatter.setUsage(
        "[OPTIONS] <CommandOption> | <directory or files as scan target>\nExactly one of the command options must "
        "be given OR if only one parameter <p> is given, it will be treated as a '--scan=<p>' command. Example: "
        "'vlavclient-cli --action=delete --scan=/', scans the whole system and deletes detections 'vlavclient-cli "
        "/path/to/dir', scans '/path/to/dir' with the default options");
    formatter.setHeader("*****   Veltra ZizaDedud command line client   *****");
    formatter.setFooter("*****   " + CompanyName + "  ***** ");
    formatter.format(m_out);
    stopOptionsProcessing();
}

// The daemon's pid file names it while it runs. Without one naming a running daemon (a
// pid file it could not write), a daemon that answers a read-only request runs: an empty
// connection would be logged by the daemon as a broken request.
bool VLAVClientCLI::DaemonRunning()
{
    if (PidFileHandler::IsProcessRunning(Veltra::ProgramInfo::VlavclientdPidPath().toString().c_str(),
                                         Veltra::ProgramInfo::VlavclientdPath().toString().c_str()))
        return true;
    return !VLAVClientConnector("").GetLogLevel().empty();
}

bool VLAVClientCLI::ScanServerRunning()
{
    const bool macOS = Veltra::ProgramInfo::CurrentLayout() == Veltra::ProgramInfo::Layout::MacOS;
    const std::string pidFile = Veltra::SystemPath(macOS ? "/private/var/run/vlavserver.pid" : "/var/run/vlavserver.pid");
    if (PidFileHandler::IsProcessRunning(pidFile.c_str(), Veltra::ProgramInfo::VlavserverPath().toString().c_str()))
        return true;
    return AVClientSocket(std::string(), Poco::Timespan(0)).pid() != 0;
}

int VLAVClientCLI::main(const std::vector<std::string>& args)
{
    try {
        std::vector<std::string> commands;
        m_options->keys(COMMAND_GROUP, commands);
        std::vector<std::string> options;
        m_options->keys(OPTION_GROUP, options);
        const auto given = [&](const std::string& name) { return m_options->has(COMMAND_GROUP + "." + name); };
        const auto value = [&](const std::string& name) { return m_options->getString(COMMAND_GROUP + "." + name); };

        if (!commands.empty() && !given(COMMAND_SCAN)) {
            for (const std::string* name : {&OPTION_ACTION, &OPTION_SILENT, &OPTION_XML}) {
                if (m_options->has(OPTION_GROUP + "." + *name))
                    m_out << "Warning: option '" << *name << "' won't have any effect" << std::endl;
            }
        }

        if (given(COMMAND_GUARD))
            Monitor(value(COMMAND_GUARD));
        else if (given(COMMAND_SCAN))
            VlAVServerCall(value(COMMAND_SCAN));
        else if (given(COMMAND_HELP))
            DisplayHelp();
        else if (given(COMMAND_HQS))
            HQSConnection();
        else if (given(COMMAND_INFO))
            SoftwareStatus();
        else if (given(COMMAND_PROFILE))
            ProfileDump(value(COMMAND_PROFILE));
        else if (given(COMMAND_L_SCAN))
            LastScan();
        else if (given(COMMAND_UPDATE))
            SigUpdate();
        else if (given(COMMAND_L_UPDATE))
            LastUpdate();
        else if (given(COMMAND_DEBUG))
            CollectSoftwareAndSystemInfo();
        else if (given(COMMAND_VER))
            Version();
        else if (given(COMMAND_LOGLEVEL))
            ChangeLogLevel(value(COMMAND_LOGLEVEL));
        else if (args.empty())
            usageError("Error: No command or path");
        else if (args.size() == 1)
            VlAVServerCall(args.front());
        else
            usageError("Error: More than 1 argument");
        m_out.flush();
        return EXIT_OK;
    } catch (const Exit& exit) {
        m_out.flush();
        return exit.code;
    }
}

int RunClientCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Poco::AutoPtr<VLAVClientCLI> app = new VLAVClientCLI(out, err);
    try {
        app->init(args);
    } catch (const VLAVClientCLI::Exit& exit) {
        out.flush();
        return exit.code;
    } catch (const Poco::Exception& e) {
        app->logger().log(e);
        return VLAVClientCLI::ExitConfig;
    }
    return app->run();
}

} // namespace VELTRA
