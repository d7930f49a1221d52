// Loads the real plug-in through the class loader, as the scan server does, and
// drives it against signature folders with the stand-in engine library.
#include "testing/LogCapture.h"
#include "SignatureFolder.h"

#include "vlengine/AScanEngine.h"

#include "scancache/CacheKey.h"

#include "testing/TempRoot.h"
#include "vlavcommon/ObjectContainer.h"

#include <Poco/ClassLoader.h>
#include <Poco/Manifest.h>
#include <Poco/SharedLibrary.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <thread>
#include <vector>

using VeltraTesting::LogCapture;

namespace fs = std::filesystem;
using VELTRA::AScanEngine;
using VELTRA::ObjectContainer;
using VELTRA::ScanProfile;

namespace {

using State = ObjectContainer::ScanResult::State;

// Gives each test its own signature folder and an engine created by the plug-in but not yet
// started, so that tests can damage the folder before they call initCore.
class Plugin : public testing::Test {
protected:
    void SetUp() override
    {
        folder = SignatureFolder::createDefault(root);
        loader.loadLibrary(VLAVENGINE_PLUGIN_PATH);
        // create throws for an unknown class; checking first turns that into a plain test failure.
        ASSERT_TRUE(loader.canCreate("VELTRA::VLEngine"));
        // The loader hands over a bare pointer and the caller owns it.
        engine.reset(loader.create("VELTRA::VLEngine"));
    }
    // The order matters: stop the engine, delete it, then unload the plug-in. The engine's
    // destructor is code inside the plug-in, so unloading first would leave the pointer calling
    // into unmapped memory.
    void TearDown() override
    {
        // The pointer is empty when SetUp failed early or the test deleted the engine itself.
        if (engine && engine->isInitialized())
            engine->uninitCore();
        engine.reset();
        loader.unloadLibrary(VLAVENGINE_PLUGIN_PATH);
        // The abort flag lives outside the engine and would otherwise carry over into the next
        // test.
        AScanEngine::resumeSODArchiveScan();
    }

    // Writes the content to a file and scans it by path. Each call uses a fresh container, so
    // states and findings of earlier scans cannot mix in; the engine reports only through that
    // container.
    std::shared_ptr<ObjectContainer> scan(const std::string& name, const std::string& content)
    {
        SignatureFolder::write(files / name, content);
        auto object = std::make_shared<ObjectContainer>(files / name);
        engine->scanFilePath(object, profile);
        return object;
    }

    VeltraTesting::TempRoot root;
    VeltraTesting::TempDir files;
    std::string folder;
    // Loggers are looked up by name in one registry for the process, so messages logged inside the
    // plug-in arrive here too.
    LogCapture log{std::vector<std::string>{"vlavserver.AScanEngine", "vlavserver.ADataBase", "vlavserver.VLEngine",
                    "vlavserver.VLDataBase"}};
    Poco::ClassLoader<AScanEngine> loader;
    std::unique_ptr<AScanEngine> engine;
    Poco::SharedPtr<ScanProfile> profile = new ScanProfile();
};

// One engine runs through its whole life: start, version data, a clean and an infected scan, an
// update in place, and the stop.
TEST_F(Plugin, ScansReportsAndUpdatesFromItsSignatureFolder)
{
    EXPECT_EQ(engine->name(), "VLEngine");
    EXPECT_EQ(engine->libName(), "vlav.so");
    EXPECT_FALSE(engine->isInitialized());
    ASSERT_TRUE(engine->initCore(ScanProfile::EngineB));
    EXPECT_TRUE(engine->isInitialized());
    EXPECT_EQ(engine->database(), folder + "/");
    EXPECT_TRUE(log.contains("Engine library loaded: vlav.so"));
    bool announced = false;
    // The message goes on with a build date that differs per build, so only its beginning is
    // compared; rfind with position 0 tests just that.
    for (const auto& e : log.entries())
        announced = announced || e.text.rfind("Initialize VLEngine - Build date: [", 0) == 0;
    EXPECT_TRUE(announced);

    auto core = engine->coreInfo().map();
    EXPECT_EQ(core["Version"], "1.0.0");
    EXPECT_EQ(core["DBase"], SignatureFolder::kVersion);
    EXPECT_EQ(core["LastUpdate"], "2026-12-01T06:00:00Z");
    auto base = engine->baseInfo().map();
    EXPECT_EQ(base["Version"], SignatureFolder::kVersion);
    EXPECT_EQ(base["Signatures"], "1");
    EXPECT_EQ(base["UpVersion"], "2026-12-16a");
    // Only the length is checked, as the key depends on the content of the database.
    EXPECT_EQ(base["Key"].size(), 16u);

    auto clean = scan("clean.txt", "nothing to see here\n");
    EXPECT_EQ(clean->toString(), "OK");
    // Results are filed under the section the engine was started for, not under the engine's name.
    auto results = clean->engineResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.begin()->first, "EngineB");
    EXPECT_EQ(results.begin()->second.EngineName(), "VLEngine");
    EXPECT_EQ(results.begin()->second.ScanState(), State::OK);

