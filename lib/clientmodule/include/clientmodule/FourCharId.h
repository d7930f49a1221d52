#pragma once
// Module types and settings groups are named by four characters packed into a 32-bit
// value. The first letter is the lowest-order byte, so the number's bytes in memory
// (little-endian) spell the id.
#include <string>

namespace VELTRA {

constexpr unsigned int FourCharId(const char (&id)[5])
{
    return static_cast<unsigned int>(static_cast<unsigned char>(id[0])) |
           static_cast<unsigned int>(static_cast<unsigned char>(id[1])) << 8 |
           static_cast<unsigned int>(static_cast<unsigned char>(id[2])) << 16 |
           static_cast<unsigned int>(static_cast<unsigned char>(id[3])) << 24;
}

// The four letters of an id (for log lines).
inline std::string FourCharText(unsigned int id)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((id >> (8 * i)) & 0xFF);
    return text;
}

} // namespace VELTRA
