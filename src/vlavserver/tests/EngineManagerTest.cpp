#include "ServerTestSupport.h"

#include "vlavserver/EngineManager.h"

#include "scancache/CacheKey.h"
#include "testing/TempRoot.h"
#include "vlavcommon/ObjectContainer.h"
#include "vlavcommon/ProfileManager.h"

#include <Poco/DateTime.h>
#include <Poco/File.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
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

std::string bothEngines(const std::string& extra = {})
{
    return "EngineA.LibPath = " + TestEngine + "\nEngineA.TestName = NameA\nEngineA.DBPath = /db/a\n" +
           "EngineB.LibPath = " + TestEngine + "\nEngineB.TestName = NameB\nEngineB.DBPath = /db/b\n" + extra;
}

class Engines : public testing::Test {
protected:
    void TearDown() override
    {
        manager.stopEngines(ScanProfile::all);
        AScanEngine::resumeSODArchiveScan();
    }

    void configure(const std::string& ini) { ServerTest::writeSharedProfile(root, ini); }
    Poco::SharedPtr<ScanProfile> defaultProfile() { return ProfileManager::instance().defaultProfile(); }

    std::string file(const std::string& name, const std::string& content)
    {
        std::ofstream(files / name, std::ios::binary) << content;
        return files / name;
    }

    std::shared_ptr<ObjectContainer> scan(const std::string& path,
                                          EngineManager::ScanType type = EngineManager::ScanFileLocalIO)
    {
        auto object = std::make_shared<ObjectContainer>(path);
        CacheKey key;
        manager.scanFile(object, defaultProfile(), type, key);
        return object;
    }

    std::vector<std::string> reporters(const std::shared_ptr<ObjectContainer>& object)
    {
        std::vector<std::string> result;
        for (const auto& [section, engine] : object->engineResults())
            result.push_back(section);
        return result;
    }

    VeltraTesting::TempRoot root;
    VeltraTesting::TempDir files;
    ServerTest::LogLines log{{"vlavserver.EngineManager", "vlavserver.scanEngine.EngineManager"}};
    EngineManager manager;
};

using Sections = std::list<ScanProfile::EngineSection>;

TEST_F(Engines, StartsQueriesAndStopsBothSections)
{
    configure(bothEngines("EngineA.TestClean = false\nEngineA.TestLastUpdate = 2026-12-01T06:00:00Z\n"));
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
    EXPECT_EQ(manager.lastSigUpdate(ScanProfile::EngineA),
              Poco::DateTime(2026, 12, 1, 6, 0, 0).timestamp().epochTime());
    EXPECT_EQ(manager.lastSigUpdate(ScanProfile::EngineB), 0); // empty "LastUpdate"
    EXPECT_FALSE(manager.cleanEngineMemory(ScanProfile::all));
    EXPECT_TRUE(manager.cleanEngineMemory(ScanProfile::EngineB));
    EXPECT_TRUE(manager.updateEngines(ScanProfile::EngineB));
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
    EXPECT_EQ(manager.lastSigUpdate(ScanProfile::EngineA), 0);
    log.clear();
    EXPECT_TRUE(manager.stopEngines(ScanProfile::EngineA));
    EXPECT_FALSE(log.contains("Engine stopped: EngineA"));
    EXPECT_TRUE(manager.stopEngines(ScanProfile::all));
    EXPECT_EQ(manager.EngineWrapperCount(), 0u);
    EXPECT_EQ(manager.name(ScanProfile::all), "");
}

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
        EXPECT_FALSE(manager.busy());
        for (const auto& line : c.logs)
            EXPECT_TRUE(log.contains(line)) << line;
        manager.stopEngines(ScanProfile::all);
    }
    // A library that cannot be loaded is reported on both logs.
    configure("EngineA.LibPath = /no/such/plugin.so\n");
    log.clear();
    manager.initEngines(ScanProfile::all);
    EXPECT_EQ(log.countStartingWith("Could not load engine library \"/no/such/plugin.so\": "), 2u);
}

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
        EXPECT_EQ(log.count("Scanning of file \"" + path + "\" failed with an unknown exception (NameA)."),
                  c.content.find("THROW-EngineA") != std::string::npos || c.content.find("THROW-ALL") != std::string::npos
                      ? 2u
                      : 0u);
        manager.stopEngines(ScanProfile::all);
    }
}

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
    manager.initEngines(ScanProfile::all);
    EXPECT_EQ(scan(path)->state(), State::ERROR);
}

