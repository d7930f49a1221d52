// The commands that talk to the client daemon over its command socket.
#include "vlavclientcli/VLAVClientCLI.h"

#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ConfigSettingParser.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/RepeatedSetting.h"
#include "vlavclientintf/ScanProfileSetting.h"
#include "vlavclientintf/ScanProfileSettingParser.h"
#include "vlavclientintf/SocketPaths.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/FastBase64.h"
#include "vlsocket/Socket.h"

#include <Poco/String.h>

#include <unistd.h>

namespace VELTRA {

namespace {

// "AllowUserUpdate" in the permission keys.
constexpr std::size_t AllowUserUpdate = 2;

// The piece separator of the management server's job list.
constexpr char JobSeparator = '\x18';

const char* Allowed(bool allowed) { return allowed ? "allowed" : "not allowed"; }

} // namespace

// Changes one setting by reading the whole configuration, altering it and sending all of it back.
// The local configuration therefore has to be loaded before anything is set, or the text sent back
// would lack the user's other settings.
void VLAVClientCLI::Monitor(const std::string& action)
{
    if (::getuid() != 0) {
        m_out << "Error: Permission denied. Admin privileges required." << std::endl;
        // exitWith() throws Exit, which main() catches and turns into the exit code. Nothing after
        // such a call runs, and local objects such as the connector are released by the unwinding.
        exitWith(ExitNoPermission);
    }
    // Whatever is not "on", in upper or lower case, means off. The option's pattern admits just
    // the two words, so no third value arrives from the command line.
    const bool wanted = Poco::toLower(action) == "on";
    auto config = std::make_shared<ConfigSetting>();
    ConfigSettingParser parser(config, ConfigSettingParser::CreateConfigSettingPointer(),
                               ConfigSettingParser::CreateConfigSettingPointer());
    VLAVClientConnector connector("");
    const std::string hqs = connector.GetHQSConfig();
    if (!hqs.empty() && !parser.ParseHQSConfig(hqs))
        m_out << "Warning HQS config setting is not parseable" << std::flush;
    if (!config->MonitorEnabled()) {
        m_out << "HQS setting: user is not allowed to change monitor setting." << std::endl;
        m_out << "Nothing is changed." << std::endl;
        exitWith(ExitNoPermission);
    }
    // An empty configuration ends the command here, since there would be nothing to base the
    // change on.
    const std::string local = connector.GetConfig();
    if (local.empty()) {
        m_out << "vlavclientd: no response received." << std::endl;
        exitWith(ExitUnavailable);
    }
    if (!parser.ParseConfig(local)) {
        m_out << "Local user setting is not parseable" << std::flush;
        exitWith(ExitSoftware);
    }
    // Asking for the state already set is no error: nothing is sent, and the command ends with the
    // normal exit code.
    if (wanted == config->MonitorEnabled()) {
        m_out << "settings is not changed. " << std::endl;
        return;
    }
    config->MonitorEnabled(wanted);
    // The disable type is set for both directions, so a type left from an earlier change does not
    // stay in the configuration.
    config->MonitorDisableType(DISABLE_UNTIL_ENABLED);
    const std::string text = parser.ConfigToString();
    // The empty text is tested first, so an empty configuration is not sent to the daemon. Both
    // cases end with the same message and exit code.
    if (text.empty() || !connector.SendConfig(text)) {
        m_out << "settings can not be send to service." << std::endl;
        exitWith(ExitUnavailable);
    }
}

// Prints three independent parts: the user's permissions, the jobs of the management server and
// the state of the guard. Only a daemon that is not running ends the command early; a part whose
// data is absent is shortened or left out.
void VLAVClientCLI::SoftwareStatus()
{
    if (!DaemonRunning()) {
        m_out << "vlavclientd is not running" << std::endl;
        exitWith(ExitUnavailable);
    }
    VLAVClientConnector connector("");
    auto config = std::make_shared<ConfigSetting>();
    ConfigSettingParser parser(config, ConfigSettingParser::CreateConfigSettingPointer(),
                               ConfigSettingParser::CreateConfigSettingPointer());
    const std::string hqs = connector.GetHQSConfig();
    // A configuration that is empty or does not parse counts as unmanaged. Each permission below
    // then reads "allowed" without a look at config, because the left side of its || is already
    // true.
    const bool managed = !hqs.empty() && parser.ParseHQSConfig(hqs);
    m_out << "User setting is " << Allowed(!managed || config->UserChangeAllowed()) << std::endl;
    m_out << "User SigUpdate setting is " << Allowed(!managed || config->UserUpdateAllowed()) << std::endl;
    m_out << "User scan is " << Allowed(!managed || config->UserScanAllowed()) << std::endl;
    m_out << "User monitor setting is " << Allowed(!managed || config->UserMonitorOptionAllowed()) << std::endl;
    m_out << "User quarantine is " << Allowed(!managed || config->UserQuarantineAllowed()) << std::endl;

    const std::string jobs = connector.GetHQSTask();
    std::size_t from = 0;
    // For the pieces A and B the text has size 3: the first round takes 0 to 1 and sets from to 2,
    // the second finds no separator, takes 2 to 3 and sets from to 4, which ends the loop. A
    // trailing separator leaves from equal to the size; substr() accepts that and gives an empty
    // piece, which is skipped below.
    while (!jobs.empty() && from <= jobs.size()) {
        std::size_t to = jobs.find(JobSeparator, from);
        if (to == std::string::npos)
            to = jobs.size();
        // Each piece is Base64 on its own, so the list must be split before it is decoded. A piece
        // that decodes to nothing is passed over without a message.
        const std::string job = FastBase64::Decode(jobs.substr(from, to - from));
        if (!job.empty())
            m_out << "Job >" << job << "<" << std::endl;
        from = to + 1;
    }

    const std::string local = connector.GetConfig();
    // The first line shows the stored setting and the second the reported status, so the two can
    // differ. Without a readable local configuration both are left out, and the command still ends
    // normally.
    if (!local.empty() && parser.ParseConfig(local)) {
        m_out << "----Guard User setting: " << (config->MonitorEnabled() ? "enable" : "disable") << std::endl;
        m_out << "----Guard SoftwareStatus is " << (config->MonitorStatus() == SOA_STATUS_ON ? "Activated" : "Deactivated")
              << std::endl;
    }
}

void VLAVClientCLI::ProfileDump(const std::string& type)
{
    // The profile names are compared in capitals, so "sod" from the command line has to be raised
    // first. Any name other than "SOD" would fetch the SOA configuration; the option's pattern
    // lets only these two through.
    const std::string name = Poco::toUpper(type);
    auto profile = std::make_shared<ScanProfileSetting>(name);
    ScanProfileSettingParser parser(std::make_shared<ConfigSetting>(), profile,
                                    ScanProfileSettingParser::CreateScanProfileSettingPointer(name),
                                    ScanProfileSettingParser::CreateScanProfileSettingPointer(name));
    VLAVClientConnector connector("");
    const std::string reply = name == "SOD" ? connector.GetSODConfig() : connector.GetSOAConfig();
    // An empty or unreadable reply leaves the profile's defaults.
    parser.ParseConfig(ScanProfileSettingParser::ProfileTypeLocal, reply);
    // ConfigToString() gives the profile in Base64, the form the daemon exchanges, so it is
    // decoded for the terminal.
    m_out << FastBase64::Decode(parser.ConfigToString(name)) << std::endl;
}

void VLAVClientCLI::ChangeLogLevel(const std::string& level)
{
    VLAVClientConnector connector("");
    // The daemon answers with the level it has set, and with nothing when it refuses the
    // change (only root may make it).
    std::string reported;
    if (!connector.SendLogLevel(level, reported)) {
        m_out << std::endl << "Error: Could not set log level, no connection to service" << std::endl;
        exitWith(ExitUnavailable);
    }
    // A call that succeeds with an empty answer is a refusal, not a lost connection, and so gets
    // an exit code of its own.
    if (reported.empty()) {
        m_out << std::endl << "Error: Could not set log level" << std::endl;
        exitWith(ExitSoftware);
    }
    // The level shown is the one the daemon reported, not the one asked for.
    m_out << std::endl << "Log level was successfully set to '" << reported << "'" << std::endl;
}

// Makes two separate requests: the status for the connection state, then the server configuration
// for the address. Only a failure of the first ends the command with an error; the second merely
// decides which address line is printed.
void VLAVClientCLI::HQSConnection()
{
    const std::string reply = VLAVClientConnector("").GetStatus();
    if (reply.empty()) {
        m_out << "Failed to connect to socket to retrieve hqs connection stats" << std::endl;
        exitWith(ExitUnavailable);
    }
    // The reply passes three checks in order: something arrived, it decodes, it parses. Each has
    // its own message, so the output tells which stage failed.
    const std::string text = FastBase64::Decode(reply);
    if (text.empty()) {
        m_out << "Decoding information received by daemon failed" << std::endl;
        exitWith(ExitSoftware);
    }
    MapSetting status(StatusKeys);
    if (!status.fromString(text)) {
        m_out << "Unable to parse HQS status" << std::endl;
        exitWith(ExitSoftware);
    }
    // The default false makes a status without this key read as not connected.
    if (status.getBool(StatusKeys.at(1), false))
        m_out << "Service is connected to HQS. " << std::endl;
    else
        m_out << "Service is not connected to HQS." << std::endl;

    auto config = std::make_shared<ConfigSetting>();
    ConfigSettingParser parser(config, nullptr, nullptr);
    // The parse result is not looked at; whether there is an address to show is judged by the
    // address itself.
    parser.ParseHQSConfig(VLAVClientConnector("").GetHQSConfig());
    if (!config->HQSAddress().empty())
        m_out << "HQS Address is : " << config->HQSAddress() << ":" << config->HQSPort() << std::endl;
    else
        m_out << "HQS address not found." << std::endl;
}

void VLAVClientCLI::Version()
{
    if (!DaemonRunning()) {
        m_out << "vlavclientd: not available" << std::endl;
        exitWith(ExitUnavailable);
    }
    const std::string reply = VLAVClientConnector("").GetModuleVersion();
    if (reply.empty()) {
        m_out << "Version: Unknown." << std::endl;
        return;
    }
    const std::string text = FastBase64::Decode(reply);
    if (text.empty()) {
        m_out << "Version: Unknown; got nothing from Service." << std::endl;
        exitWith(ExitSoftware);
    }
    // The reply holds a list of modules, each with the same keys, so values are read by key and
    // index.
    RepeatedSetting modules(ModuleVersionKeys);
    if (!modules.fromString(text)) {
        m_out << "Version: Unknown; parse setting failed." << std::endl;
        exitWith(ExitSoftware);
    }
    std::string version;
    const auto count = static_cast<unsigned int>(modules.getSettingsCount());
    // The last value that is not empty wins: "1.0", "" and "1.2" give "1.2". An empty entry does
    // not wipe out a version found before it.
    for (unsigned int i = 0; i < count; ++i) {
        const std::string value = modules.getRepeatedString(ModuleVersionKeys.at(1), i, "");
        if (!value.empty())
            version = value;
    }
    if (version.empty()) {
        m_out << "Version: Unknown." << std::endl;
        exitWith(ExitSoftware);
    }
    m_out << "Version: " << version << std::endl;
}

// The daemon drops an update request of a user the update permission leaves out, without
// an answer: the permission is read first, by the daemon's rule (the management server's
// value where it sent one, else the local one), so the user is told rather than left
// waiting for an update that never starts. Root is never refused.
bool VLAVClientCLI::UserMayUpdate(const std::string& hqsConfig, const std::string& localConfig)
{
    // The key is found by its position in the table, so a change in the order of
    // PermissionSettingKeys would make this read another permission.
    const std::string& key = PermissionSettingKeys.at(AllowUserUpdate);
    // Returns null for text that is empty, does not decode or does not parse, so the caller can
    // treat these alike and go on to the next source.
    const auto read = [](const std::string& text) -> std::shared_ptr<ISettings> {
        auto layer = ConfigSettingParser::CreateConfigSettingPointer();
        const std::string decoded = FastBase64::Decode(text);
        if (decoded.empty() || !layer->fromString(decoded))
            return nullptr;
        return layer;
    };
    // isFilled() tells a value the server really sent from a default. If the server sends false,
    // the answer is false even when the local value is true; if the server leaves the key out, the
    // local value decides.
    if (const auto server = read(hqsConfig); server && server->isFilled(key))
        return server->getBool(key, true);
    if (const auto local = read(localConfig))
        return local->getBool(key, true);
    // With neither configuration readable the user is let through here, and the decision stays
    // with the daemon.
    return true;
}

void VLAVClientCLI::SigUpdate()
{
    if (!DaemonRunning()) {
        m_out << "vlavclientd is not running." << std::endl;
        exitWith(ExitUnavailable);
    }
    VLAVClientConnector connector("");
    // Root skips the permission check and with it both configuration requests.
    if (::getuid() != 0) {
        const std::string hqs = connector.GetHQSConfig();
        const std::string local = connector.GetConfig();
        if (!UserMayUpdate(hqs, local)) {
            m_out << "Error: Permission denied. SigUpdate is not allowed for this user." << std::endl;
            exitWith(ExitNoPermission);
        }
    }
    // Success means only that the request was handed over. The update runs in the daemon, so its
    // outcome has to be asked for later.
    if (!connector.SigUpdate()) {
        m_out << "Error: Could not start SigUpdate, no connection to service" << std::endl;
        exitWith(ExitUnavailable);
    }
    m_out << "Update started, please check SigUpdate SoftwareStatus with --LastUpdate" << std::endl;
}

void VLAVClientCLI::CollectSoftwareAndSystemInfo()
{
    // std::endl flushes the line, so the user sees it during the wait for the daemon.
    m_out << "Generating system information..." << std::endl;
    Socket socket;
    // Connect() reports success with 0, whereas Send() and Read() below do so with a value above
    // 0, hence the different comparisons.
    if (socket.Connect(AVClientSocketPath()) != 0) {
        m_out << "Error: Could not connect to socket to get systeminfo" << std::endl;
        exitWith(ExitUnavailable);
    }
    // The daemon answers once its collection script has ended.
    socket.SetTimeouts(VLAVClientConnector::SystemInfoTimeout);
    // The request is a single line, and its line break belongs to what is sent. The longer timeout
    // must be set before the read, which lasts as long as the collection does.
    if (socket.Send("SYSTEMINFO\n") <= 0) {
        m_out << "Error: Could not send the request for systeminfo" << std::endl;
        exitWith(ExitUnavailable);
    }
    // The daemon answers with the path of the archive, or not at all when the
    // collection failed (whatever the reason: it tells only its log).
    std::string reply;
    if (socket.Read(reply) <= 0 || reply.empty()) {
        m_out << "Error: The service could not save the debug information" << std::endl;
        exitWith(ExitSoftware);
    }
    socket.Close();
    m_out << "Debug information was saved to " << reply << std::endl;
}

} // namespace VELTRA
