#pragma once
// What the signature-update module and its parts take from outside besides the daemon's
// settings: where the scan server is, how long the update tool may run, how often the
// installed versions are refreshed, and (for tests) the scheduler and clock to use.
#include "vlavclientd/PeerCallLimits.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/ChildProcess.h"
#include "vlavcommon/ScanProfile.h"

#include <Poco/SharedPtr.h>
#include <Poco/Timespan.h>

#include <functional>
#include <string>

namespace VELTRA {
class Scheduler;
class SchedulerClock;
} // namespace VELTRA

struct SigUpdateOptions {
    // The longest legitimate run of the update tool for one engine: a full BD signature
    // set over a slow line, a scan-server restart and a second full download. A run past
    // it is ended with SIGTERM (the tool finishes or rolls back a folder switch first)
    // and recorded as failed.
    static constexpr long ToolTimeLimitSeconds = 3 * 60 * 60;
    // How long a tool asked to end may take to roll back before it is killed.
    static constexpr long ToolTerminateGraceSeconds = 120;
    // The same when the daemon stops: the tool ends at once on SIGTERM (after a switch of
    // the signature folders under way), and the daemon must end within seconds.
    static constexpr long ToolStopGraceSeconds = VELTRA::ChildProcess::StopGraceSeconds;
    // The refresh thread's interval.
    static constexpr long RefreshMilliseconds = 60000;

    // The scan server's socket; empty: the default profile's.
    std::string scanServerSocket;
    // Pause after a failed connection to the scan server.
    Poco::Timespan connectFailurePause = VELTRA::AVClientSocket::ConnectFailurePause;
    // How long a version question to the scan server may wait, and the stop signal that
    // ends it (empty: the host's).
    PeerCallLimits peers;
    // The default scan profile; empty: the process-wide profile manager's, re-read.
    std::function<Poco::SharedPtr<VELTRA::ScanProfile>()> defaultProfile;
    Poco::Timespan toolTimeLimit{ToolTimeLimitSeconds, 0};
    Poco::Timespan toolTerminateGrace{ToolTerminateGraceSeconds, 0};
    Poco::Timespan toolStopGrace{ToolStopGraceSeconds, 0};
    long refreshMilliseconds = RefreshMilliseconds;
    // The scheduler the module adds its task to; null: the daemon host's.
    VELTRA::Scheduler* scheduler = nullptr;
    // The clock the schedule is computed from; null: the wall clock.
    const VELTRA::SchedulerClock* clock = nullptr;
};
