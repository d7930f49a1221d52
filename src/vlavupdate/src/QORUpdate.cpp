// The update tool's application: options, settings completed from the installation's
// files, pid file, the choice of engines and the run's result. The engine updates are in
// EngineUpdates.cpp, the folder swap in SignatureFolders.cpp.
#include "vlavupdate/QORUpdate.h"

#include "qorupdate/ServerError.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/ChildCredentials.h"
#include "vlavcommon/CredentialKeyFile.h"
#include "vlavcommon/LoggingInitializer.h"
#include "vlavcommon/ProfileManager.h"
#include "vlavcommon/UglyCryptor.h"
#include "vlutil/PidFileHandler.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/Path.h>
#include <Poco/String.h>
#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionSet.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <algorithm>
#include <iostream>

using Poco::Util::Option;
using Veltra::ZizaDedud::UpdateServer::Service::AlreadyUpToDate;

// Takes a run of the update tool from its options to the exit status. The constructor creates the
// settings layer and collects handed-over credentials, handleOption stores options in it,
// initialize loads the configuration and sets up termination handling and the pid file, and main
// has prepareSettings complete the settings before it updates the engines one after another. All
// settings go through setting and setSetting on one shared view. Order counts there: handed-over
// credentials replace options, and the files then fill what is still empty.
const std::string QORUpdate::QorServerConfigFile = "/etc/veltra/vlav.ini";
const std::string QORUpdate::HqsConfigFile = "/etc/veltra/hqs.cfg";
const std::string QORUpdate::ClientConfigFile = "/etc/veltra/avclient.properties";
const std::string QORUpdate::OwnConfigFile = "/etc/veltra/vlavupdate.properties";
// The folder paths are relative because they are appended to m_rootDirectory, which ends in a
// slash. The configuration files above are absolute and go through SystemPath instead.
const std::string QORUpdate::VLDefaultPath = "var/lib/veltra/vlav";
const std::string QORUpdate::VLBaseFileName = "basevl.ver";
const std::string QORUpdate::VLDefaultUpdPath = "var/lib/veltra/vlav_upd";
const std::string QORUpdate::BDDefaultPath = "var/lib/bdav";
const std::string QORUpdate::BDBaseFileName = "basebd.ver";
const std::string QORUpdate::BDDefaultUpdPath = "var/lib/bdav_upd";
// The arguments are seconds and microseconds, so the default is 15 seconds, or 15000 in the unit
// of the key below.
const Poco::Timespan QORUpdate::ServiceRestartWait(15, 0);
const std::string QORUpdate::ServiceRestartWaitKey = "ServiceRestart.WaitMilliSeconds";
const std::string QORUpdate::MaxListFilesKey = "Update.MaxListFiles";
const std::string QORUpdate::MaxRunBytesKey = "Update.MaxRunBytes";

namespace {

// The options of the tool: name, short name, argument, help text.
struct OptionRow {
    const char* name;
    // Empty for an option that has only its long form.
    const char* shortName;
    const char* argument; // nullptr: none
    const char* help;
};
// The names double as setting keys: handleOption stores a value under the option's name and
// setting() looks it up by the same spelling. Renaming a row therefore means changing its readers
// too.
const OptionRow Options[] = {
    {"HQSUpdate", "m", "on or off", "Use HQS Server to update"},
    {"HQSServer", "s", "<HQSServer>", "HQS Server ip or host name"},
    {"MachineGUID", "g", "<MachineGUID>", "machine guid from hqs server"},
    {"AccessKey", "a", "<AccessKey>", "access key from hqs server"},
    {"Token", "k", "<Token>", "token from hqs server"},
    {"ProxyHost", "", "<ProxyHost>", "Proxy server host name"},
    {"ProxyPort", "", "<ProxyPort>", "Proxy server port"},
    {"ProxyUser", "", "<ProxyUser>", "Proxy server user name"},
    {"ProxyPassword", "", "<ProxyPassword>", "Proxy server password"},
    {"Username", "u", "<Username>", "Internet Update user name"},
    {"Password", "p", "<Password>", "Internet Update password"},
    {"ComputerId", "c", "<ComputerId>", "computer id for retail version"},
    {"Region", "r", "<Region>", "Internet Update Region"},
    {"Language", "", "<Language>", "Internet Update Language"},
    {"Directory", "d", "<Path>", "Path to save downloaded files to"},
    {"Help", "h", nullptr, "Display this help screen"},
    {"BackupCount", "b", "<1-10>", "backup count of signature directory"},
    {"Encrypted", "e", "on or off", "Encrypted input"},
};

// The credentials another program may hand over in the environment instead of the
// command line.
const char* const HandedOverNames[] = {"Username", "Password", "ProxyUser", "ProxyPassword", "AccessKey", "Token"};

// Two port texts name the same port (a ',' thousands separator is accepted).
bool SamePort(const std::string& a, const std::string& b)
{
    int first = 0, second = 0;
    // "3,128" and "3128" both parse to 3128 and match. If either text is not a number, the texts
    // themselves must be equal.
    if (Poco::NumberParser::tryParse(a, first, ',') && Poco::NumberParser::tryParse(b, second, ','))
        return first == second;
    return a == b;
}

} // namespace

