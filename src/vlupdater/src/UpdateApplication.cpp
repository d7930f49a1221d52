/*
 * The command line program around the updater. RunUpdater creates the application and lets Poco
 * parse the options, whose handlers store their values in the launcher; run() then loads
 * configuration and logging, calls main() and cleans up. main() takes over credentials from the
 * environment, decrypts them if told to, runs the update under a pid file and prints a result
 * line. When the updater has replaced itself, main() starts the new program instead, handing over
 * the settings, and leaves the result line to it. The order matters: options come before
 * configuration, and the key file before any decryption.
 */
#include "vlupdater/UpdateApplication.h"

#include "vlupdater/SystemUserFileChannel.h"
#include "vlupdater/TlsClientContext.h"
#include "vlupdater/UpdaterTermination.h"
#include "vlupdater/Version.h"

#include "vlavcommon/ChildCredentials.h"
#include "vlavcommon/CredentialKeyFile.h"
#include "vlavcommon/LoggingInitializer.h"
#include "vlavcommon/UglyCryptor.h"
#include "vlutil/PidFileHandler.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/NumberParser.h>
#include <Poco/Process.h>
#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionCallback.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace VlUpdater {

const std::string UpdateApplication::PidFile = "/var/run/veltra/vlupdater.pid";
const std::string UpdateApplication::ConfigFile = "/../Config/vlupdater.ini";
const std::string UpdateApplication::Masked = "********";
const std::string UpdateApplication::HelpHeader = "*****   Veltra ZizaDedud Software updater command tools   *****";
const std::string UpdateApplication::HelpFooter = "*****   Veltra  ***** ";
// Note masks the values of these options in the log. A new option that carries a secret has to be
// added here, or its value is logged in plain text.
const std::vector<std::string> UpdateApplication::CredentialOptions = {"username", "password", "proxy-username",
                                                                       "proxy-password"};

namespace {
const std::string Blanks33(33, ' ');
}

UpdateApplication::UpdateApplication()
    : m_launcher(std::make_unique<UpdateLauncher>()), m_pidFilePath(Veltra::SystemPath(PidFile)),
      m_logger(Poco::Logger::get("UpdateApplication"))
{
    setUnixOptions(true);
    // Logging escapes control characters from the moment the framework has configured it.
    addSubsystem(Veltra::LoggingInitializer::EscapingSubsystem());
}

UpdateApplication::~UpdateApplication() = default;

void UpdateApplication::defineOptions(Poco::Util::OptionSet& options)
{
    Poco::Util::Application::defineOptions(options);
    using Poco::Util::Option;
    using Callback = Poco::Util::OptionCallback<UpdateApplication>;
    // No option is required, and none may be given twice: Poco then throws while parsing, which
    // RunUpdater turns into EXIT_CONFIG.
    const auto valueOption = [&](const std::string& name, const std::string& shortName, const std::string& argument,
                                 const std::string& help, Callback::Callback handler) {
        options.addOption(Option(name, shortName, help)
                              .required(false)
                              .repeatable(false)
                              .argument(argument)
                              .callback(Callback(this, handler)));
    };
    const auto flagOption = [&](const std::string& name, const std::string& shortName, const std::string& help,
                                Callback::Callback handler) {
        options.addOption(
            Option(name, shortName, help).required(false).repeatable(false).callback(Callback(this, handler)));
    };
    valueOption("username", "u", "value", "Username of the Veltra Update server.", &UpdateApplication::HandleUsername);
    valueOption("password", "p", "value", "Password of the Veltra Update server.", &UpdateApplication::HandlePassword);
    valueOption("component", "c", "value", "Search for updates of which Veltra component.",
                &UpdateApplication::HandleComponent);
    valueOption("region", "r", "value", "Region of the Veltra Update server.", &UpdateApplication::HandleRegion);
    valueOption("language", "l", "value",
                "Language of the Veltra Update server." + Blanks33 + "Note: ISO language code.",
                &UpdateApplication::HandleLanguage);
    valueOption("hqs-address", "m", "ip-address:port",
                "IP address and port number of the Veltra Management Server (HQS).",
                &UpdateApplication::HandleHqsAddress);
    valueOption("proxy-hostname", "", "ip-address", "Hostname of your proxy server.",
                &UpdateApplication::HandleProxyHostname);
    valueOption("proxy-port", "", "port", "Port number of your proxy server.", &UpdateApplication::HandleProxyPort);
    valueOption("proxy-username", "", "value", "Username of your proxy server.",
                &UpdateApplication::HandleProxyUsername);
    valueOption("proxy-password", "", "value", "Password of your proxy server.",
                &UpdateApplication::HandleProxyPassword);
    flagOption("check-update-only", "",
               "Only check for updates, do not install them." + Blanks33 +
                   "Note: It checks software updates and prints information.",
               &UpdateApplication::HandleCheckUpdateOnly);
    flagOption("credentials-encrypted", "e",
               "The Veltra Update server and proxy server login credentials were encrypted.",
               &UpdateApplication::HandleCredentialsEncrypted);
    flagOption("restart-application", "", "Restarts Veltra Updater after upgrade.",
               &UpdateApplication::HandleRestartApplication);
    flagOption("help", "h", "Display help information.", &UpdateApplication::HandleHelp);
}

