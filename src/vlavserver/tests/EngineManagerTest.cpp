/*
 * Runs an EngineManager against two sections, EngineA and EngineB, that both load the same
 * scriptable plug-in. A test writes the shared profile with configure(), starts the engines, scans
 * files whose content tells the plug-in to detect, throw or wait, and checks states, reporting
 * sections and log lines. The profile has to be written before the start, because the plug-in
 * reads its settings in initCore(). Scans that must be caught in the middle run on a second thread
 * and wait on a FIFO whose writing end the test holds.
 */
#include "ServerTestSupport.h"

#include "vlavserver/EngineManager.h"

#include "scancache/CacheKey.h"
#include "testing/TempRoot.h"
#include "vlavcommon/ObjectContainer.h"
#include "vlavcommon/ProfileManager.h"

#include <Poco/DateTime.h>
#include <Poco/File.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <memory>
#include <string>

using VELTRA::AScanEngine;
using VELTRA::CacheKey;
using VELTRA::EngineManager;
using VELTRA::ObjectContainer;
using VELTRA::ProfileManager;
using VELTRA::ScanProfile;
using State = ObjectContainer::ScanResult::State;

namespace {

const std::string TestEngine = TESTENGINE_PLUGIN_PATH;

// The two sections share one library and differ in name and database path, so an answer shows
// which section gave it. Lines in extra follow a line break and can address either section or the
// "common" settings.
std::string bothEngines(const std::string& extra = {})
{
    return "EngineA.LibPath = " + TestEngine + "\nEngineA.TestName = NameA\nEngineA.DBPath = /db/a\n" +
           "EngineB.LibPath = " + TestEngine + "\nEngineB.TestName = NameB\nEngineB.DBPath = /db/b\n" + extra;
}

class Engines : public testing::Test {
protected:
    void TearDown() override
    {
        // Stopping is repeatable, so this also suits tests that stopped the engines themselves.
        manager.stopEngines(ScanProfile::all);
        // The abort state is reached through static functions of AScanEngine, not through the
        // manager, so it is reset here to keep one test's abort out of the next.
        AScanEngine::resumeSODArchiveScan();
    }

    void configure(const std::string& ini) { ServerTest::writeSharedProfile(root, ini); }
    Poco::SharedPtr<ScanProfile> defaultProfile() { return ProfileManager::instance().defaultProfile(); }

    std::string file(const std::string& name, const std::string& content)
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a scan can open the file. An existing file of that name is overwritten.
        std::ofstream(files / name, std::ios::binary) << content;
        return files / name;
    }

    // Scans on the calling thread and returns when the manager is done. The profile is looked up
    // at each call, and the cache key is dropped because no test reads it.
    std::shared_ptr<ObjectContainer> scan(const std::string& path,
                                          EngineManager::ScanType type = EngineManager::ScanFileLocalIO)
    {
        auto object = std::make_shared<ObjectContainer>(path);
        CacheKey key;
        manager.scanFile(object, defaultProfile(), type, key);
        return object;
    }

    // Lists the sections that recorded an engine result. The plug-in records its result as the
    // last step of a scan, so a section that threw is absent here.
    std::vector<std::string> reporters(const std::shared_ptr<ObjectContainer>& object)
    {
        std::vector<std::string> result;
        for (const auto& [section, engine] : object->engineResults())
            result.push_back(section);
        return result;
    }

    // Members are destroyed in reverse order: the manager goes first, while the log capture and
    // both directories still exist.
    VeltraTesting::TempRoot root;
    VeltraTesting::TempDir files;
    // Both loggers are captured into one list, so a message the manager writes to both counts as
    // 2.
    ServerTest::LogLines log{{"vlavserver.EngineManager", "vlavserver.scanEngine.EngineManager"}};
    EngineManager manager;
};

using Sections = std::list<ScanProfile::EngineSection>;

