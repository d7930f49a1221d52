#include "vlsocket/CallLimits.h"

namespace VELTRA {

void CallLimits::Check(Socket& socket) const
{
    if (check.totalMicroseconds() > 0) {
        socket.SetTimeouts(check);
        // The receive time-out bounds each receive; a peer that trickles its reply would
        // otherwise hold the call far longer.
        socket.SetReadDeadline(check);
    }
    Scan(socket);
}

void CallLimits::Scan(Socket& socket) const
{
    if (stop)
        socket.SetAbortSignal(stop);
}

} // namespace VELTRA
