#pragma once
// Switches real-time protection on and off: starts the event dispatcher and the event
// queue while every enabling condition holds, stops them when one stops holding, and
// announces each start and stop as the protection state. Its Full Disk Access check
// keeps the condition "FullDiskAccess".
#include "vlesclientd/EndpointSecurityClient/EndpointEventDispatcher.h"
#include "vlesclientd/EndpointSecurityClient/EventQueueHolder.h"
#include "vlesclientd/EndpointSecurityClient/FullDiskAccess.h"
#include "vlesclientd/Notification/EnablingConditionChanged.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/Util/Subsystem.h>

#include <memory>
#include <mutex>

namespace Veltra {
namespace EndpointSecurityClient {

class Subsystem : public Poco::Util::Subsystem {
public:
    // The port is the one Full Disk Access is tested on (the process-wide port when empty,
    // looked up at each test); the dispatcher always uses the process-wide port.
    explicit Subsystem(std::shared_ptr<VELTRA::ESPort::IPort> port = nullptr,
                       int32_t retryPeriodMilliseconds = FullDiskAccess::RetryPeriodMilliseconds);
    ~Subsystem() override;

    const char* name() const override { return "Subsystem"; }
    void initialize(Poco::Util::Application& app) override;
    void uninitialize() override;

    void StartEventDispatcher();
    void StopEventDispatcher();
    void OnEnablingConditionChangedNotification(const Poco::AutoPtr<Notification::EnablingConditionChanged>& notification);

    // Protection runs.
    bool Running() const;

private:
    Poco::Logger& m_logger;
    FullDiskAccess m_fullDiskAccess;
    mutable std::recursive_mutex m_mutex; // the two below
    std::unique_ptr<EndpointEventDispatcher> m_dispatcher;
    std::unique_ptr<EventQueueHolder> m_queueHolder;
    bool m_observing = false;
};

} // namespace EndpointSecurityClient
} // namespace Veltra