// Records an option for the "Started with" line that main() logs, since logging isn't configured
// yet while options are parsed. Poco passes the full name even for a short option, so "-u me" is
// matched as a credential and recorded as "--username=********". A flag is recorded without a
// value, as in "--check-update-only".
void UpdateApplication::Note(const std::string& name, const std::string& value, bool takesValue)
{
    const bool secret = std::find(CredentialOptions.begin(), CredentialOptions.end(), name) != CredentialOptions.end();
    m_loggedArguments.push_back("--" + name + (takesValue ? "=" + (secret ? Masked : value) : std::string()));
}

void UpdateApplication::HandleUsername(const std::string& name, const std::string& value)
{
    Note(name, value);
    m_launcher->Username(value);
}

void UpdateApplication::HandlePassword(const std::string& name, const std::string& value)
{
    Note(name, value);
    m_launcher->Password(value);
}

void UpdateApplication::HandleComponent(const std::string& name, const std::string& value)
{
    Note(name, value);
    m_launcher->Component(value);
}

void UpdateApplication::HandleRegion(const std::string& name, const std::string& value)
{
    Note(name, value);
    m_launcher->Region(value);
}

void UpdateApplication::HandleLanguage(const std::string& name, const std::string& value)
{
    Note(name, value);
    m_launcher->Language(value);
}

void UpdateApplication::HandleHqsAddress(const std::string& name, const std::string& value)
{
    Note(name, value);
    // An empty address leaves the server unset, and the run then uses the internet update server.
    if (value.empty())
        return;
    Poco::URI uri;
    uri.setScheme("https");
    uri.setAuthority(value);
    m_launcher->HqsServer(uri);
}

void UpdateApplication::HandleProxyHostname(const std::string& name, const std::string& value)
{
    Note(name, value);
    m_launcher->ProxyHost(value);
}

void UpdateApplication::HandleProxyPort(const std::string& name, const std::string& value)
{
    Note(name, value);
    unsigned port = 0;
    if (Poco::NumberParser::tryParseUnsigned(value, port, ','))
        m_launcher->ProxyPort(static_cast<std::uint16_t>(port & 0xffff));
}

void UpdateApplication::HandleProxyUsername(const std::string& name, const std::string& value)
{
    Note(name, value);
    m_launcher->ProxyUsername(value);
}

void UpdateApplication::HandleProxyPassword(const std::string& name, const std::string& value)
{
    Note(name, value);
    m_launcher->ProxyPassword(value);
}

void UpdateApplication::HandleCheckUpdateOnly(const std::string& name, const std::string& value)
{
    Note(name, value, false);
    m_launcher->CheckUpdateOnly(true);
}

