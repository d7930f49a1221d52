/*
 * Checks a settings object that keeps the contents of a key and value file in memory and replaces
 * the whole file on each write. Most tests write through one FileSetting and read through a second
 * one on the same path, because a fresh object shows what reached the disk while the writer would
 * answer from memory. An object sees the changes of another only after load(). The remaining tests
 * cover file mode and owner, read-only use, files that cannot be read or written, and readers
 * running beside a writer.
 */
#include "vlavclientintf/FileSetting.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using VELTRA::FileSetting;
namespace fs = std::filesystem;

namespace {

// Goes around FileSetting to see the bytes on disk. A file that cannot be opened gives an empty
// text.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The mask drops the file type and keeps the permission bits together with setuid, setgid and
// sticky. If stat fails, the failure is recorded and the result is 0.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(FileSetting, MissingFileIsCreatedEmpty)
{
    // Even a read-only setting creates the file when it is missing.
    for (bool readOnly : {false, true}) {
        VeltraTesting::TempDir dir;
        const std::string path = dir / "client.cfg";
        FileSetting s(path, readOnly);
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_FALSE(s.isFilled("Any"));
        // True for a key that isFilled just denied, so hasKey says nothing about the contents; use
        // isFilled to learn whether a value is there.
        EXPECT_TRUE(s.hasKey("Any"));
        EXPECT_EQ(s.getName(), path);
        EXPECT_TRUE(s.getFieldNames().empty());
    }
}

TEST(FileSetting, TypedWritesReachTheFile)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "client.cfg";
    {
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the mode is changed and the file is opened.
        std::ofstream(path) << "Existing = yes\nsection.a = 1\nsection.b = 2\n";
        ::chmod(path.c_str(), 0644);
    }
    FileSetting s(path, false);
    s.setString("Name", "veltra");
    s.setInt32("Port", 4000);
    s.setInt64("Big", 5000000000LL);
    s.setDouble("Ratio", 0.5);
    s.setBool("Off", false);
    s.setBool("On", true);
    s.setString("Bad", "abc");
    // Unsigned and enum writes are not stored by this class; the key is still unfilled when the
    // file is read again.
    s.setUInt32("Ignored", 1u);
    s.setEnum("Ignored", 1);

    // The file was replaced, keeps its mode and holds every value.
    EXPECT_EQ(modeOf(path), 0644u);
    FileSetting reread(path, true);
    struct Case {
        const char* key;
        std::string text;
    };
    for (const Case& c : {Case{"Name", "veltra"}, Case{"Port", "4000"}, Case{"Big", "5000000000"},
                          Case{"Existing", "yes"}, Case{"section.b", "2"}})
        EXPECT_EQ(reread.getString(c.key, "?"), c.text) << c.key;
    EXPECT_EQ(reread.getInt32("Port", 0), 4000);
    // The unsigned read gives 0 although Port holds 4000 and the signed read returns it.
    EXPECT_EQ(reread.getUInt32("Port", 0), 0u);
    EXPECT_EQ(reread.getInt64("Big", 0), 5000000000LL);
    EXPECT_DOUBLE_EQ(reread.getDouble("Ratio", 0), 0.5);
    EXPECT_FALSE(reread.getBool("Off", true));
    EXPECT_TRUE(reread.getBool("On", false));
    EXPECT_TRUE(reread.getBool("Existing", false));
    // "abc" is no number, so the caller's default comes back instead of an error.
    EXPECT_EQ(reread.getInt32("Bad", 7), 7);
    EXPECT_EQ(reread.getString("Missing", "dflt"), "dflt");
    EXPECT_FALSE(reread.isFilled("Ignored"));
    // Existing, section, Name, Port, Big, Ratio, Off, On and Bad make nine; section.a and
    // section.b share their first part.
    EXPECT_EQ(reread.getFieldNames().size(), 9u); // "section" once

    EXPECT_EQ(s.toString(), "");
    // Reports success but takes nothing over, as the unchanged Name shows.
    EXPECT_TRUE(s.fromString("Name = other"));
    EXPECT_EQ(s.getString("Name", ""), "veltra");
    EXPECT_EQ(s.debugString(), "NOTIMPLEMENTED");

    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileSetting, RewriteKeepsTheModeAndOwnerOfTheReplacedFile)
{
    // A replaced file is a new one to the file system, so mode and owner have to be carried over
    // explicitly. Modes wider and narrower than 0600 are paired with two owners.
    const struct {
        mode_t mode;
        uid_t owner;
    } cases[] = {{0644, 0}, {0640, 65534}, {0600, 65534}, {0604, 0}};
    for (const auto& c : cases) {
        VeltraTesting::TempDir dir;
        const std::string path = dir / "client.cfg";
        std::ofstream(path) << "Existing = yes\n";
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // Giving a file to another owner needs privileges; run as an ordinary user, the test stops
        // here.
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
        FileSetting s(path, false);
        s.setString("Name", "veltra");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.mode;
        EXPECT_EQ(st.st_uid, c.owner) << std::oct << c.mode;
        EXPECT_EQ(st.st_gid, c.owner) << std::oct << c.mode;
        EXPECT_EQ(FileSetting(path, true).getString("Name", ""), "veltra");
    }
    // Written anew, a file that may hold secrets is the owner's alone.
    VeltraTesting::TempDir dir;
    ASSERT_TRUE(VELTRA::WriteFileAtomically(dir / "new.cfg", "Token = x\n"));
    EXPECT_EQ(modeOf(dir / "new.cfg"), 0600u);
}

