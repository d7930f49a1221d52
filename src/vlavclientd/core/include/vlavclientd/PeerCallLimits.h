#pragma once
// How long the client daemon waits for its peers (the scan server above all). A check or
// information call (pid, engines, names, versions, a scan profile's set-up) gets at most
// `check` for each of its sends and receives and for its whole reply: a peer that hangs
// costs the caller that long, not for ever. A scan request waits as long as its scan takes
// (an archive may take minutes). Both end at once when `stop` is raised: the host raises
// it before it stops any module, so that SIGTERM ends the daemon within seconds whatever
// its peers do.
#include "vlsocket/AbortSignal.h"
#include "vlsocket/Socket.h"

#include <Poco/Timespan.h>

#include <memory>

class IHost;

struct PeerCallLimits {
    // The longest a check or information call may take.
    static constexpr long CheckSeconds = 10;

    Poco::Timespan check = Poco::Timespan(CheckSeconds, 0);
    // Empty: none (the module fills in its host's with WithStopOf).
    std::shared_ptr<VELTRA::AbortSignal> stop;

    // These limits with the stop signal of `host` (an AVHost's) when they have none yet;
    // another host gives a signal of their own, raised by nobody.
    PeerCallLimits WithStopOf(IHost* host) const;
    // A socket made for a check or information call: the time limit and the stop signal.
    void Check(VELTRA::Socket& socket) const;
    // A socket made for a scan: the stop signal only.
    void Scan(VELTRA::Socket& socket) const;
};
