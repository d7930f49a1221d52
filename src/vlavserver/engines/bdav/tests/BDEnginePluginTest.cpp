// The plug-in as the scan server uses it: loaded with the class loader, started
// over a signature folder that holds the stand-in core.
#include "BDTestSupport.h"

#include "scancache/CacheKey.h"
#include "vlavcommon/ObjectContainer.h"
#include "vlavcommon/ScanProfile.h"
#include "vlengine/AScanEngine.h"

#include <Poco/ClassLoader.h>
#include <Poco/Exception.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

using VELTRA::AScanEngine;
using VELTRA::CacheKey;
using VELTRA::ObjectContainer;
using VELTRA::ScanProfile;
using State = ObjectContainer::ScanResult::State;
using BDTest::writeFile;

// Captured by the fixture, and again by tests that need a separate log for each table row.
const std::vector<std::string> Loggers = {"vlavserver.BDEngine", "vlavserver.AScanEngine", "vlavserver.BDAVHandlePool",
                                          "vlavserver.BDHandleWrapper", "iobasescan.FileIOHandler"};

// Ties the engine's life to that of its library: while the engine exists, the library holding its
// code must stay loaded.
class LoadedPlugin {
public:
    LoadedPlugin()
    {
        m_loader.loadLibrary(VLBDENGINE_PLUGIN_PATH);
        // The loader gives out a new object that the caller owns; the unique_ptr takes it over.
        engine.reset(m_loader.create("VELTRA::BDEngine"));
    }
    // The order matters: stop the core, destroy the engine, then unload. The engine's destructor
    // is code in the library, so unloading first would leave the call without its code.
    ~LoadedPlugin()
    {
        // An engine whose start failed is not stopped here; tests that make a start fail call
        // uninitCore themselves.
        if (engine && engine->isInitialized())
            engine->uninitCore();
        engine.reset();
        m_loader.unloadLibrary(VLBDENGINE_PLUGIN_PATH);
    }
    // Emptied in the destructor's body. Left to member destruction it would go after the loader,
    // since members are destroyed in reverse order.
    std::unique_ptr<AScanEngine> engine;

private:
    Poco::ClassLoader<AScanEngine> m_loader;
};

// Tests call start for the usual case, or build folder and plugin themselves when the start is
// meant to fail.
class BDPlugin : public ::testing::Test {
protected:
    // The text given sets up the core's behaviour, such as MaxInstances. A failed ASSERT in here
    // leaves only this helper, and the calling test goes on.
    void start(const std::string& coreIni = {})
    {
        // make_unique alone would build the new folder before the assignment drops the old one, so
        // two roots would exist for a moment.
        folder.reset(); // one temporary root at a time
        folder = std::make_unique<BDTest::SignatureFolder>(coreIni);
        plugin = std::make_unique<LoadedPlugin>();
        ASSERT_TRUE(plugin->engine->initCore(ScanProfile::EngineA));
        ASSERT_TRUE(plugin->engine->isInitialized());
    }
    // Stops the engine and unloads the library while the folder, the log capture and the profile
    // still exist; the profile is declared last and would otherwise go first.
    void TearDown() override { plugin.reset(); }
    // Valid only once plugin is set, by start or by the test itself; the pointer is not checked.
    AScanEngine& engine() { return *plugin->engine; }

    // Writing the same name again replaces the content, which the repair test relies on to restore
    // a file emptied in the pass before.
    std::string file(const std::string& name, const std::string& content)
    {
        const std::string path = scratch / name;
        writeFile(path, content);
        return path;
    }

    BDTest::CacheApplication app; // first: an application object resets every logger's channel
    BDTest::LogCapture log{Loggers};
    // Scanned files live apart from the signature folder, so they stay when a test replaces that
    // folder.
    VeltraTesting::TempDir scratch;
    std::unique_ptr<BDTest::SignatureFolder> folder;
    std::unique_ptr<LoadedPlugin> plugin;
    Poco::SharedPtr<ScanProfile> profile{new ScanProfile};
};

// Has nothing to do with AScanEngine, so a loader for it must find no manifest it can use in the
// plug-in.
struct ForeignBase {
    virtual ~ForeignBase() = default;
};