QORUpdate::QORUpdate()
    : m_connectFailurePause(VELTRA::AVClientSocket::ConnectFailurePause), m_logger(Poco::Logger::get("qorupdate"))
{
    // Logging escapes control characters from the moment the framework has configured it.
    addSubsystem(Veltra::LoggingInitializer::EscapingSubsystem());
    // An exception here does not end the program. While m_common is null, setting() returns an
    // empty text and setSetting() drops the value.
    try {
        m_updateConfig = new Poco::Util::LayeredConfiguration;
        m_optionLayer = new Poco::Util::MapConfiguration;
        // Lower numbers take precedence in a layered configuration, and the last argument makes
        // this the layer that setSetting's values are written to.
        m_updateConfig->add(m_optionLayer, -100, true);
        // The view adds a prefix: setting("Username") reads the key "common.Username".
        m_common = m_updateConfig->createView("common");
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Error while reading update configuration: %s", e.displayText()));
    } catch (...) {
        m_logger.error("Error while reading update configuration: Unknown exception");
    }
    // Taken (and wiped from the environment) before anything else can see or inherit it.
    for (const auto& [name, value] : VELTRA::ChildCredentials::Take())
        m_handedOver[name] = value;
    // A preliminary root; prepareSettings sets it again once the Directory option is known.
    setRootDirectory(Veltra::SystemPath("/"));
}

QORUpdate::~QORUpdate() = default;

// An absent key and an empty value both give an empty text, so callers treat empty as not given.
std::string QORUpdate::setting(const std::string& name) const
{
    return m_common ? m_common->getString(name, "") : std::string();
}

void QORUpdate::setSetting(const std::string& name, const std::string& value)
{
    if (m_common)
        m_common->setString(name, value);
}

// Makes a relative path absolute from the current directory and ends it with a separator, which
// the relative folder paths rely on: "/srv/av" becomes "/srv/av/".
void QORUpdate::setRootDirectory(const std::string& root)
{
    m_rootDirectory = Poco::Path(root).makeAbsolute().makeDirectory().toString();
}

// The engine steps create their scan server sockets when they need them, so a change applies from
// the next one created.
void QORUpdate::setScanServer(const std::string& socketPath, const Poco::Timespan& connectFailurePause)
{
    m_scanServerSocket = socketPath;
    m_connectFailurePause = connectFailurePause;
}

void QORUpdate::defineOptions(Poco::Util::OptionSet& options)
{
    Poco::Util::Application::defineOptions(options);
    for (const OptionRow& row : Options) {
        Option option(row.name, row.shortName, row.help);
        // No option is mandatory, because values that are not given may come from the environment
        // or the files later.
        option.required(false);
        if (row.argument)
            option.argument(row.argument, true);
        options.addOption(option);
    }
}