    auto infected = scan("eicar.com", VeltraTesting::EicarString());
    EXPECT_EQ(infected->state(), State::INFECTED);
    ASSERT_EQ(infected->count(), 1u);
    EXPECT_EQ(infected->at(0).virus(), "EICAR-Test-File");
    EXPECT_EQ(infected->at(0).engine(), "EngineB");
    EXPECT_EQ(infected->at(0).name(), files / "eicar.com");
    // Only the clean file got an engine result; for an infected one the finding itself is the
    // report.
    EXPECT_EQ(infected->EngineResultCount(), 0u);

    // A patch with a new signature, applied inside the running engine.
    SignatureFolder::write(folder + "/0001.vdu", "VLAVPATCH\nVersion=2026.12.02\nSIG Test-Marker VLTEST-MARKER-42\n");
    // The patch lies in the folder but is not applied yet, so the marker still passes. The same
    // content is found infected after updateCore.
    EXPECT_EQ(scan("marked.bin", "xx VLTEST-MARKER-42 xx")->state(), State::OK);
    ASSERT_TRUE(engine->updateCore());
    EXPECT_FALSE(fs::exists(folder + "/0001.vdu"));
    // The new database is built under this name first and must have been moved into place by the
    // end.
    EXPECT_FALSE(fs::exists(folder + "/vlav.vdb.new"));
    // The patch was merged into the database file, so its signature does not depend on the deleted
    // patch.
    EXPECT_NE(SignatureFolder::read(folder + "/vlav.vdb").find("SIG Test-Marker VLTEST-MARKER-42"), std::string::npos);
    // Folder and file name are logged as two words, hence the space after the slash.
    EXPECT_TRUE(log.contains("Target file: " + folder + "/ vlav.vdb"));
    // The running engine has moved from 2026.12.01 to the patch's version without a restart.
    EXPECT_EQ(engine->coreInfo().map()["DBase"], "2026.12.02");
    auto marked = scan("marked.bin", "xx VLTEST-MARKER-42 xx");
    EXPECT_EQ(marked->state(), State::INFECTED);
    ASSERT_EQ(marked->count(), 1u);
    EXPECT_EQ(marked->at(0).virus(), "Test-Marker");
    // Nothing left to apply: done without asking the library.
    log.clear();
    EXPECT_TRUE(engine->updateCore());
    // This message would show that the library was called. With no patch left, updateCore returns
    // true before that point.
    EXPECT_FALSE(log.contains("Starting incremental update on database \"" + folder + "/\""));

    engine->uninitCore();
    EXPECT_FALSE(engine->isInitialized());
    EXPECT_TRUE(log.contains("VLEngine uninit"));
    EXPECT_TRUE(log.contains("Engine library unloaded: vlav.so"));
}

TEST_F(Plugin, AbortFlagSetHereStopsTheScanInThePlugin)
{
    ASSERT_TRUE(engine->initCore(ScanProfile::EngineB));
    // The flag is static in AScanEngine, so it reaches the plug-in only if test and plug-in share
    // one copy of it. With a copy of its own the plug-in would finish the scan and report the file
    // as infected.
    AScanEngine::abortSODArchiveScan();
    auto stopped = scan("eicar.com", VeltraTesting::EicarString());
    // A stopped scan must not pass for a clean one: the file does contain the test signature, but
    // nothing was found before the stop.
    EXPECT_EQ(stopped->state(), State::ERROR);
    EXPECT_EQ(stopped->count(), 0u);

    AScanEngine::resumeSODArchiveScan();
    EXPECT_EQ(scan("eicar.com", VeltraTesting::EicarString())->state(), State::INFECTED);
}

