/*
 * Code under test is given a Host and reaches the Settings and the ScanModule through it, while
 * the FileActions are handed over separately. A test puts data in with profile() and addJob(), has
 * the code look it up by id, and afterwards reads the queues and the recorded calls. Settings
 * guards its groups and its user queues with one mutex. The other classes lock nothing, so a test
 * must not change them while another thread uses them.
 */
#pragma once
// Small stand-ins for the report tests: a settings manager holding groups in a map, a
// host with an optional scan module that knows a few jobs, and file actions that record
// what they were asked and answer as told.
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/IHost.h"
#include "vlavclientd/IScanModule.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientd/ReportFileActions.h"
#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"

#include <Poco/Exception.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ReportFakes {

// The calls for starting, stopping and the disk do nothing and report success where they return a
// value; what was saved lives only in the maps below.
class Settings : public ISettingsManager {
public:
    void Init() override {}
    void Stop() override {}
    ReportQueue_t* ReportQueue() override { return &reports; }
    ReportQueue_t* GuiReportQueue(int uid) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The first access to a user leaves an empty pointer in the map, which is filled below.
        // The queue is owned by this object and keeps its address when other users are added, so
        // the plain pointer returned stays valid.
        auto& queue = user[uid];
        if (!queue)
            queue = std::make_unique<ReportQueue_t>();
        return queue.get();
    }
    // Keeps job queues in the same map under negative keys: user 0 gets -1000, user 501 gets
    // -1501, so they cannot meet the key of a real user.
    ReportQueue_t* GUIJobReportQueue(int uid) override { return GuiReportQueue(-1000 - uid); }
    bool LoadFromDisk() override { return true; }
    bool TriggerDiskWrite() override { return true; }
    std::shared_ptr<VELTRA::ISettings> Setting(unsigned int id) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = groups.find(id);
        // An id that was never saved gives null, which is how a test has no profile configured.
        return it == groups.end() ? nullptr : it->second;
    }
    void SaveModuleSetting(unsigned int id, std::shared_ptr<VELTRA::ISettings> setting) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        groups[id] = std::move(setting);
    }
    std::string toString(unsigned int) override { return {}; }
    std::shared_ptr<VELTRA::ISettings> ParseMessage(unsigned int, const std::string&) override { return {}; }

    // A scan profile group with the given action keys ("FileAction" = "2", ...).
    std::shared_ptr<VELTRA::ISettings> profile(unsigned int id, const std::map<std::string, std::string>& values)
    {
        auto group = std::make_shared<VELTRA::MapSetting>(VELTRA::ScanProfileSettingKeys);
        for (const auto& [key, value] : values)
            group->setString(key, value);
        // Called without holding the mutex, because SaveModuleSetting() locks it itself and a
        // std::mutex cannot be locked twice by one thread. An earlier group of the same id is
        // replaced.
        SaveModuleSetting(id, group);
        return group;
    }

    ReportQueue_t reports;
    std::mutex mutex;
    std::map<int, std::unique_ptr<ReportQueue_t>> user;
    std::map<unsigned int, std::shared_ptr<VELTRA::ISettings>> groups;
};

// Only find_job() and the type id give real answers; savejob() and add_job() keep nothing, so jobs
// have to be entered with addJob().
class ScanModule : public IClientModule, public IScanModule {
public:
    void init(IHost*) override {}
    void stop() override {}
    unsigned int get_type_id() override { return VELTRA::ModuleId::SCOS; }
    void settings_changed(unsigned int, REASON_ENUM, void*) override {}
    bool savejob(std::string, JobMap_Type) override { return true; }
    bool loadjob(std::string, JobMap_Type) override { return true; }
    std::list<std::shared_ptr<VELTRA::ISettings>> RetrieveJobs(JobMap_Type) override { return {}; }
    std::shared_ptr<VELTRA::ISettings> find_job(const std::string& id) override
    {
        auto it = jobs.find(id);
        return it == jobs.end() ? nullptr : it->second;
    }
    void add_job(JobMap_Type, std::shared_ptr<VELTRA::ISettings>) override {}
    void update_job(JobMap_Type, std::shared_ptr<VELTRA::ISettings>) override {}
    void delete_job(JobMap_Type, std::string) override {}

