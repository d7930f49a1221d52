/*
 * Brings the server's web filter settings into the c-icap plug-in's JSON file and restarts c-icap
 * when something differs. For each answer the file is reread, the message is compared with it
 * field by field, and each difference is written to the document and recorded in m_changed. That
 * flag decides both whether the file is saved and whether the restart follows. Independently, a
 * checker thread started by init() keeps the installed state current, which an uninstall request
 * consults.
 */
#include "vlb2bclientd/SquidModule.h"

#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/BoundedCommand.h"
#include "vlb2bclientd/ModuleEntry.h"

#include "vlutil/SystemPath.h"

#include <Poco/Format.h>

#include <cstring>

namespace VELTRA::VLICAP {

namespace Proto = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

const std::vector<std::string>& CIcapLibraryPaths()
{
    static const std::vector<std::string> paths{
        "/usr/lib/libvlicap.so",
        "/usr/lib32/libvlicap.so",
        "/usr/lib64/libvlicap.so",
        "/usr/lib/x86_64-linux-gnu/libvlicap.so",
        "/usr/lib/i386-linux-gnu/libvlicap.so",
    };
    return paths;
}

SquidModule::SquidModule(const std::string& configPath) : SquidModule(configPath, Options()) {}

SquidModule::SquidModule(const std::string& configPath, Options options)
    : m_options(options),
      m_config(configPath),
      m_logger(Poco::Logger::get("SquidModule")),
      m_checkerLogger(Poco::Logger::get("CICapInstallationChecker"))
{
}

SquidModule::~SquidModule()
{
    stop();
}

void SquidModule::init(IHost*)
{
    // A second init() must end the earlier thread before its checker is replaced.
    stop();
    m_checker = std::make_unique<B2B::PluginChecker>([this] { checkInstallation(); }, m_options.checkMilliseconds);
    m_thread.start(*m_checker);
}

void SquidModule::stop()
{
    if (!m_checker)
        return;
    // Cancel comes first so that join can return; the checker is destroyed last because the thread
    // runs inside it.
    m_checker->cancel();
    m_thread.join();
    m_checker.reset();
}

unsigned int SquidModule::get_type_id()
{
    return B2B::ModuleId::SQID;
}

void SquidModule::checkInstallation()
{
    const bool found = !B2B::PluginChecker::FirstExisting(CIcapLibraryPaths()).empty();
    Installed(found);
    m_checkerLogger.information(
        Poco::format("c-icap plugin installed Status= >%s<", std::string(found ? "INSTALLED" : "NOT INSTALLTED")));
}

void SquidModule::settings_changed(unsigned int, REASON_ENUM reason, void*)
{
    if (reason == REASON_UNINSTALL_REQUEST)
        UninstallCIcap();
}

void SquidModule::UninstallCIcap()
{
    if (!m_installed)
        return;
    const int status = B2B::BoundedCommand::RemovePackages({"c-icap", "vlicap", "vlblserver"}, m_options.removalTimeout);
    // A status other than 0 keeps the plug-in marked as installed, so a later uninstall request
    // tries again.
    Installed(status != 0);
}

bool SquidModule::update_setting(const B2B::ConfRespMsg& answer)
{
    const auto* entry = B2B::FirstModuleEntry(answer, Proto::icap);
    if (!entry)
        return false;
    ConfModuleWebFilterMsg message;
    if (!message.ParseFromString(entry->conf())) {
        m_logger.error("Failed setting configuration from HQS");
        return false;
    }
    UpdateIcapConfig(message);
    // Set by UpdateIcapConfig() and UpdateList(). Clearing it here keeps the next, identical
    // answer from causing a restart.
    if (m_changed) {
        RestartCIcap();
        m_changed = false;
    }
    return true;
}

bool SquidModule::LoadIcapConfig()
{
    // Rereading lets edits made to the file since the last answer take part in the comparison.
    m_config.reset();
    return m_config.configInitialized();
}

bool SquidModule::UpdateIcapConfig(const ConfModuleWebFilterMsg& message)
{
    if (!LoadIcapConfig()) {
        m_logger.error("config is not initialed");
        return false;
    }
    if (!message.has_web_filter_plugin())
        return true;
    const auto& plugin = message.web_filter_plugin();

    if (plugin.has_max_file_scan_size() && plugin.max_file_scan_size() != m_config.maxScanFileSize()) {
        // The cast selects the std::uint64_t overload; another integer type would be ambiguous
        // between that one and bool.
        m_config.update("MaxScanFileSize", static_cast<std::uint64_t>(plugin.max_file_scan_size()));
        m_changed = true;
    }
    auto updateString = [this](const char* key, const std::string& value, const std::string& current) {
        if (value == current)
            return;
        // The value is moved into the document, so its text is copied with the document's own
        // allocator and does not depend on the message's lifetime.
        auto& allocator = m_config.getConfigHolder()->GetAllocator();
        rapidjson::Value json(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator);
        m_config.update(key, json);
        m_changed = true;
    };
    if (plugin.has_av_profile_name())
        updateString("ScanserverProfileName", plugin.av_profile_name(), m_config.scanserverProfileName());
    if (plugin.has_bl_profile_name())
        updateString("BLserverProfileName", plugin.bl_profile_name(), m_config.blserverProfileName());

    // Ties a JSON key to the message field with the wanted entries and to the getter for the
    // stored ones. The field is a reference, so the table must not outlive the message.
    struct ListRow {
        const char* key;
        const google::protobuf::RepeatedPtrField<std::string>& field;
        void (QORICap::IcapConfig::*current)(std::vector<std::string>&) const;
    };
    const ListRow lists[] = {
        {"WhitelistedMimeTypes", plugin.whitelisted_mime_types(), &QORICap::IcapConfig::wlMimeTypes},
        {"WhitelistedDomains", plugin.whitelisted_domains(), &QORICap::IcapConfig::wlDomains},
        {"WhitelistedIPs", plugin.whitelisted_ips(), &QORICap::IcapConfig::wlIPs},
        {"BlacklistedMimeTypes", plugin.blacklisted_mime_types(), &QORICap::IcapConfig::blMimeTypes},
        {"BlacklistedDomains", plugin.blacklisted_domains(), &QORICap::IcapConfig::blDomains},
        {"BlacklistedUserIPs", plugin.blacklisted_ips(), &QORICap::IcapConfig::blUserIPs},
    };
    // Repeated fields carry no presence, so an empty one is taken as an empty list: a stored
    // ["a.example"] becomes [] when the message names no domains.
    for (const ListRow& row : lists) {
        std::vector<std::string> wanted(row.field.begin(), row.field.end());
        std::vector<std::string> current;
        (m_config.*row.current)(current);
        UpdateList(row.key, wanted, current);
    }

    auto updateBool = [this](const char* key, bool value, bool current) {
        if (value == current)
            return;
        m_config.update(key, value);
        m_changed = true;
    };
    if (plugin.has_enable_av_scan())
        updateBool("enableAvScan", plugin.enable_av_scan(), m_config.AvScanEnabled());
    if (plugin.has_enable_url_bl_scan())
        updateBool("enableUrlBlScan", plugin.enable_url_bl_scan(), m_config.UrlBlScanEnabled());
    if (plugin.has_reports_enabled())
        updateBool("reportsEnabled", plugin.reports_enabled(), m_config.reportsEnabled());

    // Without a difference the file is not touched.
    if (m_changed)
        return m_config.saveCfg();
    return true;
}

// Order and duplicates count in the comparison: a,b against b,a rewrites the list. The old entries
// are emptied first because updateArray() only appends; for a key not yet in the file, its first
// call creates the array.
void SquidModule::UpdateList(const char* key, std::vector<std::string>& newList, std::vector<std::string>& currentList)
{
    if (newList == currentList)
        return;
    m_changed = true;
    m_config.erase(key);
    auto& allocator = m_config.getConfigHolder()->GetAllocator();
    for (const std::string& entry : newList) {
        rapidjson::Value json(entry.data(), static_cast<rapidjson::SizeType>(entry.size()), allocator);
        m_config.updateArray(key, json);
    }
}

bool SquidModule::RestartCIcap()
{
    // The arguments are passed as separate words, and the time limit keeps a hanging restart from
    // blocking the caller indefinitely.
    const int code =
        B2B::BoundedCommand::Run({Veltra::SystemPath(CommandScript), "restart", "c-icap"}, m_options.restartTimeout);
    if (code == 0)
        return true;
    m_logger.error(Poco::format("restarting c-icap process failed. User intervention required. Error code -->%d {%s}",
                                code, std::string(std::strerror(code))));
    return false;
}

} // namespace VELTRA::VLICAP