TEST_F(BDPlugin, ManifestOffersTheEngineClassOnlyForEngines)
{
    Poco::ClassLoader<AScanEngine> loader;
    loader.loadLibrary(VLBDENGINE_PLUGIN_PATH);
    ASSERT_NE(loader.findClass("VELTRA::BDEngine"), nullptr);
    // Looked for before any engine is created: loading the library is enough to have the build
    // date logged.
    EXPECT_TRUE(log.channel().contains("BD engine library build date: [", Poco::Message::PRIO_INFORMATION));
    loader.unloadLibrary(VLBDENGINE_PLUGIN_PATH);

    Poco::ClassLoader<ForeignBase> foreign;
    // Poco's loader asks the library for a manifest of its own base class and throws when the
    // library's manifest is for another one.
    EXPECT_THROW(foreign.loadLibrary(VLBDENGINE_PLUGIN_PATH), Poco::LibraryLoadException);
}

enum class Mode { Path, LocalIO };

// One file content with the way it is scanned and the expected outcome. The label is also used as
// test name.
struct ScanCase {
    const char* label;
    std::string content;
    Mode mode;
    bool detectPup;
    State expected;
    // In the order the core reports them. An ignored PUP is listed too, so a case can expect
    // State::OK and still name a virus.
    std::vector<std::string> viruses;
};

// GoogleTest finds this by argument lookup and prints the label in place of a dump of the struct's
// bytes.
void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.label;
}

std::vector<ScanCase> scanCases()
{
    const std::string eicar = VeltraTesting::EicarString();
    return {
        {"cleanByPath", std::string(9000, 'c'), Mode::Path, true, State::OK, {}},
        {"cleanLocal", std::string(9000, 'c'), Mode::LocalIO, true, State::OK, {}},
        {"eicarByPath", eicar, Mode::Path, true, State::INFECTED, {"EICAR-Test-File"}},
        {"eicarLocal", std::string(5000, 'x') + eicar, Mode::LocalIO, true, State::INFECTED, {"EICAR-Test-File"}},
        {"suspiciousLocal", "..VLTEST-SUSP..", Mode::LocalIO, true, State::SUSPICIOUS, {"VLTEST-SUSP"}},
        {"pupDetected", "..VLTEST-PUP..", Mode::LocalIO, true, State::INFECTED, {"VLTEST-PUP"}},
        {"pupIgnored", "..VLTEST-PUP..", Mode::LocalIO, false, State::OK, {"VLTEST-PUP"}},
        {"pupIgnoredByPath", "..VLTEST-PUP..", Mode::Path, false, State::OK, {"VLTEST-PUP"}},
        // An ignored PUP takes nothing back from a detection made before it.
        {"pupIgnoredAfterEicar", eicar + " VLTEST-PUP", Mode::LocalIO, false, State::INFECTED,
         {"EICAR-Test-File", "VLTEST-PUP"}},
        {"pupIgnoredAfterSuspicious", "VLTEST-SUSP VLTEST-PUP", Mode::LocalIO, false, State::SUSPICIOUS,
         {"VLTEST-SUSP", "VLTEST-PUP"}},
    };
}

// Adds the case parameter to the plug-in fixture, so each case gets its own engine, folder and
// log.
class BDPluginScan : public BDPlugin, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(BDPluginScan, RecordsTheCoresFindings)
{
    const ScanCase& c = GetParam();
    start();
    // The option is written only to switch it off. Cases that expect a PUP to be detected
    // therefore also check that detection is the profile's default.
    if (!c.detectPup) {
        ASSERT_TRUE(profile->setValue("common.DetectPUP", "false"));
    }
    const std::string path = file("object", c.content);
    auto object = std::make_shared<ObjectContainer>(path);
    CacheKey key;
    if (c.mode == Mode::Path)
        engine().scanFilePath(object, profile);
    else
        engine().scanFileLocalIO(object, profile, key);

