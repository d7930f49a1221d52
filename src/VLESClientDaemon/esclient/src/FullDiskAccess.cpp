/*
 * Finds out whether an Endpoint Security client can be created by creating one and dropping it at
 * once. The result becomes an enabling condition, and a failure is also posted as a scanning
 * state. IsGranted makes the first test and, if it fails, starts a timer that repeats it until one
 * succeeds. StopRetrying ends the timer, as the destructor does.
 */
#include "vlesclientd/EndpointSecurityClient/FullDiskAccess.h"

#include "vlesclientd/EnablingConditions.h"
#include "vlesclientd/EndpointSecurity/Client.h"
#include "vlesclientd/EndpointSecurity/Exceptions.h"
#include "vlesclientd/Notification/OnAccessScanningStateChanged.h"

#include <Poco/NotificationCenter.h>

namespace Veltra {
namespace EndpointSecurityClient {

namespace ES = VELTRA::EndpointSecurity;
using State = Notification::OnAccessScanningStateChanged::State;

const char* const FullDiskAccess::ConditionName = "FullDiskAccess";

namespace {

State StateOf(const std::exception& e)
{
    if (dynamic_cast<const ES::NotPermittedException*>(&e))
        return State::NotPermitted;
    if (dynamic_cast<const ES::NotEntitledException*>(&e))
        return State::NotEntitled;
    if (dynamic_cast<const ES::TooManyClientsException*>(&e))
        return State::TooManyClients;
    return State::NotPrivileged; // not root, and every other failure
}

} // namespace

FullDiskAccess::FullDiskAccess(std::shared_ptr<VELTRA::ESPort::IPort> port, int32_t retryPeriodMilliseconds)
    : m_port(std::move(port))
    , m_retryPeriod(retryPeriodMilliseconds)
    , m_logger(Poco::Logger::get("EndPointSecurityClient.FullDiskAccess"))
    , m_callback(*this, &FullDiskAccess::OnTimer)
{
    // Unmet until a test succeeds, so that nothing depending on the condition starts before the
    // first one.
    EnablingConditions::Set(ConditionName, false);
}

FullDiskAccess::~FullDiskAccess()
{
    StopRetrying();
}

void FullDiskAccess::StopRetrying()
{
    std::unique_ptr<Poco::Timer> timer;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        // Only the pointer moves under the lock; the wait for a running test happens after it is
        // released.
        timer = std::move(m_timer);
    }
    // Destroying the timer waits for a test that is running on it.
}

void FullDiskAccess::InstantiateEndpointSecurityClient()
{
    ES::Client client(m_port); // an empty port is the process-wide one
}

bool FullDiskAccess::TestAndSetStatus()
{
    try {
        InstantiateEndpointSecurityClient();
    } catch (const std::exception& e) {
        // Repeated every retry period: logged once, the state is posted every time.
        if (!m_failureLogged) {
            m_failureLogged = true;
            m_logger.warning("Cannot create an Endpoint Security client: %s", std::string(e.what()));
        }
        Poco::NotificationCenter::defaultCenter().postNotification(
            new Notification::OnAccessScanningStateChanged(StateOf(e)));
        EnablingConditions::Set(ConditionName, false);
        return false;
    }
    // Resetting the flag lets a later failure be logged again: fail, fail, succeed, fail gives a
    // warning, nothing, an information line, a warning.
    if (m_failureLogged) {
        m_failureLogged = false;
        m_logger.information("An Endpoint Security client can be created now.");
    }
    EnablingConditions::Set(ConditionName, true);
    return true;
}

// The return value covers the first test only; a grant found by a retry is told through the
// condition. A retry period of zero or less means no retries.
bool FullDiskAccess::IsGranted()
{
    if (TestAndSetStatus())
        return true;
    if (m_retryPeriod > 0) {
        // The period is also the delay before the first retry: with 5000, tests follow after 5
        // seconds, 10 seconds and so on.
        auto timer = std::make_unique<Poco::Timer>(m_retryPeriod, m_retryPeriod);
        std::unique_ptr<Poco::Timer> previous;
        {
            std::lock_guard<std::mutex> lock(m_timerMutex);
            previous = std::move(m_timer);
            m_timer = std::move(timer);
            m_timer->start(m_callback);
        }
        previous.reset(); // outside the lock: waits for its running test
    }
    return false;
}

void FullDiskAccess::OnTimer(Poco::Timer& timer)
{
    // Calling stop() from the timer's own callback would wait for that callback to end.
    if (TestAndSetStatus())
        timer.restart(0); // stops it: granted once is enough
}

} // namespace EndpointSecurityClient
} // namespace Veltra
