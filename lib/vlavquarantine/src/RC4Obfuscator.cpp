/*
 * Applies and removes the scrambling of quarantined content, an RC4 keystream XORed over the
 * bytes, so the same pass works in both directions. Start rewinds the keystream, Apply then
 * consumes it block by block, and FileByteCipher runs both over a file in place. How many leading
 * bytes are touched depends on the version string stored with an entry, and both directions must
 * agree on it.
 */
#include "vlavquarantine/RC4Obfuscator.h"

#include "FileDescriptor.h"

#include "vlavcommon/UglyCryptor.h"

#include <Poco/Format.h>

#include <openssl/evp.h>

#include <algorithm>

#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace VELTRA {

RC4Obfuscator::RC4Obfuscator() : m_logger(Poco::Logger::get("RC4Obfuscator"))
{
    for (int k = 0; k < 256; ++k)
        m_s[k] = 0;
}

void RC4Obfuscator::RC4Init(const char* key, unsigned keyLength)
{
    for (int k = 0; k < 256; ++k)
        m_s[k] = static_cast<unsigned char>(k);
    if (key == nullptr || keyLength == 0)
        return;
    // Each step swaps two cells, so the table stays a permutation of 0 to 255. A key shorter than
    // 256 bytes is repeated through the modulo.
    unsigned j = 0;
    for (unsigned k = 0; k < 256; ++k) {
        j = (j + m_s[k] + static_cast<unsigned char>(key[k % keyLength])) & 0xff;
        std::swap(m_s[k], m_s[j]);
    }
}

unsigned char RC4Obfuscator::RC4Output()
{
    m_i = (m_i + 1) & 0xff;
    m_j = (m_j + m_s[m_i]) & 0xff;
    std::swap(m_s[m_i], m_s[m_j]);
    return m_s[(m_s[m_i] + m_s[m_j]) & 0xff];
}

// Must run before the first Apply of each content: the key set-up rebuilds the table, and both
// indices go back to zero. Without it the stream would continue where the previous content ended
// and no longer match.
void RC4Obfuscator::Start()
{
    m_i = 0;
    m_j = 0;
    const CredentialKey::Bytes key = CredentialKey::Get();
    RC4Init(reinterpret_cast<const char*>(key.data()), static_cast<unsigned>(key.size()));
}

// Leaves the keystream position after the last byte, so consecutive blocks must be passed in file
// order and without gaps.
void RC4Obfuscator::Apply(char* data, size_t length)
{
    for (size_t n = 0; n < length; ++n)
        data[n] = static_cast<char>(static_cast<unsigned char>(data[n]) ^ RC4Output());
}

std::optional<uint64_t> RC4Obfuscator::ProcessedLength(uint64_t size, const std::string& version)
{
    if (version == Version64)
        return size;
    if (version != Version32 && version != LegacyVersion)
        return std::nullopt;
    // The length as older installations took it: the low 32 bits as a signed number.
    const auto length32 = static_cast<int32_t>(static_cast<uint32_t>(size & 0xffffffffu));
    // A size of 3 GiB turns negative here and gives 0, so nothing is processed, while 5 GiB wraps
    // to 1 GiB and only that much is. Zero is a valid result, distinct from the empty one for an
    // unknown version.
    if (length32 <= 0)
        return 0;
    const auto length = static_cast<uint64_t>(length32);
    return version == LegacyVersion ? std::min<uint64_t>(length, BlockSize) : length;
}

std::string RC4Obfuscator::VersionFor(uint64_t size)
{
    // Up to 2147483647 bytes the signed 32-bit length equals the real size, so Version32 still
    // covers the whole content.
    return size < (uint64_t(1) << 31) ? Version32 : Version64;
}

bool RC4Obfuscator::FileByteCipher(const std::string& path, const std::string& version)
{
    m_logger.information(Poco::format("Quarantine::FileByteCipher %s", path));
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const auto length = ProcessedLength(static_cast<uint64_t>(status.st_size), version);
    m_logger.information("Quarantine::FileByteCipher filesize = " + std::to_string(status.st_size));
    if (!length) {
        m_logger.error(Poco::format("Quarantine::FileByteCipher unknown quarantine version %s", version));
        return false;
    }
    Start();
    std::vector<char> buffer(m_blockSize);
    // The block is written back at the offset it was read from. A length of 0 skips the loop and
    // leaves the file unchanged.
    for (uint64_t pos = 0; pos < *length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(m_blockSize, *length - pos));
        if (!ReadFully(file.get(), buffer.data(), n, pos))
            return false;
        Apply(buffer.data(), n);
        if (!WriteFully(file.get(), buffer.data(), n, pos))
            return false;
        pos += n;
    }
    return file.close();
}

std::string RC4Obfuscator::md5Hash(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1)
        return {};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned n = 0; n < size; ++n) {
        // High half of the byte first: 0xa7 becomes "a7".
        out.push_back(hex[digest[n] >> 4]);
        out.push_back(hex[digest[n] & 0x0f]);
    }
    m_logger.information(Poco::format("Quarantine::md5encrypten output = %s", out));
    return out;
}

} // namespace VELTRA
