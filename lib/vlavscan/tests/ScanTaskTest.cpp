// The scan task against the real scan server with both stand-in engines, under a
// temporary installation root.
#include "RecordingScanTask.h"

#include "vlavscan/MacOSDataVolume.h"
#include "vlavscantest/ScanServerTest.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlavcommon/AVClientSocket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/TaskManager.h>
#include <Poco/ThreadPool.h>
#include <Poco/UUID.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>

namespace fs = std::filesystem;
using ScanTest::RecordingScanTask;
using testing::ElementsAre;
using testing::HasSubstr;
using Events = std::vector<std::string>;

namespace {

const std::string Eicar = "EICAR-Test-File";

// The events a file that got an answer produces.
Events answered(const std::string& path, const std::string& callback, const std::string& line)
{
    // The last entry ends in a bar with nothing after it because ScanFile passes an empty string
    // to OnScanFileDone.
    return {"file-start|" + path, callback + "|" + path + "|" + line, "file-done|"};
}
Events clean(const std::string& path) { return answered(path, "clean", "OK"); }
Events detected(const std::string& path, const std::string& state, const std::string& engine,
                const std::string& name)
{
    return answered(path, "virus", state + "\t" + engine + " : " + path + " : " + name);
}
// The events of a file the server gave no answer for: ScanFile returns right after OnScanError, so
// there is no file-done entry.
Events failed(const std::string& path, const std::string& text)
{
    return {"file-start|" + path, "error|" + path + "|" + text};
}

// Splits the events of one walk into its frame (announcements) and the events of each
// file, keyed by path: the walk meets the files of a folder in no fixed order.
struct Walk {
    Events frame;
    std::map<std::string, Events> files;
};

// The file-done entry carries no path, so each file event is filed under the path of the latest
// file-start. This works because a task scans one file at a time.
Walk split(const Events& events)
{
    Walk walk;
    std::string current;
    for (const std::string& e : events) {
        // The prefix is 11 characters long: "file-start|/d/a" leaves "/d/a".
        if (e.rfind("file-start|", 0) == 0)
            current = e.substr(11);
        if (e.rfind("file-", 0) == 0 || e.rfind("clean|", 0) == 0 || e.rfind("virus|", 0) == 0 ||
            e.rfind("error|", 0) == 0)
            walk.files[current].push_back(e);
        else
            walk.frame.push_back(e);
    }
    return walk;
}

// The events recorded after the first `from` ones.
Events since(const RecordingScanTask& task, std::size_t from)
{
    const Events all = task.events();
    // The start is capped at the size, so asking past the end gives an empty list instead of an
    // iterator beyond it.
    return Events(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
}

// Clean and cured files have no counter of their own: they are what remains of scanned after the
// other three are taken away.
void expectCounts(const VELTRA::ScanTask::Counts& counts, std::uint64_t scanned, std::uint64_t infected,
                  std::uint64_t suspicious, std::uint64_t errors)
{
    EXPECT_EQ(counts.scanned, scanned);
    EXPECT_EQ(counts.infected, infected);
    EXPECT_EQ(counts.suspicious, suspicious);
    EXPECT_EQ(counts.errors, errors);
}

class ScanTaskTest : public ScanTest::ScanServerTest {
protected:
    // A task whose profile exists on the scan server, as runTask would have made it.
    Poco::AutoPtr<RecordingScanTask> makeTask(const std::string& profile)
    {
        // ScanPath called directly does not go through PrepareProfile, so tests that skip runTask
        // need the profile to be on the server beforehand.
        VELTRA::AVClientSocket(server->SocketPath(), Poco::Timespan(0, 1000)).newprofile(profile);
        VELTRA::ScanTask::Timings timings;
        // The arguments are seconds and microseconds. 5000 microseconds become a sleep of 5 in
        // waitWhilePaused, which counts in whole milliseconds; anything below 1000 would become 0.
        timings.pausePoll = Poco::Timespan(0, 5000);
        timings.connectFailurePause = Poco::Timespan(0, 1000);
        Poco::AutoPtr<RecordingScanTask> task(new RecordingScanTask(timings));
        task->ProfileName(profile);
        return task;
    }

    // Sends a raw request over a connection of its own, so a test can read what the server holds
    // without going through the task.
    std::string ask(const std::string& request)
    {
        VELTRA::AVClientSocket client(server->SocketPath(), Poco::Timespan(0, 1000));
        return client.SendReceive(request, false);
    }

};

TEST_F(ScanTaskTest, SortsEveryAnswerIntoItsCallbackAndCountsIt)
{
    const auto plain = write("clean.txt", "nothing here\n");
    const auto hidden = write(".hidden", "hidden but clean\n");
    const auto eicar = write("sub/deeper/eicar.com", VeltraTesting::EicarString());
    const auto pup = write("pup.bin", "an adware VLTEST-PUP sample");
    const auto suspicious = write("sub/susp.bin", "a VLTEST-SUSP sample");
    auto task = makeTask("sorting");
    task->ScanPaths({data});
    task->runTask();

    const Walk walk = split(task->events());
    // The outer pair comes from runTask and the inner one from ScanPath, which announces through
    // the same two callbacks; the recorder tells them apart by the path walk flag.
    EXPECT_THAT(walk.frame, ElementsAre("start", "path-start", "path-done", "done"));
    EXPECT_EQ(walk.files.size(), 5u);
    EXPECT_EQ(walk.files.at(plain), clean(plain));
    EXPECT_EQ(walk.files.at(hidden), clean(hidden));
    EXPECT_EQ(walk.files.at(eicar), detected(eicar, "INFECTED", "EngineA", Eicar));
    EXPECT_EQ(walk.files.at(pup), detected(pup, "INFECTED", "EngineA", "VLTEST-PUP"));
    EXPECT_EQ(walk.files.at(suspicious), detected(suspicious, "SUSPICIOUS", "EngineA", "VLTEST-SUSP"));
    // Five scanned files are two infected, one suspicious and two clean. With a single scan path,
    // the counts of the path and of the run agree.
    expectCounts(task->counts(), 5, 2, 1, 0);
    expectCounts(task->runCounts(), 5, 2, 1, 0);
}

// With disinfection on, the scan server repairs the file while scanning it: a clean file.
TEST_F(ScanTaskTest, CuredFileIsReportedClean)
{
    const auto eicar = write("eicar.com", VeltraTesting::EicarString());
    auto task = makeTask("curing");
    task->ScanPaths({data});
    task->setScanOption({{"common.Disinfect", "1"}, {"common.Engines", "EngineA"}});
    task->runTask();

    const Walk walk = split(task->events());
    EXPECT_EQ(walk.files.at(eicar), answered(eicar, "clean", "CURED\tEngineA : " + eicar + " : " + Eicar));
    // A CURED answer goes to OnFileClean and raises no counter besides scanned, so the detection
    // does not show up as infected.
    expectCounts(task->counts(), 1, 0, 0, 0);
    // The file held nothing but the test string, so the repair leaves it empty.
    EXPECT_EQ(fs::file_size(eicar), 0u);
}

// A file the scan server skips, and one that vanished after the walk met it, are
// failures, not clean files.
TEST_F(ScanTaskTest, SkippedAndVanishedFilesAreErrors)
{
    const auto skipped = write("skipped/a.txt", "clean");
    const auto vanished = write("vanished.txt", "clean");
    const auto kept = write("kept.txt", "clean");
    auto task = makeTask("failing");
    task->ScanPaths({data});
    // The exclusion travels as a profile option and not through ExcludePaths, so the task does not
    // filter the file itself and the server gets to refuse it.
    task->setScanOption({{"common.ExcludePaths", data + "/skipped/"}});
    // ScanFile announces a file before it sends the path, so removing it here falls between the
    // walk meeting the file and the server opening it.
    task->onEvent = [&](const std::string& event) {
        if (event == "file-start|" + vanished)
            fs::remove(vanished);
    };
    task->runTask();

    const Walk walk = split(task->events());
    // The server did answer here, with a line reading ERROR, so file-done follows the error,
    // unlike for a file without any answer.
    const Events skippedEvents = {"file-start|" + skipped, "error|" + skipped + "|ERROR", "file-done|"};
    EXPECT_EQ(walk.files.at(skipped), skippedEvents);
    const Events vanishedEvents = {"file-start|" + vanished, "error|" + vanished + "|ERROR", "file-done|"};
    EXPECT_EQ(walk.files.at(vanished), vanishedEvents);
    EXPECT_EQ(walk.files.at(kept), clean(kept));
    expectCounts(task->counts(), 3, 0, 0, 2);
}

// The scan server goes away during the walk: every later file is sent, gets no answer and
// counts as a failure; the walk still ends with its announcements.
TEST_F(ScanTaskTest, FileWithoutAnswerCountsAsError)
{
    const std::vector<std::string> files = {write("a.txt", "a"), write("b.txt", "b"), write("c.txt", "c")};
    VeltraTesting::LogCapture log("AVClient.Scan.ScanTask");
    auto task = makeTask("stranded");
    task->ScanPaths({data});
    std::string first;
    task->onEvent = [&](const std::string& event) {
        if (first.empty() && event.rfind("clean|", 0) == 0) {
            // Cuts the path out from between the bars: in "clean|/d/a|OK" the second bar is at 10,
            // so 10 - 6 = 4 characters from position 6 give "/d/a".
            first = event.substr(6, event.find('|', 6) - 6);
            // ScanFile opens a new connection for each file, so stopping the server after the
            // first answer leaves the other two files without one.
            server->Stop();
        }
    };
    task->runTask();

    const Walk walk = split(task->events());
    EXPECT_THAT(walk.frame, ElementsAre("start", "path-start", "path-done", "done"));
    ASSERT_EQ(walk.files.size(), 3u);
    for (const auto& file : files) {
        // Any of the three files may be met first, so the one that got its answer is known only
        // from the recorded event.
        if (file == first)
            EXPECT_EQ(walk.files.at(file), clean(file));
        else
            EXPECT_EQ(walk.files.at(file), failed(file, "no answer given"));
    }
    expectCounts(task->counts(), 3, 0, 0, 2);
}

TEST_F(ScanTaskTest, UnreachableScanServerEndsTheRunAtOnce)
{
    const auto file = write("a.txt", "a");
    VeltraTesting::LogCapture log("AVClient.Scan.ScanTask");
    auto task = makeTask("nowhere");
    task->ScanPaths({data});
    // A socket path set on the task wins over the one from the default profile, so the server that
    // is running is not asked.
    task->ScanServerSocket(root("/var/run/veltra/nothing-here"));
    task->runTask();
    // An unreachable server ends the run through OnScanJobDone, not OnCancel, and before any path
    // is walked, so no path- entries appear.
    EXPECT_THAT(task->events(), ElementsAre("start", "done"));
    EXPECT_TRUE(log.contains("ScanServer is not running", Poco::Message::PRIO_ERROR));

    // A path walked on its own says nothing to its subclass.
    task->ScanPath(file);
    // ScanPath gives up before it calls OnScanJobStart, so the list still holds just the two
    // entries of the earlier run.
    EXPECT_THAT(task->events(), ElementsAre("start", "done"));
    EXPECT_TRUE(log.contains("ScanServer is not available", Poco::Message::PRIO_ERROR));
}

TEST_F(ScanTaskTest, RunSetsUpItsOwnProfileOnTheScanServer)
{
    VeltraTesting::LogCapture log("AVClient.Scan.ScanTask");
    auto task = makeTask("job-profile");
    task->setScanOption({{"common.Heuristic", "0"}, {"common.FileTypes", "exec"}});
    task->ExcludePaths({"/proc", data + "/x"});
    // No scan paths are set, yet the profile is created and the exclusions are logged, because
    // runTask does both before its loop over the paths.
    task->runTask();
    EXPECT_THAT(task->events(), ElementsAre("start", "done"));
    EXPECT_TRUE(fs::exists(root("/etc/veltra/job-profile.profile")));
    EXPECT_THAT(ask("job-profile#get:common.Heuristic"), HasSubstr("0"));
    EXPECT_THAT(ask("job-profile#get:common.FileTypes"), HasSubstr("exec"));
    EXPECT_TRUE(log.contains("Scan profile excludes path : /proc", Poco::Message::PRIO_INFORMATION));
    EXPECT_TRUE(log.contains("Scan profile excludes path : " + data + "/x"));
    // Both failure messages of PrepareProfile contain this text, so its absence shows that
    // creating the profile and setting its options both went through.
    EXPECT_FALSE(log.containsPart(Poco::Message::PRIO_ERROR, "scan profile"));
    // Not on macOS: no data volume is kept out of the walk.
    EXPECT_EQ(task->excludePaths().count(VELTRA::MacOSDataVolume::Folder), 0u);

    // A second run finds the profile and goes on with it.
    task->runTask();
    // Even if the server refused to create the profile again, PrepareProfile would log that and
    // return true, so the run would go on.
    EXPECT_THAT(task->events(), ElementsAre("start", "done", "start", "done"));
}

TEST_F(ScanTaskTest, SymbolicLinksAreNotFollowed)
{
    const auto real = write("folder/real.txt", "clean");
    // This folder lies beside the data folder, so a walk of the data can reach it only through a
    // link.
    const auto elsewhere = write("../elsewhere/eicar.com", VeltraTesting::EicarString());
    fs::create_symlink(real, data + "/folder/link-to-file");
    fs::create_directory_symlink(root("/elsewhere"), data + "/folder/link-to-folder");
    fs::create_symlink(elsewhere, data + "/top-link-to-file");
    fs::create_directory_symlink(root("/elsewhere"), data + "/top-link-to-folder");
    fs::create_symlink(data + "/missing", data + "/dangling");

    auto task = makeTask("links");
    // Inside a walk links are skipped, whatever they lead to.
    task->ScanPath(data + "/folder");
    // Called outside runTask, ScanPath leaves the run flag unset, so its announcements are
    // recorded as plain start and done without the path- word.
    EXPECT_EQ(task->events(), (Events{"start", "file-start|" + real, "clean|" + real + "|OK", "file-done|", "done"}));

    // Given as the path, a link to a file is scanned under the link's name ...
    const std::string link = data + "/top-link-to-file";
    task->ScanPath(link);
    const Events linkEvents = {"start", "file-start|" + link,
                               "virus|" + link + "|INFECTED\tEngineA : " + link + " : " + Eicar, "file-done|",
                               "done"};
    // The first ScanPath left five entries, so the events of this one begin at index 5.
    EXPECT_EQ(since(*task, 5), linkEvents);
    expectCounts(task->counts(), 1, 1, 0, 0);

    // ... a link to a folder, or one that leads nowhere, is not.
    for (const std::string& path : {data + "/top-link-to-folder", data + "/top-link-to-folder/", data + "/dangling"}) {
        SCOPED_TRACE(path);
        const std::size_t before = task->events().size();
        task->ScanPath(path);
        // kindOf sorts all three under Nothing: a link to a folder is not walked, and a dangling
        // link does not count as existing. The walk is still announced.
        EXPECT_EQ(since(*task, before), (Events{"start", "done"}));
        // ScanPath clears the counts before each walk, so the infected file found through the link
        // above no longer shows.
        expectCounts(task->counts(), 0, 0, 0, 0);
    }
}

TEST_F(ScanTaskTest, ExcludedFilesAndFoldersNeverReachTheScanServer)
{
    const auto kept = write("kept.txt", "clean");
    const auto excludedFile = write("skip.txt", "clean");
    const auto inExcluded = write("private/eicar.com", VeltraTesting::EicarString());
    const auto nearby = write("private2/clean.txt", "clean");
    auto task = makeTask("excluding");
    // The missing path is there to show that an exclusion naming nothing does not disturb the
    // others.
    task->ExcludePaths({excludedFile, data + "/private", data + "/not-there"});
    task->ScanPath(data);

    const Walk walk = split(task->events());
    EXPECT_THAT(walk.frame, ElementsAre("start", "done"));
    EXPECT_EQ(walk.files.at(kept), clean(kept));
    EXPECT_EQ(walk.files.at(nearby), clean(nearby));
    // ScanFile announces the file before it looks at the exclusions, so an excluded file leaves a
    // lone file-start and is not counted as scanned.
    EXPECT_EQ(walk.files.at(excludedFile), Events{"file-start|" + excludedFile});
    // Exclusions are checked for the folder a walk starts from and for each file, not for the
    // subfolders on the way. The walk therefore still meets this file, and ScanFile turns it away.
    EXPECT_EQ(walk.files.at(inExcluded), Events{"file-start|" + inExcluded});
    expectCounts(task->counts(), 2, 0, 0, 0);

    // An excluded folder given as the path is not walked at all.
    const std::size_t before = task->events().size();
    task->ScanPath(data + "/private/");
    // walkFolder checks the folder before it creates the iterator, so not even a file-start
    // appears, unlike when the walk came from the parent folder.
    EXPECT_EQ(since(*task, before), (Events{"start", "done"}));
}

TEST_F(ScanTaskTest, FolderPatternsAreExpandedFileNamesTakenLiterally)
{
    const auto one = write("x/one.txt", "1");
    const auto two = write("y/two.txt", "2");
    write("z.txt", "3");
    auto task = makeTask("patterns");
    // The closing slash leaves the path without a file name, which sends it to the glob. The
    // pattern gives the folders x and y; z.txt is no folder and drops out.
    task->ScanPath(data + "/*/");
    const Walk walk = split(task->events());
    EXPECT_EQ(walk.files.size(), 2u);
    EXPECT_EQ(walk.files.at(one), clean(one));
    EXPECT_EQ(walk.files.at(two), clean(two));

    const std::size_t before = task->events().size();
    task->ScanPath(data + "/*/one.txt");
    // Here the last part is a file name, so the text is taken as it stands. No folder is really
    // called "*", so nothing is scanned, although x/one.txt would match the pattern.
    EXPECT_EQ(since(*task, before), (Events{"start", "done"}));
}

TEST_F(ScanTaskTest, RelativePathIsWalkedAsAnAbsoluteOne)
{
    const auto file = write("a.txt", "a");
    const fs::path previous = fs::current_path();
    // ScanPath makes a path absolute against the current folder of the process, which every test
    // in the program shares. It is put back before the first check.
    fs::current_path(data);
    auto task = makeTask("relative");
    task->ScanPath("a.txt");
    fs::current_path(previous);
    EXPECT_EQ(task->events(), (Events{"start", "file-start|" + file, "clean|" + file + "|OK", "file-done|", "done"}));
    // The path is stored before it is made absolute, so currentPath returns the text as the caller
    // gave it.
    EXPECT_EQ(task->currentPath(), "a.txt");
}

// The command-line client walks one path at a time: each walk is announced on its own,
// with its own counts and run id.
TEST_F(ScanTaskTest, PathsWalkedOnTheirOwnAreAnnouncedEachTime)
{
    const auto eicar = write("one/eicar.com", VeltraTesting::EicarString());
    const auto plain = write("two/clean.txt", "clean");
    auto task = makeTask("SOD");
    task->ScanPath(data + "/one");
    const std::string firstRun = task->runId();
    expectCounts(task->counts(), 1, 1, 0, 0);
    task->ScanPath(data + "/two");
    expectCounts(task->counts(), 1, 0, 0, 0);
    // Outside runTask, ScanPath clears the run counts as well, so they show 1 for the second path
    // and not 2 for both.
    expectCounts(task->runCounts(), 1, 0, 0, 0);
    EXPECT_EQ(task->currentPath(), data + "/two");
    EXPECT_NE(task->runId(), firstRun);
    Poco::UUID id;
    EXPECT_TRUE(id.tryParse(task->runId()));
    // The id comes from the default generator's create(), which makes time-based ids.
    EXPECT_EQ(id.version(), Poco::UUID::UUID_TIME_BASED);
    EXPECT_GE(task->duration().totalMicroseconds(), 0);

    // Each folder holds a single file, so the order is fixed and the whole list can be compared
    // without split.
    Events expected = {"start"};
    for (const auto& e : detected(eicar, "INFECTED", "EngineA", Eicar))
        expected.push_back(e);
    expected.insert(expected.end(), {"done", "start"});
    for (const auto& e : clean(plain))
        expected.push_back(e);
    expected.push_back("done");
    EXPECT_EQ(task->events(), expected);
}

// Under runTask the counts of the run add up every path; each path's own start from zero.
TEST_F(ScanTaskTest, RunCountsAddUpEveryPath)
{
    const auto eicar = write("one/eicar.com", VeltraTesting::EicarString());
    const auto suspicious = write("two/susp.bin", "VLTEST-SUSP");
    const auto plain = write("two/clean.txt", "clean");
    auto task = makeTask("several");
    task->ScanPaths({data + "/one", data + "/two"});
    task->runTask();
    const Walk walk = split(task->events());
    EXPECT_THAT(walk.frame, ElementsAre("start", "path-start", "path-done", "path-start", "path-done", "done"));
    EXPECT_EQ(walk.files.size(), 3u);
    // The scan paths are kept in a sorted set, so "two" is walked last and these counts are its
    // own: two files, one of them suspicious.
    expectCounts(task->counts(), 2, 0, 1, 0);
    // One file from the first path and two from the second make 3.
    expectCounts(task->runCounts(), 3, 1, 1, 0);
}

TEST_F(ScanTaskTest, NoScanPathsIsAnEmptyRun)
{
    auto task = makeTask("empty");
    task->runTask();
    // The loop over the paths has nothing to do, so the run goes straight to its normal end.
    EXPECT_THAT(task->events(), ElementsAre("start", "done"));
    expectCounts(task->runCounts(), 0, 0, 0, 0);
}

TEST_F(ScanTaskTest, CancelEndsTheWalkBeforeItsNextFileAndSkipsLaterPaths)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        write(std::string("first/") + name, name);
    write("second/d.txt", "d");
    VeltraTesting::LogCapture log("AVClient.Scan.ScanTask");
    auto task = makeTask("cancelled");
    task->ScanPaths({data + "/first", data + "/second"});
    // The cancellation comes from inside a callback, on the task's own thread; walkFolder notices
    // it before it fetches the next file.
    task->onEvent = [&](const std::string& event) {
        if (event == "file-done|")
            task->cancel();
    };
    task->runTask();
    const Walk walk = split(task->events());
    // ScanPath announces its end even after a cancellation, so path-done comes before cancel. The
    // second path is not started, because runTask checks for a stop after each path.
    EXPECT_THAT(walk.frame, ElementsAre("start", "path-start", "path-done", "cancel"));
    // Which of the three files was scanned depends on the order of the walk, so only their number
    // is checked.
    EXPECT_EQ(walk.files.size(), 1u);
    expectCounts(task->runCounts(), 1, 0, 0, 0);
    EXPECT_TRUE(log.contains("job with profile cancelled is cancelled", Poco::Message::PRIO_ERROR));
}

// Pause and resume come from another thread while the task runs on a task manager.
TEST_F(ScanTaskTest, PauseHoldsTheWalkUntilResumedOrCancelled)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        write(name, name);
    Poco::ThreadPool pool(1, 2);
    Poco::TaskManager manager(pool);
    // Both rounds hold the walk after its first file and differ in how it is released.
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resumed" : "cancelled");
        auto task = makeTask("paused");
        task->ScanPaths({data});
        std::promise<void> paused;
        task->onEvent = [&](const std::string& event) {
            // True for the first file only: after a resume the count is already 2 or more. A
            // second set_value on the same promise would throw.
            if (event == "file-done|" && !task->isPaused() && task->counts().scanned == 1) {
                // Pausing comes before the signal, so the task is already held when the test
                // thread wakes up.
                task->Pause();
                paused.set_value();
            }
        };
        // The task manager takes over the reference it is given, so duplicate() adds one and the
        // test keeps its own.
        manager.start(task.duplicate());
        ASSERT_EQ(paused.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        // The walk waits before its next file.
        EXPECT_EQ(split(task->events()).files.size(), 1u);
        if (resume) {
            task->Resume();
            // waitFor compares the whole text, so the earlier path-done does not satisfy it.
            ASSERT_TRUE(task->waitFor("done"));
            EXPECT_EQ(split(task->events()).files.size(), 3u);
        } else {
            // The pause is not lifted here: waitWhilePaused also leaves its loop when the task is
            // cancelled, and the walk then returns without fetching another file.
            task->cancel();
            ASSERT_TRUE(task->waitFor("cancel"));
            EXPECT_EQ(split(task->events()).files.size(), 1u);
        }
        // waitFor can return while the task's thread is still inside the hook, which refers to
        // locals of this round. Joining lets the thread finish before they go away.
        manager.joinAll();
    }
}

