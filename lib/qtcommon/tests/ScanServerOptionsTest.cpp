/*
 * Checks how a scan profile is turned into the text options sent to the scan server. Each test
 * fills a profile, passes it with a list of excluded paths to FromProfile and compares the
 * resulting key and value texts. Sizes go in as kilobytes and come out as bytes, switches become
 * "0" or "1", and paths are joined with commas.
 */
#include "qtcommon/ScanServerOptions.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ScanServerOptions, TheNineKeysGoOutInKeyOrderWithTheirTexts)
{
    VELTRA::ScanProfileSetting profile("SOD");
    profile.UseEngines(static_cast<VELTRA::EngineUsageEnum>(2));
    profile.FileTypes(static_cast<VELTRA::FileTypeEnum>(1));
    profile.HeuristicEnabled(false);
    profile.CheckArchivesEnabled(true);
    profile.MaxFileSize(10);
    profile.MaxArchiveSize(0);
    const auto options = ScanServerOptions::FromProfile(profile, {"/proc", "/home/ann/skip"});
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Disinfect and Skipable are not set above and still go out. The size limit of 10 becomes 10 *
    // 1024 = 10240.
    const Pairs expected{
        {"common.Disinfect", "0"},         {"common.Engines", "EngineB"},
        {"common.ExcludePaths", "/proc,/home/ann/skip"},
        {"common.FileTypes", "exec"},      {"common.Heuristic", "0"},
        {"common.MaxArchiveSize", "0"},    {"common.MaxFileSize", "10240"},
        {"common.ScanArchives", "1"},      {"common.Skipable", "False"},
    };
    EXPECT_EQ(Pairs(options.begin(), options.end()), expected);
}

struct ChoiceCase {
    int engines;
    int fileTypes;
    const char* enginesText;
    const char* fileTypesText;
};

TEST(ScanServerOptions, EngineAndFileTypeChoices)
{
    // Engine values other than 1 and 2 give "all". For file types the odd values 1, 3 and -1 give
    // "exec" and the even ones "all", which matches a test of the lowest bit.
    const ChoiceCase cases[] = {
        {1, 1, "EngineA", "exec"}, {2, 2, "EngineB", "all"}, {3, 3, "all", "exec"},
        {5, 4, "all", "all"},      {0, 0, "all", "all"},     {-1, -1, "all", "exec"},
    };
    for (const auto& c : cases) {
        VELTRA::ScanProfileSetting profile("SOD");
        profile.UseEngines(static_cast<VELTRA::EngineUsageEnum>(c.engines));
        profile.FileTypes(static_cast<VELTRA::FileTypeEnum>(c.fileTypes));
        const auto options = ScanServerOptions::FromProfile(profile, {});
        EXPECT_EQ(options.at("common.Engines"), c.enginesText) << c.engines;
        EXPECT_EQ(options.at("common.FileTypes"), c.fileTypesText) << c.fileTypes;
        // An empty exclusion list still produces the key, with an empty text; at() would throw if
        // the key were left out.
        EXPECT_EQ(options.at("common.ExcludePaths"), "");
    }
}

TEST(ScanServerOptions, LimitsOfTwoGibibytesAndMoreKeepTheirValue)
{
    // The product must be formed in 64 bits: 2097151 * 1024 = 2147482624 is 1024 below 2^31. The
    // largest input would overflow even 64 bits, so the result stays at the maximum instead of
    // wrapping round to a small limit.
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0"},
        {2097151, "2147482624"},          // the last that fits a signed 32-bit product
        {2097152, "2147483648"},          // 2 GiB
        {4194304, "4294967296"},          // 4 GiB: 32 bits would give 0, "no limit"
        {1ull << 40, "1125899906842624"}, // 1 PiB
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"}, // saturates
    };
    for (const auto& [kilobytes, bytes] : cases) {
        VELTRA::ScanProfileSetting profile("SOD");
        profile.MaxFileSize(kilobytes);
        profile.MaxArchiveSize(kilobytes);
        const auto options = ScanServerOptions::FromProfile(profile, {});
        EXPECT_EQ(options.at("common.MaxFileSize"), bytes) << kilobytes;
        EXPECT_EQ(options.at("common.MaxArchiveSize"), bytes) << kilobytes;
    }
}

} // namespace
