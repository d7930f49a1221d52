#pragma once
// An enabling condition changed; observers ask EnablingConditions::AllMet again.
#include <Poco/Notification.h>

#include <string>

namespace Veltra {
namespace Notification {

class EnablingConditionChanged : public Poco::Notification {
public:
    std::string name() const override { return "EnablingConditionChanged"; }
};

} // namespace Notification
} // namespace Veltra
