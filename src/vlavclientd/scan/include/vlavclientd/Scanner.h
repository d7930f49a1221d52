#pragma once
// Scanner: runs the scans of one scan job of the client daemon. The job owns it for its
// whole life and, at every run, has it read the job's settings (fromJobSetting) and start
// (start): the scanner turns the job into scan paths, exclusions, a job id and the options
// of the job's scan-server profile, then runs the daemon's file counter and scan task side
// by side on a task manager of its own. It cancels, pauses and resumes them, and tells
// whether the scan still runs.
//
// fromJobSetting, start and status are called on the thread that fires the job; abort,
// pause and resume may come from any thread (they only set flags the tasks poll).
//
// A local job of a user other than root ("IsLocalJob" with a "UserID" above 0) does not
// walk and scan in this process, which runs as root: its run starts a process of that user
// (UserScanRun), so the job reads only what the user may read. Every other job (root's,
// the management server's) runs here, as root.
#include "vlavclientd/AVFileCounter.h"
#include "vlavclientd/AVScanTask.h"
#include "vlavclientd/UserScanRun.h"

#include "vlavclientintf/ISettings.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/TaskManager.h>
#include <Poco/Timespan.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class Scanner {
public:
    // The Samba configuration whose shares relative scan paths refer to.
    static const std::string SambaConfiguration; // "/etc/samba/smb.conf"
    // Btrfs keeps its snapshots here; a scan of "/" would otherwise walk every snapshot.
    static const std::string BtrfsSnapshots; // "/.snapshots"

    // `commandSocketPath`: the daemon's command socket, where both tasks report.
    explicit Scanner(const std::string& commandSocketPath);
    // The scan task's intervals, and the test whether "/" lies on Btrfs (tests; empty: the
    // real test).
    Scanner(const std::string& commandSocketPath, const VELTRA::ScanTask::Timings& timings,
            std::function<bool()> rootOnBtrfs);
    // Cancels a run still going and waits for both tasks to end.
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Takes the job's scan paths, exclusions, id, options and user; false for no job, a
    // job of a user id below 0, or while a run of this scanner has not ended yet.
    bool fromJobSetting(const std::shared_ptr<VELTRA::ISettings>& job);
    // Starts the file counter and the scan task; false while a run has not ended yet or
    // when no thread is free to run them.
    bool start();
    // Cancels the run, also one that has only just been started.
    bool abort();
    bool pause();
    bool resume();
    // The scan task's state (Poco::Task::TaskState: 0 idle ... 4 finished).
    int status() const;
    std::string getJobID() const;

    void setScanPaths(const std::set<std::string>& paths);
    void setExcludePaths(const std::set<std::string>& paths);
    // Relative paths are taken relative to the Samba shares (SMBShares).
    static void makeAbsolutePaths(std::set<std::string>& paths);

    // The folders no job scans: the system's interfaces, the quarantine, temporary folders.
    static std::set<std::string> BuiltInExcludePaths();
    // Waits until neither task is running; false when `limit` passed first.
    bool wait(Poco::Timespan limit);
    // True while a task of the last run has not ended (the scan task or the file counter).
    bool running() const { return busy(); }
    const std::map<std::string, std::string>& scanOptions() const { return m_scanOptions; }
    AVScanTask& scanTask() { return *m_scanTask; }
    AVFileCounter& fileCounter() { return *m_fileCounter; }
    // The user the job runs as; 0: root, in this process.
    uid_t user() const { return m_user; }
    // How a user's job is run (tests give the built daemon as the program).
    void setUserScanOptions(const UserScanRun::Options& options) { m_userScanOptions = options; }
    // Told when a run fails: a user's run that ends without its end being told (it never
    // reaches the daemon as JOBDONE either), a run whose scan task could not have its
    // profile.
    void setRunFailureListener(UserScanRun::FailureListener listener);
    // Makes the job's scan-server profile for the next run, as root, through `client`:
    // anew, with the job's options, held by the job's user (HeldProfile). False, with the
    // reason, when the name cannot be had: the run must not start.
    bool makeProfile(VELTRA::AVClientSocket& client, std::string& reason);

private:
    // True while the task manager still holds a task of the last run.
    bool busy() const;
    // Waits (bounded) until neither task is between its start and its beginning, where a
    // cancellation would be lost.
    void waitWhileStarting() const;

    // Starts the last run as a process of the job's user.
    bool startAsUser(const std::set<std::string>& excluded);
    // The task whose state is the run's: the scan task, or the user's run.
    const Poco::Task& currentRun() const;

    std::string m_idText;
    VELTRA::ScanTask::Timings m_timings;
    uid_t m_user = 0;
    UserScanRun::Options m_userScanOptions;
    UserScanRun::FailureListener m_runFailureListener;
    Poco::AutoPtr<UserScanRun> m_userRun; // the last run, when it was a user's
    Poco::AutoPtr<AVScanTask> m_scanTask;
    Poco::AutoPtr<AVFileCounter> m_fileCounter;
    Poco::TaskManager m_taskManager;
    std::map<std::string, std::string> m_scanOptions;
    // The job's own exclusions, collected by fromJobSetting (or set).
    std::set<std::string> m_jobExcludes;
    std::function<bool()> m_rootOnBtrfs;
    Poco::Logger& m_logger;
};
