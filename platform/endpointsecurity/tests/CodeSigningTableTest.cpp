/*
 * Checks how a tab-separated table of code signing facts is parsed, applied to a process and
 * loaded from disk. The parsing tests hand text to Parse and look at the number of entries, or at
 * the fields Apply writes into a process built by ProcessOf. The last test goes through Load with
 * a real file, and needs root because ownership decides there.
 */
#include "endpointsecurity/CodeSigningTable.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <Poco/FileStream.h>

#include <sys/stat.h>

using namespace VELTRA::ESPort;

namespace {

// The defaults describe a program that only root can replace, so Apply leaves its flags whole;
// other owners and modes are passed to test the opposite.
ProcessInfo ProcessOf(const std::string& executable, uid_t owner = 0, mode_t mode = S_IFREG | 0755)
{
    ProcessInfo process;
    FileInfo file;
    file.path = executable;
    file.stat.st_uid = owner;
    file.stat.st_mode = mode;
    process.executable = file;
    return process;
}

} // namespace

TEST(CodeSigningTableTest, LinesGiveTheFactsOfTheirExecutable)
{
    const auto table = CodeSigningTable::Parse("# executable, signing id, team id, flags, platform\n"
                                               "\n"
                                               "/usr/sbin/vlavserver\txx.veltra.vlavserver\tVELTRA1\r\n"
                                               "/usr/bin/ls\tcom.example.ls\t\t0x4000001\tplatform\n"
                                               "/usr/bin/cat\tcat\tT\t33554433\n");
    // The heading and the blank line do not count, and the line ending in \r\n does.
    EXPECT_EQ(table.size(), 3u);
    struct Case {
        std::string executable;
        std::string signingId, teamId;
        uint32_t flags;
        bool platform;
    };
    // A line without flags gets 0x1. Flags may be hexadecimal or decimal: 33554433 is 0x2000001. A
    // program not in the table ends with empty ids and no flags.
    const std::vector<Case> cases = {
        {"/usr/sbin/vlavserver", "xx.veltra.vlavserver", "VELTRA1", 0x1, false},
        {"/usr/bin/ls", "com.example.ls", "", 0x4000001, true},
        {"/usr/bin/cat", "cat", "T", 0x2000001, false},
        {"/usr/bin/other", "", "", 0, false},
    };
    for (const Case& c : cases) {
        ProcessInfo process = ProcessOf(c.executable);
        table.Apply(process);
        EXPECT_EQ(process.signingId, c.signingId) << c.executable;
        EXPECT_EQ(process.teamId, c.teamId) << c.executable;
        EXPECT_EQ(process.codeSigningFlags, c.flags) << c.executable;
        EXPECT_EQ(process.isPlatformBinary, c.platform) << c.executable;
    }
}

TEST(CodeSigningTableTest, MalformedLinesAreSkipped)
{
    // Each line but the last breaks one rule: a relative path, too few fields, unreadable flags,
    // an unknown platform word, a field too many.
    const auto table = CodeSigningTable::Parse("relative\tid\tteam\n"
                                               "/only/two\tid\n"
                                               "/bad/flags\tid\tteam\t0xZZ\n"
                                               "/bad/platform\tid\tteam\t0x1\tmaybe\n"
                                               "/too/many\tid\tteam\t0x1\tplatform\textra\n"
                                               "/good\tid\tteam\n");
    EXPECT_EQ(table.size(), 1u);
}

TEST(CodeSigningTableTest, AProgramOthersMayReplaceLosesTheValidFlag)
{
    const auto table = CodeSigningTable::Parse("/opt/tool\tid\tteam\t0x20000001\n");
    struct Case {
        uid_t owner;
        mode_t mode;
        uint32_t flags;
    };
    // The lowest bit goes, 0x20000001 becoming 0x20000000, when the owner is not root (1000) or
    // when the group (0775) or others (0757) may write. The remaining bits stay.
    for (const Case& c : std::vector<Case>{{0, S_IFREG | 0755, 0x20000001},
                                           {1000, S_IFREG | 0755, 0x20000000},
                                           {0, S_IFREG | 0775, 0x20000000},
                                           {0, S_IFREG | 0757, 0x20000000}}) {
        ProcessInfo process = ProcessOf("/opt/tool", c.owner, c.mode);
        table.Apply(process);
        EXPECT_EQ(process.codeSigningFlags, c.flags) << c.owner << " " << std::oct << c.mode;
    }
}

TEST(CodeSigningTableTest, OnlyATableNobodyButRootMayChangeIsLoaded)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the table must be owned by root";
    VeltraTesting::TempDir dir;
    const std::string path = dir / "codesigning.table";
    { Poco::FileOutputStream(path) << "/opt/tool\tid\tteam\n"; }
    ::chmod(path.c_str(), 0644);
    // The same content is loaded or refused by mode and owner alone: 0644 gives one entry, 0664
    // none.
    EXPECT_EQ(CodeSigningTable::Load(path).size(), 1u);
    ::chmod(path.c_str(), 0664);
    EXPECT_EQ(CodeSigningTable::Load(path).size(), 0u);
    ::chmod(path.c_str(), 0644);
    // The mode is back at 0644 by now, so the owner is the only reason left for refusing.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(CodeSigningTable::Load(path).size(), 0u);
    // A path that cannot be read as a table gives an empty table, not an exception.
    EXPECT_EQ(CodeSigningTable::Load(dir / "missing").size(), 0u);
    EXPECT_EQ(CodeSigningTable::Load(dir.path()).size(), 0u) << "a folder";
}
