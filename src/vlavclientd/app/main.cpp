// Process entry of the client daemon.
#include "vlavclientd/AVClientSrv.h"
#include "vlavclientd/UserScanChild.h"

#include "vlutil/TerminationSignals.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <iostream>


int main(int argc, char** argv)
{
    // Started again by itself to run a user's scan job as that user: nothing of the
    // daemon is set up in that process.
    if (argc == 2 && argv[1] == UserScanChild::Argument)
        return UserScanChild::Main();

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
