#include "vlavscan/ExclusionFilter.h"

#include "testing/TempRoot.h"
#include "vlavcommon/Exclusion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The filter answers exactly as Exclusion does, for every kind of exclusion.
TEST(ExclusionFilter, AnswersAsExclusionDoes)
{
    VeltraTesting::TempDir temp;
    const std::string d = temp.path();
    fs::create_directories(d + "/tmp/sub");
    fs::create_directories(d + "/tmp2");
    fs::create_directories(d + "/other");
    std::ofstream(d + "/file.txt") << "x";
    std::ofstream(d + "/tmp/sub/a.txt") << "x";
    std::ofstream(d + "/tmp2/b.txt") << "x";
    std::ofstream(d + "/other/c.txt") << "x";

    struct Case {
        std::set<std::string> excluded;
        std::string path;
        bool expected;
    } cases[] = {
        {{d + "/tmp"}, d + "/tmp/sub/a.txt", true},
        {{d + "/tmp/"}, d + "/tmp/sub/a.txt", true},
        {{d + "/tmp"}, d + "/tmp2/b.txt", false},      // not a folder boundary
        {{d + "/tmp"}, d + "/tmp/", true},              // the folder itself, written as a folder
        {{d + "/file.txt"}, d + "/file.txt", true},
        {{d + "/file.txt/"}, d + "/file.txt", false},  // a file written as a folder names nothing
        {{d + "/missing"}, d + "/missing/x", false},   // excludes only while it exists
        {{d + "/tmp/../other"}, d + "/other/c.txt", true},
        {{d + "/other"}, d + "/tmp/../other/c.txt", true},
        {{"/"}, d + "/other/c.txt", false},            // the root folder excludes only itself
        {{"/"}, "/", true},
        {{""}, d + "/other/c.txt", false},
        {{d + "/tmp", d + "/file.txt"}, d + "/other/c.txt", false},
        {{}, d + "/other/c.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " against " + (c.excluded.empty() ? "nothing" : *c.excluded.begin()));
        EXPECT_EQ(Exclusion::IsExcluded(c.path, c.excluded), c.expected);
        EXPECT_EQ(VELTRA::ExclusionFilter(c.excluded).IsExcluded(c.path), c.expected);
    }
}

} // namespace
