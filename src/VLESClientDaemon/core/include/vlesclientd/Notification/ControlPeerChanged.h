#pragma once
// The client daemon connected to the control socket changed (it connected, or its
// connection ended); ControlPeer tells which one it is now.
#include <Poco/Notification.h>

#include <string>

namespace Veltra {
namespace Notification {

class ControlPeerChanged : public Poco::Notification {
public:
    std::string name() const override { return "ControlPeerChanged"; }
};

} // namespace Notification
} // namespace Veltra
