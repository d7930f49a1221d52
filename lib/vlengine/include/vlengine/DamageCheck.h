#pragma once
// The fixed values of the signature-folder damage check. The producer of the
// signature folders writes the "Key" of a base file with the same values, so
// they are defined here once and never anywhere else.
#include <cstdint>

namespace VELTRA::DamageCheck {

// Low 32 bits start the checksum accumulator, high 32 bits the size accumulator.
inline constexpr uint64_t kSeed = 0x5645'4C54'A5C3'1D07ull;
// Applied (bitwise AND) to file sums, sizes and the accumulators before adding.
inline constexpr uint32_t kMask = 0x7FFF'FFFFu;
// Multipliers of the "Version" bytes at even and at odd positions.
inline constexpr int32_t kEvenMultiplier = 16777619;
inline constexpr int32_t kOddMultiplier = -40503;

} // namespace VELTRA::DamageCheck