TEST_F(Engines, TheAbortFlagIsClearedAfterAnEngineFinishedUnlessItStoppedOnAFinding)
{
    configure(bothEngines());
    ASSERT_TRUE(manager.initEngines(ScanProfile::all));
    manager.abortArchiveScan();
    EXPECT_TRUE(AScanEngine::isSODArchiveScanAborted());
    scan(file("infected", VeltraTesting::EicarString()));
    EXPECT_TRUE(AScanEngine::isSODArchiveScanAborted());
    scan(file("clean", "clean"), EngineManager::ScanFilePath);
    EXPECT_FALSE(AScanEngine::isSODArchiveScanAborted());
}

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
    manager.scanFileNetworkIO(clean, defaultProfile(), nullptr, key);
    EXPECT_EQ(clean->state(), State::OK);
    EXPECT_EQ(reporters(clean), (std::vector<std::string>{"EngineA", "EngineB"}));
}

TEST_F(Engines, FilterListsPerProfile)
{
    configure(bothEngines("common.MaxFileSize = 4\n"));
    ASSERT_TRUE(ProfileManager::instance().create("named"));
    ASSERT_TRUE(manager.initEngines(ScanProfile::all));
    auto named = ProfileManager::instance().profile("named");
    EXPECT_TRUE(manager.filterList(defaultProfile()));
    EXPECT_TRUE(manager.filterList(named));

    auto small = std::make_shared<ObjectContainer>(file("small", "1234"));
    manager.scanFilePreCheck(small, defaultProfile());
    EXPECT_EQ(small->state(), State::OK);
    EXPECT_EQ(small->fileLength(), 4u);
    auto big = std::make_shared<ObjectContainer>(file("big", "12345"));
    manager.scanFilePreCheck(big, defaultProfile());
    EXPECT_EQ(big->state(), State::SKIP);
    auto folder = std::make_shared<ObjectContainer>(files.path());
    manager.scanFilePreCheck(folder, defaultProfile());
    EXPECT_EQ(folder->state(), State::SKIP);

    manager.slot_profileChanged(named, true);
    EXPECT_FALSE(manager.filterList(named));
    // A profile without a list gets one on first use.
    auto other = std::make_shared<ObjectContainer>(file("other", "1"));
    manager.scanFilePreCheck(other, named);
    EXPECT_TRUE(manager.filterList(named));
    ProfileManager::instance().remove("named");
}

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
    EXPECT_EQ(object->md5().size(), 32u);
}

TEST_F(Engines, OnAccessRequestsForOnePathShareOneAnswer)
{
    auto first = std::make_shared<ServerTest::CountingSocket>();
    auto second = std::make_shared<ServerTest::CountingSocket>();
    auto other = std::make_shared<ServerTest::CountingSocket>();
    EXPECT_FALSE(manager.IsAlreadyScanning("/a/File", first));
    EXPECT_TRUE(manager.IsAlreadyScanning("/a/File", second));
    EXPECT_FALSE(manager.IsAlreadyScanning("/a/file", other)); // case matters
    EXPECT_EQ(manager.WaitingCount("/a/File"), 2u);
    manager.SendAnswers("/a/File", "OK");
    EXPECT_EQ(first->replies, std::vector<std::string>{"OK"});
    EXPECT_EQ(second->replies, std::vector<std::string>{"OK"});
    EXPECT_TRUE(other->replies.empty());
    EXPECT_EQ(manager.WaitingCount("/a/File"), 0u);
    EXPECT_EQ(manager.WaitingCount("/a/file"), 1u);
    manager.SendAnswers("/a/file", "SKIP");
}

TEST_F(Engines, BootSectorOfAnInactiveProfileIsSkipped)
{
    configure(bothEngines("common.Enabled = false\n"));
    ASSERT_TRUE(manager.initEngines(ScanProfile::all));
    auto boot = manager.scanBootSector(defaultProfile());
    EXPECT_EQ(boot->filePath(), "#BootSector");
    EXPECT_EQ(boot->state(), State::SKIP);
    configure(bothEngines());
    EXPECT_EQ(manager.scanBootSector(defaultProfile())->state(), State::OK);
}

} // namespace
