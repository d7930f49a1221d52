/*
 * Looks up the scan settings in the application's configuration at each call, with a default for a
 * missing key; a number that cannot be parsed throws.
 */
#include "vlesclientd/AVScan/Settings.h"

#include "vlutil/SystemPath.h"

#include <Poco/Util/Application.h>

namespace Veltra {
namespace AVScan {

namespace {

Poco::Util::LayeredConfiguration& Config()
{
    return Poco::Util::Application::instance().config();
}

} // namespace

std::string Settings::ScanServerSocketPath()
{
    return Config().getString("AVScan.ScanServerSocketPath", Veltra::SystemPath("/var/run/veltra/avsock"));
}

Poco::Timespan Settings::RequestTimeout()
{
    // The arguments are seconds and microseconds, so the default is five seconds.
    return Poco::Timespan(static_cast<long>(Config().getUInt("AVScan.RequestSocketTimeoutInSeconds", 5)), 0);
}

unsigned Settings::AuthorisationTimeoutMilliseconds()
{
    return Config().getUInt("EndpointEvent.TimeoutMilliSeconds", 3000);
}

} // namespace AVScan
} // namespace Veltra
