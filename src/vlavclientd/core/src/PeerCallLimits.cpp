#include "vlavclientd/PeerCallLimits.h"

#include "vlavclientd/AVHost.h"

PeerCallLimits PeerCallLimits::WithStopOf(IHost* host) const
{
    PeerCallLimits limits = *this;
    if (!limits.stop) {
        auto* daemon = dynamic_cast<AVHost*>(host);
        limits.stop = daemon ? daemon->stopSignal() : std::make_shared<VELTRA::AbortSignal>();
    }
    return limits;
}

void PeerCallLimits::Check(VELTRA::Socket& socket) const
{
    if (check.totalMicroseconds() > 0) {
        socket.SetTimeouts(check);
        // The receive time-out bounds each receive; a peer that trickles its reply would
        // otherwise hold the call far longer.
        socket.SetReadDeadline(check);
    }
    Scan(socket);
}

void PeerCallLimits::Scan(VELTRA::Socket& socket) const
{
    if (stop)
        socket.SetAbortSignal(stop);
}
