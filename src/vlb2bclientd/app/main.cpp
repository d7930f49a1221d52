// Process entry of the management agent.
#include "vlb2bclientd/B2BClientSrv.h"

#include "vlutil/TerminationSignals.h"

#include <Poco/Exception.h>

#include <iostream>


int main(int argc, char** argv)
{
    // The termination signals are taken by the main thread's wait alone: every thread
    // started from here on inherits them blocked.
    Veltra::BlockTerminationSignals();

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
