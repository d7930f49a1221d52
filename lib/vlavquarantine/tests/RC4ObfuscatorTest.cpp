/*
 * Checks the in-place scrambling of files, the rules for how many bytes it covers, and the MD5
 * names. Results are compared with Scrambled, which computes the expected bytes with a separate
 * RC4 and the key in force at that moment. The version string selects the length rule: an empty
 * one stands for the first block only, "1.0" for a length held in 32 bits, "2.0" for the full
 * length. The key is shared by the whole process, so a test that sets it must have it reset before
 * the next one runs.
 */
#include "vlavquarantine/RC4Obfuscator.h"

#include "QuarantineTestSupport.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace QuarantineTesting;
using VELTRA::CredentialKey;
using VELTRA::RC4Obfuscator;

class RC4ObfuscatorTest : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT has left a test early, so a key set there does not leak into
    // other tests.
    void TearDown() override { CredentialKey::Reset(); }
    VeltraTesting::TempDir dir;
};

TEST_F(RC4ObfuscatorTest, ScramblesTheWholeFileWithOneKeyStreamAcrossBlocks)
{
    // 100000 bytes: a block of 65536 and one of 34464; the second block's first byte
    // takes the 65537th key-stream byte.
    const std::string data = Pattern(100000);
    const std::string path = dir / "file";
    WriteFile(path, data);
    RC4Obfuscator cipher;
    ASSERT_TRUE(cipher.FileByteCipher(path, "1.0"));
    EXPECT_EQ(ReadFile(path), Scrambled(data));
    // The scrambling is an XOR with a key stream that starts anew on each call, so a second pass
    // gives the original back.
    ASSERT_TRUE(cipher.FileByteCipher(path, "1.0"));
    EXPECT_EQ(ReadFile(path), data);
}

TEST_F(RC4ObfuscatorTest, VersionDecidesHowMuchIsProcessed)
{
    // An empty version stops after 65536 bytes, or at the end of a shorter file. An empty file is
    // a success with nothing to do.
    struct Case {
        const char* version;
        size_t size;
        size_t scrambled;
    } cases[] = {
        {"", 100000, 65536}, {"", 1000, 1000}, {"1.0", 100000, 100000}, {"2.0", 100000, 100000}, {"", 0, 0},
    };
    for (const auto& c : cases) {
        const std::string data = Pattern(c.size, 7);
        const std::string path = dir / "file";
        WriteFile(path, data);
        EXPECT_TRUE(RC4Obfuscator().FileByteCipher(path, c.version)) << c.version << " " << c.size;
        EXPECT_EQ(ReadFile(path), Scrambled(data, c.scrambled)) << c.version << " " << c.size;
    }
}

TEST_F(RC4ObfuscatorTest, KeyIsTheCredentialKeySetting)
{
    const std::string data = Pattern(5000);
    const std::string path = dir / "file";
    WriteFile(path, data);
    ASSERT_TRUE(CredentialKey::SetFromHex("00112233445566778899aabbccddeeff"));
    ASSERT_TRUE(RC4Obfuscator().FileByteCipher(path, "1.0"));
    const std::string withSetKey = ReadFile(path);
    // Must come before the Reset below, since Scrambled uses whichever key is set when it is
    // called.
    EXPECT_EQ(withSetKey, Scrambled(data));
    CredentialKey::Reset();
    WriteFile(path, data);
    ASSERT_TRUE(RC4Obfuscator().FileByteCipher(path, "1.0"));
    EXPECT_NE(ReadFile(path), withSetKey);
    EXPECT_EQ(ReadFile(path), Scrambled(data));
}

TEST_F(RC4ObfuscatorTest, RefusesWhatItMustNotTouch)
{
    const std::string missing = dir / "missing";
    EXPECT_FALSE(RC4Obfuscator().FileByteCipher(missing, "1.0"));
    // The refusal must not create the file either.
    EXPECT_FALSE(Exists(missing));

    // A link is not followed: the file behind it stays as it is.
    const std::string data = Pattern(300);
    WriteFile(dir / "target", data);
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    EXPECT_FALSE(RC4Obfuscator().FileByteCipher(dir / "link", "1.0"));
    EXPECT_EQ(ReadFile(dir / "target"), data);

    // A version nobody wrote: nothing is guessed.
    EXPECT_FALSE(RC4Obfuscator().FileByteCipher(dir / "target", "3.0"));
    EXPECT_EQ(ReadFile(dir / "target"), data);
}

