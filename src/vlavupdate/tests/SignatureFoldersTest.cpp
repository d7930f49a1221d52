// The signature folders of an engine: versioned folders behind a relative link, a new one
// switched in with a backup of the previous, surplus ones removed, a failed one rolled back.
#include "vlavupdate/QORUpdate.h"

#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// All paths are siblings in one temporary folder: the link vlav, the versioned folders vlav1,
// vlav2 and so on, and the download folder vlav_upd. The tests compare the link target and the
// complete list of names, so leftovers are noticed as well.
class SignatureFolders : public testing::Test {
protected:
    SignatureFolders() : link(dir / "vlav"), download(dir / "vlav_upd") {}

    // A versioned folder L + version holding a base file of that version.
    std::string folder(const std::string& version, const std::string& baseVersion = std::string())
    {
        // Plain concatenation without a separator: version 2 gives .../vlav2, beside the link and
        // not below it.
        const std::string path = link + version;
        fs::create_directories(path);
        // Without a separate base version, the file names the same version as the folder.
        std::ofstream(path + "/basevl.ver") << "[BASE]\nVersion=" << (baseVersion.empty() ? version : baseVersion)
                                            << "\n";
        return path;
    }
    void pointLinkAt(const std::string& version)
    {
        // Creating a symlink fails if the name is taken, so the old link has to go first. Removing
        // a missing one is no error.
        fs::remove(link);
        // The target is relative and is resolved from the folder that holds the link.
        fs::create_directory_symlink("vlav" + version, link);
    }
    std::string target() const
    {
        std::error_code error;
        // symlink_status does not follow the link, so a dangling link still reports its target. A
        // real folder or a missing path gives an empty string.
        return fs::is_symlink(fs::symlink_status(link, error)) ? fs::read_symlink(link).string() : std::string();
    }
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string download_(const std::string& version, const std::string& marker = "new")
    {
        // Fills the download folder with a base file that names the version and a marker file. The
        // marker shows later whether the link leads to the downloaded content.
        fs::create_directories(download);
        std::ofstream(download + "/basevl.ver") << "[BASE]\nVersion=" << version << "\n";
        std::ofstream(download + "/marker") << marker;
        return download;
    }

    // Declared first because both paths below are built from it.
    VeltraTesting::TempDir dir;
    const std::string link;
    const std::string download;
};

// The unrelated folder, the plain file, the second symlink and the link itself are all left out.
// In byte order "1" sorts before "9" and "9" before "_", so version 10 precedes 9 and the download
// folder comes last.
TEST_F(SignatureFolders, PathListHoldsTheRealFoldersBesideTheLinkInByteOrder)
{
    folder("10");
    folder("9");
    fs::create_directories(download);
    fs::create_directories(dir / "other");
    std::ofstream(dir / "vlav.txt") << "a file";
    fs::create_directory_symlink("vlav9", dir / "vlavlink");
    pointLinkAt("9");
    EXPECT_THAT(QORUpdate::SignaturePathList(link),
                testing::ElementsAre(link + "10", link + "9", link + "_upd"));
}

TEST_F(SignatureFolders, BackupSwitchesTheLinkToTheNewVersionedFolder)
{
    folder("1");
    pointLinkAt("1");
    download_("release 2");
    // The version's last word names the folder.
    EXPECT_EQ(QORUpdate::BackupVdb(link, download, "basevl.ver"), link + "2");
    EXPECT_EQ(target(), "vlav2");
    // The download folder is no longer there: it has become the versioned folder. The previous
    // folder stays as the backup.
    EXPECT_EQ(std::set<std::string>({"vlav", "vlav1", "vlav2"}), entries());
    EXPECT_TRUE(fs::exists(link + "/marker"));
}

// Here the link already points to the folder that is to be replaced. The marker must read "again",
// which proves that the old content was not kept or merged.
TEST_F(SignatureFolders, TheSameVersionInstalledAgainReplacesItsFolder)
{
    folder("2");
    std::ofstream(link + "2/marker") << "old";
    pointLinkAt("2");
    download_("2", "again");
    EXPECT_EQ(QORUpdate::BackupVdb(link, download, "basevl.ver"), link + "2");
    EXPECT_EQ(target(), "vlav2");
    std::ifstream marker(link + "/marker");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), {}), "again");
    EXPECT_EQ(std::set<std::string>({"vlav", "vlav2"}), entries());
}

TEST_F(SignatureFolders, AVersionThatCannotNameAFolderIsNeverSwitchedIn)
{
    // A slash, a tab or a star is refused. "release 7 b" fails too, although "release 2" is
    // accepted and yields 2.
    for (const std::string version : {"", "../../etc", "1/2", "release 7 b", "v\tx", "x*"}) {
        SCOPED_TRACE(version);
        // A refused download is left in place, as the check below expects, so each round has to
        // clear the one before it.
        fs::remove_all(download);
        folder("1");
        pointLinkAt("1");
        download_(version);
        EXPECT_EQ(QORUpdate::BackupVdb(link, download, "basevl.ver"), "");
        EXPECT_EQ(target(), "vlav1");
        EXPECT_EQ(std::set<std::string>({"vlav", "vlav1", "vlav_upd"}), entries());
    }
}

// The real folder gives way to the link and is not kept as a backup, since it has no version to be
// named after: only vlav and vlav5 remain.
TEST_F(SignatureFolders, ARealFolderAtTheLinkPathBecomesTheLinkAtTheFirstSwap)
{
    fs::create_directories(link);
    std::ofstream(link + "/old") << "installed";
    download_("5");
    EXPECT_EQ(QORUpdate::BackupVdb(link, download, "basevl.ver"), link + "5");
    EXPECT_EQ(target(), "vlav5");
    EXPECT_EQ(std::set<std::string>({"vlav", "vlav5"}), entries());
}

