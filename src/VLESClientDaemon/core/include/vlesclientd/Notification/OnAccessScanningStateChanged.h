#pragma once
// The state of real-time protection, as the daemon reports it to the client daemon.
#include <Poco/Notification.h>

#include <cstdint>
#include <string>

namespace Veltra {
namespace Notification {

class OnAccessScanningStateChanged : public Poco::Notification {
public:
    enum class State : int32_t {
        Running = 0,
        Stopped = 1,
        NotPermitted = 2,   // the file-event client may not be created (Full Disk Access missing)
        NotEntitled = 3,    // the entitlement (on Linux: permission events) is missing
        TooManyClients = 4,
        NotPrivileged = 5,  // not root, or any other failure to create the client
    };

    explicit OnAccessScanningStateChanged(State state) : m_state(state) {}
    std::string name() const override { return "OnAccessScanningStateChanged"; }
    State NewState() const { return m_state; }

private:
    State m_state;
};

} // namespace Notification
} // namespace Veltra
