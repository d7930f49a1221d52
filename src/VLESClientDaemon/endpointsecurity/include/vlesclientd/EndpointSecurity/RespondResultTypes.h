#pragma once
// The result of answering an authorisation, in the layer's own order.
#include <cstdint>

namespace VELTRA {
namespace EndpointSecurity {

enum class RespondResultTypes : uint32_t {
    Success = 0,
    DuplicateResponse = 1,
    InternalError = 2,
    InvalidArgument = 3,
    MessageNotFound = 4,
    WrongEventType = 5,
};

class RespondResultTypesConverter {
public:
    // Throws InvalidRespondResultTypeException for a platform result of 6 or more.
    static RespondResultTypes ToLocal(uint32_t platformResult);
};

} // namespace EndpointSecurity
} // namespace VELTRA
