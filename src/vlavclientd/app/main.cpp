// Process entry of the client daemon.
#include "vlavclientd/AVClientSrv.h"
#include "vlavclientd/UserScanChild.h"

#include "vlutil/TerminationSignals.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <iostream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
    // Started again by itself to run a user's scan job as that user: nothing of the
    // daemon is set up in that process.
    if (argc == 2 && argv[1] == UserScanChild::Argument)
        return UserScanChild::Main();

    // Two memory arenas for all threads, set before any thread starts. The daemon's threads
    // mostly wait, but glibc gives each of up to eight per core an arena of its own that
    // keeps what the thread freed: a user's 32 largest job lists side by side (each read,
    // then parsed, on a thread of its own) left it at 100 MB resident on 15 cores against
    // about 50 MB with two arenas.
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 2);
#endif

    // The termination signals are taken by the main thread's wait alone: every thread
    // started from here on inherits them blocked.
    Veltra::BlockTerminationSignals();

    try {
        AVClientSrv app;
        Poco::Logger::get("AVClient.AVClientSrv");
        const int result = app.run(argc, argv);
        if (const Poco::Exception* failure = app.failure()) {
            std::cerr << failure->displayText() << std::endl;
            return 70;
        }
        return result;
    } catch (const Poco::Exception& e) {
        std::cerr << e.displayText() << std::endl;
        return 70;
    }
}
