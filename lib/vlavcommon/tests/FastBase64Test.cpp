/*
 * Checks the base64 encoder and decoder, RC4 against known vectors, and the scrambling of
 * credentials, whose output is base64 text. Scrambling uses a process-wide key unless one is
 * given, so the fixture resets that key after each test and no test inherits it from another.
 * Besides round trips, fixed expected texts pin the stored form, which a round trip alone would
 * not notice changing.
 */
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

namespace {

using VELTRA::CredentialKey;
using VELTRA::FastBase64;
using VELTRA::UglyCryptor;

std::string Repeat(const std::string& piece, size_t times)
{
    std::string out;
    for (size_t n = 0; n < times; ++n)
        out += piece;
    return out;
}

// Three bytes make four characters, so 54 bytes fill a line of 72, and the break is written even
// when nothing follows. With 55 bytes one is left over and gives "YQ==" on the next line; 110
// bytes leave two, which give "YWE=".
TEST(FastBase64, EncodesWithLineBreaksAfterEvery72Characters)
{
    struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
        {std::string("\0\xff\x10", 3), "AP8Q"},
        {std::string(54, 'a'), Repeat("YWFh", 18) + "\r\n"},
        {std::string(55, 'a'), Repeat("YWFh", 18) + "\r\nYQ=="},
        {std::string(108, 'a'), Repeat("YWFh", 18) + "\r\n" + Repeat("YWFh", 18) + "\r\n"},
        {std::string(110, 'a'), Repeat("YWFh", 18) + "\r\n" + Repeat("YWFh", 18) + "\r\nYWE="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FastBase64::Encode(c.bytes), c.text) << c.bytes.size() << " bytes";
        EXPECT_EQ(FastBase64::Decode(c.text), c.bytes) << c.text;
    }
}

// Malformed text and empty text both decode to an empty string, so a caller cannot tell them apart
// by the result.
TEST(FastBase64, DecodeSkipsBlanksAndRefusesMalformedText)
{
    struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"TWFu", "Man"},
        {" T W\tF\r\nu \n", "Man"},
        {"TWFuTQ==", "ManM"},
        {"TWF", ""},         // incomplete final group
        {"TWFuT", ""},       // a part already decoded is not returned
        {"TW!u", ""},        // outside the alphabet
        {"TWFu\x01TQ==", ""}, // a control character is not a blank
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FastBase64::Decode(c.text), c.bytes) << c.text;
}

TEST(FastBase64, DecodesTextSplitAnywhere)
{
    // These 45 bytes encode to 60 characters, which is below the line length, so the inserted line
    // feed is the only blank in the text. It falls inside groups of four as well as between them.
    const std::string bytes = "a settings text {\"Key\":\"Value\"} with \x01\x02 bytes";
    const std::string text = FastBase64::Encode(bytes);
    for (size_t at = 1; at < text.size(); ++at) {
        std::string split = text;
        split.insert(at, "\n");
        EXPECT_EQ(FastBase64::Decode(split), bytes) << "line feed at " << at;
    }
}

TEST(CryptRC4, MatchesPublishedVectors)
{
    struct {
        std::string key;
        std::string plain;
        std::string cipher;
    } cases[] = {
        {"Key", "Plaintext", "\xbb\xf3\x16\xe8\xd9\x40\xaf\x0a\xd3"},
        {"Wiki", "pedia", "\x10\x21\xbf\x04\x20"},
        {"Secret", "Attack at dawn", "\x45\xa0\x1f\x64\x5f\xc3\x5b\x38\x35\x52\x54\x4b\x9b\xf5"},
        {"\x01\x02\x03\x04\x05", std::string(8, '\0'), "\xb2\x39\x63\x05\xf0\x3d\xc0\x27"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VELTRA::Encryption::CryptRC4(c.plain.data(), c.plain.size(), c.key.data(), c.key.size()), c.cipher);
        // RC4 combines the data with a key stream by XOR, so the same call with the same key also
        // decrypts.
        EXPECT_EQ(VELTRA::Encryption::CryptRC4(c.cipher.data(), c.cipher.size(), c.key.data(), c.key.size()), c.plain);
    }
    // The key setup of RC4 takes key bytes modulo the key length, which is impossible for length
    // 0; the result is empty instead.
    EXPECT_EQ(VELTRA::Encryption::CryptRC4("abc", 3, "", 0), "");
}

