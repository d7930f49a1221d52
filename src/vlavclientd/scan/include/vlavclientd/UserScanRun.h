#pragma once
// UserScanRun: one run of a scan job of a user other than root, on the scanner's task
// manager. The daemon runs as root; a scan on a user's behalf must read no file that user
// could not read, so the walk and the scan requests of his job run in a process of his
// own (UserScanChild, this program started again), which the scan server and the daemon's
// command socket see as that user. This task starts the process, waits for it and passes
// on what it says: its log lines into the daemon's log (as a user's text), the job's end
// to the job (the end listener, as an in-process scan task tells it).
//
// cancel() ends the process (SIGTERM: the job ends as cancelled); Pause() and Resume()
// stop and continue it. A process that ends without telling the job's end (its user has
// no account, it could not start, it died) is a failure: the failure listener is told why.
#include "vlavclientd/AVScanTask.h"
#include "vlavclientd/UserScanJob.h"

#include "vlavcommon/ChildProcess.h"

#include <Poco/Logger.h>
#include <Poco/Task.h>
#include <Poco/Timespan.h>

#include <atomic>
#include <functional>
#include <string>

class UserScanRun : public Poco::Task {
public:
    using EndListener = AVScanTask::JobEndListener;
    using FailureListener = std::function<void(const std::string& reason)>;

    struct Options {
        // The program to start with UserScanChild::Argument: this very program.
        std::string program = "/proc/self/exe";
        // A scan of a whole machine may take long; this only bounds a process that hangs.
        Poco::Timespan runLimit = Poco::Timespan(30, 0, 0, 0, 0);
        // After cancel(), how long the process may take to end before it is killed.
        Poco::Timespan terminateGrace = Poco::Timespan(60, 0);
    };
    // A log line longer than this is cut.
    static constexpr std::size_t MaxLineBytes = 8192;

    UserScanRun(UserScanJob job, Options options, EndListener onEnd, FailureListener onFailure);

    void runTask() override;
    void cancel() override;
    void Pause();
    void Resume();

protected:
    ~UserScanRun() override;

private:
    void take(const char* data, std::size_t size);
    void line(const std::string& text);
    void ended(bool cancelled, const VELTRA::ScanTask::Counts& counts);

    const UserScanJob m_job;
    const Options m_options;
    EndListener m_onEnd;
    FailureListener m_onFailure;
    VELTRA::ChildProcess m_process;
    std::string m_partial; // the line being read
    bool m_endTold = false;
    std::atomic<bool> m_cancelled{false};
    Poco::Logger& m_logger;
};
