#pragma once
// Runs one outside program the way the daemons run their tools (the client daemon the
// update tool and the program updater): its standard output comes back through a pipe
// that is drained while the program runs, so a talkative program never blocks on a full
// pipe; standard input and standard error are the caller's.
//
// The program starts in a process group of its own with the usual signal dispositions
// and an empty signal mask (a daemon blocks SIGTERM in its threads; a child must not
// inherit that). Everything it starts stays in that group, so a program that hands over
// to a copy of itself (the program updater after updating itself) is read to the end of
// the copy's output, and a request to end reaches the copy too.
//
// A run is bounded: once `runLimit` has passed, the group gets SIGTERM (the tools finish
// or roll back what they are doing and exit), and `terminateGrace` later SIGKILL. A run
// ended that way reports TimedOut, never success. The owner's stop (Close, or the stop
// signal of SetStopSignal raised) ends a run the same way with the short `stopGrace`:
// SIGTERM at once, SIGKILL when the group has not ended by then; such a run reports
// Stopped, never success, and no later run starts.
//
// One run at a time per object; Terminate, Close and SetStopSignal may be called from any
// thread.
#include "vlsocket/AbortSignal.h"

#include <Poco/Timespan.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

namespace VELTRA {

class ChildProcess {
public:
    // Bytes of standard output kept (the last ones); more is read and dropped.
    static constexpr std::size_t DefaultOutputLimit = 64 * 1024;
    // After SIGKILL, how long the output is still read before the pipe is given up
    // (a member of the group that left it may keep it open).
    static const Poco::Timespan KillDrainLimit; // 5 s
    // How long a program the owner's stop ends may take before it is killed: the tools end
    // at once on SIGTERM (after a switch of files under way), and the owner must end
    // within seconds whatever they do.
    static constexpr long StopGraceSeconds = 5;

    enum class Ending {
        NotStarted, // the program could not be started (see `error`)
        Exited,     // it ended by itself with `exitCode`
        Signalled,  // a signal ended it (`signal`), not one this object sent for the limit
        TimedOut,   // it ran past the limit and was ended (`exitCode` or `signal` tell how)
        Stopped,    // the owner's stop ended it (`exitCode` or `signal` tell how)
    };

    struct Limits {
        Poco::Timespan runLimit;
        Poco::Timespan terminateGrace;
        std::size_t outputLimit = DefaultOutputLimit;
        Poco::Timespan stopGrace{StopGraceSeconds, 0};
    };

    struct Result {
        Ending ending = Ending::NotStarted;
        int exitCode = -1; // when it exited
        int signal = 0;    // when a signal ended it
        std::string output;
        bool outputCut = false; // earlier output was dropped for `outputLimit`
        std::string error;      // why it could not start

        bool exitedWith(int code) const { return ending == Ending::Exited && exitCode == code; }
        // "exit status 3", "signal 15", "ended after the time limit (signal 15)", "ended as
        // its owner stops (exit status 143)", ...
        std::string describe() const;
    };

    explicit ChildProcess(const Limits& limits);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Told each piece of the program's standard output as it is read, on the caller's
    // thread (a program that reports while it runs is heard at once).
    using OutputSink = std::function<void(const char* data, std::size_t size)>;

    // Runs `program` (a path; no PATH search) with `arguments` and waits until it has
    // ended and its output is at its end (or the limit has ended it). `environment`
    // entries are added to the caller's environment for the child, replacing variables of
    // the same name.
    Result Run(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {}, const OutputSink& sink = {});

    // Sends SIGTERM to the running program's group; false when no program runs.
    bool Terminate();
    // Sends `signal` to the running program's group; false when no program runs.
    bool Signal(int signal);
    // The owner stops: a running program gets SIGTERM, and so does one whose start is
    // under way, and SIGKILL when it has not ended `stopGrace` later; later runs do not
    // start (NotStarted).
    void Close();
    // From now on, raising `stop` (the owner's stop signal) does what Close does, for a
    // run in progress too. Empty: none.
    void SetStopSignal(std::shared_ptr<AbortSignal> stop);
    // The running program's process id; 0 when none runs.
    pid_t RunningPid() const;

    const Limits& limits() const { return m_limits; }

private:
    bool signalGroup(int signal);

    // Whether the owner stops (Close, or its stop signal); marks the object closed.
    bool stopping();

    const Limits m_limits;
    mutable std::mutex m_lock;
    pid_t m_pid = 0; // set from start to reaping: the group id stays ours meanwhile
    bool m_closed = false;
    // Raised by Close: wakes a run in progress.
    AbortSignal m_closing;
    std::shared_ptr<AbortSignal> m_stop;
};

} // namespace VELTRA
