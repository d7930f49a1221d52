// The boot time of Linux: the "btime" line of /proc/stat, also when a test root holds one.
#include "boottime/BootTimeSource.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcStatBootTime, ReadsTheBtimeLineOnly)
{
    const std::pair<std::string, long> cases[] = {
        {"cpu  1 2 3\nintr 5\nbtime 1700000000\nprocesses 9\n", 1700000000},
        {"btime 42", 42},
        {"btime 42\r\n", 42},
        {"cpu 1\nbtime\n", -1},
        {"btime x17\n", -1},
        {"btime 17x\n", -1},
        {"btime -5\n", -1},
        {"xbtime 17\n", -1},
        {"", -1},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(VELTRA::ProcStatBootTimeSource::ParseProcStat(text), expected) << text;
}

TEST(ProcStatBootTime, ATestRootMayStandInForTheKernelFile)
{
    VeltraTesting::TempRoot root;
    VELTRA::ProcStatBootTimeSource source;
    // Without a file of its own the root sees the running kernel.
    EXPECT_GT(source.BootTimeSeconds(), 0);
    root.writeFile("/proc/stat", "cpu 1\nbtime 1234\n");
    EXPECT_EQ(source.BootTimeSeconds(), 1234);
    root.writeFile("/proc/stat", "cpu 1\n");
    EXPECT_EQ(source.BootTimeSeconds(), -1);
}

TEST(ProcStatBootTime, TheSystemsSourceGivesThePlatformsValue)
{
    auto source = VELTRA::PlatformBootTimeSource();
    ASSERT_TRUE(source);
    const long boot = source->BootTimeSeconds();
    EXPECT_GT(boot, 0);
    EXPECT_LE(boot, static_cast<long>(std::time(nullptr)));
}

} // namespace