void UpdateApplication::HandleCredentialsEncrypted(const std::string& name, const std::string& value)
{
    Note(name, value, false);
    m_credentialsEncrypted = true;
}

void UpdateApplication::HandleRestartApplication(const std::string& name, const std::string& value)
{
    Note(name, value, false);
    m_restartApplication = true;
}

void UpdateApplication::HandleHelp(const std::string&, const std::string&)
{
    m_help = true;
    std::cout << "Usage: " << commandName() << " [<options>]" << std::endl;
    Poco::Util::HelpFormatter formatter(options());
    formatter.setCommand(commandName());
    formatter.setUsage("OPTIONS");
    formatter.setUnixStyle(true);
    formatter.setAutoIndent();
    formatter.setHeader(HelpHeader);
    formatter.setFooter(HelpFooter);
    formatter.format(std::cout);
    std::cout.flush();
    // Options after this one are not parsed. RunUpdater sees m_help and returns before run(), so
    // asking for help never starts an update.
    stopOptionsProcessing();
}

void UpdateApplication::initialize(Poco::Util::Application& self)
{
    // application.dir ends in a slash, so "/opt/x/bin/" gives
    // "/opt/x/bin//../Config/vlupdater.ini", which is the Config folder beside bin; the doubled
    // slash does no harm.
    loadConfiguration(config().getString("application.dir") + ConfigFile, PRIO_DEFAULT);
    // This and the path expansion have to precede Application::initialize, which starts the
    // logging subsystem: that creates channels by class name and reads their paths from the
    // configuration.
    Veltra::Tools::SystemUserFileChannel::Register();
    // The second argument makes the pointer take a reference of its own. Without it, the temporary
    // would release a reference that belongs to the application.
    if (!Veltra::LoggingInitializer::ExpandCreateLoggingPaths(Poco::Util::AbstractConfiguration::Ptr(&config(), true)))
        std::cerr << "Failed to create logging paths" << std::endl;
    Poco::Util::Application::initialize(self);
    // The key of the credentials its caller hands over scrambled.
    VELTRA::CredentialKeyFile::Load(m_logger);
}

void UpdateApplication::uninitialize()
{
    Poco::Util::Application::uninitialize();
    Update::TlsClientContext::Shutdown();
}

// Replaces Poco's own run() to control the exit codes. A configuration that can't be loaded gives
// EXIT_CONFIG. An exception out of main() is logged and leaves the result at EXIT_SOFTWARE, the
// value set beforehand, and uninitialize() still follows.
int UpdateApplication::run()
{
    try {
        initialize(*this);
    } catch (const Poco::Exception& e) {
        m_logger.log(e);
        return EXIT_CONFIG;
    }
    int result = EXIT_SOFTWARE;
    try {
        result = main(argv());
    } catch (const Poco::Exception& e) {
        m_logger.log(e);
    } catch (const std::exception& e) {
        m_logger.error(e.what());
    } catch (...) {
        m_logger.fatal("system exception");
    }
    uninitialize();
    return result;
}

// Receives the credentials that LaunchUpdater, or another caller, put into the environment. They
// are set after the command line has been parsed, so they win over an option of the same name.
// Other names are ignored, and the log gets the name with a masked value.
void UpdateApplication::TakeHandedOverCredentials()
{
    const VELTRA::ChildCredentials::Values values = VELTRA::ChildCredentials::Take();
    for (const auto& [name, value] : values) {
        if (name == "username")
            m_launcher->Username(value);
        else if (name == "password")
            m_launcher->Password(value);
        else if (name == "proxy-username")
            m_launcher->ProxyUsername(value);
        else if (name == "proxy-password")
            m_launcher->ProxyPassword(value);
        else
            continue;
        m_loggedArguments.push_back("(environment) " + name + "=" + Masked);
    }
}

