/*
 * Tests how an engine starts and stops, which boot devices it lists and whom an abort reaches.
 * StubEngine supplies the overrides a concrete engine needs and uses a StubDataBase whose verdicts
 * the tests set directly, so each refusal in initCore can be provoked alone. The EngineStart
 * fixture places a real shared library in a temporary folder, which lets loading and unloading run
 * for real. The boot device test replaces the partition table below a temporary root, and the
 * abort tests use the process-wide counter from several threads.
 */
#include "testing/LogCapture.h"

#include "vlengine/ADataBase.h"
#include "vlengine/AScanEngine.h"
#include "vlengine/AScanEnginePrivate.h"

#include "testing/TempRoot.h"
#include "vlavcommon/ObjectContainer.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <filesystem>
#include <fstream>

using VeltraTesting::LogCapture;

namespace fs = std::filesystem;
using VELTRA::AScanEngine;
using VELTRA::ScanProfile;

namespace {

// Answers the checks in initCore from two plain fields, without reading any signature files.
class StubDataBase : public VELTRA::ADataBase {
public:
    // The folder needs its trailing slash, since the engine appends the library name directly.
    explicit StubDataBase(std::string folder) { _path = std::move(folder); }
    bool isAvailable(ScanProfile::EngineSection) override { return available; }
    bool isValid() override { return valid; }
    std::string baseName() const override { return "base.ver"; }
    std::string UpVersion() const override { return {}; }
    bool available = true;
    bool valid = true;
};

// An engine whose outside library is any shared library copied into its folder.
class StubEngine : public AScanEngine {
public:
    explicit StubEngine(const std::string& folder, bool withDatabase = true)
    {
        if (withDatabase) {
            // The same object is kept under its own type, so a test can change the verdicts after
            // the engine was built; initCore sees it through _database.
            stub = new StubDataBase(folder);
            _database = stub;
        }
    }
    std::string name() const override { return "StubEngine"; }
    bool isInitialized() const override { return libraryLoaded(); }
    bool updateCore() override { return false; }
    VELTRA::InfoMap coreInfo() override { return {}; }
    VELTRA::InfoMap baseInfo() override { return {}; }
    std::string database() const override { return _database->path(); }
    // Passes on to the base implementation, which is the code under test.
    ObjectPtr scanBootSector(const ProfilePtr& profile) override { return AScanEngine::scanBootSector(profile); }
    void scanFilePath(ObjectPtr&, const ProfilePtr&) override {}
    void scanFileLocalIO(ObjectPtr&, const ProfilePtr&, VELTRA::CacheKey&) override {}
    void scanFileNetworkIO(ObjectPtr&, const ProfilePtr&, std::shared_ptr<VELTRA::Socket>,
                           VELTRA::CacheKey&) override
    {
    }
    void resetProfileHandles(const ProfilePtr&) override {}
    std::string libName() const override { return "engine.so"; }

