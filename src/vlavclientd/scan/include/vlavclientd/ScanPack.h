#pragma once
// ScanPack: the client daemon's scan module (type id "SCOS"). It owns the machine's scan
// jobs: the management server's and the local ones, each in a JobMap kept in its job-list
// file, and the queue of local file-action jobs, which a FileActionJobRunner works off on
// a thread of its own. The queue is kept in a job-list file of its own, written (and
// synced) whenever a job joins it, before the request that brought the job ends, and
// whenever a job has run and left it; the jobs found there at start run then. A file action
// the management server's list holds is kept the same way in that list's file (written
// when it joins and when it has run). The lists and the queue are read when the module is
// made, before any module is initialised: the command socket opens before this module's
// turn and takes jobs meanwhile. Once a minute ("scanpack") it turns the lists into scheduled
// ScanJob items of the daemon's scheduler (removals, stops, starts), records whether the
// scan server and the management agent run, forces a signature update while no engine has
// signatures, and writes both job lists.
//
// The job-command handlers reach it through IScanModule (get_module_from_id("SCOS")):
// - add_job(0 or 1, job) files a job under its "JobID" (replacing one of that id); its
//   schedule follows at the next minute pass. add_job(2, job) queues a file action;
//   add_jobs(2, jobs) queues several, with one write of the queue's file.
//   A job whose start time is no date is refused (logged), not filed.
// - update_job(0 or 1, job) files it and registers its schedule anew at once (a running
//   scan of the job is stopped first).
// - find_job(id): the stored job (the management server's list first), shared: setting a
//   key on it changes the job in its list. RetrieveJobs(type): a list's jobs in id order.
// - delete_job(type, id) drops the id from list 0 (type 0) or the local list (any other).
// Status changes a handler makes ("JobStatus") take effect at the next minute pass;
// settings_changed with reason 1 runs a pass at once.
//
// Lock order: the scheduled-job mutex before a job list's mutex or the scheduler's lock;
// no lock is held while a job runs.
#include "vlavclientd/FileActionJobRunner.h"
#include "vlavclientd/IClientModule.h"
#include "vlavclientd/IScanModule.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientd/JobMap.h"
#include "vlavclientd/JobSetting.h"
#include "vlavclientd/PeerCallLimits.h"
#include "vlavclientd/ScanJob.h"
#include "vlavclientd/Scheduler.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Thread.h>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScanPack : public IClientModule, public IScanModule, public VELTRA::IScheduledItem {
public:
    // The housekeeping pass runs this often; the key "ScanPackIntervalSeconds" of the
    // daemon's configuration file may set another interval.
    static constexpr int HousekeepingSeconds = 60;
    static constexpr const char* PassIntervalKey = "ScanPackIntervalSeconds";
    // A signature update is forced again at most this often while no engine has signatures.
    static constexpr long SignatureRetrySeconds = 600;

    // What the daemon gives the module; tests put in their own.
    struct Options {
        // The scheduler of the scan jobs; null: the host's (an AVHost).
        VELTRA::Scheduler* scheduler = nullptr;
        // The time that decides when jobs start (seconds since the epoch); empty: the
        // system clock. Give the scheduler's clock here when the scheduler has its own.
        JobSetting::Clock clock;
        // Seconds on a clock that a change of the date does not move: the measure of the
        // interval between forced signature updates; empty: the monotonic clock.
        JobSetting::Clock steadyClock;
        // Empty: "/var/log/veltra/job.lst", "/var/log/veltra/local_job.lst" and
        // "/var/log/veltra/file_action_job.lst".
        std::string jobListPath;
        std::string localJobListPath;
        std::string fileActionListPath;
        // Where the jobs and the checks find the daemon and the scan server; an empty
        // command socket is the default path.
        ScanJobContext jobContext;
        // How long the checks of the pass, and the jobs' checks and profile set-ups, may
        // wait for the scan server (the jobs' timings keep a limit of their own), and the
        // stop signal that ends every wait (empty: the host's).
        PeerCallLimits peers;
        // 0: no scheduled pass (the owner runs the passes).
        int housekeepingSeconds = HousekeepingSeconds;
        long signatureRetrySeconds = SignatureRetrySeconds;
        long runnerWaitMs = FileActionJobRunner::WaitMs;
        // Told of each job the pass deletes, with its owner (0: root), just before it goes;
        // empty: the owners of a pass's deleted jobs are recorded for their ids in the
        // report database, in one write (JobOwnership::RecordOwners).
        std::function<void(const std::string& id, uid_t owner)> jobDeleted;
    };

    ScanPack();
    explicit ScanPack(Options options);
    ~ScanPack() override;

    // IClientModule
    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    // Reason 1 runs the housekeeping pass at once on the caller's thread.
    void settings_changed(unsigned int from, REASON_ENUM reason, void* data) override;
    // Reads both job lists; false when the management server's list cannot be read (the
    // local list is then not read either). A list that could not be read is never
    // written over.
    bool load_setting() override;
    // Writes both job lists; false when either could not be written.
    bool save_setting() override;

    // IScheduledItem: the housekeeping pass.
    void Invoke(std::string name) override;

    // IScanModule
    // Writes the list atomically (a failed write leaves the old file); false on failure.
    bool savejob(std::string path, JobMap_Type type) override;
    // True for a missing file; false when it cannot be read.
    bool loadjob(std::string path, JobMap_Type type) override;
    std::list<std::shared_ptr<VELTRA::ISettings>> RetrieveJobs(JobMap_Type type) override;
    std::shared_ptr<VELTRA::ISettings> find_job(const std::string& id) override;
    void add_job(JobMap_Type type, std::shared_ptr<VELTRA::ISettings> job) override;
    void add_jobs(JobMap_Type type, const std::vector<std::shared_ptr<VELTRA::ISettings>>& jobs) override;
    void update_job(JobMap_Type type, std::shared_ptr<VELTRA::ISettings> job) override;
    void delete_job(JobMap_Type type, std::string id) override;

    // The scheduled-job passes of the housekeeping.
    void UpdateJobs();
    // The ScanJob registered for a job id (tests); null when none.
    ScanJob* scheduledJob(const std::string& id);
    const std::string& daemonSocketPath() const { return m_context.commandSocketPath; }

    // Why the job of the id may not have its scan-server profile made (the module's
    // ScanJobContext::profileNameClash): a user's job whose profile name is that of another
    // owner's job, or one root's own scans use. Empty for root's and the management
    // server's jobs, and for an id that names no job.
    std::string ProfileNameClash(const std::string& jobId);

