/*
 * Finds the action configured for a detected file or archive. A settings profile id is answered
 * from its settings group; any other id is taken as a job id and looked up in the scan module,
 * with the SOS settings as the fallback for an unknown job. Where a needed part is absent the
 * answer is 0, which ReportIntake takes as no action.
 */
#include "vlavclientd/ReportParser.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/IScanModule.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/LayeredSetting.h"
#include "vlavcommon/LogText.h"

#include <Poco/Format.h>

using namespace VELTRA;

namespace {
// fail picks the second-choice action, meant by the callers' failAction: index 5 in place of 3
// here, 6 in place of 4 for archives.
const std::string& FileActionKey(bool fail) { return ScanProfileSettingKeys.at(fail ? 5 : 3); }
const std::string& ArchiveActionKey(bool fail) { return ScanProfileSettingKeys.at(fail ? 6 : 4); }

// An id must match in full: "SOA" is a settings profile, but "SOA-501" would be looked up as a
// job, so callers pass the bare prefix.
bool IsSettingsProfile(const std::string& id) { return id == "SOA" || id == "SMB" || id == "SOD" || id == "SOS"; }
} // namespace

ReportParser::ReportParser(std::shared_ptr<ISettingsManager> settings, IHost* host)
    : m_settings(std::move(settings)), m_host(host), m_logger(Poco::Logger::get("AVClient.ReportParser"))
{
}

unsigned int ReportParser::getFileAction(const std::string& profileId, bool failAction)
{
    return IsSettingsProfile(profileId) ? getFileActionFromSetting(profileId, failAction)
                                        : getFileActionFromJobParameter(profileId, failAction);
}

unsigned int ReportParser::getArchiveAction(const std::string& profileId, bool failAction)
{
    return IsSettingsProfile(profileId) ? getArchiveActionFromSetting(profileId, failAction)
                                        : getArchiveActionFromJobParameter(profileId, failAction);
}

// Gives null for an unknown id or a missing settings manager; the callers turn that into action 0.
std::shared_ptr<ISettings> ReportParser::profileSettings(const std::string& profileId)
{
    if (!m_settings)
        return nullptr;
    if (profileId == "SOA") {
        // The user counts as allowed when the permission group or its value is missing. With no
        // server group the local one is returned before the permission plays a part.
        bool userAllowed = true;
        if (auto permission = m_settings->Setting(GroupId::SSCF))
            userAllowed = permission->getBool(PermissionSettingKeys.at(4), true);
        auto server = m_settings->Setting(GroupId::SSOA);
        auto local = m_settings->Setting(GroupId::CSOA);
        if (!server)
            return local;
        // The user's own values win key by key; the rest comes from the management server.
        if (userAllowed)
            return std::make_shared<LayeredSetting>(server, local);
        return server;
    }
    if (profileId == "SOD")
        return m_settings->Setting(GroupId::CSOD);
    if (profileId == "SMB")
        return m_settings->Setting(GroupId::CSMB);
    if (profileId == "SOS")
        return m_settings->Setting(FourCharId("CSOS"));
    return nullptr;
}

unsigned int ReportParser::getFileActionFromSetting(const std::string& profileId, bool failAction)
{
    m_logger.information(Poco::format("getFileActionFromSetting for >%s<", LogText::Clip(profileId)));
    auto settings = profileSettings(profileId);
    return settings ? settings->getEnum(FileActionKey(failAction), 0) : 0;
}

unsigned int ReportParser::getArchiveActionFromSetting(const std::string& profileId, bool failAction)
{
    auto settings = profileSettings(profileId);
    return settings ? settings->getEnum(ArchiveActionKey(failAction), 0) : 0;
}

// Shared by the file and the archive lookup. The job's own value comes first, and a job found
// without one gives 0 and does not fall back to the SOS settings.
unsigned int ReportParser::fromJob(const std::string& jobId, bool failAction, bool archive)
{
    if (!m_host)
        return 0;
    // The cast gives null both when the module is absent and when it is no IScanModule. Either way
    // the result is 0 and the SOS fallback is not tried.
    auto scanModule = std::dynamic_pointer_cast<IScanModule>(m_host->get_module_from_id(ModuleId::SCOS));
    if (!scanModule) {
        if (archive)
            m_logger.error("scan on schedule setting is not available");
        else
            m_logger.information("No scan on schedule setting found");
        return 0;
    }
    if (auto job = scanModule->find_job(jobId))
        return job->getEnum(FileActionKey(failAction), 0);
    // Reached only when the scan module is there but knows no such job, for example one already
    // removed.
    return archive ? getArchiveActionFromSetting("SOS", failAction) : getFileActionFromSetting("SOS", failAction);
}

unsigned int ReportParser::getFileActionFromJobParameter(const std::string& jobId, bool failAction)
{
    m_logger.information(Poco::format("getFileActionFromJobParameter for >%s<", LogText::Clip(jobId)));
    return fromJob(jobId, failAction, false);
}

unsigned int ReportParser::getArchiveActionFromJobParameter(const std::string& jobId, bool failAction)
{
    return fromJob(jobId, failAction, true);
}
