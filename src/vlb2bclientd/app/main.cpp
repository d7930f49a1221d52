// Process entry of the management agent.
#include "vlb2bclientd/B2BClientSrv.h"

#include <Poco/Exception.h>

#include <iostream>

#include <csignal>
#include <pthread.h>

int main(int argc, char** argv)
{
    // The termination signals are taken by the main thread's wait alone: every thread
    // started from here on inherits them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGQUIT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        B2B::B2BClientSrv app;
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
