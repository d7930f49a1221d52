#pragma once
// Reversible scrambling of stored credentials (account and proxy passwords,
// update-server credentials handed to the update tools): RC4 with the
// installation's 16-byte credential key, one 0x00 byte appended, then Base64.
// Text scrambled by one program is unscrambled by another, so every program of
// an installation must use the same key. The quarantine scrambler uses the same
// key. The key is never logged or shown.
#include <array>
#include <cstddef>
#include <string>

namespace VELTRA {

namespace Encryption {
// The RC4 stream cipher: returns `length` bytes, `data` XORed with the key
// stream of `key`. Encrypts and decrypts alike. An empty key gives empty text.
std::string CryptRC4(const char* data, size_t length, const char* key, size_t keyLength);
} // namespace Encryption

// The installation's credential key: a setting whose default is the built-in
// key table, so that credentials scrambled by earlier installations stay
// readable. Every program sets it once at start from its setting
// (CredentialKeyFile::Load), before any credential is scrambled or unscrambled.
class CredentialKey {
public:
    static constexpr size_t Size = 16;
    using Bytes = std::array<unsigned char, Size>;

    static Bytes Default();
    static Bytes Get();
    static void Set(const Bytes& key);
    // Takes 32 hexadecimal digits (either case), the form the key has in a
    // configuration file. False, and the key unchanged, for any other text.
    static bool SetFromHex(const std::string& hex);
    // Back to the built-in key.
    static void Reset();
    static bool IsDefault() { return Get() == Default(); }
};

class UglyCryptor {
public:
    // Empty text stays empty.
    static std::string Encrypt(const std::string& credential);
    // Empty text stays empty; malformed Base64 gives empty text. The appended
    // byte is dropped unchecked: text that was not scrambled gives bytes that
    // mean nothing.
    static std::string Decrypt(const std::string& text);
    // The same with a key given instead of the process's credential key.
    static std::string Encrypt(const std::string& credential, const CredentialKey::Bytes& key);
    static std::string Decrypt(const std::string& text, const CredentialKey::Bytes& key);
};

} // namespace VELTRA
