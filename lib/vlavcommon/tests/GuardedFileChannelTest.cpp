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

#include <unistd.h>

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

// A log on a small file system that a test fills to the last byte and frees again.
class GuardedFileChannelOnASmallDisk : public testing::Test {
protected:
    void SetUp() override
    {
        if (!disk.Unavailable().empty())
            GTEST_SKIP() << disk.Unavailable();
    }
    std::string Path(const std::string& name) const { return dir / ("disk/" + name); }

    VeltraTesting::TempDir dir;
    VeltraTesting::SmallDisk disk{dir / "disk", "64k"};
};

// A stream that failed once stays failed: the channel must open the file afresh once the
// disk has room again.
TEST_F(GuardedFileChannelOnASmallDisk, AFullDiskThatHasRoomAgainIsWrittenAgain)
{
    const std::string path = Path("app.log");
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

// A line the full disk cut off is ended before the notice, so the notice starts a line of
// its own; a file that ends in a line feed gets no empty line. On the small disk the log
// file can still grow to the end of its last page when the disk is full: a line longer
// than that room is cut there; with no room left, nothing of it is written.
TEST_F(GuardedFileChannelOnASmallDisk, ALineCutOffByAFullDiskIsEndedBeforeTheNotice)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const struct {
        const char* what;
        std::string first; // the line in the file when the disk fills
        bool torn;
    } cases[] = {{"cut off", "before", true}, {"whole: the first line fills its page", std::string(page - 1, 'b'), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path(std::to_string(&c - cases) + ".log"); // the disk is one for both
        Poco::AutoPtr<GuardedFileChannel> channel(new GuardedFileChannel(path, 0));
        channel->log(Line(c.first));
        ASSERT_TRUE(disk.Fill());
        const std::string room(page - std::filesystem::file_size(path) % page, 'x');
        channel->log(Line(room + " and more"));
        ASSERT_EQ(channel->Dropped(), 1u);
        disk.Free();
        channel->log(Line("after"));
        const std::string cut = c.torn ? room + "\n" : "";
        EXPECT_THAT(Read(path), MatchesRegex(c.first + "\n" + cut + "[0-9-]+ [0-9:.]+ " +
                                              GuardedFileChannel::DroppedText(1) + "\nafter\n"));
    }
}

} // namespace