// The framework passes the full name even when the short form was typed, so "-u" arrives here as
// "Username".
void QORUpdate::handleOption(const std::string& name, const std::string& value)
{
    Poco::Util::Application::handleOption(name, value);
    if (name == "Help") {
        PrintHelp();
        return;
    }
    setSetting(name, value);
}

void QORUpdate::PrintHelp()
{
    std::cerr << "Usage: " << commandName() << " [<options>]" << std::endl << std::endl;
    Poco::Util::HelpFormatter formatter(options());
    formatter.setCommand(commandName());
    formatter.setUsage("OPTIONS");
    formatter.setUnixStyle(true);
    formatter.setAutoIndent();
    formatter.setHeader("***** Veltra Zizadedud command line client *****");
    formatter.setFooter("***** Veltra *****");
    formatter.format(std::cerr);
    std::cerr.flush();
    // Nothing else runs: no settings, no pid file, no update; the exit status is 0.
    stopOptionsProcessing();
    // stopOptionsProcessing() only ends the reading of options; initialize() and main() need this
    // flag to skip their own work.
    m_helpRequested = true;
}

// The configuration must be loaded and its logging paths expanded before the base class
// initialises the subsystems, since logging is set up from it.
void QORUpdate::initialize(Poco::Util::Application& self)
{
    if (m_helpRequested) {
        Poco::Util::Application::initialize(self);
        return;
    }
    const std::string own = Veltra::SystemPath(OwnConfigFile);
    try {
        // The file is optional. Its priority of -100 puts its values ahead of those from the
        // default files loaded next. An error in either load is logged and the run continues with
        // what was read.
        if (Poco::File(own).exists())
            loadConfiguration(own, -100);
        loadConfiguration();
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Error loading vlavupdate configuration file: %s", e.displayText()));
    }
    // The true makes the temporary pointer take a reference of its own; without it, its
    // destruction would release the application's configuration. Errors go to standard error
    // because logging is not configured yet.
    if (!Veltra::LoggingInitializer::ExpandCreateLoggingPaths(Poco::Util::AbstractConfiguration::Ptr(&config(), true)))
        std::cerr << "Failed to initialize logging paths!" << std::endl;
    Poco::Util::Application::initialize(self);
    // The key of the credentials the daemon hands over and this tool's settings file keeps.
    VELTRA::CredentialKeyFile::Load(m_logger);

    const int waitMs = config().getInt(ServiceRestartWaitKey, static_cast<int>(ServiceRestartWait.totalMilliseconds()));
    // A negative wait counts as 0. The factor turns milliseconds into microseconds, and the cast
    // comes first so that the product is not computed in int: 15000 becomes 15000000.
    m_serviceRestartWait = Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(std::max(waitMs, 0)) * 1000);
    m_maxListFiles = static_cast<std::size_t>(
        config().getUInt64(MaxListFilesKey, VELTRA::AUpdateBase::DefaultMaxListFiles));
    // Both limits reach a session through setRunLimits before it connects; an absent key gives the
    // default.
    m_maxRunBytes = config().getUInt64(MaxRunBytesKey, VELTRA::AUpdateBase::DefaultMaxRunBytes);

    m_pidFilePath = Veltra::SystemPath("/var/run/" + commandName() + ".pid");
    // Started before the pid file handler exists and stopped after it is gone in uninitialize(),
    // so termination handling spans the handler's whole life.
    m_termination.start(m_pidFilePath);
    m_pidFile = std::make_unique<PidFileHandler>(m_pidFilePath.c_str());
}

void QORUpdate::uninitialize()
{
    // After a help run the pointer is empty and reset() does nothing.
    m_pidFile.reset();
    m_termination.stop();
    Poco::Util::Application::uninitialize();
}

// Runs after the options were read, so a handed-over value replaces the one from the command line.
// Names outside the list are ignored.
void QORUpdate::applyHandedOverCredentials()
{
    // Names as the options' (in any letter case, like the options themselves).
    for (const auto& [given, value] : m_handedOver) {
        // The value is stored under the listed spelling: "password" from the environment sets
        // "Password", the key that setting() asks for.
        for (const char* name : HandedOverNames) {
            if (Poco::icompare(given, std::string(name)) == 0)
                setSetting(name, value);
        }
    }
}

