/*
 * Checks that TimeMachineMountPoint reads the backup mount points from the output of tmutil and
 * reports them when the watched folder changes. The folder is a temporary one and tmutil is a fake
 * whose output is swapped while a watcher lives. The folder change triggers a report and the fake
 * decides what it holds, so a test has to swap the output before it touches the folder. Reports
 * arrive on the watcher's thread, and Subscriber hands them to the test's thread.
 */
#include "vlavcommon/TimeMachineMountPoint.h"

#include "FakeCommands.h"
#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <Poco/Delegate.h>
#include <Poco/Event.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <mutex>

namespace {

using VeltraTests::FakeCommands;
using Set = std::set<std::string>;

constexpr long EventWaitMs = 30000; // an upper bound, not a delay
// The wait for one probe folder; 60 probes of 500 ms give the watcher up to 30 seconds to begin.
constexpr long ProbeWaitMs = 500;

constexpr const char* TmutilOutput = "====================================================\n"
                                     "Name          : Backup\n"
                                     "Kind          : Local\n"
                                     "Mount Point   : /Volumes/Backup\n"
                                     "ID            : 1A2B\n"
                                     "----------------------------------------------------\n"
                                     "Name          : Second\n"
                                     "Mount Point   : /Volumes/Time Machine\n";

TEST(TimeMachineMountPoint, ParsesMountPointLines)
{
    // The rows fix the parsing rules: surrounding blanks go, a path listed twice is kept once, a
    // value ends at the next colon (so "/Volumes/With:Colon" gives "/Volumes/With"), and a line
    // without a value adds nothing.
    struct Case {
        const char* output;
        Set expected;
    } cases[] = {
        {"Mount Point : /Volumes/Backup", {"/Volumes/Backup"}},
        {"Mount Point   : /Volumes/A\n\n  Mount Point : /Volumes/B  \nMount Point : /Volumes/A\n",
         {"/Volumes/A", "/Volumes/B"}},
        {"Mount Point : /Volumes/With:Colon", {"/Volumes/With"}},
        {"Mount Point :", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeMachineMountPoint::ParseMountPoints(c.output), c.expected) << c.output;
}

TEST(TimeMachineMountPoint, MountPointsFromTmutilOnPath)
{
    VeltraTesting::TempDir volumes;
    FakeCommands fakes;
    fakes.add("tmutil", TmutilOutput);
    TimeMachineMountPoint watcher(volumes.path());
    EXPECT_EQ(watcher.MountPoints(), (Set{"/Volumes/Backup", "/Volumes/Time Machine"}));
    EXPECT_EQ(fakes.calls("tmutil"), "destinationinfo\n");
    // The output is complete but the status is 1, so the output of a failed run must not be used.
    // The same watcher gives a new answer because MountPoints does not keep the earlier one.
    fakes.add("tmutil", TmutilOutput, 1);
    EXPECT_EQ(watcher.MountPoints(), Set{});
    fakes.add("tmutil", "Name : Backup\n");
    EXPECT_EQ(watcher.MountPoints(), Set{}); // grep finds no "Mount" line
}

// Keeps only the set of the latest event. The Poco::Event resets itself after a successful wait,
// so several reports raised between two waits count as one.
class Subscriber {
public:
    void onMountPoints(std::set<std::string>& mountPoints)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_last = mountPoints;
        }
        // Raised only after the set is stored, so a woken waiter finds this set or a later one,
        // and outside the lock, so it can read at once.
        m_raised.set();
    }
    bool waitForEvent(long ms = EventWaitMs) { return m_raised.tryWait(ms); }
    // Waits until an event carries `expected` (earlier changes may still report).
    bool waitFor(const Set& expected)
    {
        // The time limit applies to each event anew, not to the whole call; false means that no
        // further event came within EventWaitMs.
        while (waitForEvent())
            if (last() == expected)
                return true;
        return false;
    }
    // Returns a copy, as the watcher's thread may replace m_last once the lock is released.
    Set last()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }

private:
    Poco::Event m_raised;
    std::mutex m_mutex;
    Set m_last;
};

TEST(TimeMachineMountPoint, RaisesTheFreshSetOnEveryChangeOfTheFolder)
{
    VeltraTesting::TempDir volumes;
    FakeCommands fakes;
    fakes.add("tmutil", "", 1);
    // Declared ahead of the watcher so that it outlives it, also when an ASSERT leaves the test
    // before the delegate is removed.
    Subscriber subscriber;
    TimeMachineMountPoint watcher(volumes.path(), 1);
    ASSERT_TRUE(watcher.IsWatching());
    watcher += Poco::delegate(&subscriber, &Subscriber::onMountPoints);

    // The watcher's thread sets up its watch after construction returns:
    // change the folder until the first report arrives.
    bool watching = false;
    // Each probe needs a new name, since creating a folder that exists already would change
    // nothing.
    for (int probe = 0; probe < 60 && !watching; ++probe) {
        Poco::File(volumes / ("probe" + std::to_string(probe))).createDirectories();
        watching = subscriber.waitForEvent(ProbeWaitMs);
    }
    ASSERT_TRUE(watching);
    EXPECT_EQ(subscriber.last(), Set{});

    // Late reports of the probes may still carry the empty set; waitFor passes over them.
    fakes.add("tmutil", TmutilOutput);
    Poco::File(volumes / "Backup").createDirectories();
    EXPECT_TRUE(subscriber.waitFor({"/Volumes/Backup", "/Volumes/Time Machine"}));

    fakes.add("tmutil", "", 1); // the destination went away
    Poco::File(volumes / "Backup").remove();
    EXPECT_TRUE(subscriber.waitFor({}));
    // Poco compares delegates by object and method, so this newly built one removes the one added
    // above.
    watcher -= Poco::delegate(&subscriber, &Subscriber::onMountPoints);
}

TEST(TimeMachineMountPoint, AMissingFolderIsTolerated)
{
    VeltraTesting::TempRoot root; // has no "/Volumes"
    FakeCommands fakes;
    fakes.add("tmutil", TmutilOutput);
    EXPECT_EQ(TimeMachineMountPoint::DefaultVolumesFolder(), root("/Volumes"));
    VeltraTesting::LogCapture log("TimeMachineMountPoint");
    TimeMachineMountPoint watcher(TimeMachineMountPoint::DefaultVolumesFolder(), 1);
    EXPECT_FALSE(watcher.IsWatching());
    // Without a folder to watch, MountPoints still asks tmutil.
    EXPECT_EQ(watcher.MountPoints().size(), 2u);
    // Linux has no such folder: nothing to say about it.
    EXPECT_TRUE(log.texts().empty()) << log.texts().front();
}

TEST(TimeMachineMountPoint, AFolderThatCannotBeWatchedIsLogged)
{
    VeltraTesting::TempRoot root;
    // Unlike a missing folder, a path that exists but is no folder has to leave one message in the
    // log.
    root.writeFile("/Volumes", "a file, not a folder");
    VeltraTesting::LogCapture log("TimeMachineMountPoint");
    TimeMachineMountPoint watcher(TimeMachineMountPoint::DefaultVolumesFolder(), 1);
    EXPECT_FALSE(watcher.IsWatching());
    ASSERT_EQ(log.texts().size(), 1u);
    // rfind from position 0 can match only at the start, so this compares the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(log.texts()[0].rfind("Cannot watch " + root("/Volumes") + " for backup volumes", 0), 0u) << log.texts()[0];
}

} // namespace