    EXPECT_EQ(object->state(), c.expected);
    // An ASSERT, because the loop below indexes the findings by the expected count.
    ASSERT_EQ(object->count(), c.viruses.size());
    for (size_t i = 0; i < c.viruses.size(); ++i) {
        EXPECT_EQ(object->at(i).virus(), c.viruses[i]);
        EXPECT_EQ(object->at(i).name(), path);
        EXPECT_EQ(object->at(i).engine(), "EngineA");
    }
    // Even with no finding the engine leaves one result, stored under its section EngineA but
    // carrying the engine's own name.
    if (c.viruses.empty()) {
        ASSERT_EQ(object->EngineResultCount(), 1u);
        EXPECT_EQ(object->engineResults().at("EngineA").EngineName(), "BDEngine");
    }
    // Compares two booleans: the message must be there when detection is off and absent when it is
    // on. This holds because every case with detection off contains the PUP marker.
    EXPECT_EQ(log.channel().contains("Potentially unwanted program (PUP): VLTEST-PUP ignored!",
                                     Poco::Message::PRIO_INFORMATION),
              !c.detectPup);
    if (c.mode == Mode::LocalIO) {
        EXPECT_EQ(key.digest.size(), 32u);
        // The first block starts at 0 and has at most 4096 bytes: 9000 bytes of content give (0,
        // 4096), while the 15 bytes of "..VLTEST-SUSP.." give (0, 15).
        EXPECT_EQ(key.chunks.front(), std::make_pair(0, static_cast<int>(std::min<size_t>(c.content.size(), 4096))));
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the labels of the cases must keep to that.
INSTANTIATE_TEST_SUITE_P(Findings, BDPluginScan, ::testing::ValuesIn(scanCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Both ways of scanning must end in ERROR for a missing file, but they log it differently, and the
// local one must leave no blocks in the key.
TEST_F(BDPlugin, UnreadableFilesGiveErrors)
{
    start();
    const std::string missing = scratch / "missing";
    auto byPath = std::make_shared<ObjectContainer>(missing);
    engine().scanFilePath(byPath, profile);
    EXPECT_EQ(byPath->state(), State::ERROR);
    // Only the start of the line is compared; the return code after it is left open.
    EXPECT_TRUE(log.contains("BD engine returned an error for file \"" + missing + "\" with return code: "));

    auto local = std::make_shared<ObjectContainer>(missing);
    CacheKey key;
    engine().scanFileLocalIO(local, profile, key);
    EXPECT_EQ(local->state(), State::ERROR);
    EXPECT_TRUE(log.channel().contains("Cannot open file '" + missing + "', Full Disk Access granted?",
                                       Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(log.contains("Error name: BDEngine while scanning: " + missing + " with return code: 00C000001D"));
    EXPECT_TRUE(key.chunks.empty());
}

// A repair changes the file the scan server opened, and only when the key says that the
// peer who asked may write it; otherwise the detection is reported as it is. A repaired
// file leaves nothing for the cache to remember.
TEST_F(BDPlugin, DisinfectionChangesOnlyAFileThePeerMayWrite)
{
    start();
    ASSERT_TRUE(profile->setValue("EngineA.Disinfect", "true"));
    struct Case {
        const char* label;
        bool withDescriptor;
        // Counts only together with a descriptor: the third row has false here and the file is
        // still cured.
        bool mayModify;
        State expected;
        bool emptied;
    } cases[] = {
        {"the server's descriptor, the peer may write", true, true, State::CURED, true},
        {"the server's descriptor, the peer may not write", true, false, State::INFECTED, false},
        {"no descriptor (not the scan server)", false, false, State::CURED, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string content = "head " + VeltraTesting::EicarString();
        // Written anew in each pass, since a repair in the pass before has emptied the file.
        const std::string path = file("object", content);
        auto object = std::make_shared<ObjectContainer>(path);
        CacheKey key;
        // Reading rights are enough here: a handler given a descriptor gets its writable one by
        // opening the same file again through /proc/self/fd, so the file must be writable for this
        // process.
        const int fd = c.withDescriptor ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        key.fileDescriptor = fd;
        key.mayModify = c.mayModify;
        engine().scanFileLocalIO(object, profile, key);
        // The descriptor stays the test's to close; a handler leaves a borrowed one open when it
        // goes.
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(object->state(), c.expected);
        // A repair truncates the file to nothing; a refused one must leave the length as it was.
        EXPECT_EQ(Poco::File(path).getSize(), c.emptied ? 0u : content.size());
        EXPECT_EQ(key.digest.empty(), c.emptied);
    }
}

TEST_F(BDPlugin, SecondScanOfAnUnchangedCleanFileIsACacheHit)
{
    start();
    VELTRA::ScanCache& cache = *app.cache();
    const std::string path = file("object", std::string(10000, 'q'));

    // What the scan server's worker does for one local scan request.
    auto request = [&](bool& hit) {
        // A new key per request, so a hit can come only from what the cache has stored and not
        // from an earlier key. The signature time is the same in each request, since entries are
        // meant to match between them.
        CacheKey key;
        key.signatureTime = 1676996804;
        key.archiveLimit = 0;
        hit = cache.FileIsSafe(path.c_str(), key);
        if (hit)
            return;
        auto object = std::make_shared<ObjectContainer>(path);
        engine().scanFileLocalIO(object, profile, key);
        // Only results without a detection or error are remembered; an infected file has to go
        // through the core on each request.
        if (object->state() == State::OK) {
            cache.StoreFile(key);
            cache.StoreBDChunks(key, key.chunks);
        }
    };
    // The counter belongs to the core, so the checks compare with its value now instead of
    // assuming that it starts at 0.
    const long scansBefore = folder->coreStats().scans;
    // Starts as true so that the first miss is seen to be written by the request.
    bool hit = true;
    request(hit);
    EXPECT_FALSE(hit);
    request(hit);
    EXPECT_TRUE(hit);
    // Two requests but one scan: the second was answered without the core.
    EXPECT_EQ(folder->coreStats().scans, scansBefore + 1);

    // 9999 bytes plus one make 10000 again, so the size alone cannot reveal the change.
    writeFile(path, std::string(9999, 'q') + "Q");
    request(hit);
    EXPECT_FALSE(hit) << "a changed file is scanned again";
    EXPECT_EQ(folder->coreStats().scans, scansBefore + 2);
    request(hit);
    EXPECT_TRUE(hit);

    writeFile(path, std::string(9999, 'q') + VeltraTesting::EicarString());
    request(hit);
    EXPECT_FALSE(hit);
    request(hit);
    EXPECT_FALSE(hit) << "an infected file is never stored";
}

// Each row starts a fresh engine over its own update.txt. With two marked lines the first one
// counts, giving 21 February and not 1 March. A marker that does not begin its line yields no
// readable time.
TEST_F(BDPlugin, CoreInfoComesFromTheCoreAndUpdateFile)
{
    struct Case {
        const char* label;
        std::string updateFile; // "-": no file
        std::string lastUpdate; // "": absent
        std::string logLine;
    } cases[] = {
        {"second line", "Bases: 12\nUpdate time: Tue Feb 21 16:26:44 2023\nUpdate time: Wed Mar 1 10:00:00 2023\n",
         "2023-02-21T16:26:44Z", ""},
        {"no marker", "Bases: 12\n", "", ""},
        {"no file", "-", "", "update.txt\" is not accessible."},
        {"malformed time", "Update time: yesterday at noon\n", "", "Cannot read the update time"},
        {"marker inside the line", "Last Update time: Tue Feb 21 16:26:44 2023\n", "",
         "Cannot read the update time \"time: Tue Feb 21 16:26:44 2023\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        folder.reset(); // one temporary root at a time
        folder = std::make_unique<BDTest::SignatureFolder>("Version=7.94870\nSignatures=9114711\n");
        if (c.updateFile != "-")
            folder->write("update.txt", c.updateFile);
        // A capture for each row, so that a message from an earlier row cannot satisfy this one.
        BDTest::LogCapture caseLog(Loggers);
        // Declared after the capture and so destroyed before it: the engine stops while the
        // capture still exists.
        LoadedPlugin p;
        ASSERT_TRUE(p.engine->initCore(ScanProfile::EngineA));
        EXPECT_TRUE(p.engine->isInitialized());
        VELTRA::InfoMap info = p.engine->coreInfo();
        EXPECT_EQ(info.at("Version"), "7.94870");
        // The core's setting is called Signatures, but the engine reports it under the name
        // Viruses.
        EXPECT_EQ(info.at("Viruses"), "9114711");
        // A time that is missing or cannot be read leaves the key out altogether; callers must not
        // expect an empty value.
        EXPECT_EQ(info.count("LastUpdate"), c.lastUpdate.empty() ? 0u : 1u);
        if (!c.lastUpdate.empty()) {
            EXPECT_EQ(info.at("LastUpdate"), c.lastUpdate);
        }
        if (!c.logLine.empty()) {
            EXPECT_TRUE(caseLog.contains(c.logLine));
        }
        EXPECT_EQ(p.engine->database(), folder->path());
        // The base information has a Version of its own, different from the 7.94870 the core
        // reports above.
        EXPECT_EQ(p.engine->baseInfo().at("Version"), "7.90001");
    }
}

// A failed start must return false, leave the engine uninitialised and still allow the calls that
// follow it. With MaxInstances=0 the core itself starts, but no main instance can be had.
TEST_F(BDPlugin, StartFailures)
{
    struct Case {
        const char* label;
        std::string ini;
        bool withCore;
        std::string logLine;
    } cases[] = {
        {"core refuses to start", "InitResult=5\n", true, "Failed to initialize BD engine core: 5"},
        {"no main instance", "MaxInstances=0\n", true,
         "Could not create BD engine instance, invalid core handle was returned."},
        {"no core library", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        folder.reset(); // one temporary root at a time
        // An empty library name makes a folder without a core, for the row that has nothing to
        // load.
        folder = std::make_unique<BDTest::SignatureFolder>(c.ini, c.withCore ? "bdcore.so" : "");
        BDTest::LogCapture caseLog(Loggers);
        LoadedPlugin p;
        EXPECT_FALSE(p.engine->initCore(ScanProfile::EngineA));
        EXPECT_FALSE(p.engine->isInitialized());
        // The row without a core library sets no log line, so only its return values are checked.
        if (!c.logLine.empty()) {
            EXPECT_TRUE(caseLog.channel().contains(c.logLine, Poco::Message::PRIO_ERROR));
        }
        EXPECT_FALSE(p.engine->cleanEngineMemory());
        // Must do no harm after a failed start. It is called here because LoadedPlugin's
        // destructor skips it for an engine that is not initialised.
        p.engine->uninitCore();
    }
}

// A library that loads but lacks needed functions fails the start without being unloaded. A second
// start is then refused for that reason, until uninitCore releases the library.
TEST_F(BDPlugin, CoreWithoutAllEntryPointsStaysLoadedUntilStop)
{
    folder = std::make_unique<BDTest::SignatureFolder>(std::string(), "");
    // The file name is appended directly, so the folder's path has to end with a slash.
    Poco::File(BDCORE_INCOMPLETE_LIBRARY_PATH).copyTo(folder->path() + "bdcore.so");
    plugin = std::make_unique<LoadedPlugin>();
    EXPECT_FALSE(engine().initCore(ScanProfile::EngineA));
    EXPECT_TRUE(log.channel().contains("Could not resolve all required functions in the engine library.",
                                       Poco::Message::PRIO_ERROR));
    EXPECT_FALSE(engine().isInitialized());
    EXPECT_FALSE(engine().initCore(ScanProfile::EngineA));
    EXPECT_TRUE(log.contains("engine is already loaded.")) << "the library stayed loaded";
    // Needed although the engine was never initialised: the unload message below can come only
    // from this call.
    engine().uninitCore();
    EXPECT_TRUE(log.contains("Engine library unloaded: bdcore.so"));
}

TEST_F(BDPlugin, LibraryNameFollowsTheFilesInTheFolder)
{
    start();
    EXPECT_EQ(engine().libName(), "bdcore.so");
    // Both files now lie in the folder and the longer name wins. The answer changes while the
    // engine runs, so it follows the folder's present content and not the name found at start.
    Poco::File(folder->path() + "bdcore.so").copyTo(folder->path() + "bdcore.so.macosx-x86_64");
    EXPECT_EQ(engine().libName(), "bdcore.so.macosx-x86_64");
    EXPECT_FALSE(engine().updateCore());
    // True on a running engine; the same call gives false after a failed start.
    EXPECT_TRUE(engine().cleanEngineMemory());
}

// The counters tell reuse from renewal: created only grows, while alive falls when an instance is
// dropped. The main instance is in both from the start.
TEST_F(BDPlugin, HandlesAreReusedUntilTheProfileChanges)
{
    start();
    const std::string path = file("object", "clean");
    auto scan = [&] {
        auto object = std::make_shared<ObjectContainer>(path);
        CacheKey key;
        engine().scanFileLocalIO(object, profile, key);
        EXPECT_EQ(object->state(), State::OK);
    };
    scan();
    scan();
    EXPECT_EQ(folder->coreStats().instancesCreated, 2) << "the main instance and one pooled instance";
    EXPECT_EQ(folder->coreStats().instancesAlive, 2);

    // A change retires the idle instance at once and the next one when it comes back.
    ASSERT_TRUE(profile->setValue("EngineA.Heuristic", "0"));
    // Takes the count of living instances from 2 to 1: the idle pooled one goes, the main one
    // stays.
    engine().resetProfileHandles(profile);
    EXPECT_EQ(folder->coreStats().instancesAlive, 1);
    scan();
    // The pool was empty, so the scan needed a third instance; it was dropped on its return, which
    // leaves only the main one alive.
    EXPECT_EQ(folder->coreStats().instancesCreated, 3);
    EXPECT_EQ(folder->coreStats().instancesAlive, 1) << "created in the second of the change: dropped";

    // Another profile has its own instances.
    Poco::SharedPtr<ScanProfile> other(new ScanProfile);
    auto object = std::make_shared<ObjectContainer>(path);
    CacheKey key;
    engine().scanFilePath(object, other);
    // The second profile gets a fourth instance. It is kept after the scan, so it and the main
    // instance make two alive.
    EXPECT_EQ(folder->coreStats().instancesCreated, 4);
    EXPECT_EQ(folder->coreStats().instancesAlive, 2);

    // Pooled instances have to go before the core is shut down; the two log checks below would
    // show one that was still there.
    engine().uninitCore();
    EXPECT_FALSE(log.contains("Error uninitializing BD engine core")) << "every instance was gone before";
    EXPECT_FALSE(log.contains("Failed to delete the BD engine handle."));
}

// Six threads share one engine and one profile. Wrong verdicts would show that scans mix their
// contexts, and the counters show whether instances were reused.
TEST_F(BDPlugin, ConcurrentScansUseTheirOwnInstances)
{
    start();
    const std::string clean = file("clean", std::string(9000, 'c'));
    const std::string infected = file("infected", std::string(5000, 'i') + VeltraTesting::EicarString());
    constexpr int Threads = 6, Rounds = 12;
    // Threads only count mismatches; the comparison is made once, after they have all been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            AScanEngine::resumeSODArchiveScan(); // as the scan server does before each scan
            for (int i = 0; i < Rounds; ++i) {
                // Spreads the infected file differently over the threads: thread 0 takes it in
                // rounds 0, 3, 6 and 9, thread 1 in rounds 2, 5, 8 and 11.
                const bool bad = (i + t) % 3 == 0;
                auto object = std::make_shared<ObjectContainer>(bad ? infected : clean);
                CacheKey key;
                // Odd rounds use local I/O and even ones the path, so both ways run side by side
                // on the same pool.
                if (i % 2)
                    engine().scanFileLocalIO(object, profile, key);
                else
                    engine().scanFilePath(object, profile);
                if (object->state() != (bad ? State::INFECTED : State::OK))
                    ++wrong;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    // Read after the joins, when no scan can change the counters any more.
    const BDCoreStandInStats stats = folder->coreStats();
    // At most one instance per thread plus the main one, so 7 for the 72 scans.
    EXPECT_LE(stats.instancesCreated, Threads + 1) << "idle instances are reused";
    EXPECT_EQ(stats.scans, Threads * Rounds);
    EXPECT_EQ(stats.instancesAlive, stats.instancesCreated) << "nothing was dropped: the profile never changed";
    engine().uninitCore();
    EXPECT_FALSE(log.contains("Error uninitializing BD engine core")) << "every instance was gone before";
}

TEST_F(BDPlugin, AbortFlagOfTheProcessStopsTheCoresReading)
{
    start();
    // The test sets the flag through its own link to the engine framework; the
    // plug-in must see the same flag.
    const std::string path = file("object", std::string(6000, 'a') + VeltraTesting::EicarString());
    // The row that clears the flag comes last: this fixture's TearDown does not clear it, and a
    // set flag would stop the reads of later tests.
    struct Case {
        bool abort;
        State expected;
    } cases[] = {{true, State::OK}, {false, State::INFECTED}};
    for (const auto& c : cases) {
        if (c.abort)
            AScanEngine::abortSODArchiveScan();
        else
            AScanEngine::resumeSODArchiveScan();
        auto object = std::make_shared<ObjectContainer>(path);
        CacheKey key;
        engine().scanFileLocalIO(object, profile, key);
        EXPECT_EQ(object->state(), c.expected);
        // The test string begins at byte 6000, inside the second 4096-byte block. Stopping after
        // the first block leaves it unseen and the state OK; reading on gives a second block and
        // the detection.
        EXPECT_EQ(key.chunks.size(), c.abort ? 1u : 2u) << "stopped after the first block";
    }
}

// One instance is enough to start but not to scan: the object must become ERROR and not pass as
// scanned without a finding.
TEST_F(BDPlugin, NoInstanceForTheScanGivesAnError)
{
    start("MaxInstances=1\n"); // the main instance takes the only one
    auto object = std::make_shared<ObjectContainer>(file("object", "clean"));
    engine().scanFilePath(object, profile);
    EXPECT_EQ(object->state(), State::ERROR);
    EXPECT_TRUE(log.channel().contains("Invalid BD core handle returned when creating a new instance.",
                                       Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(log.contains("Could not retrieve an engine handle for scanning."));
}

TEST_F(BDPlugin, BootSectorScanGoesOnAfterAFailedDevice)
{
    start();
    // A partition table under the temporary root: a header, an empty line, two disks, a loop
    // device that must be left out and a line cut off before its name.
    folder->root().writeFile("/proc/partitions",
                             "major minor  #blocks  name\n\n   8  0  100 vltestdiska\n   8  1  10 vltestdiskb\n"
                             "   7  0  5 loop0\n   8  2\n");
    // Only the second disk gets a file, so opening the first one fails.
    folder->root().writeFile("/dev/vltestdiskb", std::string(8192, '\0'));
    const long scansBefore = folder->coreStats().scans;
    auto object = engine().scanBootSector(profile);
    EXPECT_EQ(object->filePath(), "#BootSector");
    // The failure of the first device marks the whole result, although the second was read without
    // trouble.
    EXPECT_EQ(object->state(), State::ERROR);
    EXPECT_EQ(folder->coreStats().scans, scansBefore + 2) << "the second device is still scanned";
    EXPECT_TRUE(log.channel().contains("Error scanning device \"" + folder->root()("/dev/vltestdiska") +
                                           "\": return code -1073741795, error: path access",
                                       Poco::Message::PRIO_ERROR));
    EXPECT_FALSE(log.contains("vltestdiskb"));
    EXPECT_FALSE(log.contains("loop0"));
}

// ERROR may replace OK but not a detection. This is checked within one boot scan and across two
// engines that share one object.
TEST_F(BDPlugin, AFailedScanNeverHidesADetection)
{
    start();
    // An infected boot sector followed by a device the core cannot read.
    folder->root().writeFile("/proc/partitions",
                             "major minor  #blocks  name\n\n   8  0  100 vltestdiska\n   8  16  100 vltestdiskb\n");
    // The infected device is listed first, so the failure of the second comes when the detection
    // is already recorded.
    folder->root().writeFile("/dev/vltestdiska", VeltraTesting::EicarString());
    auto boot = engine().scanBootSector(profile);
    EXPECT_EQ(boot->state(), State::INFECTED);
    ASSERT_EQ(boot->count(), 1u);
    EXPECT_EQ(boot->at(0).virus(), "EICAR-Test-File");
    EXPECT_TRUE(log.contains("Error scanning device \"" + folder->root()("/dev/vltestdiskb") + "\""));

    // A detection the engine of the other section made before this engine's
    // scan failed stays the object's state; a clean object becomes ERROR.
    const std::string missing = scratch / "missing";
    // Both ways of scanning set the error themselves, so each is tried with and without an earlier
    // detection. The missing path makes the scan fail.
    for (const Mode mode : {Mode::Path, Mode::LocalIO}) {
        for (const bool detected : {true, false}) {
            auto object = std::make_shared<ObjectContainer>(missing);
            if (detected)
                object->addScanResult(State::INFECTED, missing, "EngineB", "Earlier-Detection", 0);
            CacheKey key;
            if (mode == Mode::Path)
                engine().scanFilePath(object, profile);
            else
                engine().scanFileLocalIO(object, profile, key);
            EXPECT_EQ(object->state(), detected ? State::INFECTED : State::ERROR)
                << (mode == Mode::Path ? "by path" : "local I/O") << ", detected before: " << detected;
            // The failure adds no finding of its own: the count stays at what the other engine
            // left.
            EXPECT_EQ(object->count(), detected ? 1u : 0u);
        }
    }
}

} // namespace
