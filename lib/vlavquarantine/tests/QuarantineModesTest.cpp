// The modes of an existing quarantine folder and its files, as the client daemon's start
// and the package's postinst leave them.
#include "vlavquarantine/QuarantineModes.h"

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

void Write(const std::string& path, unsigned mode)
{
    std::ofstream(path) << "x";
    ::chmod(path.c_str(), mode);
}

TEST(QuarantineModes, AFormerPrivateFolderIsListedAndItsInformationFilesRead)
{
    VeltraTesting::TempDir folder;
    ::chmod(folder.path().c_str(), 0700);
    struct Entry {
        const char* name;
        unsigned before;
        unsigned after;
    };
    const Entry entries[] = {
        {"0123abcd", 0600, 0600},             // content: root's alone
        {"0123abcd.ifo", 0600, 0644},         // information: the GUI reads it as the user
        {"4567cdef", 0644, 0600},             // content that was readable is closed
        {"4567cdef.ifo", 0640, 0644},
        {".0123abcd.ifo.Ab3dE5gH", 0600, 0600}, // an unfinished write's temporary file
        {".4567cdef.k2Lm9NpQ", 0644, 0600},
    };
    for (const auto& e : entries)
        Write(folder / e.name, e.before);
    ::mkdir((folder / "sub.ifo").c_str(), 0700);
    ASSERT_EQ(::symlink((folder / "0123abcd").c_str(), (folder / "link.ifo").c_str()), 0);

    EXPECT_EQ(QuarantineModes::Apply(folder.path()), 5);
    EXPECT_EQ(ModeOf(folder.path()), 0755u);
    for (const auto& e : entries)
        EXPECT_EQ(ModeOf(folder / e.name), e.after) << e.name;
    // Only regular files are touched; a link is not followed.
    EXPECT_EQ(ModeOf(folder / "sub.ifo"), 0700u);
    EXPECT_EQ(ModeOf(folder / "0123abcd"), 0600u);
    // A second run finds nothing to change.
    EXPECT_EQ(QuarantineModes::Apply(folder.path()), 0);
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
