#pragma once
// The scanning settings in the application configuration, with their defaults.
#include <Poco/Timespan.h>

#include <string>

namespace Veltra {
namespace AVScan {

class Settings {
public:
    // "AVScan.ScanServerSocketPath", default the scan server's socket below the
    // installation root.
    static std::string ScanServerSocketPath();
    // "AVScan.RequestSocketTimeoutInSeconds", default 5: each send and receive of a request.
    static Poco::Timespan RequestTimeout();
    // "EndpointEvent.TimeoutMilliSeconds", default 3000: how long an open may wait.
    static unsigned AuthorisationTimeoutMilliseconds();

    Settings() = delete;
};

} // namespace AVScan
} // namespace Veltra
