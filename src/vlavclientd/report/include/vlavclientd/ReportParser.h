#pragma once
// Decides what the daemon does with a file that a detection report names: 0 report only,
// 1 disinfect, 2 delete, 3 quarantine (VirusHandlingEnum). The on-access ("SOA"),
// on-demand ("SOD"), network-share ("SMB") and "SOS" profiles take the action from the
// daemon's settings groups; any other profile id names a scan job, whose own settings
// carry it. Every missing piece (group, key, job, module, host) gives 0. Stateless beyond
// its references: callable from the command threads at once.
#include "vlavclientd/IHost.h"
#include "vlavclientd/ISettingsManager.h"

#include <Poco/Logger.h>

#include <memory>
#include <string>

class ReportParser {
public:
    ReportParser(std::shared_ptr<ISettingsManager> settings, IHost* host);

    unsigned int getFileAction(const std::string& profileId, bool failAction);
    unsigned int getArchiveAction(const std::string& profileId, bool failAction);
    unsigned int getFileActionFromSetting(const std::string& profileId, bool failAction);
    unsigned int getArchiveActionFromSetting(const std::string& profileId, bool failAction);
    // A job's archive action is its file action: jobs carry no archive keys of their own.
    unsigned int getFileActionFromJobParameter(const std::string& jobId, bool failAction);
    unsigned int getArchiveActionFromJobParameter(const std::string& jobId, bool failAction);

private:
    // The settings object of a settings profile; empty for any other id.
    std::shared_ptr<VELTRA::ISettings> profileSettings(const std::string& profileId);
    unsigned int fromJob(const std::string& jobId, bool failAction, bool archive);

    std::shared_ptr<ISettingsManager> m_settings;
    IHost* m_host;
    Poco::Logger& m_logger;
};
