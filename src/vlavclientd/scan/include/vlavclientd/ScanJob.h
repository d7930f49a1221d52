#pragma once
// ScanJob: what the daemon's scheduler (or the file-action job runner) fires for one job
// of the scan module. Fired under its job id, it either runs a scan through its scanner
// (types 0 to 2) or acts on one file (types 3 to 8: restore, cure, quarantine, delete).
// Whether it scans or acts is fixed when it is built.
//
// A scan reports to the daemon's command socket as any scan task does (JOBSTART, REPORT,
// SCANFILECOUNT, TOTALFILECOUNT, JOBDONE). The job's status keys say where it stands:
// 6 (working) while the scan runs; at its end the job itself records 1 (finished, a
// one-time job), 3 (executed, a periodic one) or 5 (cancelled), as JOBDONE does when the
// daemon takes it in, so no pass of the scan module ever sees a finished run as still
// working. 2 (error) when the scan could not start; also when the job's scan-server profile
// cannot be had (Scanner::makeProfile, before every run): the run then scans nothing, and the
// job's history and the log say so (AVScanTask::TellRunFailed). A file action ends in 1 and
// sends one FULLREPORT with its outcome; one the daemon's stop breaks off (a disinfection
// whose scan-server calls the stop signal ended) changed nothing, sends none and gets its
// former status back: Interrupted() tells, and it is to run again.
//
// Who acts: a local job of a user ("IsLocalJob" with a "UserID" other than 0) scans in a
// process of that user (reading only what he may read), touches only files that user may
// write, takes a file away only when he may remove it from its folder, and restores only
// into folders he may write; the management server's jobs and root's act with root's
// rights. A user's scan that ends without telling its end leaves the job in 2 (error).
// The job-command handlers
// put the requesting peer's user id into "UserID" of every local job.
//
// Invoke runs on the firing thread; Stop, Status and Running may come from any thread.
#include "vlavclientd/Scanner.h"
#include "vlavclientd/Scheduler.h"

#include "vlavclientintf/ISettings.h"
#include "vlavcommon/ScanProfile.h"
#include "vlavquarantine/FileOperation.h"
#include "vlavscan/ScanTask.h"

#include <Poco/Logger.h>
#include <Poco/SharedPtr.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The default scan profile; an empty pointer when the profile manager has none.
using ScanProfileSource = std::function<Poco::SharedPtr<VELTRA::ScanProfile>()>;

// The default scan profile of `source` (the process-wide profile manager when empty), or
// the built-in scan settings when there is none: never an empty pointer.
Poco::SharedPtr<VELTRA::ScanProfile> DefaultScanProfile(const ScanProfileSource& source);

// What a job needs of the daemon around it. The defaults are the daemon's own.
struct ScanJobContext {
    // The daemon's command socket, where the job reports (empty: the default path).
    std::string commandSocketPath;
    // The quarantine folder of the file actions, ending in "/" (empty: the daemon's).
    std::string quarantineFolder;
    // The scan server's socket; empty: the default scan profile's (DefaultScanProfile).
    std::string scanServerSocket;
    ScanProfileSource defaultProfile;
    // The scan task's intervals; its connect-failure pause also serves the job's checks.
    VELTRA::ScanTask::Timings timings;
    // Whether "/" lies on Btrfs (empty: the real test).
    std::function<bool()> rootOnBtrfs;
    // How a user's job runs in a process of that user (tests name the built daemon).
    UserScanRun::Options userScan;
    // Why the job's scan-server profile name is not the job's to have (its id's first
    // AVScanTask::MaxProfileNameLength characters name a profile of another owner's job,
    // or one root's own scans use); empty when it is, or when nobody asks.
    std::function<std::string(const std::string& jobId)> profileNameClash;
    // What the quarantine entries a user's file actions make may take together (empty,
    // or an empty bound: no bound).
    std::function<std::shared_ptr<const VELTRA::UserQuarantineBound>()> quarantineBound;
    // Makes the id of a user's file action his, for the entry of his quarantine when the
    // history the action names is not his; false when it cannot be (empty: never).
    std::function<bool(uid_t uid, const std::string& jobId)> claimEntryId;
    // Told the id of a file action once it has run (its status is then its outcome's).
    std::function<void(const std::string& jobId)> fileActionDone;

