#pragma once
// ScanTask: one on-demand scan against the scan server, shared by the client daemon's
// scan jobs (AVScanTask) and the command-line client (a printing subclass).
//
// Started by a task manager, runTask() checks that the scan server runs and has an
// engine, creates the task's own scan-server profile and sets its options, then walks
// every scan path (ScanPath) and sends each file to the scan server in a "scan:" request
// of its own, one file after the other. Each answer goes to one of the pure callbacks;
// what a result means for the user is the subclass's business.
//
// Announcements: runTask() calls OnScanJobStart() first and OnScanJobDone() (or
// OnCancel() after a cancellation) last; ScanPath(), which the command-line client also
// calls on its own, announces start and end around every path as well. A subclass that
// wants one start and one end per run tells the two apart with inRun() and inPathWalk():
// inside a run, a path's announcements come with inPathWalk() true.
//
// Counts: counts() are those of the path walked last (reset by every ScanPath);
// runCounts() add up every path of the current run (equal to counts() outside a run).
//
// Threads: runTask, ScanPath, ScanFile and every callback run on the task's thread.
// Pause(), Resume() and cancel() may come from any thread; the setters must not be
// called while the task runs.
#include "vlavscan/ExclusionFilter.h"

#include <Poco/Clock.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Logger.h>
#include <Poco/Task.h>
#include <Poco/Timespan.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace VELTRA {

class AbortSignal;
class AVClientSocket;

class ScanTask : public Poco::Task {
public:
    struct Counts {
        std::uint64_t scanned = 0;    // files a "scan:" request was sent for
        std::uint64_t infected = 0;   // answers with state INFECTED
        std::uint64_t suspicious = 0; // answers with state SUSPICIOUS
        std::uint64_t errors = 0;     // any other state, and files that got no answer
    };

    // Intervals and waits of the walk; tests shorten them.
    struct Timings {
        // While paused, the walk looks at the pause flag this often.
        Poco::Timespan pausePoll = Poco::Timespan(1, 0);
        // Pause after a failed connection to the scan server (AVClientSocket).
        Poco::Timespan connectFailurePause = Poco::Timespan(1, 0);
        // The longest a check or set-up call to the scan server (pid, engines, the profile)
        // may take; 0: no limit. A scan request has none: an archive may take minutes.
        Poco::Timespan checkLimit = Poco::Timespan(0);
        // Raised, it ends every call to the scan server in progress and fails later ones
        // (a daemon that stops). Empty: none.
        std::shared_ptr<AbortSignal> abort;
        // The clock a walk's length and progress are measured on; empty means the
        // monotonic clock (startTime() is the date shown).
        std::function<Poco::Clock()> clock;
    };

    static const std::string TaskName;     // "ScanTask"
    static const std::string NoAnswerText; // "no answer given"

    ScanTask();
    explicit ScanTask(const Timings& timings);

    void runTask() override;

    // A non-empty name becomes the scan-server profile of the requests; empty clears it.
    virtual void ProfileName(const std::string& name);
    // Walks one path: a file, a folder (depth-first, hidden entries included, symbolic
    // links not followed) or a folder pattern ending in "/" (glob).
    virtual void ScanPath(const std::string& path);

    virtual void OnCancel() = 0;
    virtual void OnScanFileStart(const std::string& path) = 0;
    // OK and CURED; `result` is the scan result line.
    virtual void OnFileClean(const std::string& path, const std::string& result) = 0;
    // INFECTED and SUSPICIOUS.
    virtual void OnVirusFound(const std::string& path, const std::string& result) = 0;
    // After every answered file; `text` is empty.
    virtual void OnScanFileDone(const std::string& text) = 0;
    // Any other state (`text` is the result line), or NoAnswerText.
    virtual void OnScanError(const std::string& path, const std::string& text) = 0;
    virtual void OnScanJobStart() = 0;
    virtual void OnScanJobDone() = 0;
    // A path given to ScanPath (a pattern's matches included) that does not exist or
    // whose folder cannot be opened: nothing of it was scanned. `error` is the system's
    // text for it. Nothing by default.
    virtual void OnTargetError(const std::string& path, const std::string& error);

    // Sends one file to the scan server (unless it is excluded) and sorts the answer.
    virtual void ScanFile(const std::string& path);