int UpdateApplication::main(const std::vector<std::string>&)
{
    // Comes first because the steps below depend on it: the log line lists these names too, and
    // DecryptCredentials works on whatever values the launcher holds by then.
    TakeHandedOverCredentials();
    m_logger.information("Veltra ZizaDedud Software updater (vlupdater) of Veltra, version %s", ProgramVersion);
    std::string arguments;
    for (const std::string& argument : m_loggedArguments)
        arguments += (arguments.empty() ? "" : " ") + argument;
    m_logger.information("Started with: %s", arguments);

    if (config().hasProperty("UpdateServerAddress"))
        m_launcher->UpdateServerAddress(config().getString("UpdateServerAddress"));
    // The flag covers credentials from both sources, options and environment, so a caller can't
    // mix encrypted and plain ones in one start.
    if (m_credentialsEncrypted)
        DecryptCredentials();

    const bool ok = UpdateSoftware();
    // The other process is still at work and will give its own result, so no report is printed
    // here. The separate exit code tells the caller to try again later.
    if (m_alreadyRunning)
        return EXIT_TEMPFAIL;
    // The new program gets the remaining work and prints the result line. Returning here keeps
    // this process from printing a second one.
    if (ok && RecallVlupdaterNeeded()) {
        m_logger.information("Successfully updated the updater. Now calling the updated version.");
        try {
            LaunchUpdater();
        } catch (const Poco::Exception& e) {
            m_logger.error("Failed to launch the new vlupdater due to %s", e.displayText());
            return EXIT_SOFTWARE;
        }
        return EXIT_OK;
    }
    std::cout << CreateReport() << std::endl;
    std::cout.flush();
    return ok ? EXIT_OK : EXIT_SOFTWARE;
}

bool UpdateApplication::UpdateSoftware()
{
    // A run started by LaunchUpdater skips this check, because the process that started it is the
    // same program and may not have ended yet. It would otherwise take its own launcher for a
    // competing run and give up.
    if (!m_restartApplication) {
        const std::string program = config().getString("application.path");
        // Another user's process that holds a stale file's number is no run of ours.
        if (PidFileHandler::IsRootOrOwnProcessRunning(m_pidFilePath.c_str(), program.c_str())) {
            m_logger.warning("vlupdater is already running");
            m_alreadyRunning = true;
            return false;
        }
    }
    PidFileHandler pidFile(m_pidFilePath.c_str());
    // SIGTERM and SIGINT end the run with its result line, its pid file and its downloads
    // removed; once the run is over they end the process as usual.
    struct Watch {
        UpdaterTermination& termination = UpdaterTermination::Instance();
        ~Watch() { termination.stop(); }
    } watch;
    // The result text is fetched through a callback, so a run cut short by a signal reports the
    // state at that moment and not the one at the start.
    watch.termination.start(m_pidFilePath, [this] { return m_launcher->UpdateInformation(); });
    // The result is computed before the locals are destroyed. They go in reverse order: watch
    // stops the signal handling first, then the PidFileHandler ends, so the pid file is covered
    // for as long as signals are handled here.
    return m_launcher->UpdateSoftware();
}

// Whether the new updater should be started to carry on. A check-only run has installed nothing to
// start, and a run that was itself started this way must not do it again, or an updater that keeps
// reporting a restart would start itself without end.
bool UpdateApplication::RecallVlupdaterNeeded()
{
    return m_launcher->UpdaterRestartNeeded() && !m_launcher->CheckUpdateOnly() && !m_restartApplication;
}

// Replaces each stored credential with its decrypted form. It must run once: a second call would
// treat plain text as encrypted. The key file has been loaded by initialize() before main() gets
// here.
void UpdateApplication::DecryptCredentials()
{
    m_launcher->Username(VELTRA::UglyCryptor::Decrypt(m_launcher->Username()));
    m_launcher->Password(VELTRA::UglyCryptor::Decrypt(m_launcher->Password()));
    m_launcher->ProxyUsername(VELTRA::UglyCryptor::Decrypt(m_launcher->ProxyUsername()));
    m_launcher->ProxyPassword(VELTRA::UglyCryptor::Decrypt(m_launcher->ProxyPassword()));
}

