#pragma once
// AVScanTask: the client daemon's scan task of one scan job. It reports the job's life to
// the daemon's own command socket, as any other client of that socket does: JOBSTART when
// the run begins, one REPORT per detection, SCANFILECOUNT now and then, JOBDONE at the
// end (also after a cancellation); at the end it removes the job's profile from the scan
// server.
//
// A run (runTask) over several scan paths is one job for the daemon: one JOBSTART, and
// one JOBDONE with the totals of all paths at the very end, after which the profile is
// removed; the announcements of each path inside the run are not passed on. A path walked
// on its own (ScanPath outside a run) is announced and ended like a run of its own.
//
// The job's scan-server profile is the job's own for the run: its owner holds it, and it
// was made in this run with the job's settings (HeldProfile). The daemon makes it before
// the run starts (Scanner::makeProfile) and says so (setProfileMade); a task told nothing
// makes it itself at the start of its run. A run whose profile cannot be had scans
// nothing: it fails, and the daemon hears of it as every failed run is told
// (TellRunFailed).
//
// SCANFILECOUNT (the files scanned so far) goes out with the first answered file of the
// job's minute 0, 2, 4, ...: at most once in every other minute.
//
// Every message goes out on a connection of its own and no answer is read; a daemon that
// cannot be reached loses the message and the scan goes on.
#include "vlavscan/ScanTask.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <set>
#include <string>

#include <sys/types.h>

class AVScanTask : public VELTRA::ScanTask {
public:
    // The scan server's limit for profile names.
    static constexpr std::size_t MaxProfileNameLength = 40;
    // SCANFILECOUNT goes out once in each even minute of a walk.
    static constexpr long long MicrosecondsPerMinute = 60LL * 1000 * 1000;

    // `commandSocketPath`: the daemon's command socket (empty: the default path).
    explicit AVScanTask(std::string commandSocketPath);
    AVScanTask(std::string commandSocketPath, const Timings& timings);

    // The job id; the scan-server profile is named with its first MaxProfileNameLength
    // characters.
    void set_profile(const std::string& jobId);
    const std::string& profile() const { return m_jobId; }
    const std::string& commandSocketPath() const { return m_commandSocketPath; }
    // Removes the job's profile from the scan server; false when the scan server is not
    // there (the profile then stays).
    bool delete_profile();
    // The profile goes at the end even once the stop signal is raised, bounded by the check
    // limit alone (none set: the stop signal ends it as every call). For the task of a
    // user's own process: that process raises the signal to end its scan whoever stops it,
    // and a profile left behind would count against the user's profiles on the scan server.
    void setProfileOutlivesStop(bool outlives) { m_profileOutlivesStop = outlives; }
    // Told at the end of every job (true: cancelled) with the job's counts, on the task's
    // thread, before JOBDONE goes out. Set before the task starts.
    using JobEndListener = std::function<void(bool cancelled, const Counts& counts)>;
    void setJobEndListener(JobEndListener listener) { m_jobEndListener = std::move(listener); }
    const JobEndListener& jobEndListener() const { return m_jobEndListener; }
    // Told, on the task's thread, when a run fails before it scans (its profile cannot be
    // had), with the reason; JOBDONE then says the run failed, and the end listener is not
    // told. Set before the task starts.
    using RunFailureListener = std::function<void(const std::string& reason)>;
    void setRunFailureListener(RunFailureListener listener) { m_runFailureListener = std::move(listener); }
    // Whether the job's profile for the next run has been made by the daemon already.
    void setProfileMade(bool made) { m_profileMade = made; }
    bool profileMade() const { return m_profileMade; }

    // Logs that a run of the job failed before it scanned anything, and tells the daemon
    // on its command socket: one report in the job's history (state "Error", the reason, the
    // scan paths as its file) and JOBDONE with "2" (a failed run) and no counts.
    static void TellRunFailed(const std::string& commandSocketPath, const std::string& jobId,
                              const std::set<std::string>& scanPaths, uid_t owner, const std::string& reason);
    // Only the log line of it.
    static void LogRunFailed(const std::string& jobId, const std::string& reason);

    void OnCancel() override;
    void OnScanFileStart(const std::string& path) override;
    void OnFileClean(const std::string& path, const std::string& result) override;
    void OnVirusFound(const std::string& path, const std::string& result) override;
    void OnScanFileDone(const std::string& text) override;
    void OnScanError(const std::string& path, const std::string& text) override;
    void OnScanJobStart() override;
    void OnScanJobDone() override;

protected:
    ~AVScanTask() override;
    // Makes the job's profile unless the daemon has; false (logged) when it cannot be had.
    bool PrepareProfile(VELTRA::AVClientSocket& client) override;

private:
    // False for the announcements of a path inside a run, which the run's own cover.
    bool announcesJob() const { return !(inRun() && inPathWalk()); }
    // The counts the daemon hears of: the whole run's inside a run.
    Counts jobCounts() const { return inRun() ? runCounts() : counts(); }
    void endJob();

    std::string m_commandSocketPath;
    std::string m_jobId;
    // When the job was announced.
    Poco::Clock m_jobStart;
    // Set while a SCANFILECOUNT has gone out in the current even minute.
    std::atomic<bool> m_progressSent{false};
    JobEndListener m_jobEndListener;
    RunFailureListener m_runFailureListener;
    bool m_profileMade = false;
    bool m_profileOutlivesStop = false;
    // Why the run failed before it scanned (empty: it did not).
    std::string m_runFailure;
};
