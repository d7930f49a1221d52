/*
 * Checks Veltra::PathWalk, which opens the folder that holds a path's last component. The fixture
 * builds a small tree with absolute, relative and looping links, and the tests compare the opened
 * descriptor with the expected folder by device and inode. They also cover a link owned by another
 * user and a caller's check that refuses a folder. Two of them need root and are skipped
 * otherwise.
 */
#include "vlutil/PathWalk.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Veltra::FileDescriptor;
using Veltra::PathWalk;
using Result = PathWalk::Result;

struct stat StatusOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

bool Same(int fd, const std::string& path)
{
    struct stat opened {};
    const struct stat expected = StatusOf(path);
    return ::fstat(fd, &opened) == 0 && opened.st_dev == expected.st_dev && opened.st_ino == expected.st_ino;
}

class PathWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((dir / "a/b").c_str(), 0755), 0);
        std::ofstream(dir / "a/b/f") << "x";
        // Links of the process's own user (root when the tests run as root).
        ASSERT_EQ(::symlink((dir / "a").c_str(), (dir / "absolute").c_str()), 0);
        ASSERT_EQ(::symlink("a/b", (dir / "relative").c_str()), 0);
        ASSERT_EQ(::symlink("loop2", (dir / "loop1").c_str()), 0);
        ASSERT_EQ(::symlink("loop1", (dir / "loop2").c_str()), 0);
    }

    VeltraTesting::TempDir dir;
};

TEST_F(PathWalkTest, OpensTheFolderOfTheLastComponentOneComponentAtATime)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only links of root are followed";
    struct Case {
        std::string path;
        Result result;
        std::string folder; // expected folder when opened
        std::string name;
    };
    // Empty components, "." and a trailing slash drop out, so a/./b//f/ opens a/b with the name f.
    // A file in the middle of a path counts as Missing, and a path that is relative, names only
    // "/" or ends in ".." is Invalid.
    const Case cases[] = {
        {dir / "a/b/f", Result::Opened, dir / "a/b", "f"},
        {dir / "a/./b//f/", Result::Opened, dir / "a/b", "f"},
        {dir / "a/b/../b/f", Result::Opened, dir / "a/b", "f"},
        {dir / "absolute/b/f", Result::Opened, dir / "a/b", "f"},
        {dir / "relative/f", Result::Opened, dir / "a/b", "f"},
        // The last component is never followed: a link there is the caller's to refuse.
        {dir / "absolute", Result::Opened, dir.path(), "absolute"},
        {dir / "a/missing/f", Result::Missing, "", ""},
        {dir / "a/b/f/g", Result::Missing, "", ""},
        {dir / "loop1/f", Result::TooManyLinks, "", ""},
        {"a/b/f", Result::Invalid, "", ""},
        {"/", Result::Invalid, "", ""},
        {dir / "a/b/..", Result::Invalid, "", ""},
    };
    for (const auto& c : cases) {
        FileDescriptor folder;
        std::string name;
        EXPECT_EQ(PathWalk().OpenParent(c.path, folder, name), c.result) << c.path;
        if (c.result == Result::Opened) {
            EXPECT_TRUE(folder && Same(folder.get(), c.folder)) << c.path;
            EXPECT_EQ(name, c.name) << c.path;
        } else {
            EXPECT_FALSE(folder) << c.path;
        }
    }
    FileDescriptor folder;
    // Unlike OpenParent, OpenFolder follows a link in the last place: absolute leads to a.
    EXPECT_EQ(PathWalk().OpenFolder(dir / "absolute", folder), Result::Opened);
    EXPECT_TRUE(folder && Same(folder.get(), dir / "a"));
}

TEST_F(PathWalkTest, EndsAtALinkAnotherUserOwns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    // lchown changes the link itself; chown would follow it and change folder a.
    ASSERT_EQ(::lchown((dir / "absolute").c_str(), 65534, 65534), 0);
    PathWalk walk;
    FileDescriptor folder;
    std::string name;
    EXPECT_EQ(walk.OpenParent(dir / "absolute/b/f", folder, name), Result::ForeignLink);
    EXPECT_FALSE(folder);
    EXPECT_EQ(walk.Link(), dir / "absolute");
    EXPECT_EQ(walk.LinkOwner(), 65534u);
}

TEST_F(PathWalkTest, AsksTheCheckAboutEveryFolderOnTheWay)
{
    const struct stat refused = StatusOf(dir / "a/b");
    std::size_t asked = 0;
    // The check returns true to let the walk go on and refuses only a/b, told by inode and device.
    PathWalk walk([&](const struct stat& folder) {
        ++asked;
        return folder.st_ino != refused.st_ino || folder.st_dev != refused.st_dev;
    });
    FileDescriptor folder;
    std::string name;
    EXPECT_EQ(walk.OpenParent(dir / "a/b/f", folder, name), Result::Refused);
    EXPECT_EQ(walk.Where(), dir / "a/b");
    EXPECT_FALSE(folder);
    // The same object can walk again after a refusal. a/f does not exist, yet the result is
    // Opened, because only the parent folder has to be there.
    EXPECT_EQ(walk.OpenParent(dir / "a/f", folder, name), Result::Opened);
    EXPECT_TRUE(Same(folder.get(), dir / "a"));
    // "/" and every folder below it were asked about.
    EXPECT_GE(asked, 4u);
}

} // namespace
