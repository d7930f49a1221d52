// The walk shared by the GUI's file counter and scan thread: which files of a tree are
// visited, what is skipped, and how pause, stop and a second start behave.
#include "qtcommon/FileCounterThread.h"
#include "qtcommon/FileWalkerThread.h"

#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

namespace fs = std::filesystem;
constexpr int WaitMs = 20000;

// A walker that records what it is asked to do; it can hold the walk in its first visit.
class RecordingWalker : public FileWalkerThread {
public:
    std::vector<std::string> Visited()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_visited;
    }
    int finishes = 0;
    bool preCheck = true;
    bool holdFirst = false;
    QSemaphore entered, release;

protected:
    bool PreWalkCheck() override { return preCheck; }
    void Visit(const std::string& path) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_visited.push_back(path);
        }
        if (holdFirst && m_visited.size() == 1) {
            entered.release();
            release.acquire();
        }
    }
    void FinishWalk() override { ++finishes; }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_visited;
};

class FileWalkerTest : public ::testing::Test {
protected:
    std::string file(const std::string& relative, const std::string& content = "x")
    {
        const fs::path path = fs::path(dir.path()) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << content;
        return path.string();
    }
    std::string at(const std::string& relative) const { return dir.path() + "/" + relative; }
    QString q(const std::string& relative) const { return QString::fromStdString(at(relative)); }

    VeltraTesting::TempDir dir;
};

TEST_F(FileWalkerTest, WalksHiddenEntriesAndSkipsLinksExclusionsAndMissingTargets)
{
    file("tree/a.txt");
    file("tree/.hidden");
    file("tree/sub/b.txt");
    file("tree/.dot/c.txt");
    file("tree/skip/d.txt");
    file("tree/skipped.txt");
    file("outside/e.txt");
    fs::create_symlink(at("outside/e.txt"), at("tree/link-to-file"));
    fs::create_symlink(at("outside"), at("tree/link-to-folder"));
    fs::create_symlink(at("outside/e.txt"), at("target-link"));
    fs::create_symlink(at("outside"), at("folder-link"));

    RecordingWalker walker;
    walker.Start({q("tree"), q("target-link"), q("folder-link"), q("missing")},
                 {q("tree/skip"), q("tree/skipped.txt"), q("no-such-exclusion")});
    ASSERT_TRUE(walker.wait(WaitMs));
    // A link given as a target is visited under its resolved path; links inside folders
    // and a link to a folder given as a target are not followed.
    EXPECT_THAT(walker.Visited(), UnorderedElementsAre(at("tree/a.txt"), at("tree/.hidden"), at("tree/sub/b.txt"),
                                                       at("tree/.dot/c.txt"), at("outside/e.txt")));
    EXPECT_EQ(walker.finishes, 1);
    EXPECT_TRUE(walker.Exclusions().contains(QStringLiteral("/proc")));
}

TEST_F(FileWalkerTest, AnExcludedTargetAndAnEmptyListEndAtOnce)
{
    file("tree/a.txt");
    RecordingWalker walker;
    walker.Start({q("tree")}, {q("tree")});
    ASSERT_TRUE(walker.wait(WaitMs));
    EXPECT_TRUE(walker.Visited().empty());
    EXPECT_EQ(walker.finishes, 1);

    // No targets: no pre-check, the end at once.
    walker.preCheck = false;
    walker.Start({}, {});
    ASSERT_TRUE(walker.wait(WaitMs));
    EXPECT_EQ(walker.finishes, 2);
    // A failed pre-check ends the walk without its end.
    walker.Start({q("tree")}, {});
    ASSERT_TRUE(walker.wait(WaitMs));
    EXPECT_EQ(walker.finishes, 2);
    EXPECT_TRUE(walker.Visited().empty());
}

TEST_F(FileWalkerTest, PauseHoldsTheWalkBetweenFilesAndStopEndsIt)
{
    for (int i = 0; i < 5; ++i)
        file("tree/f" + std::to_string(i));
    FileCounterThread counter;
    QSignalSpy counts(&counter, &FileCounterThread::signal_updateFileCount);
    QSignalSpy finished(&counter, &FileCounterThread::signal_countFinished);
    counter.Pause();
    counter.Start({q("tree")}, {});
    // Start clears an earlier pause: the whole tree is counted (perhaps before this thread
    // waits, which the spy's wait() would miss).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, WaitMs));
    EXPECT_EQ(finished.takeFirst().at(0).toULongLong(), 5u);
    EXPECT_EQ(counts.size(), 5);

    // A walk held in its first file is paused; it waits after that file.
    RecordingWalker walker;
    walker.holdFirst = true;
    walker.Start({q("tree")}, {});
    ASSERT_TRUE(walker.entered.tryAcquire(1, WaitMs));
    walker.Pause();
    walker.release.release();
    // A second start while it runs changes nothing; stop wakes it and it ends.
    walker.Start({}, {});
    EXPECT_TRUE(walker.IsPaused());
    walker.Stop();
    ASSERT_TRUE(walker.wait(WaitMs));
    EXPECT_EQ(walker.Visited().size(), 1u);
    EXPECT_EQ(walker.finishes, 1);
}

} // namespace