TEST_F(Engines, StartsQueriesAndStopsBothSections)
{
    // TestClean = false is set for A alone, so the memory clean-up below fails for "all" and
    // succeeds for B.
    configure(bothEngines("EngineA.TestClean = false\nEngineA.TestLastUpdate = 2026-12-01T06:00:00Z\n"));
    // A manager that has not been started yet counts as busy and not ready; a completed start
    // turns both around.
    EXPECT_TRUE(manager.busy());
    EXPECT_FALSE(manager.ready());
    ASSERT_TRUE(manager.initEngines(ScanProfile::all));
    EXPECT_FALSE(manager.busy());
    EXPECT_TRUE(manager.ready());
    EXPECT_EQ(manager.initializedEngines(), (Sections{ScanProfile::EngineA, ScanProfile::EngineB}));
    EXPECT_EQ(manager.EngineWrapperCount(), 2u);
    EXPECT_TRUE(log.contains("Loading plugin for section: EngineA"));
    EXPECT_TRUE(log.contains("Plugin: " + TestEngine));
    EXPECT_TRUE(log.contains("Engines loaded: 2"));
    EXPECT_TRUE(log.contains("Engines successfully initialized: 2"));
    EXPECT_TRUE(log.contains("The scan cache is not available. Skipping cache clearing."));

    EXPECT_EQ(manager.name(ScanProfile::all), "NameA\nNameB");
    EXPECT_EQ(manager.name(ScanProfile::EngineB), "NameB");
    EXPECT_EQ(manager.name(ScanProfile::unknown), "");
    EXPECT_EQ(manager.database(ScanProfile::all), "/db/a\n/db/b");
    EXPECT_EQ(manager.baseInfo(ScanProfile::all), "Base : EngineA\n\nBase : EngineB\n\n");
    EXPECT_EQ(manager.coreInfo(ScanProfile::EngineA),
              "Engine : NameA\nLastUpdate : 2026-12-01T06:00:00Z\n\n");
    // The plug-in hands out the scripted text "2026-12-01T06:00:00Z", and the manager has to turn
    // it into epoch seconds.
    EXPECT_EQ(manager.lastSigUpdate(ScanProfile::EngineA),
              Poco::DateTime(2026, 12, 1, 6, 0, 0).timestamp().epochTime());
    EXPECT_EQ(manager.lastSigUpdate(ScanProfile::EngineB), 0); // empty "LastUpdate"
    EXPECT_FALSE(manager.cleanEngineMemory(ScanProfile::all));
    EXPECT_TRUE(manager.cleanEngineMemory(ScanProfile::EngineB));
    EXPECT_TRUE(manager.updateEngines(ScanProfile::EngineB));
    // An update takes a single section. With "all" it returns false although both plug-ins would
    // report success, TestUpdate being true by default.
    EXPECT_FALSE(manager.updateEngines(ScanProfile::all));
    EXPECT_TRUE(log.contains("Failed to load engine with ID 2"));

    // Starting a section that is up loads nothing again.
    log.clear();
    EXPECT_TRUE(manager.initEngines(ScanProfile::EngineA));
    EXPECT_FALSE(log.contains("Loading plugin for section: EngineA"));
    EXPECT_EQ(manager.EngineWrapperCount(), 2u);

    EXPECT_TRUE(manager.stopEngines(ScanProfile::EngineA));
    EXPECT_TRUE(log.contains("Engine stopped: EngineA"));
    EXPECT_EQ(manager.initializedEngines(), Sections{ScanProfile::EngineB});
    // A stopped section answers 0, the same value as a section whose "LastUpdate" is empty.
    EXPECT_EQ(manager.lastSigUpdate(ScanProfile::EngineA), 0);
    // Cleared so that the line of the first stop cannot satisfy the check below: stopping a
    // section that is already down succeeds and logs no stop.
    log.clear();
    EXPECT_TRUE(manager.stopEngines(ScanProfile::EngineA));
    EXPECT_FALSE(log.contains("Engine stopped: EngineA"));
    EXPECT_TRUE(manager.stopEngines(ScanProfile::all));
    EXPECT_EQ(manager.EngineWrapperCount(), 0u);
    EXPECT_EQ(manager.name(ScanProfile::all), "");
}