class UglyCryptorTest : public ::testing::Test {
protected:
    void TearDown() override { CredentialKey::Reset(); }
};

TEST_F(UglyCryptorTest, DecryptGivesBackWhatEncryptScrambled)
{
    const std::string cases[] = {"a", "password", std::string("with\0nul\0", 9), std::string(200, 'x'),
                                 "gr\xc3\xbc\xc3\x9f"};
    for (const std::string& credential : cases) {
        const std::string scrambled = UglyCryptor::Encrypt(credential);
        EXPECT_NE(scrambled, credential);
        const std::string decoded = FastBase64::Decode(scrambled);
        // Encrypt adds one NUL byte that is still a plain NUL after decoding, and Decrypt drops
        // it. The credential may hold NUL bytes of its own, even at its end, as the third case
        // shows.
        ASSERT_EQ(decoded.size(), credential.size() + 1);
        EXPECT_EQ(decoded.back(), '\0');
        EXPECT_EQ(UglyCryptor::Decrypt(scrambled), credential);
    }
}

TEST_F(UglyCryptorTest, BuiltInKeyKeepsStoredCredentialsReadable)
{
    // Values scrambled with the built-in key must stay readable by every
    // later build.
    EXPECT_EQ(UglyCryptor::Encrypt("password"), "K703pWytA9EA");
    EXPECT_EQ(UglyCryptor::Decrypt("K703pWytA9EA"), "password");
    // One character and the marker are 2 bytes, which give 4 characters with one "=". "password"
    // has 8 + 1 = 9 bytes and so fills 12 characters without padding.
    const std::string oneByte = UglyCryptor::Encrypt("p");
    EXPECT_EQ(oneByte.size(), 4u);
    EXPECT_EQ(oneByte.back(), '=');
}

TEST_F(UglyCryptorTest, EdgeInputs)
{
    // An empty credential gets no marker either; a lone NUL byte would have given "AA==".
    EXPECT_EQ(UglyCryptor::Encrypt(""), "");
    EXPECT_EQ(UglyCryptor::Decrypt(""), "");
    EXPECT_EQ(UglyCryptor::Decrypt("QQ=="), "");  // one byte: only the dropped marker
    EXPECT_EQ(UglyCryptor::Decrypt("QQ="), "");   // malformed
    EXPECT_EQ(UglyCryptor::Decrypt("not base64!"), "");
}

TEST_F(UglyCryptorTest, CredentialKeyIsASetting)
{
    const std::string builtIn = UglyCryptor::Encrypt("password");
    ASSERT_TRUE(CredentialKey::SetFromHex("00112233445566778899AABBCCDDeeff"));
    EXPECT_EQ(CredentialKey::Get()[15], 0xff);
    const std::string own = UglyCryptor::Encrypt("password");
    EXPECT_NE(own, builtIn);
    EXPECT_EQ(UglyCryptor::Decrypt(own), "password");
    EXPECT_NE(UglyCryptor::Decrypt(builtIn), "password");

    const char* refused[] = {"", "00112233445566778899aabbccddeef", "00112233445566778899aabbccddeeff00",
                             "g0112233445566778899aabbccddeeff"};
    // A refused key must leave the one set before in place, whose first byte is 0x00. The texts
    // are empty, one digit short, two digits too long, and of the right length with a letter that
    // is no hexadecimal digit.
    for (const char* hex : refused) {
        EXPECT_FALSE(CredentialKey::SetFromHex(hex)) << hex;
        EXPECT_EQ(CredentialKey::Get()[0], 0x00) << hex;
    }
    CredentialKey::Reset();
    EXPECT_EQ(CredentialKey::Get(), CredentialKey::Default());
    EXPECT_EQ(UglyCryptor::Encrypt("password"), builtIn);
}

} // namespace
