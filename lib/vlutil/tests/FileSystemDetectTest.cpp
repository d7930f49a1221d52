/*
 * Checks how FileSystemDetect sorts file system type numbers into network and Btrfs, and what it
 * answers for real, missing and empty paths. LogCapture shows whether a failed lookup was logged.
 */
#include "vlutil/FileSystemDetect.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

namespace {

using VeltraTesting::LogCapture;

TEST(FileSystemDetect, ClassifiesFileSystemTypeNumbers)
{
    struct Case {
        // Unsigned, because values such as 0xFF534D42 do not fit a signed 32-bit long.
        unsigned long type;
        bool network;
        bool btrfs;
    } cases[] = {
        {0x6969, true, false},       // NFS
        {0xFF534D42, true, false},   // CIFS
        {0xFE534D42, true, false},   // SMB2
        {0x517B, true, false},       // SMB
        {0xEF53, false, false},      // ext4
        {0x01021994, false, false},  // tmpfs
        {0x794C7630, false, false},  // overlay
        {0x9123683E, false, true},   // Btrfs
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileSystemDetect::IsNetworkFileSystemType(c.type), c.network) << std::hex << c.type;
        EXPECT_EQ(FileSystemDetect::IsBtrfsType(c.type), c.btrfs) << std::hex << c.type;
    }
}

TEST(FileSystemDetect, ATemporaryFolderIsLocal)
{
    VeltraTesting::TempDir dir;
    EXPECT_TRUE(FileSystemDetect(dir.path()).isLocalPath());
}

TEST(FileSystemDetect, MissingAndEmptyPathsAreNeither)
{
    VeltraTesting::TempDir dir;
    const std::string missing = dir / "not-there";
    {
        LogCapture log("FileSystemDetect");
        EXPECT_FALSE(FileSystemDetect(missing).isLocalPath());
        EXPECT_FALSE(FileSystemDetect(missing).isBtrfsPath());
        EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "can not detect file system type of " + missing));
        // Each of the two queries above logs its own error; an empty path, tested below, gives the
        // same false answers without a message.
        EXPECT_EQ(log.count(), 2u);
    }
    // A fresh capture starts at zero after the block above has ended the first one.
    LogCapture log("FileSystemDetect");
    EXPECT_FALSE(FileSystemDetect("").isLocalPath());
    EXPECT_FALSE(FileSystemDetect("").isBtrfsPath());
    EXPECT_EQ(log.count(), 0u);
}

} // namespace