void UpdateApplication::LaunchUpdater()
{
    const std::string program = config().getString("application.path");
    // The start itself cannot tell whether the program runs: a child that cannot execute
    // it ends on its own. Whether it can is asked first.
    if (::access(program.c_str(), X_OK) != 0)
        throw Poco::FileNotFoundException(program, std::strerror(errno));

    // Both flags are fixed: the credentials below are encrypted again for the handover, and the
    // second flag keeps the new process from giving up over this one or starting yet another. The
    // check-only option is not passed, as RecallVlupdaterNeeded rules it out.
    Poco::Process::Args arguments{"--credentials-encrypted", "--restart-application",
                                  "--component=" + m_launcher->Component()};
    // Credentials travel in the environment, because a process's arguments show up in process
    // listings that other users can read.
    VELTRA::ChildCredentials::Values credentials;
    if (!m_launcher->ProxyHost().empty()) {
        arguments.push_back("--proxy-hostname=" + m_launcher->ProxyHost());
        arguments.push_back("--proxy-port=" + std::to_string(m_launcher->ProxyPort()));
        // A proxy without a user name needs no login, so neither of the two values is handed over.
        if (!m_launcher->ProxyUsername().empty()) {
            credentials["proxy-username"] = VELTRA::UglyCryptor::Encrypt(m_launcher->ProxyUsername());
            credentials["proxy-password"] = VELTRA::UglyCryptor::Encrypt(m_launcher->ProxyPassword());
        }
    }
    // The kind of server decides what the new process needs: the internet server takes login,
    // language and region, while a management server needs its address alone, since SoftwareUpdate
    // reads the token and keys for it from its configuration.
    if (m_launcher->HqsServer().empty()) {
        credentials["username"] = VELTRA::UglyCryptor::Encrypt(m_launcher->Username());
        credentials["password"] = VELTRA::UglyCryptor::Encrypt(m_launcher->Password());
        arguments.push_back("--language=" + m_launcher->Language());
        arguments.push_back("--region=" + m_launcher->Region());
    } else {
        // Poco leaves out the port when it is the default of the scheme. Port 8443 is handed over
        // as "host:8443", port 443 as "host", and HandleHqsAddress turns both back into the same
        // address.
        const std::string authority = m_launcher->HqsServer().getAuthority();
        m_logger.information("hqs server %s", authority);
        arguments.push_back("--hqs-address=" + authority);
    }
    Poco::Process::Env environment;
    const std::string handedOver = VELTRA::ChildCredentials::Encode(credentials);
    // With nothing to hand over the variable isn't set at all.
    if (!handedOver.empty())
        environment[VELTRA::ChildCredentials::VariableName] = handedOver;

    // Standard input, output and error are inherited: the new process's result line
    // reaches whoever reads this one's output.
    Poco::ProcessHandle restarted = Poco::Process::launch(program, arguments, std::string(), nullptr, nullptr,
                                                          nullptr, environment);
    int status = 0;
    // WNOHANG returns at once: 0 while the child is running, its id if it has already ended. Only
    // a negative result is logged; this process doesn't wait for the new one, whose exit code is
    // not passed on.
    if (::waitpid(restarted.id(), &status, WNOHANG) < 0)
        m_logger.error("Failed to start: %s", std::string(std::strerror(errno)));
}

std::string UpdateApplication::CreateReport()
{
    const std::string report = m_launcher->UpdateInformation();
    m_logger.warning("Update result = %s", report);
    return report;
}

int RunUpdater(int argc, char** argv)
{
    // The application is reference counted. The pointer takes over the first reference and
    // releases it on each way out of this function.
    Poco::AutoPtr<UpdateApplication> application = new UpdateApplication;
    try {
        // Parses the options and calls their handlers. An unknown option or a missing argument
        // throws here, before any configuration has been loaded.
        application->init(argc, argv);
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("UpdateApplication").log(e);
        return Poco::Util::Application::EXIT_CONFIG;
    }
    if (application->HelpRequested())
        return Poco::Util::Application::EXIT_OK;
    return application->run();
}

} // namespace VlUpdater
