#pragma once
// The daemon's scanning: the scan-server availability check and the two scan queues,
// each run by a thread of its own.
#include "vlesclientd/AVScan/ScanServerAvailability.h"
#include "vlesclientd/AVScan/ScanTaskQueue.h"

#include <Poco/Logger.h>
#include <Poco/Thread.h>
#include <Poco/Util/Subsystem.h>

#include <memory>

namespace Veltra {
namespace AVScan {

class Subsystem : public Poco::Util::Subsystem {
public:
    explicit Subsystem(long availablePauseMilliseconds = ScanServerAvailability::AvailablePauseMilliseconds,
                       long unavailablePauseMilliseconds = ScanServerAvailability::UnavailablePauseMilliseconds);
    ~Subsystem() override;

    const char* name() const override { return "Subsystem"; }
    void initialize(Poco::Util::Application& app) override;
    void uninitialize() override;

    const ScanTaskQueue* AuthenticationQueue() const { return m_authenticationQueue.get(); }
    const ScanTaskQueue* NotificationQueue() const { return m_notificationQueue.get(); }

private:
    std::unique_ptr<ScanTaskQueue> m_authenticationQueue;
    std::unique_ptr<ScanTaskQueue> m_notificationQueue;
    Poco::Thread m_authenticationThread;
    Poco::Thread m_notificationThread;
    ScanServerAvailability m_availability;
    Poco::Logger& m_logger;
};

} // namespace AVScan
} // namespace Veltra