// Returns false when the file of the chosen source is absent. prepareSettings ignores the result,
// so the run goes on with the values it has.
bool QORUpdate::ReadConfigFile()
{
    // Either a given server or exactly "on" selects the management server. In the second case the
    // file's MainHQS supplies HQSServer, and that setting is what the engine updates later use to
    // choose their session.
    if (!setting("HQSServer").empty() || setting("HQSUpdate") == "on") {
        m_logger.notice("Starting update from management server.");
        const std::string file = Veltra::SystemPath(HqsConfigFile);
        if (!Poco::File(file).exists())
            return false;
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> hqs = new Poco::Util::PropertyFileConfiguration(file);
        const std::pair<const char*, const char*> pairs[] = {
            {"HQSServer", "MainHQS"}, {"MachineGUID", "MachineGUID"}, {"AccessKey", "AccessKey"}, {"Token", "Token"}};
        for (const auto& [name, key] : pairs) {
            if (setting(name).empty())
                setSetting(name, hqs->getString(key, ""));
        }
        return true;
    }

    m_logger.notice("Starting update from internet.");
    const std::string file = Veltra::SystemPath(ClientConfigFile);
    // Replaces the setting by its decrypted text, so it must run at most once for each setting; a
    // second call would decrypt text that is already plain. It looks at m_scrambled at the time of
    // the call.
    auto decodeWhenScrambled = [this](const char* name) {
        const std::string value = setting(name);
        if (!value.empty() && m_scrambled)
            setSetting(name, VELTRA::UglyCryptor::Decrypt(value));
    };
    if (!Poco::File(file).exists()) {
        // Credentials handed over scrambled are usable without the file too.
        for (const char* name : {"Username", "Password", "ProxyUser", "ProxyPassword"})
            decodeWhenScrambled(name);
        return false;
    }
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> client = new Poco::Util::PropertyFileConfiguration(file);
    // A credential taken from the file is stored scrambled, and so is every later one.
    auto complete = [&](const char* name) {
        if (setting(name).empty()) {
            setSetting(name, client->getString(name, ""));
            m_scrambled = true;
        }
        decodeWhenScrambled(name);
    };
    complete("Username");
    complete("Password");
    // The region is kept as plain text and therefore does not go through complete().
    if (setting("Region").empty())
        setSetting("Region", client->getString("Region", ""));
    // The stored proxy user and password belong with the stored proxy: they complete a
    // proxy given to the run only when it is that proxy, and the password only for that
    // user. A stored secret never goes to a host or for a user it was not stored for.
    const std::string storedHost = client->getString("ProxyHost", "");
    const std::string storedPort = client->getString("ProxyPort", "");
    // A host or port that was not given counts as matching. With "a" stored, a run without a host
    // matches and a run with host "b" does not. Hosts are compared as exact text.
    const bool storedProxy = (setting("ProxyHost").empty() || setting("ProxyHost") == storedHost) &&
                             (setting("ProxyPort").empty() || SamePort(setting("ProxyPort"), storedPort));
    // Must follow the comparison above: once the gaps are filled from the file, given and stored
    // values can no longer be told apart.
    for (const char* name : {"ProxyHost", "ProxyPort"}) {
        if (setting(name).empty())
            setSetting(name, client->getString(name, ""));
    }
    // For another proxy only the user and password given to this run are used, decrypted if
    // needed; if none were given they stay empty.
    if (!storedProxy) {
        decodeWhenScrambled("ProxyUser");
        decodeWhenScrambled("ProxyPassword");
        return true;
    }
    // Decrypted at once so that the comparison below has plain text on both sides. The value is
    // stored plain too, which is why that branch does not decode it again.
    const std::string storedUser = VELTRA::UglyCryptor::Decrypt(client->getString("ProxyUser", ""));
    if (setting("ProxyUser").empty())
        setSetting("ProxyUser", storedUser);
    else
        decodeWhenScrambled("ProxyUser");
    // If the file holds user "a" and the run names "b", the stored password is not used; only a
    // password given for "b" is decoded.
    if (setting("ProxyUser") == storedUser)
        complete("ProxyPassword");
    else
        decodeWhenScrambled("ProxyPassword");
    return true;
}

