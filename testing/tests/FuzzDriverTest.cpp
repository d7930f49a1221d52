/*
 * Checks the mutation fuzzer: its inputs repeat for one seed and differ for another, and an
 * exception from the target reaches the caller. The escaping of inputs for the log is tested as
 * well.
 */
#include "testing/FuzzDriver.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

TEST(FuzzDriver, SameSeedGivesTheSameInputsAndMutatesAwayFromTheSeeds)
{
    const std::vector<std::string> seeds = {"scan:/tmp/a", "SOD#set:common.Enabled=1"};
    auto collect = [&](std::uint64_t seed) {
        std::vector<std::string> inputs;
        VeltraTesting::FuzzOptions options;
        options.iterations = 300;
        options.seed = seed;
        options.dictionary = {"#", ":"};
        VeltraTesting::RunMutationFuzz(seeds, [&](const std::string& in) { inputs.push_back(in); }, options);
        return inputs;
    };
    const auto first = collect(1);
    // The 300 iterations plus the 2 seeds, which are passed in too.
    EXPECT_EQ(first.size(), 302u);
    EXPECT_EQ(first, collect(1));
    EXPECT_NE(first, collect(2));
    // Duplicates are allowed, but a driver that mostly repeated the seeds would fail here.
    EXPECT_GT(std::set<std::string>(first.begin(), first.end()).size(), 200u);
}

TEST(FuzzDriver, AFailingInputIsReportedAndThrownOn)
{
    VeltraTesting::FuzzOptions options;
    options.iterations = 1000;
    EXPECT_THROW(VeltraTesting::RunMutationFuzz({"abc"},
                                                [](const std::string& in) {
                                                    // The seed holds no line break, so only a mutation
                                                    // can trigger the exception.
                                                    if (in.find('\n') != std::string::npos)
                                                        throw std::runtime_error("line break");
                                                },
                                                options),
                 std::runtime_error);
    // The explicit length 4 keeps the zero byte in the string.
    EXPECT_EQ(VeltraTesting::EscapeForLog(std::string("a\n\"\0", 4)), "a\\x0a\\\"\\x00");
}
