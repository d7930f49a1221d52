#pragma once
// How long the client daemon waits for its peers (the scan server above all). A check or
// information call (pid, engines, names, versions, a scan profile's set-up) gets at most
// `check` for each of its sends and receives and for its whole reply: a peer that hangs
// costs the caller that long, not for ever. A scan request (a job's, a disinfection's)
// waits as long as its scan takes (an archive may take minutes). Both end at once when
// `stop` is raised: the host raises it before it stops any module, so that SIGTERM ends
// the daemon within seconds whatever its peers do.
#include "vlsocket/CallLimits.h"

#include <Poco/Timespan.h>

#include <memory>

class IHost;

struct PeerCallLimits : VELTRA::CallLimits {
    // The longest a check or information call may take.
    static constexpr long CheckSeconds = 10;

    PeerCallLimits() : VELTRA::CallLimits{Poco::Timespan(CheckSeconds, 0), nullptr} {}
    PeerCallLimits(Poco::Timespan checkLimit, std::shared_ptr<VELTRA::AbortSignal> stopSignal)
        : VELTRA::CallLimits{checkLimit, std::move(stopSignal)}
    {
    }

    // These limits with the stop signal of `host` (an AVHost's) when they have none yet;
    // another host gives a signal of their own, raised by nobody.
    PeerCallLimits WithStopOf(IHost* host) const;
};