private:
    void RemoveJobsWithScheduler(std::list<std::string>& ids);
    // Tells of the deletion of the jobs (id, owner) a pass removes (Options::jobDeleted).
    void TellDeleted(const std::vector<std::pair<std::string, uid_t>>& owners);
    void StopJobsWithScheduler(std::list<std::shared_ptr<VELTRA::ISettings>>& jobs);
    void StartJobsWithScheduler(std::list<std::shared_ptr<VELTRA::ISettings>>& jobs);
    // One-time, file-action and start-up jobs: one call at `time`. With `now` the job is
    // started at once: a call still waiting for a later time gives way to one at once.
    void ScheduleOneTimeJob(const std::string& id, const std::shared_ptr<VELTRA::ISettings>& job, long time,
                            bool now);
    void SchedulePeriodicJob(const std::string& id, const std::shared_ptr<VELTRA::ISettings>& job,
                             const VELTRA::ScheduleTimeSpecification& calendar);
    bool StartJobWithSchedulerNow(const std::string& id);
    // Creates the ScanJob of a job; the caller holds m_scanJobsMutex.
    std::unique_ptr<ScanJob> NewScanJob(const std::shared_ptr<VELTRA::ISettings>& job);
    // Takes a job's ScanJob out of the scheduled jobs, stopping its scan: its item is
    // removed when the scheduler lets it go, else the ScanJob is kept aside until it
    // does. False when the id had none. The caller holds the mutex and deletes `dropped`
    // after releasing it.
    bool Unschedule(const std::string& id, std::unique_ptr<ScanJob>& dropped);
    // Deletes set-aside ScanJobs whose item is gone and whose run has ended.
    std::vector<std::unique_ptr<ScanJob>> ReapRetired();

    void CheckScanServer();
    void CheckSignature();
    void CheckB2BClient();
    void SetStatus(int key, bool value);
    // Runs one step of the housekeeping; an exception is logged and the pass goes on.
    template <typename Step>
    void RunStep(const char* name, Step step);
    long now() const;
    JobMap* mapOf(JobMap_Type type);
    // The id a job is filed under; empty (logged) for a job that cannot be filed.
    std::string fileableId(const std::shared_ptr<VELTRA::ISettings>& job);
    // Files a job in list 0 or 1 (nothing written); false when it cannot be filed.
    bool fileJob(JobMap_Type type, const std::shared_ptr<VELTRA::ISettings>& job);
    // Writes list 0 or 1 as it now stands (failures logged).
    void keepList(JobMap_Type type);
    // Writes the list that holds the job of the id, if one does.
    void keepListOf(const std::string& jobId);
    // Queues the file actions found in their list's file (at start).
    void loadFileActions();
    // Writes the file-action queue as it now stands to its file.
    void saveFileActions();

    Options m_options;
    IHost* m_host = nullptr;
    VELTRA::Scheduler* m_scheduler = nullptr;
    std::map<std::string, std::unique_ptr<ScanJob>> m_scanJobs;
    // ScanJobs replaced while the scheduler still ran them.
    std::vector<std::unique_ptr<ScanJob>> m_retiredJobs;
    Poco::FastMutex m_scanJobsMutex;
    std::shared_ptr<ISettingsManager> m_settingsManager;
    std::unique_ptr<JobMap> m_hqsJobMap;
    std::unique_ptr<JobMap> m_localJobMap;
    ScanJobContext m_context;
    PeerCallLimits m_peers;
    std::string m_jobListPath;
    std::string m_localJobListPath;
    std::string m_fileActionListPath;
    // The file-action list could not be read at start: it is never written over.
    bool m_fileActionsUnread = false;
    // One write of the file-action list at a time, each of the queue as it then stands.
    std::mutex m_fileActionsFileMutex;
    // Lists whose file could not be read at start (by JobMap_Type 0 and 1).
    bool m_listUnread[2] = {false, false};
    // One write of a list's file at a time (by JobMap_Type 0 and 1).
    std::mutex m_listFileMutex[2];
    std::optional<unsigned long> m_housekeepingId;
    // One housekeeping pass at a time (the scheduler's and one asked for by a notice).
    std::mutex m_housekeepingMutex;
    std::atomic<bool> m_signatureUpdateForced{false};
    long m_lastForcedUpdate = 0;
    std::unique_ptr<FileActionJobRunner> m_fileActionRunner;
    Poco::Thread m_runnerThread;
    Poco::Logger& m_logger;
};
