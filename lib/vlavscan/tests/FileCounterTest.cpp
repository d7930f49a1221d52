/*
 * Checks the totals a file counter reports: how often it tells them, which links and exclusions
 * change them, and what a second run or a cancellation does. Each test builds a tree under a
 * temporary folder, sets the paths on a counter and calls runTask on its own thread, so the
 * recorded totals can be read without a lock once the call returns. The onDone override records a
 * total first and then calls a hook, which lets a test act in the middle of a count.
 */
#include "vlavscan/FileCounter.h"

#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using testing::ElementsAre;
using Totals = std::vector<unsigned long long>;

namespace {

class RecordingCounter : public VELTRA::FileCounter {
public:
    void onDone(unsigned long long& total) override
    {
        totals.push_back(total);
        if (afterDone)
            afterDone(total);
    }
    Totals totals;
    std::function<void(unsigned long long)> afterDone;

private:
    // Private, so a counter can only be created with new and goes away through its reference
    // count.
    ~RecordingCounter() override = default;
};

class FileCounterTest : public testing::Test {
protected:
    void files(const std::string& folder, int count)
    {
        fs::create_directories(dir / folder);
        for (int i = 0; i < count; ++i)
            std::ofstream(dir / folder / ("f" + std::to_string(i))) << i;
    }
    Poco::AutoPtr<RecordingCounter> counter(const std::set<std::string>& paths,
                                            const std::set<std::string>& excluded = {})
    {
        // The AutoPtr takes over the reference that new created, so no duplicate() is needed here.
        Poco::AutoPtr<RecordingCounter> c(new RecordingCounter);
        c->ScanPaths(paths);
        c->ExcludePaths(excluded);
        return c;
    }
    VeltraTesting::TempDir temp;
    fs::path dir = temp.path();
};

TEST_F(FileCounterTest, TellsTheTotalEveryHundredFilesAndAtTheEnd)
{
    struct Case {
        int files;
        Totals told;
    } cases[] = {{250, {100, 200, 250}}, {200, {100, 200, 200}}, {0, {0}}, {99, {99}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        fs::remove_all(dir / "tree");
        // Spread over nested and hidden folders: every regular file counts.
        files("tree", c.files / 2);
        // The remainder goes here so that odd counts add up: 99 files become 49 above and 50 here.
        files("tree/.hidden/deeper", c.files - c.files / 2);
        auto count = counter({(dir / "tree").string()});
        count->runTask();
        EXPECT_EQ(count->totals, c.told);
        EXPECT_EQ(count->total(), static_cast<unsigned long long>(c.files));
    }
}

TEST_F(FileCounterTest, LinksCountWhenTheyLeadToFiles)
{
    files("real", 3);
    fs::create_directories(dir / "scan");
    std::ofstream(dir / "scan" / "plain") << "x";
    fs::create_symlink(dir / "real" / "f0", dir / "scan" / "link-to-file");
    fs::create_directory_symlink(dir / "real", dir / "scan" / "link-to-folder");
    fs::create_symlink(dir / "missing", dir / "scan" / "dangling");
    fs::create_directory_symlink(dir / "real", dir / "top-link");

    auto count = counter({(dir / "scan").string(), (dir / "top-link").string(), (dir / "real" / "f1").string(),
                          (dir / "nothing").string()});
    count->runTask();
    // plain, link-to-file and the file given as a path; a link to a folder counts nothing.
    EXPECT_THAT(count->totals, ElementsAre(3u));
    EXPECT_EQ(count->NumberOfFiles((dir / "top-link").string()), 0u);
}

// Only the exact text of a folder's path keeps the count out of it.
TEST_F(FileCounterTest, ExclusionsMatchTheFolderPathExactly)
{
    files("a/b", 5);
    files("a", 1);
    const std::string a = (dir / "a").string();
    struct Case {
        std::string excluded;
        // Folder a holds one file itself and five in a/b: leaving out a/b gives 1, while naming
        // the file a/b/f0 still gives 6.
        unsigned long long total;
    } cases[] = {{a + "/b", 1}, {a + "/b/", 6}, {a, 0}, {a + "/", 6}, {a + "/b/f0", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.excluded);
        auto count = counter({a}, {c.excluded});
        count->runTask();
        EXPECT_THAT(count->totals, ElementsAre(c.total));
    }
    // Written with the slash, the exclusion matches a scan path written the same way.
    auto count = counter({a + "/b/"}, {a + "/b/"});
    count->runTask();
    EXPECT_THAT(count->totals, ElementsAre(0u));
}

TEST_F(FileCounterTest, EveryRunStartsFromZero)
{
    files("tree", 150);
    auto count = counter({(dir / "tree").string()});
    count->runTask();
    count->runTask();
    EXPECT_THAT(count->totals, ElementsAre(100u, 150u, 100u, 150u));
}

TEST_F(FileCounterTest, CancelledCountStillTellsWhatItCounted)
{
    files("one", 150);
    files("two", 50);
    auto count = counter({(dir / "one").string(), (dir / "two").string()});
    // The hook captures the pointer by reference, so the counter does not hold a reference to
    // itself.
    count->afterDone = [&](unsigned long long total) {
        if (total == 100)
            count->cancel();
    };
    count->runTask();
    // The second 100 is the closing total: the last 50 files of the first folder and the whole
    // second folder stay uncounted.
    EXPECT_THAT(count->totals, ElementsAre(100u, 100u));
}

} // namespace