TEST(FileSetting, ReadOnlyChangesNothing)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "ro.cfg";
    std::ofstream(path) << "Name = first\n";
    FileSetting s(path, true);
    s.setString("Name", "second");
    EXPECT_EQ(s.getString("Name", ""), "first");
    // Saving a read-only setting counts as success although nothing is written.
    EXPECT_TRUE(s.save());
    EXPECT_EQ(readAll(path), "Name = first\n");
}

TEST(FileSetting, LoadSeesChangesOfOthers)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "shared.cfg";
    FileSetting a(path, false);
    // Opens the same file with contents of its own, read before the write below.
    auto b = a.makeISetting();
    a.setString("Name", "fromA");
    EXPECT_EQ(b->getString("Name", "none"), "none");
    ASSERT_TRUE(static_cast<FileSetting&>(*b).load());
    EXPECT_EQ(b->getString("Name", "none"), "fromA");
}

TEST(FileSetting, UnloadableFileLeavesNoContents)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "folder.cfg";
    fs::create_directory(path); // exists, but cannot be read as a file
    // Construction does not throw on an unreadable path. Afterwards the typed getters return their
    // defaults and writes are dropped, but isFilled and getFieldNames throw, so callers cannot
    // treat them alike.
    FileSetting s(path, false);
    s.setString("Name", "x");
    EXPECT_EQ(s.getString("Name", "dflt"), "dflt");
    EXPECT_EQ(s.getInt32("Name", 3), 3);
    EXPECT_THROW(s.isFilled("Name"), Poco::NullPointerException);
    EXPECT_THROW(s.getFieldNames(), Poco::NullPointerException);
    EXPECT_FALSE(s.load());
    EXPECT_FALSE(s.save());
}

TEST(FileSetting, UnwritableFileKeepsTheValueInMemory)
{
    VeltraTesting::TempDir dir;
    const std::string folder = dir / "gone";
    fs::create_directory(folder);
    FileSetting s(folder + "/client.cfg", false);
    // Removed only after construction, which needs the folder to create its file.
    fs::remove_all(folder);
    // The setter gives no sign that the file could not be written; only save() reports it.
    s.setString("Name", "kept");
    EXPECT_EQ(s.getString("Name", ""), "kept");
    EXPECT_FALSE(s.save());
}

// One writer, readers of the same object, and a second object re-loading the file: the
// file is replaced whole, so every load sees a complete file.
TEST(FileSetting, ConcurrentReadersSeeCompleteValues)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "busy.cfg";
    FileSetting s(path, false);
    // Long enough that a partly written file would show as a shorter or missing marker. Both keys
    // are set before the threads start, so no reader meets an empty file.
    s.setString("Marker", std::string(4096, 'm'));
    s.setInt32("Counter", 0);
    constexpr int kWrites = 60;

    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            int last = 0;
            while (!done) {
                const int now = s.getInt32("Counter", -1);
                // The writer only counts up, so a smaller number than before would be a stale or
                // torn read.
                EXPECT_GE(now, last);
                last = now;
                EXPECT_TRUE(s.isFilled("Marker"));
                std::this_thread::yield();
            }
        });
    threads.emplace_back([&] {
        // Has its own contents and follows the writer through the file alone, whereas the three
        // readers above share the writer's object.
        FileSetting other(path, true);
        while (!done) {
            EXPECT_TRUE(other.load());
            EXPECT_EQ(other.getString("Marker", "").size(), 4096u);
            EXPECT_GE(other.getInt32("Counter", -1), 0);
        }
    });
    for (int i = 1; i <= kWrites; ++i)
        s.setInt32("Counter", i);
    // The readers loop until this is set, so it must come before the joins.
    done = true;
    for (auto& th : threads)
        th.join();

    FileSetting after(path, true);
    EXPECT_EQ(after.getInt32("Counter", 0), kWrites);
}

} // namespace

namespace {

TEST(FileSetting, AValueIsTakenAsItStands)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "client.cfg";
    std::ofstream(path) << "probe = elsewhere\npath = /data/${probe}\n";
    FileSetting s(path, true);
    // The reference to probe is not expanded, which would have given "/data/elsewhere".
    EXPECT_EQ(s.getString("path", ""), "/data/${probe}");
}

} // namespace
