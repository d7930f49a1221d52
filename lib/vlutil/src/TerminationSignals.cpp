/*
 * Defines SIGINT, SIGQUIT and SIGTERM as one set and blocks or unblocks it for the calling thread;
 * threads created while it is blocked inherit that mask.
 */
#include "vlutil/TerminationSignals.h"

#include <pthread.h>

namespace Veltra {

sigset_t TerminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGTERM);
    return set;
}

void BlockTerminationSignals()
{
    const sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockTerminationSignals()
{
    const sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace Veltra