    void ScanPaths(const std::set<std::string>& paths);
    void ExcludePaths(const std::set<std::string>& paths);
    void AddExcludePath(const std::string& path);
    void setScanOption(const std::map<std::string, std::string>& options);
    // The scan server's socket; empty (the default) means the default scan profile's.
    void ScanServerSocket(const std::string& path);
    // The socket given to ScanServerSocket (empty when none was).
    const std::string& givenScanServerSocket() const { return m_scanServerSocket; }

    void Pause();
    void Resume();
    bool isPaused() const;

    const std::string& profileName() const { return m_profileName; }
    const std::set<std::string>& scanPaths() const { return m_scanPaths; }
    const std::set<std::string>& excludePaths() const { return m_excludePaths; }
    const std::map<std::string, std::string>& scanOptions() const { return m_scanOptions; }

    Counts counts() const { return m_counts; }
    Counts runCounts() const { return m_runCounts; }
    // The path given to the running (or last) ScanPath, as given.
    const std::string& currentPath() const { return m_currentPath; }
    // A time-based UUID made at the start of every ScanPath.
    const std::string& runId() const { return m_runId; }
    const Poco::LocalDateTime& startTime() const { return m_startTime; }
    const Poco::Clock& startTimestamp() const { return m_startTimestamp; }
    // Length of the last completed path walk.
    const Poco::Timespan& duration() const { return m_duration; }
    // What the last path walk looked at: the path, or each match of its pattern (one for a
    // pattern that matched nothing); each may have been told to OnTargetError.
    std::size_t targetCount() const { return m_targetCount; }

    // True on macOS 10.15 and later ("/System/Volumes/Data" is then kept out of a walk).
    static bool NeedMacOSCatalinaExcludePathFix();

    // A client for a check or set-up call gets the check limit and the abort signal of
    // `timings`; one for a scan the abort signal only.
    static void PrepareCheck(AVClientSocket& client, const Timings& timings);
    static void PrepareScan(AVClientSocket& client, const Timings& timings);

protected:
    ~ScanTask() override;

    // Creates the task's profile on the scan server and sets its options, once the server
    // is known to run with an engine. This one goes on whatever the answers: the front
    // ends' "SOD" is shared by every user, exists mostly, and a user may set it but not
    // create it anew. False ends the run at once (OnScanJobDone), as a server without an
    // engine does.
    virtual bool PrepareProfile(AVClientSocket& client);

    // True once the task is cancelled or its stop signal (Timings::abort) is raised. The
    // signal cuts every request short, so a run it meets ends cancelled even before the
    // cancellation itself arrives: its remaining files would otherwise fail one after the
    // other and the run be told as finished.
    bool stopping() const;
    // True while runTask() runs.
    bool inRun() const { return m_inRun; }
    // True from just before a path walk's OnScanJobStart to just after its OnScanJobDone.
    bool inPathWalk() const { return m_inPathWalk; }
    const Timings& timings() const { return m_timings; }
    // Now, on the task's clock.
    Poco::Clock now() const;
    Poco::Logger& logger() const { return m_logger; }
    // The socket the requests go to (the default profile's unless one was set).
    std::string scanServerSocket() const;

private:
    class Flag;
    enum class EntryKind { Nothing, File, Folder };

    static EntryKind kindOf(const std::string& entry);
    // A folder given to ScanPath (or matched by its pattern).
    void walkFolder(const std::string& folder);
    void waitWhilePaused();
    void count(std::uint64_t Counts::*counter);
    // The exclusions, prepared once for every file of a walk.
    const ExclusionFilter& exclusions();

    Timings m_timings;
    Counts m_counts;
    Counts m_runCounts;
    std::string m_profileName;
    std::string m_runId;
    Poco::LocalDateTime m_startTime;
    Poco::Clock m_startTimestamp;
    Poco::Timespan m_duration;
    std::size_t m_targetCount = 0;
    Poco::Logger& m_logger;
    std::map<std::string, std::string> m_scanOptions;
    std::string m_currentPath;
    std::set<std::string> m_scanPaths;
    std::set<std::string> m_excludePaths;
    std::optional<ExclusionFilter> m_exclusions; // empty after every change of m_excludePaths
    std::string m_scanServerSocket;
    std::atomic<bool> m_paused{false};
    bool m_inRun = false;
    bool m_inPathWalk = false;
};

} // namespace VELTRA
