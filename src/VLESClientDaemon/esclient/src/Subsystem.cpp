#include "vlesclientd/EndpointSecurityClient/Subsystem.h"

#include "vlesclientd/EnablingConditions.h"
#include "vlesclientd/Notification/OnAccessScanningStateChanged.h"

#include "vlesclientd/Notification/Observer.h"
#include <Poco/NotificationCenter.h>

namespace Veltra {
namespace EndpointSecurityClient {

namespace {

using ConditionObserver = Notification::Observer<Subsystem, Notification::EnablingConditionChanged>;
using State = Notification::OnAccessScanningStateChanged::State;

void Post(State state)
{
    Poco::NotificationCenter::defaultCenter().postNotification(new Notification::OnAccessScanningStateChanged(state));
}

} // namespace

Subsystem::Subsystem(std::shared_ptr<VELTRA::ESPort::IPort> port, int32_t retryPeriodMilliseconds)
    : m_logger(Poco::Logger::get("EndpointSecurityClient.Subsystem")), m_fullDiskAccess(std::move(port), retryPeriodMilliseconds)
{
}

Subsystem::~Subsystem()
{
    uninitialize();
}

void Subsystem::initialize(Poco::Util::Application&)
{
    Poco::NotificationCenter::defaultCenter().addObserver(
        ConditionObserver(*this, &Subsystem::OnEnablingConditionChangedNotification));
    m_observing = true;
    m_fullDiskAccess.IsGranted();
}

void Subsystem::uninitialize()
{
    if (!m_observing)
        return;
    m_observing = false;
    Poco::NotificationCenter::defaultCenter().removeObserver(
        ConditionObserver(*this, &Subsystem::OnEnablingConditionChangedNotification));
    m_fullDiskAccess.StopRetrying();
    StopEventDispatcher();
}

void Subsystem::OnEnablingConditionChangedNotification(const Poco::AutoPtr<Notification::EnablingConditionChanged>&)
{
    // Read and acted on under the lock: the conditions change on several threads (the
    // control connection, the scan server's watch, the access retry), and a stop decided
    // on a reading taken before another thread turned a condition back on would otherwise
    // be carried out after the start that change made, leaving protection off while every
    // condition holds.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (EnablingConditions::AllMet())
        StartEventDispatcher();
    else
        StopEventDispatcher();
}

void Subsystem::StartEventDispatcher()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_dispatcher || m_queueHolder)
        return;
    m_queueHolder = std::make_unique<EventQueueHolder>();
    m_dispatcher = std::make_unique<EndpointEventDispatcher>();
    m_queueHolder->Initialize();
    if (m_dispatcher->Initialize()) {
        m_logger.information("Real Time Protection is now enabled.");
        Post(State::Running);
    } else {
        StopEventDispatcher();
    }
}

void Subsystem::StopEventDispatcher()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_dispatcher && m_queueHolder) {
        // The platform client goes first: it answers every authorisation still open,
        // so the wrappers the queue and the scans still hold have nothing left to answer.
        m_dispatcher.reset();
        m_queueHolder->Uninitialize();
        m_queueHolder.reset();
        m_logger.information("Successfully shut down the Endpoint Security client.");
    }
    // Told under the lock, as a start is, so that the states are told in the order they
    // were taken: a stop told after another thread's start would show protection off.
    Post(State::Stopped);
}

bool Subsystem::Running() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_dispatcher != nullptr;
}

} // namespace EndpointSecurityClient
} // namespace Veltra
