/*
 * Computes a file's SHA-256 as hex text and compares it with an expected value, ignoring case; a
 * file that can't be read counts as a mismatch.
 */
#include "vlupdater/Sha256.h"

#include <Poco/Crypto/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/FileStream.h>
#include <Poco/String.h>

namespace VlUpdater::Update {

namespace {
constexpr std::size_t ReadChunk = 8192;
}

std::string Sha256::Checksum(const std::string& path)
{
    Poco::FileInputStream in(path, std::ios::in | std::ios::binary);
    Poco::Crypto::DigestEngine engine("SHA256");
    char buffer[ReadChunk];
    while (in) {
        // The last read is usually short and sets the fail bit, so gcount decides what is hashed:
        // 10000 bytes arrive as 8192 and 1808.
        in.read(buffer, sizeof buffer);
        if (in.gcount() > 0)
            engine.update(buffer, static_cast<unsigned>(in.gcount()));
    }
    if (in.bad())
        throw Poco::ReadFileException(path);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

bool Sha256::Valid(const std::string& path, const std::string& expected)
{
    try {
        return !expected.empty() && Poco::toUpper(Checksum(path)) == Poco::toUpper(expected);
    } catch (...) {
        return false;
    }
}

bool Sha256::IsWellFormed(const std::string& text)
{
    // Two hex digits for each of the 32 digest bytes.
    return text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

} // namespace VlUpdater::Update
