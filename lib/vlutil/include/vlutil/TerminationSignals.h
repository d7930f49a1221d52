#pragma once
// The signals that ask a daemon to stop: SIGINT, SIGQUIT and SIGTERM. A daemon blocks them
// before it starts its first thread, so every thread inherits them blocked and only the
// main thread's wait for a termination request takes them: no other thread is ended by
// one.
#include <csignal>

namespace Veltra {

sigset_t TerminationSignals();
// Blocks them in the calling thread (and so in every thread it starts afterwards).
void BlockTerminationSignals();
// Unblocks them in the calling thread: a one-shot run ends on them like any command.
void UnblockTerminationSignals();

} // namespace Veltra