// The order is needed: the credentials must be in place before the files fill gaps, and
// m_scrambled must be set before ReadConfigFile decodes with it.
void QORUpdate::prepareSettings()
{
    applyHandedOverCredentials();
    const std::string encrypted = setting("Encrypted");
    // Any text except exactly "off" switches decoding on, so "1" works like "on"; without the
    // option it is off.
    m_scrambled = !encrypted.empty() && encrypted != "off";
    const std::string directory = setting("Directory");
    setRootDirectory(directory.empty() ? Veltra::SystemPath("/") : directory);
    ReadConfigFile();
}

// An exit status has only eight bits. -1 becomes 255, and 256, whose low byte is 0, becomes 1 so
// that a failure does not look like success.
int QORUpdate::ExitStatus(int result)
{
    const int low = result & 0xFF;
    return (result != 0 && low == 0) ? 1 : low;
}

int QORUpdate::ownEngineRun(const std::string& engine)
{
    std::pair<int, int> run = VELTRASignatureUpdate(engine);
    // A 2 asks for a fresh run after a failed patch. It is repeated only once; a second 2 is
    // returned as the result.
    if (run.first == 2)
        run = VELTRASignatureUpdate(engine);
    // A printed code is a failure even though the dialogue itself ran.
    const bool printed = run.first == 0 && run.second != 0 && run.second != AlreadyUpToDate;
    // {0, 5} gives 5, {0, AlreadyUpToDate} gives 0 and {-1, 0} gives -1.
    return printed ? run.second : run.first;
}

int QORUpdate::main(const std::vector<std::string>& args)
{
    if (m_helpRequested)
        return EXIT_OK;
    prepareSettings();

    // Without an argument both engines are updated; a non-empty first argument replaces the list
    // with that one name.
    std::vector<std::string> engines{"EngineA", "EngineB"};
    if (!args.empty() && !args.front().empty())
        engines = {args.front()};

    int result = 0;
    if (Poco::File(Veltra::SystemPath(QorServerConfigFile)).exists()) {
        for (const std::string& engine : engines) {
            VELTRA::ProfileManager::instance().reset();
            const auto profile = VELTRA::ProfileManager::instance().defaultProfile();
            // Ends the loop for the remaining engines too, and -1 replaces the result of an engine
            // handled before.
            if (profile.isNull()) {
                m_logger.error("No default scan profile; no engine is updated.");
                result = -1;
                break;
            }
            const auto section = VELTRA::ScanProfile::stringToSection(engine);
            const std::string library =
                section == VELTRA::ScanProfile::unknown ? std::string() : profile->libraryPath(section);
            // Both library names searched for below have 13 characters, so a shorter path cannot
            // match. The empty path of an unknown section is skipped here as well.
            if (library.size() < 13)
                continue;
            int value = 0;
            // The configured library, not the engine's name, decides which kind of update runs, so
            // either name can lead to either update.
            if (library.find("libvlbdengine") != std::string::npos)
                value = BitdefenderSignatureUpdate(engine);
            else if (library.find("libvlavengine") != std::string::npos)
                value = ownEngineRun(engine);
            else
                continue;
            // The first nonzero result is kept and later engines are still updated: 5 followed by
            // -1 stays 5.
            if (result == 0)
                result = value;
        }
    } else {
        // Without the server's configuration file the names are tied to fixed updates, EngineA and
        // EngineB. Any other name updates nothing and leaves the result 0.
        int bd = 0;
        int own = 0;
        if (std::find(engines.begin(), engines.end(), "EngineA") != engines.end())
            bd = BitdefenderSignatureUpdate("EngineA");
        if (std::find(engines.begin(), engines.end(), "EngineB") != engines.end())
            own = ownEngineRun("EngineB");
        // Both updates have run by now; if both failed, the code of EngineA is reported.
        result = bd != 0 ? bd : own;
    }
    return ExitStatus(result);
}