TEST_F(RC4ObfuscatorTest, LengthRules)
{
    const uint64_t GiB = uint64_t(1) << 30;
    // "1.0" keeps the low 32 bits of the size as a signed number and processes nothing if that is
    // negative. An empty version does the same and then caps the result at 65536: 4 GiB + 100000
    // wraps to 100000 and gives 65536. An unknown version has no length at all, which differs from
    // 0.
    struct Case {
        uint64_t size;
        const char* version;
        std::optional<uint64_t> processed;
    } cases[] = {
        {100000, "1.0", 100000},
        {2 * GiB - 1, "1.0", 2 * GiB - 1},
        {2 * GiB, "1.0", 0},                 // negative as a signed 32-bit length
        {3 * GiB, "1.0", 0},
        {4 * GiB, "1.0", 0},
        {4 * GiB + 1000, "1.0", 1000},       // wraps
        {6 * GiB + 5, "1.0", 0},             // wraps to 2 GiB + 5: negative
        {4 * GiB + 100000, "", 65536},
        {4 * GiB + 1000, "", 1000},
        {3 * GiB, "", 0},
        {2 * GiB, "2.0", 2 * GiB},
        {6 * GiB + 5, "2.0", 6 * GiB + 5},
        {100, "1.1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RC4Obfuscator::ProcessedLength(c.size, c.version), c.processed) << c.size << " " << c.version;

    EXPECT_EQ(RC4Obfuscator::VersionFor(0), "1.0");
    // 2 GiB - 1 is the largest size a signed 32-bit length can hold; from the next byte on a new
    // entry needs "2.0".
    EXPECT_EQ(RC4Obfuscator::VersionFor(2 * GiB - 1), "1.0");
    EXPECT_EQ(RC4Obfuscator::VersionFor(2 * GiB), "2.0");
    EXPECT_EQ(RC4Obfuscator::VersionFor(5 * GiB), "2.0");
}

// Files of several GiB without the disk space: sparse files, of which the 32-bit rule
// touches only the first bytes or none.
TEST_F(RC4ObfuscatorTest, OldEntriesOfHugeFilesFollowTheThirtyTwoBitRule)
{
    const uint64_t GiB = uint64_t(1) << 30;
    struct Case {
        uint64_t size;
        const char* version;
        size_t touched;
    } cases[] = {{4 * GiB + 8, "1.0", 8}, {2 * GiB, "1.0", 0}, {4 * GiB + 8, "", 8}};
    for (const auto& c : cases) {
        const std::string path = dir / "huge";
        ::unlink(path.c_str());
        const std::string head = Pattern(16, 3);
        WriteFile(path, head);
        // Extends the file with a hole that reads as zeros and takes no disk space.
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        ASSERT_TRUE(RC4Obfuscator().FileByteCipher(path, c.version)) << c.size;

        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // far starts out as ones, so a read that delivers nothing cannot pass for the zeros
        // expected below.
        std::string start(16, '\0'), far(16, '\1');
        EXPECT_EQ(::pread(fd, start.data(), start.size(), 0), 16);
        EXPECT_EQ(::pread(fd, far.data(), far.size(), static_cast<off_t>(c.size - 16)), 16);
        struct stat status;
        ASSERT_EQ(::fstat(fd, &status), 0);
        ::close(fd);
        // With 8 bytes touched, the first half of the 16 is scrambled and the second half still
        // equals head.
        EXPECT_EQ(start, Scrambled(head, c.touched)) << c.size << " " << c.version;
        EXPECT_EQ(far, std::string(16, '\0')) << c.size << " " << c.version;
        // Still sparse: nothing beyond the first block was written.
        EXPECT_LT(static_cast<uint64_t>(status.st_blocks) * 512, uint64_t(1) << 20) << c.size;
    }
}

TEST_F(RC4ObfuscatorTest, Md5NamesAreStableLowerCaseHex)
{
    RC4Obfuscator cipher;
    EXPECT_EQ(cipher.md5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(cipher.md5Hash("SOA-501/a/b.txt"), "dabf80c5078a3667102d7726146b123a");
    EXPECT_EQ(cipher.md5Hash("SOA-501/a/b.txt"), RC4Obfuscator().md5Hash("SOA-501/a/b.txt"));
}

} // namespace
