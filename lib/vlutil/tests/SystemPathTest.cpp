/*
 * Checks how SystemPath and KernelPath place absolute paths below an installation root. The table
 * cases set or unset VELTRA_ROOT themselves, while the KernelPath test works with a TempRoot.
 */
#include "vlutil/SystemPath.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct RootCase {
    const char* root; // nullptr: unset
    const char* path;
    const char* expected;
};

class SystemPathTest : public ::testing::TestWithParam<RootCase> {
protected:
    // The environment belongs to the whole process, so the variable is removed after each case and
    // cannot reach a later test.
    void TearDown() override { ::unsetenv("VELTRA_ROOT"); }
};

TEST_P(SystemPathTest, PrefixesTheInstallationRoot)
{
    const RootCase& c = GetParam();
    if (c.root)
        ::setenv("VELTRA_ROOT", c.root, 1);
    else
        ::unsetenv("VELTRA_ROOT");
    EXPECT_EQ(Veltra::SystemPath(c.path), c.expected);
}

// An unset, empty or "/" root leaves the path as it is, trailing slashes of the root are dropped,
// and a relative path comes back unprefixed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemPathTest,
    ::testing::Values(RootCase{nullptr, "/etc/veltra/vlav.ini", "/etc/veltra/vlav.ini"},
                      RootCase{"", "/var/run/veltra/avsock", "/var/run/veltra/avsock"},
                      RootCase{"/", "/var/run/veltra/avsock", "/var/run/veltra/avsock"},
                      RootCase{"/tmp/r", "/etc/veltra/", "/tmp/r/etc/veltra/"},
                      RootCase{"/tmp/r//", "/usr/local/share/ScanReport.db", "/tmp/r/usr/local/share/ScanReport.db"},
                      RootCase{"/tmp/r", "relative/file", "relative/file"}),
    [](const ::testing::TestParamInfo<RootCase>& info) { return "case" + std::to_string(info.index); });

} // namespace

TEST(KernelPath, PrefersAStandInBelowTheRootElseTheRealFile)
{
    VeltraTesting::TempRoot root;
    EXPECT_EQ(Veltra::KernelPath("/proc/cpuinfo"), "/proc/cpuinfo");
    root.writeFile("/proc/cpuinfo", "model name : Test\n");
    EXPECT_EQ(Veltra::KernelPath("/proc/cpuinfo"), root("/proc/cpuinfo"));
}
