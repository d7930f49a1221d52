#include "vlavcommon/GuardedFileChannel.h"

#include "testing/SmallDisk.h"
#include "testing/TempRoot.h"

#include <Poco/AutoPtr.h>
#include <Poco/Message.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using testing::MatchesRegex;
using Veltra::GuardedFileChannel;

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Poco::Message Line(const std::string& text)
{
    return Poco::Message("test", text, Poco::Message::PRIO_INFORMATION);
}

TEST(GuardedFileChannel, ALineThatCannotBeWrittenIsDroppedAndCounted)
{
    Poco::AutoPtr<GuardedFileChannel> channel(new GuardedFileChannel("/dev/full", 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(channel->log(Line("lost")));
    EXPECT_EQ(channel->Dropped(), 3u);
}

TEST(GuardedFileChannel, TheFirstLineWrittenAgainSaysHowManyWereDropped)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "later/app.log";
    Poco::AutoPtr<GuardedFileChannel> channel(new GuardedFileChannel(path, 0));
    channel->log(Line("lost 1"));
    channel->log(Line("lost 2"));
    EXPECT_EQ(channel->Dropped(), 2u);
    std::filesystem::create_directories(dir / "later");
    channel->log(Line("back"));
    channel->log(Line("on"));
    EXPECT_EQ(channel->Dropped(), 0u);
    EXPECT_THAT(Read(path), MatchesRegex("[0-9-]+ [0-9:.]+ 2 log lines could not be written and were dropped\n"
                                         "back\non\n"));
}

TEST(GuardedFileChannel, AfterAFailureLinesAreDroppedWithoutATryUntilTheRetryTime)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "later/app.log";
    Poco::AutoPtr<GuardedFileChannel> channel(new GuardedFileChannel(path, 3600 * 1000));
    channel->log(Line("lost"));
    std::filesystem::create_directories(dir / "later");
    channel->log(Line("not tried"));
    EXPECT_EQ(channel->Dropped(), 2u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A stream that failed once stays failed: the channel must open the file afresh once the
// disk has room again.
TEST(GuardedFileChannel, AFullDiskThatHasRoomAgainIsWrittenAgain)
{
    VeltraTesting::TempDir dir;
    VeltraTesting::SmallDisk disk(dir / "disk", "64k");
    if (!disk.Unavailable().empty())
        GTEST_SKIP() << disk.Unavailable();
    const std::string path = dir / "disk/app.log";
    Poco::AutoPtr<GuardedFileChannel> channel(new GuardedFileChannel(path, 0));
    channel->log(Line("before"));
    ASSERT_TRUE(disk.Fill());
    const std::string longLine(8192, 'x');
    for (int i = 0; i < 4; ++i)
        EXPECT_NO_THROW(channel->log(Line(longLine)));
    EXPECT_GT(channel->Dropped(), 0u);
    const std::uint64_t dropped = channel->Dropped();
    disk.Free();
    channel->log(Line("after"));
    EXPECT_EQ(channel->Dropped(), 0u);
    const std::string text = Read(path);
    ASSERT_EQ(text.rfind("before\n", 0), 0u) << text.substr(0, 100);
    EXPECT_NE(text.find(GuardedFileChannel::DroppedText(dropped) + "\nafter\n"), std::string::npos);
}

} // namespace
