#pragma once
// Keeps the enabling condition "FullDiskAccess": whether the daemon may create a file-event
// client at all. The test is the creation of a client (destroyed at once); on macOS it
// fails without Full Disk Access, on Linux without fanotify permission events
// (CAP_SYS_ADMIN, kernel support). A failed test posts the protection state that names
// the reason and is repeated every retry period until it first succeeds.
#include "endpointsecurity/EndpointSecurityPort.h"

#include <Poco/Logger.h>
#include <Poco/Timer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Veltra {
namespace EndpointSecurityClient {

class FullDiskAccess {
public:
    static constexpr int32_t RetryPeriodMilliseconds = 1000;
    static const char* const ConditionName; // "FullDiskAccess"

    // Sets the condition to false. Without a port each test uses the process-wide port
    // of that moment (the daemon sets it from its configuration after constructing this).
    explicit FullDiskAccess(std::shared_ptr<VELTRA::ESPort::IPort> port = nullptr,
                            int32_t retryPeriodMilliseconds = RetryPeriodMilliseconds);
    virtual ~FullDiskAccess();
    FullDiskAccess(const FullDiskAccess&) = delete;
    FullDiskAccess& operator=(const FullDiskAccess&) = delete;

    // Tests once; on failure starts the retry timer (when the period is above 0).
    bool IsGranted();
    // Tests once and sets the condition; a failure posts its protection state.
    bool TestAndSetStatus();
    // Creates a client and destroys it; throws what creating one throws.
    virtual void InstantiateEndpointSecurityClient();
    void OnTimer(Poco::Timer& timer);
    // Ends the retries; returns once a test running on the timer has finished.
    void StopRetrying();

private:
    std::shared_ptr<VELTRA::ESPort::IPort> m_port;
    int32_t m_retryPeriod;
    Poco::Logger& m_logger;
    std::atomic<bool> m_failureLogged{false};
    Poco::TimerCallback<FullDiskAccess> m_callback;
    std::mutex m_timerMutex;
    std::unique_ptr<Poco::Timer> m_timer; // last: stopped before anything it uses goes
};

} // namespace EndpointSecurityClient
} // namespace Veltra
