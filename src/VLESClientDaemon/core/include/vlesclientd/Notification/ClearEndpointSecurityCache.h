#pragma once
// Asks the running event dispatcher to forget every answer the platform remembers (new
// signatures may find what the old ones let through).
#include <Poco/Notification.h>

#include <string>

namespace Veltra {
namespace Notification {

class ClearEndpointSecurityCache : public Poco::Notification {
public:
    std::string name() const override { return "ClearEndpointSecurityCache"; }
};

} // namespace Notification
} // namespace Veltra
