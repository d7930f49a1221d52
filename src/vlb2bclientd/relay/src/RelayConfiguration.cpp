// The relay's side of a configuration answer: the server's stable and volatile
// configuration, its on-access profile and its scan jobs become settings groups and the
// server's job list, which the relay cycle then hands to the client daemon.
#include "vlb2bclientd/AVClientConnect.h"

#include "vlb2bclientd/B2BIds.h"

#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <Poco/Format.h>

#include <set>

namespace B2B {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

// Returns the scrambled form of a secret, whether it arrives plain or already scrambled, so that a
// scrambled value is not scrambled a second time. An empty value stays empty.
std::string AVClientConnect::StoredSecret(const std::string& value)
{
    if (value.empty())
        return value;
    // The scrambled form is the Base64 of the scrambled bytes and a final zero byte; it
    // unscrambles to text and scrambles back to itself. A plain value practically never
    // passes all three tests.
    const std::string raw = VELTRA::FastBase64::Decode(value);
    // The empty test must come first, because back() is undefined on an empty string.
    if (!raw.empty() && raw.back() == '\0') {
        const std::string clear = VELTRA::UglyCryptor::Decrypt(value);
        bool text = !clear.empty();
        // Rejects control characters and DEL. Bytes from 0x80 up pass, so UTF-8 text counts as
        // text.
        for (const unsigned char c : clear)
            text = text && (c >= 0x20 && c != 0x7F);
        if (text && VELTRA::UglyCryptor::Encrypt(clear) == value)
            return value;
    }
    return VELTRA::UglyCryptor::Encrypt(value);
}

// Spreads one server answer over the settings groups and the job list. Parts absent from the
// answer are skipped, and a module whose payload does not parse is logged without stopping the
// others.
bool AVClientConnect::update_setting(const ConfRespMsg& answer)
{
    if (answer.has_config_stable())
        updateStableSetting(answer.config_stable());
    if (answer.has_config_volatile())
        updateVolatileSetting(answer.config_volatile());
    for (const auto& module : answer.modules()) {
        // Both accepted module types carry the same message: soa holds the on-access profile, av
        // the scan jobs.
        if (module.type() != pb::soa && module.type() != pb::av)
            continue;
        ConfModuleAvMsg av;
        if (!av.ParseFromString(module.conf())) {
            m_logger.error("Failed setting configuration from HQS");
            continue;
        }
        m_logger.information(Poco::format("conf_holder::Update module >%s<", av.ShortDebugString()));
        if (module.type() == pb::soa)
            updateSOASetting(av);
        else
            updateSOSSetting(av);
    }
    // Set after the modules have been handled, since it lets the relay cycle compare the daemon's
    // jobs with m_serverJobs and send the server's groups.
    m_configApplied = true;
    return true;
}

// Fills the global group SSCF and the update group SSUP. Without SSCF nothing is stored and
// m_configReceived stays unchanged; without SSUP just the update part is left out.
bool AVClientConnect::updateStableSetting(const ConfCommonStableMsg& stable)
{
    const auto server = m_settingsManager ? m_settingsManager->Setting(GroupId::SSCF) : nullptr;
    if (!server) {
        m_logger.error("global setting is not available");
        return false;
    }
    if (stable.has_hqs()) {
        const auto& hqs = stable.hqs();
        std::string main = hqs.hqs_main_name();
        // An answer without a main server name falls back to the one in the CHQS group, where
        // stable_config_changed() stores a name chosen at the daemon. If that is "hqs2", SSCF also
        // gets "hqs2" and the two names match in the next cycle.
        if (main.empty()) {
            if (const auto file = m_settingsManager->Setting(GroupId::CHQS))
                main = file->getString("MainHQS", "");
        }
        server->setString("MainHQS", main);
        server->setString("Version", hqs.hqs_version());
        server->setString("SubHQS", stable.responsible_host());
        server->setString("SecondaryHQS", hqs.hqs_secondary_name());
        server->setEnum("Type", hqs.hqs_type());
    }
    // An absent password is removed, not kept, so a password dropped on the server does not live
    // on here.
    if (stable.has_options_password())
        server->setString("OptionPassword", StoredSecret(stable.options_password()));
    else
        server->remove("OptionPassword");
    const auto update = m_settingsManager->Setting(GroupId::SSUP);
    if (update && stable.has_update()) {
        const auto& settings = stable.update();
        // Account and proxy are replaced as whole blocks when present and otherwise keep their
        // stored values.
        if (settings.has_user_account()) {
            update->setString("UserName", StoredSecret(settings.user_account().user()));
            update->setString("Password", StoredSecret(settings.user_account().password()));
            update->setString("Region", settings.user_account().region());
        }
        if (settings.has_proxy()) {
            const auto& proxy = settings.proxy();
            update->setString("ProxyUserName", StoredSecret(proxy.user()));
            update->setString("ProxyPassword", StoredSecret(proxy.password()));
            update->setUInt32("ProxyPort", proxy.port());
            update->setString("ProxyAddress", proxy.address());
            update->setBool("ProxyActivated", proxy.use());
        }
        // These four are written without a presence test, so a field missing from the update
        // message stores its protobuf default.
        update->setEnum("UpdateSource", settings.update_source());
        update->setEnum("UpdateMode", settings.update_mode());
        update->setString("UpdateTimeStamp", settings.update_time_stamp());
        update->setBool("AutoUpdateBySync", settings.auto_load_sig_update());
    }
    // Lets stable_config_changed() trigger one signature update for this answer, if the update
    // settings call for it.
    m_configReceived = true;
    return true;
}

// Takes over the fields that are present and leaves the others at their stored values, so a
// partial answer does not reset a permission.
bool AVClientConnect::updateVolatileSetting(const ConfCommonVolatileMsg& settings)
{
    const auto server = m_settingsManager ? m_settingsManager->Setting(GroupId::SSCF) : nullptr;
    if (server) {
        if (settings.has_sync_interval_seconds())
            server->setUInt32("SyncIntervalSeconds", settings.sync_interval_seconds());
        if (settings.has_allow_user_quarantine())
            server->setBool("AllowUserQuarantine", settings.allow_user_quarantine());
        if (settings.has_allow_user_settings())
            server->setBool("AllowUserSetting", settings.allow_user_settings());
        if (settings.has_allow_user_scan())
            server->setBool("AllowUserScan", settings.allow_user_scan());
        if (settings.has_allow_user_update())
            server->setBool("AllowUserUpdate", settings.allow_user_update());
    }
    const auto status = m_settingsManager ? m_settingsManager->Setting(GroupId::SSUS) : nullptr;
    if (settings.has_signature() && status) {
        // Engine and version share the index i, which keeps the two lists paired. If entry 1 has a
        // version but no engine, just "Version" at 1 is written and "EngineID" at 1 is not
        // touched.
        for (int i = 0; i < settings.signature().versions_size(); ++i) {
            const auto& version = settings.signature().versions(i);
            if (version.has_engine())
                status->setRepeatedInt32("EngineID", i, version.engine());
            if (version.has_version())
                status->setRepeatedString("Version", i, version.version());
        }
    }
    if (settings.has_module_versions()) {
        const auto& modules = settings.module_versions();
        if (server && modules.has_repo_version())
            server->setString("RepoVersion", modules.repo_version());
        if (server && modules.has_script_checksum())
            server->setString("ScriptCheckSum", modules.script_checksum());
        if (const auto versions = m_settingsManager->Setting(GroupId::MMVS)) {
            for (int i = 0; i < modules.module_list_size(); ++i) {
                versions->setRepeatedString("Name", i, modules.module_list(i).name());
                versions->setRepeatedString("Version", i, modules.module_list(i).version());
            }
        }
    }
    m_configReceived = true;
    return true;
}

// Imports the on-access profile into SSOA, field by field where present. The user's monitor
// permission and the enabled switch go to the global group SSCF instead.
bool AVClientConnect::updateSOASetting(const ConfModuleAvMsg& av)
{
    const auto server = m_settingsManager ? m_settingsManager->Setting(GroupId::SSCF) : nullptr;
    // When the options are present but the flag inside them is not, the permission is stored as
    // false.
    if (av.has_monitoroptions() && server)
        server->setBool("AllowUserMonitor",
                        av.monitoroptions().has_allow_user_changes() && av.monitoroptions().allow_user_changes());
    const auto soa = m_settingsManager ? m_settingsManager->Setting(GroupId::SSOA) : nullptr;
    if (av.has_scanprofile() && soa) {
        const auto& profile = av.scanprofile();
        if (profile.has_profile())
            soa->setString("ProfileID", profile.profile());
        if (profile.has_enabled() && server)
            server->setBool("Enable", profile.enabled());
        if (profile.has_heuristic())
            soa->setBool("Heuristic", profile.heuristic());
        if (profile.has_check_archives())
            soa->setBool("CheckArchives", profile.check_archives());
        if (profile.has_max_file_size())
            soa->setInt64("MaxFileSize", static_cast<long long>(profile.max_file_size()));
        if (profile.has_max_archive_size())
            soa->setInt64("MaxArchiveSize", static_cast<long long>(profile.max_archive_size()));
        // Kept here with its markers; soa_config_changed() strips them before the group goes to
        // the daemon.
        if (profile.has_exclude_paths())
            soa->setString("ExcludePaths", profile.exclude_paths());
        if (profile.has_archive_action())
            soa->setEnum("ArchiveAction", profile.archive_action());
        if (profile.has_file_action())
            soa->setEnum("FileAction", profile.file_action());
        if (profile.has_file_types())
            soa->setEnum("FileTypes", profile.file_types());
    }
    m_configReceived = true;
    return true;
}

// Rebuilds the server's job list from the answer. A message without a jobs block leaves the list
// alone, whereas a block with no jobs in it empties the list.
bool AVClientConnect::updateSOSSetting(const ConfModuleAvMsg& av)
{
    if (!av.has_jobs())
        return true;
    // If the message has no profile, protobuf returns an empty default one, and the jobs get no
    // exclude paths from it.
    const ScanProfileMsg profile = av.scanprofile();
    std::set<std::string> ids;
    for (const auto& config : av.jobs().jobs()) {
        const std::string id = config.hash_msg().id();
        if (id.empty())
            continue;
        ids.insert(id);
        auto job = NewJob();
        ImportJobSetting(job, config, profile);
        // Taken after the import and released at the end of each round. The mutex is not
        // recursive, so it must be free again before the lock after the loop.
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        // Position 2 also holds an order that has not been passed on yet, so carrying it over
        // keeps a pending start or cancel alive across answers.
        const auto old = m_serverJobs.find(id);
        // The job's status and counters carry over from the previous answer.
        if (old != m_serverJobs.end() && old->second && old->second->getSettingsCount() > 2 &&
            job->getSettingsCount() > 2)
            job->setSettingByPos(old->second->getSettingByPos(2), 2);
        m_serverJobs[id] = job;
    }
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    // Drops jobs the answer no longer names. With A and B stored and B and C in the answer, A
    // goes, B is replaced and C is new; UpdateLocalJob() then marks the daemon's A for removal.
    for (auto it = m_serverJobs.begin(); it != m_serverJobs.end();)
        it = ids.count(it->first) ? std::next(it) : m_serverJobs.erase(it);
    return true;
}

} // namespace B2B
