/*
 * Scrambles credentials with RC4 and wraps the result in Base64 text, and reverses both steps. The
 * key is process-wide state behind a mutex; the overloads without a key argument take a copy of it
 * for each call. Text can be read back only with the key it was written with, so Set, SetFromHex
 * and Reset affect whether earlier text still decrypts.
 */
#include "vlavcommon/UglyCryptor.h"

#include "vlavcommon/FastBase64.h"

#include <mutex>
#include <utility>

namespace VELTRA {

namespace Encryption {

// The data is XORed with a stream that depends only on the key, so the same call both scrambles
// and restores.
std::string CryptRC4(const char* data, size_t length, const char* key, size_t keyLength)
{
    // An empty key must be refused, as k % keyLength below would divide by zero.
    if (keyLength == 0 || key == nullptr || (length > 0 && data == nullptr))
        return {};
    unsigned char s[256];
    for (int k = 0; k < 256; ++k)
        s[k] = static_cast<unsigned char>(k);
    unsigned j = 0;
    for (unsigned k = 0; k < 256; ++k) {
        j = (j + s[k] + static_cast<unsigned char>(key[k % keyLength])) & 0xff;
        std::swap(s[k], s[j]);
    }
    std::string out(length, '\0');
    unsigned i = 0;
    // The key setup leaves j at some other value; the output stage has to start from zero.
    j = 0;
    for (size_t n = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        unsigned char k = s[(s[i] + s[j]) & 0xff];
        out[n] = static_cast<char>(static_cast<unsigned char>(data[n]) ^ k);
    }
    return out;
}

} // namespace Encryption

namespace {

// The built-in credential key table.
constexpr CredentialKey::Bytes kBuiltInKey = {0x5a, 0x1c, 0x93, 0xe7, 0x2b, 0x64, 0xd8, 0x0f,
                                              0xb1, 0x46, 0x7e, 0xc2, 0x39, 0xa5, 0x10, 0x8d};

std::mutex& KeyMutex()
{
    // A function-local static is built on first use, so the key works even when called from
    // another file's static initialiser.
    static std::mutex mutex;
    return mutex;
}

CredentialKey::Bytes& CurrentKey()
{
    static CredentialKey::Bytes key = kBuiltInKey;
    return key;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Crypt(const std::string& data, const CredentialKey::Bytes& key)
{
    return Encryption::CryptRC4(data.data(), data.size(), reinterpret_cast<const char*>(key.data()), key.size());
}

} // namespace

CredentialKey::Bytes CredentialKey::Default() { return kBuiltInKey; }

CredentialKey::Bytes CredentialKey::Get()
{
    std::lock_guard<std::mutex> lock(KeyMutex());
    return CurrentKey();
}

void CredentialKey::Set(const Bytes& key)
{
    std::lock_guard<std::mutex> lock(KeyMutex());
    CurrentKey() = key;
}

bool CredentialKey::SetFromHex(const std::string& hex)
{
    if (hex.size() != 2 * Size)
        return false;
    // Digits go into a local key first, so a bad character leaves the current key untouched.
    Bytes key{};
    for (size_t n = 0; n < Size; ++n) {
        int high = HexValue(hex[2 * n]);
        int low = HexValue(hex[2 * n + 1]);
        if (high < 0 || low < 0)
            return false;
        // For instance "c4" gives 12 * 16 + 4 = 196.
        key[n] = static_cast<unsigned char>(high * 16 + low);
    }
    Set(key);
    return true;
}

void CredentialKey::Reset() { Set(kBuiltInKey); }

std::string UglyCryptor::Encrypt(const std::string& credential) { return Encrypt(credential, CredentialKey::Get()); }

std::string UglyCryptor::Decrypt(const std::string& text) { return Decrypt(text, CredentialKey::Get()); }

std::string UglyCryptor::Encrypt(const std::string& credential, const CredentialKey::Bytes& key)
{
    if (credential.empty())
        return credential;
    std::string scrambled = Crypt(credential, key);
    // The zero byte is added after scrambling and is part of the stored format: Decrypt drops the
    // last decoded byte without looking at it.
    scrambled.push_back('\0');
    return FastBase64::Encode(scrambled);
}

std::string UglyCryptor::Decrypt(const std::string& text, const CredentialKey::Bytes& key)
{
    if (text.empty())
        return text;
    std::string decoded = FastBase64::Decode(text);
    // pop_back on an empty string is undefined, so undecodable text has to leave here.
    if (decoded.empty())
        return {};
    decoded.pop_back();
    return Crypt(decoded, key);
}

} // namespace VELTRA