    // The scan server's socket this context names.
    std::string ScanServerSocket() const;
};

class ScanJob : public VELTRA::IScheduledItem {
public:
    using Options = std::map<std::string, std::string>;

    // `options`: the scan module's "common.MaxFileSize", "common.MaxArchiveSize" and
    // "common.ExcludePaths" (the file actions add their cure options to them).
    ScanJob(Options options, std::shared_ptr<VELTRA::ISettings> job, std::string commandSocketPath);
    ScanJob(Options options, std::shared_ptr<VELTRA::ISettings> job, ScanJobContext context);
    // Stops a running scan and waits for its tasks to end.
    ~ScanJob() override;
    ScanJob(const ScanJob&) = delete;
    ScanJob& operator=(const ScanJob&) = delete;

    // `name` is the name the job was registered under: its job id.
    void Invoke(std::string name) override;
    void InvokeScanJob(const std::string& jobId);
    void InvokeFileAction(const std::string& jobId);
    // Cancels a running scan and marks the job "stop" (7).
    void Stop();
    // The scan task's state (Poco::Task::TaskState); 4 (finished) for a file action.
    int Status() const;
    // True while a firing runs or the job's scan has not ended.
    bool Running() const;
    // True once a firing of this object has started a scan or carried out a file action.
    bool HasRun() const { return m_hasRun; }
    // True when the daemon's stop broke the last file action off before it was done: it
    // changed nothing and is to run again.
    bool Interrupted() const { return m_interrupted; }

    // The job's item in the scheduler (the scheduler's ids begin at 0, so whether there is
    // one is kept apart).
    unsigned long schedule_id() const { return m_scheduleId; }
    bool has_schedule() const { return m_scheduled; }
    void set_schedule_id(unsigned long id)
    {
        m_scheduleId = id;
        m_scheduled = true;
    }
    void clear_schedule()
    {
        m_scheduled = false;
        m_scheduleId = 0;
    }

    const Options& options() const { return m_options; }
    const std::shared_ptr<VELTRA::ISettings>& job() const { return m_job; }
    Scanner* scanner() { return m_scanner.get(); }

    // FULLREPORT with `first`, a line feed and the report's settings text, to the command
    // socket (empty: the default path); no answer is read.
    static void SendFullReportForJob(const std::string& first, const std::shared_ptr<VELTRA::ISettings>& report,
                                     const std::string& commandSocketPath = std::string());

    // The status a job's scan leaves: cancelled 5, else 3 for a periodic job and 1 for
    // any other (a one-time job). Only a job still working (or asked to stop) is changed, so a status
    // set meanwhile (delete, say) stays. The scan's counts go in first: the relay reads the
    // job at any moment and reports an ended job's counts as final.
    static void RecordEnd(const std::shared_ptr<VELTRA::ISettings>& job, bool cancelled,
                          const VELTRA::ScanTask::Counts& counts);
    // A run that failed without telling its end: 2 (error), for a job still working.
    static void RecordFailure(const std::shared_ptr<VELTRA::ISettings>& job);

private:
    void setStatus(int status);
    // The id the entry of a quarantine (or a disinfection's backup) this job makes is
    // filed under: the history it names, unless a user's entry would count against no one
    // there; then the job's own id, made his.
    std::string EntryId(const std::string& jobId, const std::string& history) const;

    Options m_options;
    std::shared_ptr<VELTRA::ISettings> m_job;
    ScanJobContext m_context;
    std::unique_ptr<Scanner> m_scanner;
    std::unique_ptr<VELTRA::FileOperation> m_fileOperation;
    std::atomic<unsigned long> m_scheduleId{0};
    std::atomic<bool> m_scheduled{false};
    std::atomic<int> m_firings{0};
    std::atomic<bool> m_hasRun{false};
    std::atomic<bool> m_interrupted{false};
    // The last run could not have its scan-server profile, and the job's history says so:
    // a failed job is tried again at every pass, and its history gets one row, not one a
    // pass.
    std::atomic<bool> m_profileFailureTold{false};
    Poco::Logger& m_logger;
};
