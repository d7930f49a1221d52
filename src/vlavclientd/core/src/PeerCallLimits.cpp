/*
 * Fills in a missing stop signal on a copy of the limits; one already set is kept.
 */
#include "vlavclientd/PeerCallLimits.h"

#include "vlavclientd/AVHost.h"

PeerCallLimits PeerCallLimits::WithStopOf(IHost* host) const
{
    PeerCallLimits limits = *this;
    if (!limits.stop) {
        // The cast also gives null for a null host, which then gets a fresh signal.
        auto* daemon = dynamic_cast<AVHost*>(host);
        limits.stop = daemon ? daemon->stopSignal() : std::make_shared<VELTRA::AbortSignal>();
    }
    return limits;
}
