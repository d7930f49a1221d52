/*
 * Runs the availability check and two scan queues, one for authentication events and one for
 * notifications, each queue on a thread of its own. Starting first reads the settings and stops
 * what ran before; stopping ends the check, then both queues, then joins their threads.
 */
#include "vlesclientd/AVScan/Subsystem.h"

#include "vlesclientd/AVScan/Settings.h"

namespace Veltra {
namespace AVScan {

Subsystem::Subsystem(long availablePauseMilliseconds, long unavailablePauseMilliseconds)
    : m_authenticationThread("AVScan.Authentication")
    , m_notificationThread("AVScan.Notification")
    , m_availability(availablePauseMilliseconds, unavailablePauseMilliseconds)
    , m_logger(Poco::Logger::get("AVScan.Subsystem"))
{
    m_logger.setChannel(Poco::Logger::root().getChannel());
}

Subsystem::~Subsystem()
{
    uninitialize();
}

void Subsystem::initialize(Poco::Util::Application&)
{
    const std::string socketPath = Settings::ScanServerSocketPath();
    // Malformed values end the start here rather than a thread later.
    Settings::RequestTimeout();
    Settings::AuthorisationTimeoutMilliseconds();
    uninitialize(); // a second start replaces the first
    m_availability.Setup();
    // Replacing a queue destroys the old one, which is why its thread had to be joined first.
    m_authenticationQueue = std::make_unique<ScanTaskQueue>(socketPath, ScanTaskType::Authentication);
    m_notificationQueue = std::make_unique<ScanTaskQueue>(socketPath, ScanTaskType::Notification);
    m_authenticationThread.start(*m_authenticationQueue);
    m_notificationThread.start(*m_notificationQueue);
}

void Subsystem::uninitialize()
{
    m_availability.TearDown();
    if (m_authenticationQueue)
        m_authenticationQueue->Stop();
    if (m_notificationQueue)
        m_notificationQueue->Stop();
    // Joined only after Stop, since a queue's run loop ends on its stop flag. The check lets this
    // be called before a start or twice.
    if (m_authenticationThread.isRunning())
        m_authenticationThread.join();
    if (m_notificationThread.isRunning())
        m_notificationThread.join();
}

} // namespace AVScan
} // namespace Veltra
