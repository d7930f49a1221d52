#pragma once
// The management agent's store of settings groups (four-character ids, B2BIds.h):
// - its files: the connection file (CHQS, writable, created empty when missing), and,
//   read-only and only when present at start, the client daemon's configuration (CAVC),
//   the agent's configuration (CB2B), the scan profile file (CSSR) and the system
//   information file (CNET); CHQS and CB2B are re-read at every lookup, so edits by other
//   processes count without a restart;
// - what the management server sent (SSOA, SSMB, SSUS, MMVS, SSUP, SPUP, SSCF);
// - what the client daemon reports and the agent's own status (CSTA, CSUS, CSUP, CPUS,
//   CMVS, CSCF).
// Groups are never removed. Changes to the connection file go through its process-wide
// lock (HqsConfigFile), so the token written by another thread is never lost.
#include "clientmodule/ISettingsManager.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ConfigSettingParser.h"
#include "vlavclientintf/UpdateSetting.h"
#include "vlavclientintf/UpdateSettingParser.h"
#include "vlavclientintf/UpdateStatusSetting.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <map>
#include <memory>
#include <string>

namespace B2B {

class SettingsManager : public ISettingsManager {
public:
    // Paths are taken below the installation root at construction.
    SettingsManager();

    // Builds every group. Throws a Poco::Exception when the connection file is missing and
    // cannot be created.
    void Init() override;
    void Stop() override;
    // One queue for all: the agent has no per-user queues.
    ReportQueue_t* ReportQueue() override;
    ReportQueue_t* GuiReportQueue(int uid) override;
    ReportQueue_t* GUIJobReportQueue(int uid) override;
    // The agent keeps no settings files of its own: both do nothing.
    bool LoadFromDisk() override;
    bool TriggerDiskWrite() override;
    std::shared_ptr<VELTRA::ISettings> Setting(unsigned int id) override;
    void SaveModuleSetting(unsigned int id, std::shared_ptr<VELTRA::ISettings> setting) override;
    std::string toString(unsigned int id) override;
    // A reply of the client daemon for CSUS, CSUP or CSCF; empty when nothing was stored.
    // Called from the relay's thread only.
    std::shared_ptr<VELTRA::ISettings> ParseMessage(unsigned int id, const std::string& text) override;

    const std::string& HqsPath() const { return m_hqsPath; }

private:
    void store(unsigned int id, std::shared_ptr<VELTRA::ISettings> setting);

    const std::string m_hqsPath;
    const std::string m_b2bPath;
    const std::string m_avclientPath;
    const std::string m_vlavIniPath;
    const std::string m_systemInfoPath;

    Poco::FastMutex m_lock;
    std::map<unsigned int, std::shared_ptr<VELTRA::ISettings>> m_groups;
    ReportQueue_t m_reportQueue;

    std::shared_ptr<VELTRA::ConfigSetting> m_configSetting;
    std::shared_ptr<VELTRA::UpdateSetting> m_updateSetting;
    std::shared_ptr<VELTRA::UpdateStatusSetting> m_updateStatusSetting;
    std::unique_ptr<VELTRA::ConfigSettingParser> m_configParser;
    std::unique_ptr<VELTRA::UpdateSettingParser> m_updateParser;

    Poco::Logger& m_logger;
};

} // namespace B2B
