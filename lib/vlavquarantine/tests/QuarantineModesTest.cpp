// The modes of an existing quarantine folder and its files, as the client daemon's start
// and the package's postinst leave them.
#include "vlavquarantine/QuarantineModes.h"

#include "testing/AccessAcl.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using VELTRA::QuarantineModes;

namespace {

unsigned ModeOf(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

void Write(const std::string& path, unsigned mode, const std::string& text = "x")
{
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

// An information file of an older version: readable by everyone, one even another user's.
// Each becomes root's, 0600, readable besides root by the former owner it names.
TEST(QuarantineModes, InformationFilesBecomeRootsAndReadableByTheirFilesFormerOwnerAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "owners of test files can only be set as root";
    VeltraTesting::TempDir folder;
    ::chmod(folder.path().c_str(), 0700);
    const bool acl = VeltraTesting::TakesAccessAcl(folder.path());
    const auto granted = [](unsigned uid) {
        return "user::rw-,user:" + std::to_string(uid) + ":r--,group::---,mask::r--,other::---";
    };
    struct Entry {
        const char* name;
        std::string text;
        unsigned before;
        uid_t ownedBy;
        std::string acl; // after; empty: none
    };
    const Entry entries[] = {
        {"0123abcd.ifo", "FileName: /home/u/a\nUserID: 1234\n", 0644, 0, granted(1234)},
        {"4567cdef.ifo", "FileName: /srv/secret\nUserID: 0\n", 0644, 0, ""},
        // An older installation's plain lines: path, mode, owner, group, ...
        {"89abcdef.ifo", "/home/v/b\n33188\n42\n42\n10\nEICAR\n", 0640, 0, granted(42)},
        {"cdef0123.ifo", "FileName: /home/w/c\nUserID: 65534\n", 0600, 65534, granted(65534)},
        // A file that names no one is root's alone.
        {"fedcba98.ifo", "not an information file", 0644, 0, ""},
    };
    for (const auto& e : entries) {
        Write(folder / e.name, e.before, e.text);
        ASSERT_EQ(::chown((folder / e.name).c_str(), e.ownedBy, e.ownedBy), 0);
    }
    struct Other {
        const char* name;
        unsigned before;
        unsigned after;
    };
    const Other others[] = {
        {"0123abcd", 0600, 0600}, // content: root's alone
        {"4567cdef", 0644, 0600}, // content that was readable is closed
        {".0123abcd.ifo.Ab3dE5gH", 0644, 0600}, // an unfinished write's temporary file
        {".4567cdef.k2Lm9NpQ", 0600, 0600},
    };
    for (const auto& o : others)
        Write(folder / o.name, o.before);
    ::mkdir((folder / "sub.ifo").c_str(), 0700);
    ASSERT_EQ(::symlink((folder / "0123abcd").c_str(), (folder / "link.ifo").c_str()), 0);

    // The folder, five information files and two others.
    EXPECT_EQ(QuarantineModes::Apply(folder.path()), 8);
    EXPECT_EQ(ModeOf(folder.path()), 0755u);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        struct stat status {};
        ASSERT_EQ(::lstat((folder / e.name).c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 0u);
        EXPECT_EQ(status.st_gid, 0u);
        if (acl) {
            EXPECT_EQ(VeltraTesting::AccessAclText(folder / e.name), e.acl);
            EXPECT_EQ(status.st_mode & 07777, e.acl.empty() ? 0600u : 0640u);
        } else {
            EXPECT_EQ(status.st_mode & 07777, 0600u);
        }
    }
    for (const auto& o : others)
        EXPECT_EQ(ModeOf(folder / o.name), o.after) << o.name;
    // Only regular files are touched; a link is not followed.
    EXPECT_EQ(ModeOf(folder / "sub.ifo"), 0700u);
    EXPECT_EQ(ModeOf(folder / "0123abcd"), 0600u);
    // A second run finds nothing to change.
    EXPECT_EQ(QuarantineModes::Apply(folder.path()), 0);
    if (!acl)
        GTEST_SKIP() << "the file system of " << folder.path() << " takes no POSIX ACL: its former owners read none";
}

TEST(QuarantineModes, AFolderModeOtherThanTheFormerOneIsTheAdministratorsAndAMissingFolderNoError)
{
    VeltraTesting::TempDir folder;
    ::chmod(folder.path().c_str(), 0750);
    EXPECT_EQ(QuarantineModes::Apply(folder.path()), 0);
    EXPECT_EQ(ModeOf(folder.path()), 0750u);
    EXPECT_EQ(QuarantineModes::Apply(folder / "missing"), 0);
}

} // namespace
