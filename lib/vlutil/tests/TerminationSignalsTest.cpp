/*
 * Checks which signals the calls block, in the calling thread and in a thread started from it, and
 * that unblocking undoes it.
 */
#include "vlutil/TerminationSignals.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

namespace {

// Returns the calling thread's signal mask: with a null new set, pthread_sigmask changes nothing
// and only reads the mask out.
sigset_t Blocked()
{
    sigset_t set;
    sigemptyset(&set);
    pthread_sigmask(SIG_BLOCK, nullptr, &set);
    return set;
}

// Run on a thread of its own, whose mask the test may change.
TEST(TerminationSignals, BlockedHereAndInTheThreadsStartedAfterwardsOnlyThese)
{
    std::thread([] {
        const sigset_t before = Blocked();
        Veltra::BlockTerminationSignals();
        const sigset_t after = Blocked();
        for (int signal : {SIGINT, SIGQUIT, SIGTERM})
            EXPECT_EQ(sigismember(&after, signal), 1) << signal;
        // Compared with the mask from before the call, since the test program may itself have been
        // started with some of these blocked.
        for (int signal : {SIGHUP, SIGUSR1, SIGUSR2, SIGPIPE, SIGCHLD})
            EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
        // A new thread inherits the mask of the thread that creates it.
        std::thread([] {
            const sigset_t inherited = Blocked();
            for (int signal : {SIGINT, SIGQUIT, SIGTERM})
                EXPECT_EQ(sigismember(&inherited, signal), 1) << signal;
        }).join();

        Veltra::UnblockTerminationSignals();
        const sigset_t again = Blocked();
        for (int signal : {SIGINT, SIGQUIT, SIGTERM})
            EXPECT_EQ(sigismember(&again, signal), 0) << signal;
    }).join();

    const sigset_t set = Veltra::TerminationSignals();
    for (int signal = 1; signal < 32; ++signal)
        EXPECT_EQ(sigismember(&set, signal), signal == SIGINT || signal == SIGQUIT || signal == SIGTERM) << signal;
}

} // namespace