// Whatever ends a run early, its end is announced before the failure reaches the owner.
TEST_F(ScanTaskTest, FailureDuringTheWalkStillEndsTheRun)
{
    write("a.txt", "a");
    auto task = makeTask("broken");
    task->ScanPaths({data});
    // The recorder stores the event before it calls the hook, so the file-start is in the list
    // although the callback throws.
    task->onEvent = [&](const std::string& event) {
        if (event.rfind("file-start|", 0) == 0)
            throw Poco::IOException("callback failed");
    };
    EXPECT_THROW(task->runTask(), Poco::IOException);
    const Walk walk = split(task->events());
    // The exception passes walkFolder, which catches just the iterator's own failures, and leaves
    // ScanPath before it can announce path-done. Unwinding clears the path walk flag, so the end
    // announced by runTask reads as a plain done.
    EXPECT_THAT(walk.frame, ElementsAre("start", "path-start", "done"));
}

// The same fixture, with the server running under a different user id than the one that owns the
// test files.
class ScanServerAsOtherUser : public ScanTaskTest {
protected:
    uid_t serverUser() const override { return 65534; }
};

// A scan server running as another user cannot read a file that user may not read: a
// failure, not a clean file.
TEST_F(ScanServerAsOtherUser, UnreadableFileIsAnError)
{
    const auto readable = write("readable.txt", "clean");
    const auto unreadable = write("unreadable.txt", "clean");
    // The two files differ only in the read permission for others, so that alone decides between a
    // clean file and an error.
    fs::permissions(readable, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::permissions(unreadable, fs::perms::owner_read | fs::perms::owner_write);
    auto task = makeTask("unreadable");
    task->ScanPaths({data});
    task->runTask();
    const Walk walk = split(task->events());
    EXPECT_EQ(walk.files.at(readable), clean(readable));
    EXPECT_EQ(walk.files.at(unreadable),
              (Events{"file-start|" + unreadable, "error|" + unreadable + "|ERROR", "file-done|"}));
    // The unreadable file counts as scanned and as an error, because ScanFile raises scanned for
    // every file it sent.
    expectCounts(task->counts(), 2, 0, 0, 1);
}

TEST(MacOSDataVolume, KeptOutOfTheWalkFromCatalinaOn)
{
    using Layout = Veltra::ProgramInfo::Layout;
    struct Case {
        Layout layout;
        std::string version;
        bool needed;
    } cases[] = {
        {Layout::MacOS, "10.15", true},  {Layout::MacOS, "10.15.7", true}, {Layout::MacOS, "13.1", true},
        {Layout::MacOS, "10.14.6", false}, {Layout::MacOS, "N/A", false},   {Layout::MacOS, "", false},
        {Layout::Linux, "12", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(VELTRA::MacOSDataVolume::NeedExcludePathFix(c.layout, c.version), c.needed);
    }
    EXPECT_FALSE(VELTRA::ScanTask::NeedMacOSCatalinaExcludePathFix());

    std::set<std::string> excluded;
    // With no scan paths at all nothing speaks against the exclusion, so it is added.
    VELTRA::MacOSDataVolume::AddExclusion(true, {}, excluded);
    EXPECT_EQ(excluded, std::set<std::string>{"/System/Volumes/Data"});
    excluded.clear();
    // One path inside the data volume is enough to keep the exclusion out, although /Users does
    // not mention it.
    VELTRA::MacOSDataVolume::AddExclusion(true, {"/Users", "/System/Volumes/Data/Users"}, excluded);
    EXPECT_TRUE(excluded.empty());
    VELTRA::MacOSDataVolume::AddExclusion(false, {"/Users"}, excluded);
    EXPECT_TRUE(excluded.empty());
}

} // namespace
