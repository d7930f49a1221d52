#pragma once
// The client daemon's store of settings groups. Local groups (ids beginning with "C")
// and the management server's layers (ids beginning with "S") are kept under their
// four-character ids; seven local groups are kept across restarts in the offline files
// of "/etc/veltra/", which a writer thread rewrites every WriteInterval and whenever a
// persisted group is saved. The offline files hold passwords: each is created with mode
// 0600 and replaced atomically, so a crash never leaves a half-written file behind. A
// file that cannot be written is logged and written again soon.
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ConfigSettingParser.h"
#include "vlavclientintf/ScanProfileSetting.h"
#include "vlavclientintf/ScanProfileSettingParser.h"
#include "vlavclientintf/UpdateSetting.h"
#include "vlavclientintf/UpdateSettingParser.h"
#include "vlavclientintf/UpdateStatusSetting.h"

#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SettingsManager;

// The writer loop: waits for a trigger or the interval, then writes the offline files.
// While a file could not be written, it waits only the retry interval.
class SettingsManagerRunnable : public Poco::Runnable {
public:
    SettingsManagerRunnable(SettingsManager& manager, long intervalMilliseconds, long retryMilliseconds);
    void run() override;
    void cancel() { m_run = false; }

private:
    SettingsManager& m_manager;
    const long m_intervalMilliseconds;
    const long m_retryMilliseconds;
    std::atomic<bool> m_run{true};
};

// The content of a text file with its lines joined (line feeds removed); empty when the
// file does not exist.
std::string load_string_from_file(const std::string& path);

class SettingsManager : public ISettingsManager {
public:
    // Longest wait of the writer between two passes.
    static constexpr long WriteIntervalMilliseconds = 30000;
    // Wait before the next pass while an offline file could not be written (a full disk):
    // the change stays in memory and is written as soon as there is room again.
    static constexpr long RetryIntervalMilliseconds = 2000;

    // Paths are taken below the installation root at construction.
    explicit SettingsManager(long writeIntervalMilliseconds = WriteIntervalMilliseconds,
                             long retryIntervalMilliseconds = RetryIntervalMilliseconds);
    ~SettingsManager() override;

    void Init() override;
    void Stop() override;
    ReportQueue_t* ReportQueue() override;
    ReportQueue_t* GuiReportQueue(int uid) override;
    ReportQueue_t* GUIJobReportQueue(int uid) override;
    bool LoadFromDisk() override;
    bool TriggerDiskWrite() override;
    std::shared_ptr<VELTRA::ISettings> Setting(unsigned int id) override;
    void SaveModuleSetting(unsigned int id, std::shared_ptr<VELTRA::ISettings> setting) override;
    std::string toString(unsigned int id) override;
    std::shared_ptr<VELTRA::ISettings> ParseMessage(unsigned int id, const std::string& text) override;

    // Writes the seven offline files; false when one of them could not be written (that
    // failure is logged once, and so is the next write that succeeds).
    bool WriteToDisk();
    // The writer's wait: returns when triggered or after `milliseconds`.
    void WaitForWrite(long milliseconds);

    // The offline file of a persisted group, empty for other ids.
    std::string OfflinePath(unsigned int id) const;

private:
    struct OfflineFile {
        unsigned int id;
        std::string path;
    };

    void store(unsigned int id, std::shared_ptr<VELTRA::ISettings> setting);
    // The group as stored, without reloading a file and without creating an entry.
    std::shared_ptr<VELTRA::ISettings> stored(unsigned int id);
    static std::shared_ptr<VELTRA::ISettings> NewOfflineObject(unsigned int id);
    // Runs the group's parser; the layer to store, or empty when the text is refused
    // (the failure is logged). `known` is false for ids without a parser.
    std::shared_ptr<VELTRA::ISettings> parse(unsigned int id, const std::string& text, bool& known);

    const std::string m_hqsPath;
    const std::string m_avclientPath;
    const std::string m_vlavIniPath;
    const std::string m_systemInfoPath;
    const std::vector<OfflineFile> m_offlineFiles; // in reading and writing order

    Poco::FastMutex groupLock;
    std::map<unsigned int, std::shared_ptr<VELTRA::ISettings>> groups;
    ReportQueue_t reportQueue;
    std::mutex m_guiQueueLock;
    std::map<int, std::unique_ptr<ReportQueue_t>> guiReportQueues;
    std::map<int, std::unique_ptr<ReportQueue_t>> guiJobReportQueues;
    Poco::Thread writerThread;
    std::unique_ptr<SettingsManagerRunnable> writer;
    Poco::Event writeEvent{Poco::Event::EVENT_AUTORESET};
    const long m_writeIntervalMilliseconds;
    const long m_retryIntervalMilliseconds;
    // Offline files whose last write failed (used by the writer thread only).
    std::vector<unsigned int> m_unwritten;

    // The value objects the parsers fill.
    std::shared_ptr<VELTRA::ConfigSetting> configSetting;
    std::shared_ptr<VELTRA::ScanProfileSetting> soaProfileSetting;
    std::shared_ptr<VELTRA::ScanProfileSetting> sodProfileSetting;
    std::shared_ptr<VELTRA::UpdateSetting> updateSetting;
    std::shared_ptr<VELTRA::UpdateStatusSetting> localStatusSetting;
    std::shared_ptr<VELTRA::UpdateStatusSetting> hqsStatusSetting;
    std::unique_ptr<VELTRA::ConfigSettingParser> configParser;
    std::unique_ptr<VELTRA::ScanProfileSettingParser> soaParser;
    std::unique_ptr<VELTRA::UpdateSettingParser> updateParser;
    // Parsers and value objects are used by one caller at a time.
    std::mutex m_parseLock;

    Poco::Logger& m_logger;
};
