#pragma once
// Event and action types, numbered as the platform numbers them. Event types run from 0
// to 84; those the daemon handles have names, the others exist as their numbers.
#include <cstdint>

namespace VELTRA {
namespace EndpointSecurity {

enum class EventTypes : uint32_t {
    AuthOpen = 1,
    NotifyOpen = 10,
    NotifyClose = 12,
    NotifyWrite = 33,
    Last = 84,
};

class EventTypesConverter {
public:
    // The same number; throws InvalidEventTypeException above 84.
    static EventTypes ToLocal(uint32_t platformEventType);
};

enum class ActionTypes : uint32_t {
    Authorization = 0,
    Notification = 1,
};

} // namespace EndpointSecurity
} // namespace VELTRA
