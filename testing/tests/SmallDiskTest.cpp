/*
 * Fills a 64 KB disk, frees it again and checks the write errors at each stage. It also checks
 * that the mount hides the folder's earlier content only while the disk object lives.
 */
#include "testing/SmallDisk.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

// errno of writing `bytes` bytes into a new file at `path`; 0 when they all fit.
int WriteError(const std::string& path, size_t bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const std::string data(bytes, 'd');
    const ssize_t written = ::write(fd, data.data(), data.size());
    // A short write means that only part of the data found room, so it is reported as a full disk
    // although errno was not set.
    const int error = written == static_cast<ssize_t>(data.size()) ? 0 : (written < 0 ? errno : ENOSPC);
    ::close(fd);
    return error;
}

TEST(SmallDisk, FillsToTheLastByteAndFreesAgain)
{
    VeltraTesting::TempDir dir;
    std::ofstream(dir / "hidden") << "under the mount";
    {
        VeltraTesting::SmallDisk disk(dir.path(), "64k");
        if (!disk.Unavailable().empty())
            GTEST_SKIP() << disk.Unavailable();
        EXPECT_FALSE(std::filesystem::exists(dir / "hidden"));
        EXPECT_EQ(WriteError(dir / "fits", 8192), 0);
        ASSERT_TRUE(disk.Fill());
        EXPECT_EQ(WriteError(dir / "more", 1), ENOSPC);
        disk.Free();
        EXPECT_EQ(WriteError(dir / "more", 8192), 0);
        // Twice the size of the whole disk, so it cannot fit even with the filler gone.
        EXPECT_EQ(WriteError(dir / "too much", 128 * 1024), ENOSPC);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "hidden")) << "unmounted with the object";
}

} // namespace
