#pragma once
// Integer columns as the report readers convert them: NULL and text that is not a
// decimal number give 0; "," is accepted as thousands separator; the 64-bit value is
// truncated to 32 bits.
#include <cstdint>

namespace VELTRA {

// Stores the value (0 when there is none) and tells whether the text was a number.
bool tryParse(const char* text, int32_t& value);
bool tryParse(const char* text, uint32_t& value);

} // namespace VELTRA