    void addJob(const std::string& id, const std::map<std::string, std::string>& values)
    {
        // Both key tables are needed because one job carries its own keys, such as "UserID", and
        // those of a scan profile, such as "FileAction".
        auto job = std::make_shared<VELTRA::CombinedSetting>(
            std::vector<std::vector<std::string>>{VELTRA::JobSettingKeys, VELTRA::ScanProfileSettingKeys});
        for (const auto& [key, value] : values)
            job->setString(key, value);
        // A second job with the same id replaces the first, so a test can reuse one id for several
        // cases.
        jobs[id] = job;
    }

    std::map<std::string, std::shared_ptr<VELTRA::ISettings>> jobs;
};

class Host : public IHost {
public:
    explicit Host(std::shared_ptr<Settings> settings) : settings(std::move(settings)) {}
    std::shared_ptr<ISettingsManager> get_settings_manager() override { return settings; }
    std::shared_ptr<IClientModule> get_module_from_id(unsigned int id) override
    {
        // scan is empty until a test sets it; until then the module's own id also gives null, as
        // on a host without that module.
        return scan && id == scan->get_type_id() ? scan : nullptr;
    }
    bool notify_modules(unsigned int, unsigned int, REASON_ENUM, void*) override { return true; }
    // Throws instead of returning something unusable, so code that starts to need a task manager
    // fails plainly.
    Poco::TaskManager& GlobalTaskManager() override { throw Poco::NotImplementedException(); }
    Poco::ThreadPool& GlobalThreadPool() override { throw Poco::NotImplementedException(); }
    std::size_t getAllModules(std::vector<std::shared_ptr<IClientModule>>&) override { return 0; }

    std::shared_ptr<Settings> settings;
    std::shared_ptr<ScanModule> scan;
};

// Records each request as "cure <path> <virus> <profile>" and so on; `succeed` decides
// the answer, `quarantineName` is what a path becomes in the quarantine ("" leaves it).
class FileActions : public IReportFileActions {
public:
    // The check is stored and not applied: the actions below record and answer whatever it would
    // say. A test calls it with a file status of its own.
    void ActOnlyOn(FileCheck check) override { onlyFile = std::move(check); }
    Declined LastDeclined() const override { return declined; }
    bool execCureFile(const std::map<std::string, std::string>& options, std::string& path,
                      const std::string& virus, const std::string& profile) override
    {
        // Noted before path may be changed below, so the record has the path as the caller gave
        // it.
        calls.push_back("cure " + path + " " + virus + " " + profile);
        cureOptions = options;
        // A failed cure can leave a copy in the quarantine, and the caller learns of it through
        // the changed path. After a success the path stays as it was.
        if (!succeed && !quarantineName.empty())
            path = quarantineName;
        return succeed;
    }
    bool execDeleteFile(const std::string& path) override
    {
        calls.push_back("delete " + path);
        return succeed;
    }
    bool execMoveToQuarantine(std::string& path, const std::string& virus, const std::string& profile) override
    {
        calls.push_back("quarantine " + path + " " + virus + " " + profile);
        // Changed even when the answer is failure, so that a test can see whether the caller then
        // leaves the new name out of the report.
        if (!quarantineName.empty())
            path = quarantineName;
        return succeed;
    }

    bool succeed = true;
    // What a failed action tells about itself.
    Declined declined = Declined::No;
    FileCheck onlyFile;
    std::string quarantineName;
    std::vector<std::string> calls;
    std::map<std::string, std::string> cureOptions;
};

} // namespace ReportFakes
