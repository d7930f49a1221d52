#pragma once
// How long a program's calls to a peer may wait, and the signal that ends them at once.
// A check or information call (a pid, engines, versions, a profile's set-up) gets at most
// `check` for each of its sends and receives and for its whole reply; a call whose work
// takes as long as it takes (a scan: an archive may take minutes) gets no time limit. Both
// end as soon as `stop` is raised (a program that stops), whatever their peer does.
#include "vlsocket/AbortSignal.h"
#include "vlsocket/Socket.h"

#include <Poco/Timespan.h>

#include <memory>

namespace VELTRA {

struct CallLimits {
    // 0: none.
    Poco::Timespan check;
    // Empty: none.
    std::shared_ptr<AbortSignal> stop;

    // A socket made for a check or information call: the time limit and the stop signal.
    void Check(Socket& socket) const;
    // A socket made for a scan: the stop signal only.
    void Scan(Socket& socket) const;
    // Whether the stop signal is raised.
    bool Stopped() const { return stop && stop->raised(); }
};

} // namespace VELTRA
