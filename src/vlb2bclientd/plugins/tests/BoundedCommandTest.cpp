// Outside commands: exit codes, no waiting for input, bounded time.
#include "vlb2bclientd/BoundedCommand.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <thread>

using B2B::BoundedCommand;

namespace {

TEST(BoundedCommand, ExitCodesAndStartFailures)
{
    EXPECT_EQ(BoundedCommand::Run({"sh", "-c", "exit 0"}, std::chrono::seconds(10)), 0);
    EXPECT_EQ(BoundedCommand::Run({"sh", "-c", "exit 7"}, std::chrono::seconds(10)), 7);
    EXPECT_EQ(BoundedCommand::Run({"sh", "-c", "kill -9 $$"}, std::chrono::seconds(10)), BoundedCommand::Failed);
    EXPECT_EQ(BoundedCommand::Run({"/nonexistent/tool"}, std::chrono::seconds(10)), BoundedCommand::Failed);
    EXPECT_EQ(BoundedCommand::Run({}, std::chrono::seconds(10)), BoundedCommand::Failed);
}

TEST(BoundedCommand, QuestionGetsEndOfInputAndTalkNeverBlocks)
{
    // A tool asking for confirmation reads end of input instead of waiting; a program
    // printing far more than a pipe holds is not held up.
    EXPECT_EQ(BoundedCommand::Run({"sh", "-c", "read answer || exit 3"}, std::chrono::seconds(10)), 3);
    EXPECT_EQ(BoundedCommand::Run({"sh", "-c", "head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2"},
                                  std::chrono::seconds(10)),
              0);
}

TEST(BoundedCommand, OutputCanBeCapturedAndTheEnvironmentAddedTo)
{
    std::string output;
    EXPECT_EQ(BoundedCommand::RunCapturing({"sh", "-c", "echo \"out $VELTRA_TEST_WORD\"; echo err >&2; exit 4"},
                                           std::chrono::seconds(10), output, {"VELTRA_TEST_WORD=added"}),
              4);
    EXPECT_EQ(output, "out added\n");
    // A program printing more than is kept is read to its end all the same.
    EXPECT_EQ(BoundedCommand::RunCapturing({"sh", "-c", "head -c 3000000 /dev/zero"}, std::chrono::seconds(10), output),
              0);
    EXPECT_EQ(output.size(), BoundedCommand::MaxCapturedBytes);
    ::setenv("VELTRA_TEST_WORD", "own", 1);
    EXPECT_EQ(BoundedCommand::RunCapturing({"sh", "-c", "echo $VELTRA_TEST_WORD"}, std::chrono::seconds(10), output,
                                           {"VELTRA_TEST_WORD=replaced"}),
              0);
    EXPECT_EQ(output, "replaced\n");
    ::unsetenv("VELTRA_TEST_WORD");
}

TEST(BoundedCommand, SimulatedRemovalsAreTheRemvLines)
{
    const std::string output = "NOTE: This is only a simulation!\n"
                               "The following packages will be REMOVED:\n"
                               "  vlvfs samba-extras\n"
                               "Remv vlvfs [1.0]\n"
                               "Remv samba-extras:amd64 [4.17]\n"
                               "Remv\n";
    EXPECT_EQ(BoundedCommand::SimulatedRemovals(output), (std::vector<std::string>{"vlvfs", "samba-extras"}));
    EXPECT_TRUE(BoundedCommand::SimulatedRemovals("Package 'vlvfs' is not installed, so not removed\n").empty());
}

TEST(BoundedCommand, ProgramPastItsLimitIsKilledWithWhatItStarted)
{
    VeltraTesting::TempDir dir;
    const std::string pidFile = dir / "pid";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BoundedCommand::Run({"sh", "-c", "sleep 30 & echo $! > " + pidFile + "; wait"},
                                  std::chrono::milliseconds(300)),
              BoundedCommand::Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The program the command started in the background is gone too.
    pid_t child = 0;
    std::ifstream(pidFile) >> child;
    ASSERT_GT(child, 0);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        // Dead once it no longer runs: a zombie waits for whoever adopted it.
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid, name, state;
        gone = !(stat >> pid >> name >> state) || state == "Z";
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

} // namespace
