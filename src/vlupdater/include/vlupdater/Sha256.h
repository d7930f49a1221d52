#pragma once
// The SHA-256 of a file and its comparison with an expected value.
#include <string>

namespace VlUpdater::Update {

class Sha256 {
public:
    // 64 lower-case hexadecimal digits; the file read from start to end. Throws the file
    // library's exception when the file cannot be read.
    static std::string Checksum(const std::string& path);
    // True when `expected` is the file's checksum, letter case ignored. Any error, and an
    // empty `expected`, give false.
    static bool Valid(const std::string& path, const std::string& expected);
    // 64 hexadecimal digits of either case: the only text a checksum can match.
    static bool IsWellFormed(const std::string& text);
};

} // namespace VlUpdater::Update
