// The on-demand scan of one path: the daemon's stored on-demand profile gets the chosen
// action, the scan server's profile "SOD" gets the profile's options, then the walk.
#include "vlavclientcli/CmdScanner.h"
#include "vlavclientcli/VLAVClientCLI.h"

#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ScanProfileSetting.h"
#include "vlavclientintf/ScanProfileSettingParser.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlutil/SystemPath.h"

#include <Poco/AutoPtr.h>
#include <Poco/String.h>

#include <map>
#include <set>

namespace VELTRA {

namespace {

// Folders no command-line scan looks into: device and system trees, the system's
// temporary folders and the quarantine.
std::set<std::string> BuiltInExclusions()
{
    return {"/dev", "/private/var/folders", Veltra::SystemPath("/private/var/veltra/qpath/"), "/proc", "/sys",
            "/var/folders"};
}

VirusHandlingEnum ActionOf(const std::string& text)
{
    static const std::map<std::string, int> actions{{"report", 0}, {"disinfect", 1}, {"delete", 2}, {"quarantine", 3}};
    const auto found = actions.find(Poco::toLower(text));
    return static_cast<VirusHandlingEnum>(found == actions.end() ? 0 : found->second);
}

} // namespace

std::shared_ptr<ScanProfileSetting> VLAVClientCLI::SendSODConfigToVLavclient(VirusHandlingEnum action)
{
    auto setting = std::make_shared<ScanProfileSetting>("SOD");
    auto local = ScanProfileSettingParser::CreateScanProfileSettingPointer("SOD");
    ScanProfileSettingParser parser(std::make_shared<ConfigSetting>(), setting, nullptr, local);
    VLAVClientConnector connector("");
    if (!parser.ParseConfig(ScanProfileSettingParser::ProfileTypeLocal, connector.GetSODConfig()))
        m_out << "failed to parse SOD scan profile." << std::flush;
    setting->FileAction(action);
    setting->ArchiveAction(action);
    connector.SendSODConfig(parser.ConfigToString("SOD"));
    return setting;
}

void VLAVClientCLI::SendSODConfigToScanServer(const std::shared_ptr<ScanProfileSetting>& setting)
{
    AVClientSocket client;
    if (!ScanServerRunning()) {
        m_out << "vlavclientd: scan server is not running" << std::endl;
        exitWith(ExitUnavailable);
    }
    // Refused when the profile exists already; it is then kept and its keys are set below.
    client.newprofile("SOD");
    std::map<std::string, std::string> values;
    // Sent with every scan: the scan server keeps its profile between runs, so a key left
    // out would keep the cleaning of an earlier scan with the action disinfect.
    values["common.Disinfect"] = static_cast<int>(setting->FileAction()) == 1 ? "1" : "0";
    values["common.Enabled"] = "1";
    static const char* const engines[] = {"all", "EngineA", "EngineB"};
    const int useEngines = static_cast<int>(setting->UseEngines());
    values["common.Engines"] = engines[((useEngines % 3) + 3) % 3];
    std::string excluded;
    for (const auto& path : setting->ExcludePathList())
        excluded += (excluded.empty() ? "" : ",") + path;
    values["common.ExcludePaths"] = excluded;
    values["common.FileTypes"] = static_cast<int>(setting->FileTypes()) % 2 == 0 ? "all" : "exec";
    values["common.Heuristic"] = setting->HeuristicEnabled() ? "1" : "0";
    values["common.MaxArchiveSize"] = std::to_string(setting->MaxArchiveSizeBytes());
    values["common.MaxFileSize"] = std::to_string(setting->MaxFileSizeBytes());
    values["common.ScanArchives"] = setting->CheckArchivesEnabled() ? "1" : "0";
    client.setValue(values, "SOD");
}

void VLAVClientCLI::VlAVServerCall(const std::string& path)
{
    std::string target = path;
    if (path.empty()) {
        m_out << std::endl << "The given path is empty, will scan whole system" << std::endl << std::endl;
        target = "/";
    }
    if (!path.empty() && path.front() == '-') {
        m_out << std::endl << "The given path is wrong" << std::endl << std::endl;
        exitWith(ExitUsage);
    }
    if (!ScanServerRunning()) {
        m_out << "Error: vlavserver is not available" << std::endl;
        exitWith(ExitUnavailable);
    }
    const bool xml = m_options->has("options.xml");
    Poco::AutoPtr<CmdScanner> scanner = new CmdScanner(m_out);
    if (m_options->has("options.silent"))
        scanner->setQuiet(true);
    if (xml)
        scanner->setXML(true);
    scanner->setErrorStream(m_err);
    scanner->ProfileName("SOD");

    const VirusHandlingEnum action =
        m_options->has("options.action") ? ActionOf(m_options->getString("options.action")) : VirusHandlingEnum(0);
    SendSODConfigToScanServer(SendSODConfigToVLavclient(action));

    if (AVClientSocket().runningEngines().empty()) {
        m_out << "no running engine available in scan server." << std::flush;
        exitWith(ExitSoftware);
    }
    scanner->ExcludePaths(BuiltInExclusions());
    scanner->ScanPath(target);
    if (!xml)
        m_out << scanner->getReport() << std::endl;
    // A script learns that its path named nothing to scan, not a clean result.
    if (scanner->NothingScannable())
        exitWith(ExitNoInput);
}

} // namespace VELTRA