// The result is false when an asked section fails to load or start, while a section without a
// library path is passed over and does not spoil it. The loaded count and the started list are
// checked apart: with EngineB.TestInit = false two wrappers exist, yet only EngineA is listed as
// initialized.
TEST_F(Engines, LoadingOutcomesByConfiguration)
{
    struct Case {
        const char* what;
        std::string ini;
        ScanProfile::EngineSection section;
        bool result;
        std::size_t loaded;
        Sections initialized;
        std::vector<std::string> logs;
    } cases[] = {
        {"no library path for A", "EngineA.TestName = x\nEngineB.LibPath = " + TestEngine + "\n", ScanProfile::all,
         true, 1, {ScanProfile::EngineB}, {"Section EngineA does not contain a library path. Skipping."}},
        {"library missing", "EngineA.LibPath = /no/such/plugin.so\n", ScanProfile::all, false, 0, {},
         {"No scan engines could found or successfully loaded!"}},
        {"not a plug-in", "EngineA.LibPath = " + std::string(VLAV_LIBRARY_PATH) + "\n", ScanProfile::all, false, 0,
         {}, {}},
        {"B fails to start", bothEngines("EngineB.TestInit = false\n"), ScanProfile::all, false, 2,
         {ScanProfile::EngineA}, {}},
        {"no section named", bothEngines(), ScanProfile::unknown, false, 0, {}, {}},
        {"only A asked", bothEngines(), ScanProfile::EngineA, true, 1, {ScanProfile::EngineA}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        configure(c.ini);
        log.clear();
        EXPECT_EQ(manager.initEngines(c.section), c.result);
        EXPECT_EQ(manager.EngineWrapperCount(), c.loaded);
        EXPECT_EQ(manager.initializedEngines(), c.initialized);
        // A failed start has to end the busy state too, or a manager would stay busy after a bad
        // profile.
        EXPECT_FALSE(manager.busy());
        for (const auto& line : c.logs)
            EXPECT_TRUE(log.contains(line)) << line;
        // Unloads what this case loaded, so that the next case's count starts from zero.
        manager.stopEngines(ScanProfile::all);
    }
    // A library that cannot be loaded is reported on both logs.
    configure("EngineA.LibPath = /no/such/plugin.so\n");
    log.clear();
    manager.initEngines(ScanProfile::all);
    EXPECT_EQ(log.countStartingWith("Could not load engine library \"/no/such/plugin.so\": "), 2u);
}

// A plug-in whose initCore() returned false stays loaded, and a later start of its section runs it
// again with the profile as it is then, while EngineA stays up throughout.
TEST_F(Engines, AFailedStartIsRetriedByTheNextStart)
{
    configure(bothEngines("EngineB.TestInit = false\n"));
    EXPECT_FALSE(manager.initEngines(ScanProfile::all));
    EXPECT_EQ(manager.initializedEngines(), Sections{ScanProfile::EngineA});
    EXPECT_EQ(manager.EngineWrapperCount(), 2u);
    EXPECT_EQ(manager.name(ScanProfile::all), "NameA\nNameB"); // B is loaded though not started
    EXPECT_EQ(manager.coreInfo(ScanProfile::EngineB), "");
    configure(bothEngines());
    EXPECT_TRUE(manager.initEngines(ScanProfile::EngineB));
    EXPECT_EQ(manager.initializedEngines(), (Sections{ScanProfile::EngineA, ScanProfile::EngineB}));
}

TEST_F(Engines, ScanOutcomesFollowTheProfileAndTheEngines)
{
    const std::string eicar = VeltraTesting::EicarString();
    // A file's state comes from the engines that finished. If A throws and B finds nothing the
    // answer is OK with B as the only reporter; if no asked engine finishes, it is ERROR with no
    // reporter. With the default profile the first detection ends the scan, so for the EICAR file
    // B is asked only when StopOnFound is false.
    struct Case {
        const char* what;
        std::string profile; // extra shared-profile lines
        std::string content;
        State state;
        std::vector<std::string> reporters;
    } cases[] = {
        {"clean, both engines", "", "clean", State::OK, {"EngineA", "EngineB"}},
        {"stop on found: B not asked", "", eicar, State::INFECTED, {"EngineA"}},
        {"no stop on found", "common.StopOnFound = false\n", eicar, State::INFECTED, {"EngineA", "EngineB"}},
        {"A throws, B decides", "", "VLTEST-THROW-EngineA", State::OK, {"EngineB"}},
        {"both throw", "", "VLTEST-THROW-ALL", State::ERROR, {}},
        {"only asked engine throws", "common.Engines = EngineA\n", "VLTEST-THROW-EngineA", State::ERROR, {}},
        {"only B asked", "common.Engines = EngineB\n", "clean", State::OK, {"EngineB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        configure(bothEngines(c.profile));
        ASSERT_TRUE(manager.initEngines(ScanProfile::all));
        log.clear();
        const std::string path = file("f", c.content);
        auto object = scan(path);
        EXPECT_EQ(object->state(), c.state);
        EXPECT_EQ(reporters(object), c.reporters);
        // The message names the engine, so only A's failures are counted. One failure gives 2,
        // once per captured logger; "VLTEST-THROW-ALL" makes B fail as well, but that line carries
        // NameB and adds nothing.
        EXPECT_EQ(log.count("Scanning of file \"" + path + "\" failed with an unknown exception (NameA)."),
                  c.content.find("THROW-EngineA") != std::string::npos || c.content.find("THROW-ALL") != std::string::npos
                      ? 2u
                      : 0u);
        // The next case writes a new profile, which the plug-ins read when they start.
        manager.stopEngines(ScanProfile::all);
    }
}

// Tells apart two ways of getting no result: the asked engine is not loaded (SKIP), or it is
// loaded but not started (ERROR). Neither may come out as OK.
TEST_F(Engines, AFileNoAskedEngineScannedIsNeverClean)
{
    const std::string path = file("f", "clean");
    // The profile asks for B, which is not loaded at all: skipped.
    configure("EngineA.LibPath = " + TestEngine + "\ncommon.Engines = EngineB\n");
    ASSERT_TRUE(manager.initEngines(ScanProfile::all));
    log.clear();
    EXPECT_EQ(scan(path)->state(), State::SKIP);
    EXPECT_TRUE(log.contains("Scanning file \"" + path + "\"."));
    manager.stopEngines(ScanProfile::all);
    // B is loaded but did not start: an error, not a clean answer.
    configure(bothEngines("EngineB.TestInit = false\ncommon.Engines = EngineB\n"));
    // The result is not checked because this start fails by design: EngineB refuses to initialize.
    manager.initEngines(ScanProfile::all);
    EXPECT_EQ(scan(path)->state(), State::ERROR);
}

// A FIFO a held scan waits on: the scan is inside its engine once open() returns here,
// and goes on when release() closes the writing end.
class Hold {
public:
    // mkfifo() fails if the path exists, so each Hold needs a path of its own.
    explicit Hold(const std::string& path) : m_path(path) { EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0); }
    ~Hold() { release(); }
    // Opening a FIFO for writing blocks until a reader opens it, and the reader here is the
    // plug-in inside its scan. The descriptor stays open, so the plug-in's read finds no end of
    // file yet.
    void waitUntilHeld() { m_fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC); }
    // Closing the last writing end gives the reader its end of file. It has an effect only after
    // waitUntilHeld(); setting the descriptor to -1 makes a second call, such as the destructor's,
    // do nothing.
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

// An abort reaches the scans running when it is given, and none that starts after it: an
// idle abort never spoils the next scan.
TEST_F(Engines, AnAbortStopsOnlyTheScansRunningAtThatMoment)
{
    configure(bothEngines("common.Engines = EngineA\n"));
    ASSERT_TRUE(manager.initEngines(ScanProfile::all));
    Hold hold(files / "fifo");
    std::shared_ptr<ObjectContainer> running;
    // The plug-in takes everything after the colon up to the end of the file as the FIFO's path,
    // so no line break may follow it.
    std::thread scanner([&] { running = scan(file("held", "VLTEST-HOLD-EngineA:" + (files / "fifo"))); });
    hold.waitUntilHeld();
    manager.abortArchiveScan();
    // Runs to its end on this thread while the first scan is still held, so the abort given just
    // before has to be kept from it.
    auto later = scan(file("infected", VeltraTesting::EicarString()));
    EXPECT_EQ(later->state(), State::INFECTED) << "started after the abort";
    // Asked on the test's own thread, which has no aborted scan running.
    EXPECT_FALSE(AScanEngine::isSODArchiveScanAborted());
    hold.release();
    // Joining comes before any use of running, which the scanner thread assigns when its scan
    // returns.
    scanner.join();
    // The held file has no EICAR string, so the one result can only be the "Aborted" entry the
    // plug-in adds when it sees the flag after its wait.
    ASSERT_EQ(running->count(), 1u);
    EXPECT_EQ(running->at(0).virus(), "Aborted") << "running when the abort came";
}

// A scan waiting inside an engine (for its file, for a remote client) holds no lock: the
// other engine can be stopped and started, information is answered and other scans go
// on. Stopping the held engine waits for the scan to end, then stops it.
TEST_F(Engines, AWaitingScanHoldsBackNothingButTheStopOfItsEngine)
{
    configure(bothEngines("common.Engines = EngineA\n"));
    ASSERT_TRUE(manager.initEngines(ScanProfile::all));
    Hold hold(files / "fifo");
    std::shared_ptr<ObjectContainer> held;
    std::thread scanner([&] { held = scan(file("held", "VLTEST-HOLD-EngineA:" + (files / "fifo"))); });
    hold.waitUntilHeld();

    // The first scan is still inside EngineA during the next four calls. If it held a lock they
    // need, the test would hang here, since release() comes later.
    EXPECT_TRUE(manager.stopEngines(ScanProfile::EngineB));
    EXPECT_TRUE(manager.initEngines(ScanProfile::EngineB));
    EXPECT_EQ(manager.name(ScanProfile::all), "NameA\nNameB");
    // This scan uses EngineA, the very engine the held scan is in.
    EXPECT_EQ(scan(file("clean", "clean"))->state(), State::OK);

    std::atomic<bool> stopped{false};
    // The stop has its own thread because it cannot return before the held scan ends, and this
    // thread has to release that scan. Both orders of release and stop must end with the scan
    // finished and EngineA down.
    std::thread stopper([&] {
        manager.stopEngines(ScanProfile::EngineA);
        stopped = true;
    });
    hold.release();
    stopper.join();
    scanner.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(held->state(), State::OK) << "the held scan ended with its engine";
    EXPECT_EQ(manager.initializedEngines(), Sections{ScanProfile::EngineB});
    EXPECT_TRUE(log.contains("Engine stopped: EngineA"));
}

// A remote client as a stop sees it: answering or silent, as the test says. Cutting its
// connection ends the held scan, as a real engine's read of the client fails then.
class RemoteClient : public ServerTest::CountingSocket {
public:
    explicit RemoteClient(Hold& hold) : m_hold(hold) {}
    bool PeerSilent() override { return silent; }
    // Called by the manager's stop on another thread than the test's, which is why the flags are
    // atomic. Releasing the FIFO lets the plug-in's read end, and with it the scan.
    void Cancel() override
    {
        cut = true;
        m_hold.release();
    }

    std::atomic<bool> silent{false};
    std::atomic<bool> cut{false};

private:
    // Only a reference: the Hold has to outlive the client, so the test declares it first.
    Hold& m_hold;
};

// A stop (the update tool restarts the engines after every update) lets a remote scan
// whose client answers run to its end. Cut off is only one whose client has been silent
// for its read time-out, and one still running when the stop's time is up.
TEST_F(Engines, AStopCutsOffOnlyRemoteScansWhoseClientIsSilentOrThatOutlastIt)
{
    using namespace std::chrono_literals;
    // The first two cases keep the normal limit, so only the client's silence decides. The third
    // has a client that answers and a limit of 300 ms, so the elapsed time is the one reason left
    // for the cut.
    struct Case {
        const char* label;
        bool silent;
        std::chrono::milliseconds limit;
        std::string cutLine; // empty: not cut
    } cases[] = {
        {"client answers", false, EngineManager::StopLimit, ""},
        {"client silent", true, EngineManager::StopLimit,
         "Remote scan of client \"local\" cut off to stop engine EngineA: the client has been silent for its read "
         "time-out"},
        {"still running when the time is up", false, 300ms,
         "Remote scan of client \"local\" cut off to stop engine EngineA: still running when the stop's time was up"},
    };
    configure(bothEngines("common.Engines = EngineA\n"));
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        log.clear();
        // The limit is a constructor argument, so each case makes its own manager; the fixture's
        // stays unstarted.
        EngineManager stopping(c.limit, 5ms);
        ASSERT_TRUE(stopping.initEngines(ScanProfile::all));
        // Numbered names, fifo1 to fifo3, because mkfifo() refuses a path that exists and the
        // directory is shared by all the cases.
        const std::string fifo = files / ("fifo" + std::to_string(++round));
        Hold hold(fifo);
        auto client = std::make_shared<RemoteClient>(hold);
        client->silent = c.silent;
        auto object = std::make_shared<ObjectContainer>(file("remote" + std::to_string(round), "VLTEST-HOLD-EngineA:" + fifo));
        std::thread scanner([&] {
            CacheKey key;
            stopping.scanFileNetworkIO(object, defaultProfile(), client, key);
        });
        hold.waitUntilHeld();
        // Runs beside the test so that the wait of the stop can be observed from here.
        auto stopped = std::async(std::launch::async, [&] { return stopping.stopEngines(ScanProfile::EngineA); });
        if (c.cutLine.empty()) {
            // The bound of 30 seconds turns a stop that does not begin into a failed check instead
            // of an endless loop.
            const auto bound = std::chrono::steady_clock::now() + 30s;
            // busy() turns true once the stop is under way. Releasing the scan earlier could let
            // it end before the stop had anything to wait for.
            while (!stopping.busy() && std::chrono::steady_clock::now() < bound)
                std::this_thread::sleep_for(1ms);
            ASSERT_TRUE(stopping.busy()) << "the stop began";
            EXPECT_EQ(stopped.wait_for(0s), std::future_status::timeout) << "the stop waits for the scan";
            hold.release(); // the scan reaches its end
        }
        // In the two cut cases nothing here releases the FIFO, so the stop can become ready only
        // through the client's Cancel().
        ASSERT_EQ(stopped.wait_for(30s), std::future_status::ready);
        scanner.join();
        EXPECT_EQ(client->cut, !c.cutLine.empty());
        EXPECT_EQ(log.countStartingWith("Remote scan of client"), c.cutLine.empty() ? 0u : 1u);
        if (!c.cutLine.empty()) {
            EXPECT_TRUE(log.contains(c.cutLine));
        }
        EXPECT_TRUE(log.contains("Engine stopped: EngineA"));
        // EngineB is still up in this manager, since the stop above named EngineA alone.
        stopping.stopEngines(ScanProfile::all);
    }
}

// Differs from a local scan, where B still decides after A threw: over a connection the first
// failure ends the scan, so B records no result and the state is ERROR.
TEST_F(Engines, NetworkScanStopsAtTheFirstFailure)
{
    configure(bothEngines());
    ASSERT_TRUE(manager.initEngines(ScanProfile::all));
    auto object = std::make_shared<ObjectContainer>(file("f", "VLTEST-THROW-EngineA"));
    CacheKey key;
    manager.scanFileNetworkIO(object, defaultProfile(), std::make_shared<ServerTest::CountingSocket>(), key);
    EXPECT_TRUE(log.contains("FileIO scan failed with an unknown exception."));
    EXPECT_TRUE(object->engineResults().empty());
    EXPECT_EQ(object->state(), State::ERROR);

    auto clean = std::make_shared<ObjectContainer>(file("g", "clean"));
    // No connection is needed here, because the plug-in ignores the socket and reads the file by
    // its path.
    manager.scanFileNetworkIO(clean, defaultProfile(), nullptr, key);
    EXPECT_EQ(clean->state(), State::OK);
    EXPECT_EQ(reporters(clean), (std::vector<std::string>{"EngineA", "EngineB"}));
}

// Starting the engines builds a filter list for each existing profile, so "named" is created
// first. A changed profile loses its list, and the next pre-check makes a new one.
TEST_F(Engines, FilterListsPerProfile)
{
    configure(bothEngines("common.MaxFileSize = 4\n"));
    ASSERT_TRUE(ProfileManager::instance().create("named"));
    ASSERT_TRUE(manager.initEngines(ScanProfile::all));
    auto named = ProfileManager::instance().profile("named");
    EXPECT_TRUE(manager.filterList(defaultProfile()));
    EXPECT_TRUE(manager.filterList(named));

    // The limit is inclusive: with MaxFileSize = 4 the four bytes "1234" pass and the five bytes
    // "12345" are skipped.
    auto small = std::make_shared<ObjectContainer>(file("small", "1234"));
    manager.scanFilePreCheck(small, defaultProfile());
    EXPECT_EQ(small->state(), State::OK);
    EXPECT_EQ(small->fileLength(), 4u);
    auto big = std::make_shared<ObjectContainer>(file("big", "12345"));
    manager.scanFilePreCheck(big, defaultProfile());
    EXPECT_EQ(big->state(), State::SKIP);
    // A directory is skipped whatever its size.
    auto folder = std::make_shared<ObjectContainer>(files.path());
    manager.scanFilePreCheck(folder, defaultProfile());
    EXPECT_EQ(folder->state(), State::SKIP);

    manager.slot_profileChanged(named, true);
    EXPECT_FALSE(manager.filterList(named));
    // A profile without a list gets one on first use.
    auto other = std::make_shared<ObjectContainer>(file("other", "1"));
    manager.scanFilePreCheck(other, named);
    EXPECT_TRUE(manager.filterList(named));
    // The profile manager is a singleton that outlives the fixture, so the extra profile has to be
    // taken out again.
    ProfileManager::instance().remove("named");
}

// The steps gathered at one start survive a restart under a profile that no longer asks for them,
// so the later scan still computes an MD5 sum.
TEST_F(Engines, PreScanStepsOnlyGrow)
{
    configure(bothEngines("common.MD5Sum = true\ncommon.TimeStamp = true\ncommon.TimeStampFormat = %Y\n"));
    ASSERT_TRUE(manager.initEngines(ScanProfile::all));
    auto steps = manager.preScanSteps();
    EXPECT_EQ(steps.steps().size(), 2u);
    EXPECT_EQ(steps.timeStampFormat(), "%Y");
    configure(bothEngines());
    ASSERT_TRUE(manager.restartEngines(""));
    EXPECT_EQ(manager.preScanSteps().steps().size(), 2u);
    auto object = scan(file("f", VeltraTesting::EicarString()));
    // An MD5 sum has 16 bytes, written as 32 hex digits; an empty string would mean that the step
    // did not run.
    EXPECT_EQ(object->md5().size(), 32u);
}

// On-access requests share a scan only when they name the same path and opened the same
// file there: another file now at the path, or the same file under another name, waits for
// no answer of another scan.
TEST_F(Engines, OnAccessRequestsForOneFileShareOneAnswer)
{
    // The key is path, device and inode, and two requests share a scan only if all three are
    // equal. Each entry below changes exactly one of them.
    const EngineManager::SharedScanKey file{"/a/File", 8, 100};
    const EngineManager::SharedScanKey others[] = {
        {"/a/file", 8, 100}, // case matters
        {"/a/File", 8, 101}, // another file now at the path
        {"/a/File", 9, 100}, // the same inode number on another device
        {"/b/link", 8, 100}, // the same file under another name
    };
    auto first = std::make_shared<ServerTest::CountingSocket>();
    auto second = std::make_shared<ServerTest::CountingSocket>();
    // False tells the caller to do the scan itself, but its connection is registered all the same.
    // That is why two are waiting below, and why the first gets its answer through SendAnswers()
    // as well.
    EXPECT_FALSE(manager.IsAlreadyScanning(file, first));
    EXPECT_TRUE(manager.IsAlreadyScanning(file, second));
    std::vector<std::shared_ptr<ServerTest::CountingSocket>> alone;
    for (const auto& other : others) {
        alone.push_back(std::make_shared<ServerTest::CountingSocket>());
        EXPECT_FALSE(manager.IsAlreadyScanning(other, alone.back())) << other.path << " " << other.inode;
    }
    EXPECT_EQ(manager.WaitingCount(file), 2u);
    // Answers every connection waiting under this key and empties its list; the other four keys
    // keep one waiting connection each.
    manager.SendAnswers(file, "OK");
    EXPECT_EQ(first->replies, std::vector<std::string>{"OK"});
    EXPECT_EQ(second->replies, std::vector<std::string>{"OK"});
    EXPECT_EQ(manager.WaitingCount(file), 0u);
    for (std::size_t i = 0; i < alone.size(); ++i) {
        EXPECT_TRUE(alone[i]->replies.empty()) << i;
        EXPECT_EQ(manager.WaitingCount(others[i]), 1u) << i;
        manager.SendAnswers(others[i], "SKIP");
        EXPECT_EQ(alone[i]->replies, std::vector<std::string>{"SKIP"}) << i;
    }
}

TEST_F(Engines, BootSectorOfAnInactiveProfileIsSkipped)
{
    // The engines start even though the profile is disabled. The scan is what gets skipped, and it
    // still returns an object with the boot sector's name.
    configure(bothEngines("common.Enabled = false\n"));
    ASSERT_TRUE(manager.initEngines(ScanProfile::all));
    auto boot = manager.scanBootSector(defaultProfile());
    EXPECT_EQ(boot->filePath(), "#BootSector");
    EXPECT_EQ(boot->state(), State::SKIP);
    // Writing the profile is enough: the engines keep running, and the default profile fetched for
    // the next scan is enabled again.
    configure(bothEngines());
    EXPECT_EQ(manager.scanBootSector(defaultProfile())->state(), State::OK);
}

TEST_F(Engines, BootSectorKeepsEveryEnginesDetection)
{
    // Results of both engines add up. A clean answer or a failure of the second engine must
    // neither remove the first one's detection nor turn INFECTED into OK or ERROR.
    struct Case {
        const char* name;
        const char* bootA;
        const char* bootB;
        State state;
        std::vector<std::string> detections;
    } cases[] = {
        {"both clean", "clean", "clean", State::OK, {}},
        {"first infected, second clean", "infected", "clean", State::INFECTED, {"Boot-Test-EngineA"}},
        {"first clean, second infected", "clean", "infected", State::INFECTED, {"Boot-Test-EngineB"}},
        {"both infected", "infected", "infected", State::INFECTED, {"Boot-Test-EngineA", "Boot-Test-EngineB"}},
        {"first infected, second fails", "infected", "throw", State::INFECTED, {"Boot-Test-EngineA"}},
    };
    for (const Case& c : cases) {
        // Every engine is asked: the scan does not stop at the first detection.
        configure(bothEngines(std::string("common.StopOnFound = false\nEngineA.TestBoot = ") + c.bootA +
                              "\nEngineB.TestBoot = " + c.bootB + "\n"));
        ASSERT_TRUE(manager.initEngines(ScanProfile::all)) << c.name;
        auto boot = manager.scanBootSector(defaultProfile());
        EXPECT_EQ(boot->state(), c.state) << c.name;
        std::vector<std::string> detections;
        // Entries stand in the order the engines were asked, so with both infected EngineA's
        // detection comes first.
        for (std::size_t i = 0; i < boot->count(); ++i)
            detections.push_back(boot->at(i).virus());
        EXPECT_EQ(detections, c.detections) << c.name;
        // The plug-in reads TestBoot in initCore(), so the engines have to go down for the next
        // case's values to take effect.
        manager.stopEngines(ScanProfile::all);
    }
}

} // namespace