// Four threads run 25 scans each on one engine. A finding that ends up in another thread's
// container makes one of the two counts wrong.
TEST_F(Plugin, ParallelScansKeepTheirOwnResults)
{
    ASSERT_TRUE(engine->initCore(ScanProfile::EngineB));
    SignatureFolder::write(files / "eicar.com", VeltraTesting::EicarString());
    SignatureFolder::write(files / "clean.txt", "clean");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, because the loop changes it while the threads are running.
        threads.emplace_back([&, t] {
            AScanEngine::resumeSODArchiveScan(); // as the scan server does before each scan
            for (int i = 0; i < 25; ++i) {
                // Adding the thread number shifts the pattern: at i = 0, threads 0 and 2 scan the
                // infected file while 1 and 3 scan the clean one, so both kinds overlap.
                const bool infected = (i + t) % 2 == 0;
                auto object = std::make_shared<ObjectContainer>(files / (infected ? "eicar.com" : "clean.txt"));
                engine->scanFilePath(object, profile);
                const bool right = infected ? object->state() == State::INFECTED && object->count() == 1
                                            : object->state() == State::OK && object->EngineResultCount() == 1;
                if (!right)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(Plugin, RefusesADamagedFolder)
{
    // The version line stays the same and the base file is untouched; only the extra signature
    // makes the stored key wrong.
    SignatureFolder::write(folder + "/vlav.vdb", "VLAVDB\nVersion=" + SignatureFolder::kVersion + "\nSIG X Y\n");
    EXPECT_FALSE(engine->initCore(ScanProfile::EngineB));
    EXPECT_FALSE(engine->isInitialized());
    EXPECT_TRUE(log.contains("Key mismatch", Poco::Message::PRIO_WARNING));
    // contains compares the complete text, so the double space belongs to the expected message.
    EXPECT_TRUE(log.contains("Engine database checksum verification failed. Library may be  damaged!",
                             Poco::Message::PRIO_ERROR));
}

TEST_F(Plugin, ReportsAMissingBaseFileAsAMissingDatabase)
{
    // The database file is still there. Without the base file the folder does not count as
    // available, so the start ends before any key is checked.
    fs::remove(folder + "/basevl.ver");
    EXPECT_FALSE(engine->initCore(ScanProfile::EngineB));
    EXPECT_TRUE(log.contains("EngineB Engine database does not exist", Poco::Message::PRIO_ERROR));
}

// Each round starts the library, lets its initialisation fail and checks that the engine has
// backed out, so the next round starts from nothing.
TEST_F(Plugin, FailedLibraryStartLeavesNothingBound)
{
    // The code the library returns and the log text it must lead to. A code without a name, such
    // as 17, appears as its number.
    struct Case {
        const char* code;
        const char* error;
    } cases[] = {
        {"4", "InitializeVLAVFunctions InvalidHandle"},
        {"1", "InitializeVLAVFunctions EngineNotInitialized"},
        {"9999", "InitializeVLAVFunctions UnknownError"},
        {"17", "InitializeVLAVFunctions error 17"},
    };
    for (const auto& c : cases) {
        // The test library reads the return code for its initialisation from this file.
        SignatureFolder::write(folder + "/vlav.initfail", c.code);
        log.clear();
        EXPECT_FALSE(engine->initCore(ScanProfile::EngineB));
        EXPECT_TRUE(log.contains(c.error, Poco::Message::PRIO_ERROR)) << c.error;
        EXPECT_TRUE(log.contains("failed to initialize VLAV pointers", Poco::Message::PRIO_ERROR));
        EXPECT_FALSE(engine->isInitialized());
    }
    // The library was unloaded and the pointers forgotten: a later start binds afresh.
    fs::remove(folder + "/vlav.initfail");
    // Forgets the earlier rounds, so the "loaded" message below must come from this start.
    log.clear();
    ASSERT_TRUE(engine->initCore(ScanProfile::EngineB));
    EXPECT_TRUE(log.contains("Engine library loaded: vlav.so"));
    EXPECT_EQ(scan("eicar.com", VeltraTesting::EicarString())->state(), State::INFECTED);
}

TEST_F(Plugin, LibraryLackingAnEntryPointIsRefused)
{
    // The folder already holds a complete library, and copy_file throws on an existing target
    // without this option.
    fs::copy_file(VLAV_INCOMPLETE_LIBRARY_PATH, folder + "/vlav.so", fs::copy_options::overwrite_existing);
    EXPECT_FALSE(engine->initCore(ScanProfile::EngineB));
    // The message ends with the name of the symbol that could not be found.
    EXPECT_TRUE(log.contains("Could not find all required symbols in engine library " + folder +
                                 "/vlav.so; message VLAVRelease",
                             Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(log.contains("failed to initialize VLAV pointers", Poco::Message::PRIO_ERROR));
    EXPECT_FALSE(engine->isInitialized());

    // Nothing of the refused library stays bound: the complete one starts afresh.
    fs::copy_file(VLAV_LIBRARY_PATH, folder + "/vlav.so", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(engine->initCore(ScanProfile::EngineB));
    EXPECT_EQ(scan("eicar.com", VeltraTesting::EicarString())->state(), State::INFECTED);
}

// A file the scan server opened is read through that descriptor: what the path names by
// the time the library reads is never scanned in its place, and the results carry the path.
TEST_F(Plugin, AnOpenedFileIsScannedThroughItsDescriptor)
{
    ASSERT_TRUE(engine->initCore(ScanProfile::EngineB));
    // Both directions are tried: the result must follow the content that was opened, not what the
    // path leads to later.
    const struct {
        const char* name;
        std::string opened;
        std::string laterAtThePath;
        State state;
    } rows[] = {
        {"infected file, then a clean one at its path", VeltraTesting::EicarString(), "clean", State::INFECTED},
        {"clean file, then an infected one at its path", "clean", VeltraTesting::EicarString(), State::OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = files / "swapped.com";
        SignatureFolder::write(path, row.opened);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The new content goes to a second file that is then renamed over the path. Writing to the
        // path directly would change the very file the descriptor holds open.
        SignatureFolder::write(files / "other.com", row.laterAtThePath);
        fs::rename(files / "other.com", path);
        auto object = std::make_shared<ObjectContainer>(path);
        VELTRA::CacheKey key;
        // Hands the open file to the engine. The test keeps ownership and closes the descriptor
        // after the scan.
        key.fileDescriptor = fd;
        engine->scanFileLocalIO(object, profile, key);
        ::close(fd);
        EXPECT_EQ(object->state(), row.state);
        if (row.state == State::INFECTED) {
            ASSERT_EQ(object->count(), 1u);
            // The library read through a descriptor name, yet the finding has to carry the real
            // path.
            EXPECT_EQ(object->at(0).name(), path);
        }
    }
}

TEST_F(Plugin, FileNotScannedBecauseTheScanThreadFailedIsAnError)
{
    ASSERT_TRUE(engine->initCore(ScanProfile::EngineB));
    // The presence of this file makes the test library's scan thread fail.
    SignatureFolder::write(folder + "/vlav.threadfail", "");
    auto object = scan("clean.txt", "clean");
    EXPECT_EQ(object->state(), State::ERROR);
    // No engine result either: the file was not looked at, so nothing may suggest that it was.
    EXPECT_EQ(object->EngineResultCount(), 0u);
    EXPECT_NE(object->toString(), "OK");
}

// Checks both changes without a restart: a working engine must begin to report errors, and must
// return to OK once the cause is gone.
TEST_F(Plugin, ScanThreadFailureThatBeginsOrEndsWhileTheEngineRunsIsSeen)
{
    ASSERT_TRUE(engine->initCore(ScanProfile::EngineB));
    ASSERT_EQ(scan("clean.txt", "clean")->state(), State::OK);
    // The library need not look for the failure at every scan, but it must see it soon.
    auto scanUntil = [&](State wanted) {
        // Scans every 20 milliseconds for up to 30 seconds. On a timeout the last state is
        // returned, so the comparison fails and shows it. The steady clock does not jump when the
        // system time is set.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        State state = scan("clean.txt", "clean")->state();
        while (state != wanted && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            state = scan("clean.txt", "clean")->state();
        }
        return state;
    };
    SignatureFolder::write(folder + "/vlav.threadfail", "");
    EXPECT_EQ(scanUntil(State::ERROR), State::ERROR);
    fs::remove(folder + "/vlav.threadfail");
    EXPECT_EQ(scanUntil(State::OK), State::OK);
}

TEST_F(Plugin, UnreadableFileIsAnError)
{
    ASSERT_TRUE(engine->initCore(ScanProfile::EngineB));
    // The file is never created, so the library cannot open it.
    auto object = std::make_shared<ObjectContainer>(files / "missing.bin");
    engine->scanFilePath(object, profile);
    EXPECT_EQ(object->state(), State::ERROR);
    EXPECT_TRUE(log.contains("Status   : [PROBLEM]", Poco::Message::PRIO_WARNING));
}

TEST_F(Plugin, ProblemReportedDuringASuccessfulScanStaysAnError)
{
    ASSERT_TRUE(engine->initCore(ScanProfile::EngineB));
    // The marker makes the library report a problem through the callback while the scan call
    // itself returns success.
    auto object = scan("damaged.zip", "head VLTEST-PROBLEM tail");
    EXPECT_EQ(object->state(), State::ERROR);
    EXPECT_EQ(object->count(), 0u);
    // The scan itself succeeded, so the engine still reports its result.
    auto results = object->engineResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.begin()->first, "EngineB");
    EXPECT_EQ(results.begin()->second.EngineName(), "VLEngine");
    // Stream, stage and message are logged as one text with line breaks, which the comparison must
    // match in full.
    EXPECT_TRUE(log.contains("Stream   : " + (files / "damaged.zip") +
                                 "\nStage    : unpack\nMessage  : part of the object could not be read",
                             Poco::Message::PRIO_WARNING));
}

TEST_F(Plugin, EngineDeletedWhileStartedReleasesTheLibraryFirst)
{
    ASSERT_TRUE(engine->initCore(ScanProfile::EngineB));
    // Deleted without uninitCore: the destructor has to stop the engine itself. The plug-in is
    // still loaded here, so its code can run.
    engine.reset();
    EXPECT_TRUE(log.contains("VLEngine uninit"));
    EXPECT_TRUE(log.contains("Engine library unloaded: vlav.so"));
    // Unloading the plug-in (TearDown) then finds nothing left to release.
}

// A base class the plug-in exports nothing for.
class OtherBase {
public:
    virtual ~OtherBase() = default;
};

TEST(PluginManifest, ListsOnlyTheEngineForTheEngineBase)
{
    Poco::SharedLibrary library(VLAVENGINE_PLUGIN_PATH);
    using BuildManifest = bool (*)(Poco::ManifestBase*);
    // Poco exports this function under its plain name. It compares the type of the manifest it is
    // given with its own and fills it only on a match, so a foreign one is refused and stays
    // empty.
    auto build = reinterpret_cast<BuildManifest>(library.getSymbol("pocoBuildManifest"));
    {
        // The manifests hold meta objects of the plug-in: gone before it unloads.
        Poco::Manifest<OtherBase> foreign;
        EXPECT_FALSE(build(&foreign));
        EXPECT_EQ(foreign.size(), 0);
        Poco::Manifest<AScanEngine> engines;
        EXPECT_TRUE(build(&engines));
        ASSERT_EQ(engines.size(), 1);
        EXPECT_STREQ(engines.begin()->name(), "VELTRA::VLEngine");
    }
    // Neither the engine's constructor nor the library's start function may be visible from
    // outside; the manifest is the way in.
    for (const char* hidden : {"_ZN6VELTRA8VLEngineC1Ev", "VLAVInitialize"})
        EXPECT_FALSE(library.hasSymbol(hidden)) << hidden;
    // Needed because the destructor of Poco::SharedLibrary leaves the library loaded.
    library.unload();
}

} // namespace
