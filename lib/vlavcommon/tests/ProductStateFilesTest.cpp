/*
 * Checks which paths count as the product's own state files, using a temporary installation root.
 * One group of tests asks Holds about single paths: fixed names, name patterns per folder, folders
 * behind a symbolic link and a scan cache named in the profile. The last test creates files and
 * has Present list those that exist. Links and profile text are put in place before the matcher is
 * constructed, so that it can take them into account.
 */
#include "vlavcommon/ProductStateFiles.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <cstdlib>

namespace {

using Veltra::ProductStateFiles;
namespace fs = std::filesystem;

// Calling root with an absolute path gives the matching path below the temporary folder. Each test
// gets a fresh fixture and so starts with its own root.
class StateFiles : public ::testing::Test {
protected:
    // Creates missing parent folders first, since opening a file for writing does not. The
    // temporary stream closes at the end of its statement, so the file is complete on return.
    void Touch(const std::string& path) const
    {
        fs::create_directories(fs::path(root(path)).parent_path());
        std::ofstream(root(path)) << "x";
    }
    VeltraTesting::TempRoot root;
};

// The test creates none of the listed files, so the answer has to come from the path. Patterns are
// strict about length and case: ".tmpA1b2C3" with six characters after "tmp" matches and
// ".tmpA1b2C" with five does not, and a quarantine entry needs 32 lower-case hexadecimal digits. A
// match holds for the folder itself, not for folders below it.
TEST_F(StateFiles, MatchesTheExactFilesAndTheNamedOnesOfTheProductsFoldersOnly)
{
    const ProductStateFiles files;
    const struct {
        const char* path;
        bool own;
    } cases[] = {
        {"/usr/local/share/ScanReport.db", true},
        {"/usr/local/share/ScanReport.db-wal", true},
        {"/usr/local/share/ScanReport.db-shm", true},
        {"/usr/local/share/ScanReport.db-journal", true},
        {"/usr/local/share/.vlscancache.db-wal", true},
        {"/usr/local/share/lightagent.db", true},
        // The folder holds other software's files.
        {"/usr/local/share/other.db", false},
        {"/usr/local/share/ScanReport.dbx", false},
        {"/usr/local/share/sub/ScanReport.db", false},
        {"/etc/veltra/avclient.properties", true},
        {"/etc/veltra/avclient.properties.tmpA1b2C3", true},
        {"/etc/veltra/avclient.properties.tmpA1b2C", false},
        {"/etc/veltra/credential.key", true},
        {"/etc/veltra/offline-soa.cfg", true},
        {"/etc/veltra/SOD.profile", true},
        {"/etc/veltra/mine.txt", false},
        {"/var/log/veltra/job.lst", true},
        {"/var/log/veltra/file_action_job.lst", true},
        {"/var/log/veltra/vlavclientd.log", true},
        {"/var/log/veltra/vlavclientd.log.2", true},
        {"/var/log/veltra/report-20250101-0001.lst", true},
        {"/var/log/veltra/unreadable-report-20250101-0001.lst", true},
        {"/var/log/veltra/sub/x.log", false},
        {"/var/log/veltra/notes.txt", false},
        {"/var/run/vlavclientd.pid", true},
        {"/var/run/other.pid", false},
        {"/private/var/veltra/qpath/0123456789abcdef0123456789abcdef", true},
        {"/private/var/veltra/qpath/0123456789abcdef0123456789abcdef.ifo", true},
        {"/private/var/veltra/qpath/0123456789abcdef0123456789abcdef.tmp", true},
        {"/private/var/veltra/qpath/.0123456789abcdef0123456789abcdef.ifo.Ab12Cd34", true},
        {"/private/var/veltra/qpath/.cure.Ab12Cd34", true},
        {"/private/var/veltra/qpath/planted.com", false},
        {"/private/var/veltra/qpath/0123456789ABCDEF0123456789ABCDEF", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.Holds(root(c.path)), c.own) << c.path;
    // The same path is accepted in the first row when it lies below the root.
    EXPECT_FALSE(files.Holds("/usr/local/share/ScanReport.db")) << "outside the installation root";
    EXPECT_FALSE(files.Holds(""));
}

TEST_F(StateFiles, AFolderReachedThroughALinkIsMatchedByWhereItLies)
{
    // "/var/run" is a link to "/run" on many systems; the kernel names the files by the
    // real folder.
    fs::create_directories(root("/run"));
    // Creating the link fails if something already stands at that path, so it is cleared first.
    fs::remove_all(root("/var/run"));
    fs::create_directory_symlink(root("/run"), root("/var/run"));
    // Constructed after the link exists, so that "/var/run" already leads to "/run" when the
    // folders are worked out.
    const ProductStateFiles files;
    EXPECT_TRUE(files.Holds(root("/run/vlavclientd.pid")));
    // A folder that does not exist yet below the link.
    EXPECT_TRUE(files.Holds(root("/run/veltra/vlupdater.pid")));
}

// The profile names a database in a folder that is otherwise not the product's. Only that file and
// its side files, here "-journal", are accepted; a neighbour in the same folder is not.
TEST_F(StateFiles, TheScanCacheTheProfileNamesIsOneOfThem)
{
    // Has to be written before the matcher is constructed. The value is the full path below the
    // temporary root, the same form that Holds is asked about.
    root.writeFile("/etc/veltra/vlav.ini", "ScanCacheClient.DataBase = " + root("/srv/cache.db") + "\n");
    const ProductStateFiles files;
    EXPECT_TRUE(files.Holds(root("/srv/cache.db")));
    EXPECT_TRUE(files.Holds(root("/srv/cache.db-journal")));
    EXPECT_FALSE(files.Holds(root("/srv/other.db")));
}

// Two of the five files, "other.db" and "notes.txt", are foreign and must not show up in either
// list.
TEST_F(StateFiles, PresentListsWhatExistsNow)
{
    Touch("/usr/local/share/ScanReport.db");
    Touch("/usr/local/share/other.db");
    Touch("/var/log/veltra/vlavclientd.log.1");
    Touch("/var/log/veltra/notes.txt");
    Touch("/private/var/veltra/qpath/0123456789abcdef0123456789abcdef.ifo");
    using Names = ProductStateFiles::Names;
    // Profiles are asked for as well, but the test creates none, so that form adds nothing to the
    // list.
    auto present = ProductStateFiles::Present({Names::Logs, Names::Profiles, Names::QuarantineEntries});
    // Sorting makes the comparison independent of the order in which files are found.
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, (std::vector<std::string>{root("/private/var/veltra/qpath/0123456789abcdef0123456789abcdef.ifo"),
                                                 root("/usr/local/share/ScanReport.db"),
                                                 root("/var/log/veltra/vlavclientd.log.1")}));
    // Only the forms asked for.
    present = ProductStateFiles::Present({Names::Logs});
    std::sort(present.begin(), present.end());
    // The quarantine entry is gone because its form was not requested. The database stays, since
    // files with a fixed name are listed whichever forms are chosen.
    EXPECT_EQ(present, (std::vector<std::string>{root("/usr/local/share/ScanReport.db"),
                                                 root("/var/log/veltra/vlavclientd.log.1")}));
}

} // namespace