    // Stays null for an engine built without a database, so such a test must not touch it.
    StubDataBase* stub = nullptr;
};

const char* kEngineLogger = "vlavserver.AScanEngine";

class EngineStart : public testing::Test {
protected:
    // The copy carries the name that StubEngine::libName() returns, so initCore finds it in the
    // folder. Each test gets a new folder and may damage its copy.
    void SetUp() override { fs::copy_file(VLAV_LIBRARY_PATH, dir / "engine.so"); }
    VeltraTesting::TempDir dir;
    LogCapture log{std::vector<std::string>{kEngineLogger}};
};

TEST_F(EngineStart, RefusalsLogTheirReasonAndStillStoreTheSection)
{
    struct Case {
        bool available, valid, library;
        const char* error; // expected error line, nullptr for none
    } cases[] = {
        {false, true, true, "EngineA Engine database does not exist"},
        {true, false, true, "Engine database checksum verification failed. Library may be  damaged!"},
        {true, true, false, nullptr},
    };
    for (const auto& c : cases) {
        // The file stays gone for the rest of the test, so the case without a library has to be
        // the last one.
        if (!c.library)
            fs::remove(dir / "engine.so");
        StubEngine engine(dir.path() + "/");
        engine.stub->available = c.available;
        engine.stub->valid = c.valid;
        // Leaves only the messages of this round, which the count of one entry below depends on.
        log.clear();
        EXPECT_FALSE(engine.initCore(ScanProfile::EngineA));
        EXPECT_FALSE(engine.isInitialized());
        EXPECT_EQ(engine.section(), ScanProfile::EngineA);
        if (c.error) {
            EXPECT_TRUE(log.contains(c.error, Poco::Message::PRIO_ERROR)) << c.error;
            EXPECT_EQ(log.entries().size(), 1u);
        } else {
            // A missing library file is refused without a message, unlike the two database errors.
            EXPECT_TRUE(log.entries().empty());
        }
    }
}

TEST_F(EngineStart, LoadsOnceAndUnloadsOnce)
{
    StubEngine engine(dir.path() + "/");
    EXPECT_EQ(engine.section(), ScanProfile::unknown);
    ASSERT_TRUE(engine.initCore(ScanProfile::EngineB));
    EXPECT_TRUE(log.contains("Engine library loaded: engine.so", Poco::Message::PRIO_INFORMATION));
    EXPECT_TRUE(engine.isInitialized());

    // Without clearing, the message of the first load would still be there and the check for its
    // absence below would fail.
    log.clear();
    EXPECT_TRUE(engine.initCore(ScanProfile::EngineB));
    EXPECT_TRUE(log.contains("engine is already loaded."));
    EXPECT_FALSE(log.contains("Engine library loaded: engine.so"));

    engine.uninitCore();
    EXPECT_TRUE(log.contains("Engine library unloaded: engine.so"));
    EXPECT_FALSE(engine.isInitialized());
    // A second stop finds nothing loaded, logs that and returns without another unload.
    engine.uninitCore();
    EXPECT_TRUE(log.contains("Engine library engine.so is not loaded."));
    // Unloading leaves the stored section as it was.
    EXPECT_EQ(engine.section(), ScanProfile::EngineB);
}

TEST_F(EngineStart, MissingDatabaseIsACallerError)
{
    StubEngine engine(dir.path() + "/", false);
    // A missing database raises an exception instead of returning false, yet the section was
    // already stored at that point.
    EXPECT_THROW(engine.initCore(ScanProfile::EngineA), Poco::NullPointerException);
    EXPECT_EQ(engine.section(), ScanProfile::EngineA);
}

TEST_F(EngineStart, UnloadableLibraryIsReported)
{
    fs::remove(dir / "engine.so");
    // The file exists, so initCore passes its existence check and the failure comes from the
    // loader itself.
    std::ofstream(dir / "engine.so") << "not a library";
    StubEngine engine(dir.path() + "/");
    EXPECT_FALSE(engine.initCore(ScanProfile::EngineA));
    bool found = false;
    for (const auto& e : log.entries())
        found = found || (e.priority == Poco::Message::PRIO_ERROR && e.text.rfind("Library load Exception: ", 0) == 0);
    EXPECT_TRUE(found);
    EXPECT_FALSE(engine.isInitialized());
}

TEST(BootDeviceWalk, ListsThePartitionsOfTheTable)
{
    VeltraTesting::TempRoot root;
    // Of the seven rows, sr0, loop0 and fd0 are excluded by name and the row with three columns
    // has no device name. The last row mixes tabs and spaces to check the splitting, which leaves
    // sda, sda1 and nvme0n1.
    root.writeFile("/proc/partitions", "major minor  #blocks  name\n"
                                       "\n"
                                       "   8        0  500107608 sda\n"
                                       "   8        1     524288 sda1\n"
                                       "  11        0    1048575 sr0\n"
                                       "   7        0      56972 loop0\n"
                                       "   2        0       1440 fd0\n"
                                       " 259        0  250059096\n"
                                       "\t259  1 \t 1000   nvme0n1\n");
    StubEngine engine(root.path());
    // Device paths sit below the installation root like every system path.
    const std::list<std::string> expected{root("/dev/sda"), root("/dev/sda1"), root("/dev/nvme0n1")};
    // The second round shows that the list is rebuilt: appending would give six entries instead of
    // three.
    for (int round = 0; round < 2; ++round) {
        auto object = engine.scanBootSector(new ScanProfile());
        ASSERT_TRUE(object);
        EXPECT_EQ(object->filePath(), "#BootSector");
        EXPECT_EQ(engine.bootDevices(), expected) << "round " << round;
    }

    // With the table gone the call still returns its object, but the devices of the earlier rounds
    // must not linger.
    fs::remove(root("/proc/partitions"));
    auto object = engine.scanBootSector(new ScanProfile());
    ASSERT_TRUE(object);
    EXPECT_EQ(object->filePath(), "#BootSector");
    EXPECT_TRUE(engine.bootDevices().empty());
}

TEST(AbortFlag, IsOneProcessWideFlag)
{
    AScanEngine::resumeSODArchiveScan();
    EXPECT_FALSE(AScanEngine::isSODArchiveScanAborted());
    // The counter is never set back, and other tests in the process may have raised it, so the
    // test compares with this value and not with zero.
    const auto before = VELTRA::AScanEnginePrivate::s_bAbort.load();
    AScanEngine::abortSODArchiveScan();
    EXPECT_EQ(VELTRA::AScanEnginePrivate::s_bAbort.load(), before + 1);
    EXPECT_TRUE(AScanEngine::isSODArchiveScanAborted());
    AScanEngine::resumeSODArchiveScan();
    EXPECT_FALSE(AScanEngine::isSODArchiveScanAborted());
}

// An abort reaches the scans running when it is given, on whichever thread, and no
// scan that starts afterwards; a scan starting meanwhile does not take it back.
TEST(AbortFlag, StopsOnlyTheScansRunningAtThatMoment)
{
    // These promises fix the order: the running scan starts, the abort is given, the later scan
    // starts, and only then does the running scan look.
    std::promise<void> started, aborted, laterStarted;
    std::promise<bool> runningSaw;
    std::thread running([&] {
        AScanEngine::resumeSODArchiveScan();
        started.set_value();
        aborted.get_future().wait();
        // Waiting for the later scan's start makes the check below prove that this start did not
        // cancel the abort for this thread.
        laterStarted.get_future().wait();
        runningSaw.set_value(AScanEngine::isSODArchiveScanAborted());
    });
    started.get_future().wait();
    AScanEngine::abortSODArchiveScan();
    aborted.set_value();
    std::thread later([&] {
        // Notes the counter after the abort has raised it, so this thread sees no difference.
        AScanEngine::resumeSODArchiveScan();
        EXPECT_FALSE(AScanEngine::isSODArchiveScanAborted());
        laterStarted.set_value();
    });
    later.join();
    EXPECT_TRUE(runningSaw.get_future().get());
    running.join();
    // The abort also left this thread's own mark behind the counter; noting the current value lets
    // later tests on this thread begin unaborted.
    AScanEngine::resumeSODArchiveScan();
}

} // namespace
