// The scan result line parser under mutated input: every line a scan server could send
// gives a result object (or none for an empty line), never a crash, and an object's own
// line reads back to the same line. The run is bounded, so it runs with every test run.
#include "testing/FuzzDriver.h"
#include "vlavcommon/ObjectContainer.h"

#include <gtest/gtest.h>

namespace {

using VELTRA::ObjectContainer;

TEST(ResultLineFuzz, EveryLineGivesAResultAndOwnLinesReadBack)
{
    const std::vector<std::string> seeds = {
        "OK",
        "SKIP\nObject skipped!\n",
        "INFECTED\tEngineA : /data/eicar.com : EICAR-Test-File",
        "INFECTED\tEngineA : /a.zip=>b.exe : Trojan.X\tEngineB : /a.zip : Y\tPackLevel : 2\tMD5Sum : "
        "0123456789abcdef0123456789abcdef\tTimeStamp : 2026-12-01 06:00:00",
        "SUSPICIOUS\tEngineB : /x : Heur.Y",
        "CURED\tEngineA : /x : Trojan.X",
        "ERROR : Null pointer : ",
        "CONNECTIONERROR",
    };
    VeltraTesting::FuzzOptions options;
    options.iterations = 20000;
    options.maxSize = 1024;
    options.dictionary = {"\t", " : ", "PackLevel", "MD5Sum", "TimeStamp", "INFECTED", "OK", "\n", "=>"};
    const auto runs = VeltraTesting::RunMutationFuzz(
        seeds,
        [](const std::string& line) {
            for (const bool placeholder : {false, true}) {
                auto parsed = ObjectContainer::ScanResult::fromString("/fuzz", line, placeholder);
                if (line.empty()) {
                    EXPECT_FALSE(parsed);
                    continue;
                }
                ASSERT_TRUE(parsed);
                if (placeholder)
                    continue; // a placeholder finding is added to what is read, on purpose
                // What the object says of itself is read back the same.
                const std::string own = parsed->toString();
                auto again = ObjectContainer::ScanResult::fromString("/fuzz", own, placeholder);
                ASSERT_TRUE(again);
                EXPECT_EQ(again->toString(), own);
            }
        },
        options);
    EXPECT_GT(runs, 20000u);
}

} // namespace
