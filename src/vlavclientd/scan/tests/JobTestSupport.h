#pragma once
// What the scan module's tests share: jobs built from key/value tables, dates written as
// the jobs write them, bounded waits for what other threads do, and a host that records
// the notices it is asked to send.
#include "vlavclientd/IHost.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientd/JobListFile.h"
#include "vlavclientd/ScanPack.h"
#include "vlavclientdtest/FakeSchedulerClock.h"
#include "vlavclientdtest/LocalTime.h"

#include "vlavclientintf/ISettings.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/FastBase64.h"

#include "testing/TempRoot.h"

#include <Poco/Exception.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace JobTest {

using Values = std::map<std::string, std::string>;

inline std::shared_ptr<VELTRA::ISettings> MakeJob(const Values& values)
{
    auto job = JobListFile::NewJob();
    for (const auto& [key, value] : values)
        job->setString(key, value);
    return job;
}

// Seconds since the epoch written as a job writes its dates (local time).
inline std::string DateText(long seconds)
{
    std::string text = VeltraTesting::showLocal(seconds);
    text[10] = 'T';
    return text;
}

// The module's options for a test: its lists below `root`, the scheduler and its clock,
// the passes run by the test, short intervals, reports to `commandSocket`.
inline ScanPack::Options TestOptions(const VeltraTesting::TempRoot& root, VELTRA::Scheduler& scheduler,
                                     const std::shared_ptr<VeltraTesting::FakeSchedulerClock>& clock,
                                     const std::string& commandSocket)
{
    ScanPack::Options options;
    options.scheduler = &scheduler;
    options.clock = [clock] { return clock->now(); };
    options.steadyClock = [clock] { return clock->steadyNow(); };
    options.jobListPath = root("/var/log/veltra/job.lst");
    options.localJobListPath = root("/var/log/veltra/local_job.lst");
    options.housekeepingSeconds = 0;
    options.runnerWaitMs = 5;
    options.jobContext.commandSocketPath = commandSocket;
    options.jobContext.timings.connectFailurePause = Poco::Timespan(0, 1000);
    options.jobContext.timings.pausePoll = Poco::Timespan(0, 5000);
    // The report database is the daemon's: the module's tests record no owners in it.
    options.jobDeleted = [](const std::string&, uid_t) {};
    return options;
}

inline std::string Status(const std::shared_ptr<VELTRA::ISettings>& job) { return job->getString("JobStatus", ""); }

// Waits (bounded) until `done` is true; for what another thread or process does.
template <typename Condition>
bool Eventually(Condition done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The report of a FULLREPORT message: its first line and its report keys.
struct FullReport {
    std::string first;
    std::shared_ptr<VELTRA::ISettings> report;
    std::string get(const std::string& key) const { return report ? report->getString(key, "") : "?"; }
};

inline std::vector<FullReport> FullReports(const std::vector<std::string>& messages)
{
    std::vector<FullReport> reports;
    const std::string word = "FULLREPORT\n";
    for (const auto& m : messages) {
        if (m.rfind(word, 0) != 0)
            continue;
        const std::string payload = m.substr(word.size());
        const auto lineEnd = payload.find('\n');
        FullReport report{payload.substr(0, lineEnd), std::make_shared<VELTRA::MapSetting>(VELTRA::ReportKeys)};
        if (lineEnd == std::string::npos || !report.report->fromString(payload.substr(lineEnd + 1)))
            report.report = nullptr;
        reports.push_back(report);
    }
    return reports;
}

// The messages that begin with the word (and its line feed).
inline std::vector<std::string> WithWord(const std::vector<std::string>& messages, const std::string& word)
{
    std::vector<std::string> out;
    for (const auto& m : messages)
        if (m.rfind(word + "\n", 0) == 0)
            out.push_back(m);
    return out;
}

// A host with a settings manager and no modules, that records the notices it sends.
class RecordingHost : public IHost {
public:
    struct Notice {
        unsigned from;
        unsigned to;
        int reason;
        bool operator==(const Notice& other) const
        {
            return from == other.from && to == other.to && reason == other.reason;
        }
    };

    explicit RecordingHost(std::shared_ptr<ISettingsManager> settings) : m_settings(std::move(settings)) {}
    std::shared_ptr<ISettingsManager> get_settings_manager() override { return m_settings; }
    std::shared_ptr<IClientModule> get_module_from_id(unsigned int) override { return {}; }
    bool notify_modules(unsigned int from, unsigned int to, REASON_ENUM reason, void*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notices.push_back({from, to, static_cast<int>(reason)});
        return true;
    }
    Poco::TaskManager& GlobalTaskManager() override { throw Poco::NotImplementedException(); }
    Poco::ThreadPool& GlobalThreadPool() override { return Poco::ThreadPool::defaultPool(); }
    std::size_t getAllModules(std::vector<std::shared_ptr<IClientModule>>&) override { return 0; }

    std::vector<Notice> notices()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices;
    }

private:
    std::shared_ptr<ISettingsManager> m_settings;
    std::mutex m_mutex;
    std::vector<Notice> m_notices;
};

} // namespace JobTest
