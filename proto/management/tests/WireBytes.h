#pragma once
// Expected encodings are written in the tests as hexadecimal text, worked out by hand
// from the field tables: a key byte (field number * 8 + wire type), then the varint or
// the length and the bytes.
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ManagementProtoTest {

// "0A 02 69 64" -> the four bytes; blanks and line breaks are ignored.
inline std::string Hex(std::string_view text)
{
    std::string bytes;
    int high = -1;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            throw std::invalid_argument("not a hex digit in expected bytes");
        }
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<char>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) {
        throw std::invalid_argument("odd number of hex digits in expected bytes");
    }
    return bytes;
}

// The bytes as upper-case hex pairs separated by blanks, so that a failing comparison
// shows where two encodings part.
inline std::string ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!text.empty()) {
            text.push_back(' ');
        }
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return text;
}

// Whether the running program has mapped a file whose path contains `name`
// ("/libprotobuf.so", "/libprotobuf-lite.so").
inline bool LoadsLibrary(std::string_view name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace ManagementProtoTest
