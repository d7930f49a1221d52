/*
 * Keeps combined enumerator values in one 32-bit integer, which the operators merge and testFlag
 * queries.
 */
#pragma once
// A set of bits over an enumeration, tested bit by bit.
#include <cstdint>

namespace VELTRA {

template <typename Enum>
class VLFlags {
public:
    constexpr VLFlags() = default;
    constexpr VLFlags(Enum flag) : m_bits(static_cast<std::int32_t>(flag)) {}
    // Implicit and unchecked, so bits that match no enumerator are kept.
    constexpr VLFlags(int bits) : m_bits(static_cast<std::int32_t>(bits)) {}

    constexpr bool testFlag(Enum flag) const
    {
        const auto bit = static_cast<std::int32_t>(flag);
        // A multi-bit flag needs all its bits: 5 contains 4 but not 6. A zero flag is never
        // reported as set.
        return bit != 0 && (m_bits & bit) == bit;
    }
    constexpr std::int32_t value() const { return m_bits; }

    constexpr VLFlags operator|(VLFlags other) const { return VLFlags(m_bits | other.m_bits); }
    constexpr VLFlags& operator|=(VLFlags other)
    {
        m_bits |= other.m_bits;
        return *this;
    }
    constexpr bool operator==(const VLFlags&) const = default;

private:
    std::int32_t m_bits = 0;
};

} // namespace VELTRA
