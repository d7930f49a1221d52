/*
 * Walks small temporary folder trees with DirectoryFilterIterator and compares the paths handed
 * out with hand-written sets. The fixture builds its tree anew for each test, and its walk helper
 * checks at every step that the iterator's accessors agree before it notes the path relative to
 * the root. Filters and flags are plain numbers; the case tables show their effect by naming what
 * is added to or missing from one common list of regular files. The tests at the end use folders
 * of their own for empty, missing and single-file roots.
 */
#include "vlavcommon/DirectoryFilterIterator.h"

#include "testing/TempRoot.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/String.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <vector>

namespace {

using VELTRA::DirectoryFilterIterator;
using Walk = std::vector<std::string>;

// A tree with hidden entries, links to files and folders (inside and outside
// the root, and back to the root), a broken link and a pipe.
class WalkTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root lies one level below the temporary folder, so "outside" is its sibling and can
        // be reached only through the link "outlink".
        m_root = m_dir / "root";
        for (const char* file : {"a.txt", ".hidden.txt", "sub/b.txt", "sub/.hid/c.txt", ".hdir/d.txt",
                                 "data/tmp/e.txt", "backup/data/tmp/f.txt", "x/data/tmpfile", "x/data/tmp2/g.txt"})
            touch(m_root + "/" + file);
        touch(m_dir / "outside/z.txt");
        // A relative target is resolved from the link's own folder, so this points to a.txt in the
        // root. The links come after the files because "sub" must exist before "sub/loop" can be
        // made in it.
        link("a.txt", "linkfile");
        link(m_dir / "outside", "outlink");
        // Leads back to the root: a walk that follows folder links must notice this, or it would
        // go round in circles. No path below "sub/loop" is expected in the tables.
        link(m_root, "sub/loop");
        link("nothing-here", "broken");
        ASSERT_EQ(::mkfifo((m_root + "/fifo").c_str(), 0600), 0);
    }

    void touch(const std::string& path) const
    {
        Poco::File(Poco::Path(path).parent()).createDirectories();
        Poco::FileOutputStream(path) << "x";
    }
    void link(const std::string& target, const std::string& name) const
    {
        ASSERT_EQ(::symlink(target.c_str(), (m_root + "/" + name).c_str()), 0);
    }

    // Every handed-out path relative to the root, in walk order.
    Walk walk(DirectoryFilterIterator& it) const
    {
        Walk result;
        while (it.hasNext()) {
            const std::string path = it.next();
            // The accessors describe the entry that next() handed out last, so they are compared
            // after the call, not before it.
            EXPECT_EQ(path, it.filePath());
            EXPECT_EQ(it.file().path(), path);
            EXPECT_EQ(path.rfind(m_root + "/", 0), 0u) << path;
            // Cuts the root and the slash after it, turning "<root>/sub/b.txt" into "sub/b.txt".
            result.push_back(path.substr(m_root.size() + 1));
            EXPECT_EQ(it.fileName(), Poco::Path(path).getFileName());
        }
        // An exhausted walk answers with an empty path and does not throw.
        EXPECT_EQ(it.next(), "");
        return result;
    }
    std::set<std::string> walkSet(int filter, std::set<std::string> excluded, int flags) const
    {
        DirectoryFilterIterator it(m_root, filter, excluded, flags);
        const Walk w = walk(it);
        std::set<std::string> result(w.begin(), w.end());
        // A set swallows duplicates, so its size is compared with that of the walk: an entry met
        // twice would make the set smaller.
        EXPECT_EQ(result.size(), w.size()) << "an entry was handed out twice";
        return result;
    }

    VeltraTesting::TempDir m_dir;
    std::string m_root;
};

// Must be kept in step with the files SetUp() creates below the root. The file "outside/z.txt" is
// not among them, as it is reached only through a link.
const std::set<std::string> AllRegularFiles = {
    "a.txt",           ".hidden.txt",         "sub/b.txt",      "sub/.hid/c.txt",   ".hdir/d.txt",
    "data/tmp/e.txt",  "backup/data/tmp/f.txt", "x/data/tmpfile", "x/data/tmp2/g.txt"};

// The rows differ from each other by single bits: 0x100 lets hidden entries through, 0x8 holds
// links back and 0x200 adds the pipe. In the flags, 0x2 descends into folders and 0x1 follows
// links to them. In the 0x40A row only ".hidden.txt" is removed: c.txt and d.txt lie in hidden
// folders but have no hidden names themselves.
TEST_F(WalkTree, FiltersAndDepth)
{
    struct Case {
        const char* name;
        int filter;
        int flags;
        std::set<std::string> added;   // beside AllRegularFiles ...
        std::set<std::string> removed; // ... or taken from them
    } cases[] = {
        {"files with hidden ones, no links", 0x10A, 0x2, {}, {}},
        {"no hidden entries", 0x0A, 0x2, {}, {".hidden.txt", "sub/.hid/c.txt", ".hdir/d.txt"}},
        {"links to files too", 0x102, 0x2, {"linkfile"}, {}},
        {"through links to folders", 0x102, 0x3, {"linkfile", "outlink/z.txt"}, {}},
        {"links not handed out even when followed", 0x10A, 0x3, {"outlink/z.txt"}, {}},
        {"root folder only", 0x10A, 0x0, {}, {"sub/b.txt", "sub/.hid/c.txt", ".hdir/d.txt", "data/tmp/e.txt",
                                             "backup/data/tmp/f.txt", "x/data/tmpfile", "x/data/tmp2/g.txt"}},
        {"special entries", 0x30A, 0x2, {"fifo"}, {}},
        // 0x400 enters hidden folders and hands out folders, but hidden entries stay back without 0x100.
        {"hidden folders entered through 0x400", 0x40A, 0x2,
         {"sub", "data", "data/tmp", "backup", "backup/data", "backup/data/tmp", "x", "x/data", "x/data/tmp2"},
         {".hidden.txt"}},
    };
    for (const Case& c : cases) {
        std::set<std::string> expected = AllRegularFiles;
        expected.insert(c.added.begin(), c.added.end());
        for (const std::string& r : c.removed)
            expected.erase(r);
        EXPECT_EQ(walkSet(c.filter, {}, c.flags), expected) << c.name;
    }
}