TEST_F(SignatureFolders, ADanglingLinkIsReplaced)
{
    // The target vlav0 is never created; a symlink may point to nothing.
    fs::create_directory_symlink("vlav0", link);
    folder("3");
    EXPECT_TRUE(QORUpdate::UpdateSignatureSymbolicLink(link + "3", link));
    EXPECT_EQ(target(), "vlav3");
}

TEST_F(SignatureFolders, TheLinkIsNeverSwitchedOntoItself)
{
    folder("1");
    pointLinkAt("1");
    // With the trailing slash the path still leads to the link itself, which would then point to
    // itself. The call returns false and the link keeps its target.
    EXPECT_FALSE(QORUpdate::UpdateSignatureSymbolicLink(link + "/", link));
    EXPECT_EQ(target(), "vlav1");
}

// The count says how many folders may stay, and the surplus is taken from the front of the
// byte-ordered list. For 9, 10 and 11 with a count of 2, one is surplus, and that is 10. If the
// surplus one is the folder to keep or the active one, it stays and no other is removed instead,
// so three remain. A count of 0 without a folder to keep removes the active folder too and leaves
// only the link.
TEST_F(SignatureFolders, CleanBackupRemovesTheFirstFoldersInByteOrder)
{
    struct Case {
        const char* title;
        std::vector<std::string> present;
        std::string active;
        std::string keep;
        unsigned long count;
        std::set<std::string> left;
    };
    const std::vector<Case> cases = {
        {"oldest goes", {"1", "2", "3"}, "3", "3", 2, {"vlav", "vlav2", "vlav3"}},
        {"new folder first stays and leaves two", {"1", "2", "3"}, "1", "1", 2, {"vlav", "vlav1", "vlav2", "vlav3"}},
        {"byte order, not version order", {"9", "10", "11"}, "11", "11", 2, {"vlav", "vlav11", "vlav9"}},
        {"everything", {"1", "2"}, "2", "", 0, {"vlav"}},
        {"the active folder is no surplus one", {"1", "2", "3"}, "1", "", 2, {"vlav", "vlav1", "vlav2", "vlav3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Starts each case from an empty folder, so entries() shows the result of this case alone.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        for (const auto& version : c.present)
            folder(version);
        pointLinkAt(c.active);
        // An empty name has to stay empty: appending it to the link would name the link itself as
        // the folder to keep.
        QORUpdate::CleanBackup(link, c.keep.empty() ? std::string() : link + c.keep, c.count);
        EXPECT_EQ(entries(), c.left);
    }
}

TEST_F(SignatureFolders, RollbackReturnsToTheLastRemainingFolder)
{
    folder("9");
    folder("11");
    pointLinkAt("11");
    // The failed folder is passed as a full path. It is deleted, and the link moves to the last
    // folder that remains.
    EXPECT_TRUE(QORUpdate::SignatureRollback(link, link + "11"));
    EXPECT_EQ(target(), "vlav9");
    EXPECT_EQ(std::set<std::string>({"vlav", "vlav9"}), entries());
}

// With no other folder to return to, the failed one stays installed, and the call still reports
// true.
TEST_F(SignatureFolders, RollbackWithoutAPreviousFolderChangesNothing)
{
    folder("1");
    pointLinkAt("1");
    EXPECT_TRUE(QORUpdate::SignatureRollback(link, link + "1"));
    EXPECT_EQ(target(), "vlav1");

    // Without the failed folder's name nothing is touched either.
    folder("2");
    // By now vlav2 exists as a possible target, but without the name of the failed folder the call
    // returns false and the link stays.
    EXPECT_FALSE(QORUpdate::SignatureRollback(link, ""));
    EXPECT_EQ(target(), "vlav1");
    EXPECT_EQ(std::set<std::string>({"vlav", "vlav1", "vlav2"}), entries());
}

TEST(SignatureVersion, NamesAndFolderNames)
{
    VeltraTesting::TempDir dir;
    // Only the Version key in the [BASE] section counts, and its last word is the result: "release
    // 2026.12.01" gives 2026.12.01. The same key in another section gives nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"[BASE]\nVersion=7.90001\n", "7.90001"},
        {"[BASE]\nVersion=release 2026.12.01\n", "2026.12.01"},
        {"[BASE]\nKey=1\n", ""},
        {"[OTHER]\nVersion=1\n", ""},
    };
    for (const auto& [text, version] : cases) {
        std::ofstream(dir / "base.ver", std::ios::trunc) << text;
        EXPECT_EQ(QORUpdate::SignatureVersion(dir / "base.ver"), version) << text;
    }
    EXPECT_EQ(QORUpdate::SignatureVersion(dir / "missing.ver"), "");
    // Even ".." is accepted, because the name is only ever appended to the link path: it gives the
    // folder name "vlav..", not the parent folder.
    for (const std::string good : {"7.90001", "2026-12-01_a", "A", ".."})
        EXPECT_TRUE(QORUpdate::IsValidVersionName(good)) << good;
    // Slashes, blanks, line ends and letters outside ASCII are refused, and so is an empty name.
    for (const std::string bad : {"", "a/b", "a b", "ä", "x\n"})
        EXPECT_FALSE(QORUpdate::IsValidVersionName(bad)) << bad;
}

} // namespace