TEST_F(WalkTree, FoldersComeBeforeTheirContents)
{
    // 0x10B is the usual 0x10A plus 0x1, which hands out the folders as well.
    DirectoryFilterIterator it(m_root, 0x10B, 0x2);
    const Walk w = walk(it);
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < w.size(); ++i)
        position[w[i]] = i;
    for (const std::string& file : AllRegularFiles) {
        // Checked before the lookups below, since operator[] would add a missing path at position
        // 0 and could let the comparison pass.
        ASSERT_TRUE(position.count(file)) << file;
        // Takes each slash in turn, so "sub/.hid/c.txt" requires both "sub" and "sub/.hid" to come
        // earlier.
        for (auto slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
            const std::string folder = file.substr(0, slash);
            ASSERT_TRUE(position.count(folder)) << folder;
            EXPECT_LT(position[folder], position[file]) << folder << " before " << file;
        }
    }
    EXPECT_EQ(position.count("broken"), 0u);
    EXPECT_EQ(position.count("linkfile"), 0u);
}

// With the text "<root>/sub/" the folder "<root>/sub" does not contain the final slash and is
// still walked, so b.txt stays, while "<root>/sub/.hid" contains it and is pruned. An empty text
// must exclude nothing, although it occurs in any path. 0x90A is 0x10A with 0x800 added.
TEST_F(WalkTree, ExcludedFoldersArePruned)
{
    struct Case {
        const char* name;
        int filter;
        std::set<std::string> excluded;
        std::set<std::string> missing; // taken from AllRegularFiles
    } cases[] = {
        // Relative texts count from "/", so "data/tmp" is the text "/data/tmp" met anywhere in a path;
        // files are never pruned, and "x/data/tmp2" is another folder.
        {"text within folder paths", 0x10A, {"data/tmp"}, {"data/tmp/e.txt", "backup/data/tmp/f.txt"}},
        {"absolute folder", 0x10A, {m_root + "/sub"}, {"sub/b.txt", "sub/.hid/c.txt"}},
        {"trailing slash keeps the folder itself", 0x10A, {m_root + "/sub/"}, {"sub/.hid/c.txt"}},
        {"case differs without 0x800", 0x10A, {Poco::toUpper(m_root) + "/SUB"}, {}},
        {"case ignored with 0x800", 0x90A, {Poco::toUpper(m_root) + "/SUB"}, {"sub/b.txt", "sub/.hid/c.txt"}},
        {"files are not compared", 0x10A, {m_root + "/a.txt", "x/data/tmpfile"}, {}},
        {"empty and unrelated texts", 0x10A, {"", "/no/such/folder"}, {}},
    };
    for (const Case& c : cases) {
        std::set<std::string> expected = AllRegularFiles;
        for (const std::string& m : c.missing)
            expected.erase(m);
        EXPECT_EQ(walkSet(c.filter, c.excluded, 0x2), expected) << c.name;
    }
}

TEST(DirectoryFilterIterator, EmptyAndSingleEntryFolders)
{
    VeltraTesting::TempDir dir;
    {
        DirectoryFilterIterator it(Poco::Path(dir.path()), 0x2);
        EXPECT_FALSE(it.hasNext());
        EXPECT_EQ(it.next(), "");
        EXPECT_EQ(it.path(), Poco::Path(dir.path()).toString());
    }
    Poco::FileOutputStream(dir / "only") << "x";
    DirectoryFilterIterator it(dir.path(), -1, 0x2); // -1: the default filter
    ASSERT_TRUE(it.hasNext());
    EXPECT_EQ(it.next(), dir / "only");
    EXPECT_EQ(it.fileName(), "only");
    EXPECT_FALSE(it.hasNext());
    EXPECT_EQ(it.next(), "");
}

TEST(DirectoryFilterIterator, ARootThatCannotBeOpenedThrows)
{
    VeltraTesting::TempDir dir;
    // The constructor itself throws, so a caller has to guard the construction and not the first
    // hasNext(). Exceptions derived from FileException count too.
    EXPECT_THROW(DirectoryFilterIterator(dir / "missing", 0x10A, 0x2), Poco::FileException);
}

TEST(DirectoryFilterIterator, LocalOnlyWalksATemporaryTree)
{
    VeltraTesting::TempDir dir;
    Poco::File(dir / "s").createDirectories();
    Poco::FileOutputStream(dir / "s/f") << "x";
    // Adding 0x1000 must not lose anything here. The folder "s" is entered but not handed out,
    // because 0x1 is not set.
    DirectoryFilterIterator it(dir.path(), 0x1000 | 0x10A, 0x2);
    ASSERT_TRUE(it.hasNext());
    EXPECT_EQ(it.next(), dir / "s/f");
    EXPECT_FALSE(it.hasNext());
}

} // namespace
