// The own engine's classes used directly: callbacks, update tidying, scan
// options and the signature database.
#include "testing/LogCapture.h"
#include "SignatureFolder.h"

#include "vlavengine/VLDataBase.h"
#include "vlavengine/VLEngine.h"
#include "vlavengine/VLProfile.h"

#include "testing/TempRoot.h"
#include "vlavcommon/ObjectContainer.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using VeltraTesting::LogCapture;

namespace fs = std::filesystem;
using VELTRA::AScanEngine;
using VELTRA::ObjectContainer;
using VELTRA::ScanProfile;
using VELTRA::VLEngine;
using State = ObjectContainer::ScanResult::State;

namespace {

using Context = VLEngine::ScanContext;

// One report to the callback and what it must leave behind. With withData false the callback gets
// a null pointer instead of the stream and stage.
struct CallbackCase {
    const char* name;
    VLAV::VLAVStatus status;
    bool withData;
    const char* stream;
    const char* stage;
    bool abort;
    bool expectedResult;
    State expectedState;
    std::size_t expectedFindings;
};

// GoogleTest finds this overload by the argument's type and prints the case name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const CallbackCase& c, std::ostream* os) { *os << c.name; }

class ScanCallback : public testing::TestWithParam<CallbackCase> {};

TEST_P(ScanCallback, TurnsReportsIntoTheResult)
{
    const CallbackCase& c = GetParam();
    // The last member is the descriptor name to replace in reported streams. It stays empty here,
    // so a finding keeps the stream name exactly as given.
    Context context{std::make_shared<ObjectContainer>("/x/a.zip"), new ScanProfile(), ScanProfile::EngineB, {}};
    VLAV::ScanData data{c.stream, c.stage, "Some-Detection"};
    // The abort flag is static and outlives the case, so both values are set explicitly.
    c.abort ? AScanEngine::abortSODArchiveScan() : AScanEngine::resumeSODArchiveScan();
    // Passed by reference because the callback's signature asks for it; the test does not check
    // what becomes of it.
    bool unused = true;
    EXPECT_EQ(VLEngine::callback_scanFile(c.status, c.withData ? &data : nullptr, &context, unused),
              c.expectedResult);
    // Cleared before the assertions below: a failing ASSERT_EQ returns at once, and the flag would
    // then reach the next case.
    AScanEngine::resumeSODArchiveScan();
    EXPECT_EQ(context.object->state(), c.expectedState);
    // Must be an ASSERT, since at(0) below needs an entry to exist.
    ASSERT_EQ(context.object->count(), c.expectedFindings);
    if (c.expectedFindings) {
        EXPECT_EQ(context.object->at(0).name(), c.stream);
        EXPECT_EQ(context.object->at(0).engine(), "EngineB");
        EXPECT_EQ(context.object->at(0).virus(), "Some-Detection");
    }
}

// The return value tells the library whether to go on. Only progress with the abort flag set
// yields false; a finished object or an unknown status such as 42 yields true despite the flag. A
// detection counts only with data and a stage, while a problem makes the object an error even
// without data.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ScanCallback,
    testing::Values(
        CallbackCase{"ProgressContinues", VLAV::StatusProgress, true, "a", "b", false, true, State::OK, 0},
        CallbackCase{"ProgressStopsWhenAborted", VLAV::StatusProgress, true, "a", "b", true, false, State::OK, 0},
        CallbackCase{"ProgressWithoutData", VLAV::StatusProgress, false, "", "", false, true, State::OK, 0},
        CallbackCase{"ObjectDoneIgnoresAbort", VLAV::StatusObjectDone, true, "a", "b", true, true, State::OK, 0},
        CallbackCase{"ProblemIsAnError", VLAV::StatusProblem, true, "a", "b", false, true, State::ERROR, 0},
        CallbackCase{"ProblemWithoutData", VLAV::StatusProblem, false, "", "", false, true, State::ERROR, 0},
        CallbackCase{"Detection", VLAV::StatusInfected, true, "/x/a.zip : inner", "unpack", false, true,
                     State::INFECTED, 1},
        CallbackCase{"DetectionWithoutStage", VLAV::StatusInfected, true, "/x/a.zip", "", false, true, State::OK, 0},
        CallbackCase{"DetectionWithoutData", VLAV::StatusInfected, false, "", "", false, true, State::OK, 0},
        CallbackCase{"OtherStatus", static_cast<VLAV::VLAVStatus>(42), true, "a", "b", true, true, State::OK, 0}),
    [](const testing::TestParamInfo<CallbackCase>& info) { return std::string(info.param.name); });

// A file the library read through its descriptor's name is reported under its own path;
// other names stay as the library gave them.
TEST(ScanCallbackNames, WhatWasReadThroughTheDescriptorCarriesTheFilesPath)
{
    // The descriptor name is replaced only where it ends or a separator follows.
    // "/proc/self/fd/70" also begins with "/proc/self/fd/7", but a digit comes next: it is another
    // descriptor and must stay as it is.
    const struct {
        const char* stream;
        const char* name;
    } rows[] = {
        {"/proc/self/fd/7", "/x/a.zip"},
        {"/proc/self/fd/7 : inner", "/x/a.zip : inner"},
        {"/proc/self/fd/7/inner", "/x/a.zip/inner"},
        {"/proc/self/fd/70", "/proc/self/fd/70"},
        {"/elsewhere", "/elsewhere"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stream);
        // The last member names the descriptor the library was given; the container holds the path
        // to report instead.
        Context context{std::make_shared<ObjectContainer>("/x/a.zip"), new ScanProfile(), ScanProfile::EngineB,
                        "/proc/self/fd/7"};
        VLAV::ScanData data{row.stream, "pattern", "Some-Detection"};
        bool unused = true;
        EXPECT_TRUE(VLEngine::callback_scanFile(VLAV::StatusInfected, &data, &context, unused));
        ASSERT_EQ(context.object->count(), 1u);
        EXPECT_EQ(context.object->at(0).name(), row.name);
    }
}

// On its own, a problem turns the state from OK to ERROR. After a detection it must leave both the
// state and the finding alone, or a damaged part of an archive would mask the infected one.
TEST(ScanCallbackOrder, ALaterProblemDoesNotHideADetection)
{
    Context context{std::make_shared<ObjectContainer>("/x/a.zip"), new ScanProfile(), ScanProfile::EngineB, {}};
    VLAV::ScanData found{"/x/a.zip : inner", "unpack", "Some-Detection"};
    VLAV::ScanData problem{"/x/a.zip : broken", "unpack", "truncated"};
    bool unused = true;
    VLEngine::callback_scanFile(VLAV::StatusInfected, &found, &context, unused);
    VLEngine::callback_scanFile(VLAV::StatusProblem, &problem, &context, unused);
    EXPECT_EQ(context.object->state(), State::INFECTED);
    EXPECT_EQ(context.object->count(), 1u);
}

// An engine whose database has located its folder, without starting the library.
class LocatedEngine : public VLEngine {
public:
    // Finds and remembers the signature folder through the database. The update methods look for
    // patches and databases there, so this has to come first when initCore is not called.
    bool locate() { return _database->isAvailable(ScanProfile::EngineB); }
};

// Members are destroyed in reverse order, so the engine goes before the temporary root that holds
// its folder.
class Update : public testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash lets the tests append file names directly, and it matches the form of
        // the database's own path.
        folder = SignatureFolder::createDefault(root) + "/";
        // A fatal failure in SetUp keeps the test body from running on an engine without a folder.
        ASSERT_TRUE(engine.locate());
    }
    VeltraTesting::TempRoot root;
    std::string folder;
    LocatedEngine engine;
    LogCapture log{std::vector<std::string>{"vlavserver.VLEngine"}};
};

// UpdateCorePre sorts the folder into three cases: 2 for a database without patches, 0 for no
// database, 1 for a database with patches. updateCore treats 2 as success and 0 as failure, so a
// caller sees "nothing to do" as a good update.
TEST_F(Update, NothingToApplyOrNothingToPatch)
{
    // Only the database: done, without the library (it is not even loaded).
    EXPECT_EQ(engine.UpdateCorePre(), 2);
    EXPECT_TRUE(engine.updateCore());

    // Now the opposite case: a patch is there, but nothing it could be applied to. It must survive
    // the failed attempt for a later one.
    fs::remove(folder + "vlav.vdb");
    SignatureFolder::write(folder + "a.vdu", "VLAVPATCH\n");
    log.clear();
    EXPECT_EQ(engine.UpdateCorePre(), 0);
    EXPECT_FALSE(engine.updateCore());
    EXPECT_TRUE(log.contains("No virus database found.", Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(fs::exists(folder + "a.vdu"));

    // The database need not be called "vlav.vdb": with a.vdu still present, this one is enough to
    // move the result from 0 to 1.
    SignatureFolder::write(folder + "other.vdb", "x");
    EXPECT_EQ(engine.UpdateCorePre(), 1);
}

// A corruption report acts at once, inside the callback; no UpdateCorePost follows here. It clears
// the folder by extension: "vdu" and "ver" go, the database, the library and the version file
// stay.
TEST_F(Update, CorruptionRemovesPatchesAndBaseFilesOnly)
{
    SignatureFolder::write(folder + "a.vdu", "x");
    SignatureFolder::write(folder + "b.vdu", "x");
    SignatureFolder::write(folder + "old.ver", "x");
    // The extension is compared with its case, so this file does not count as a patch.
    SignatureFolder::write(folder + "keep.VDU", "x");
    VLEngine::TUpdateData data(folder);
    VLEngine::callback_updateVDU(&data, VLAV::UpdateCorrupt, "corrupt");
    for (const char* gone : {"a.vdu", "b.vdu", "old.ver", "basevl.ver"})
        EXPECT_FALSE(fs::exists(folder + gone)) << gone;
    for (const char* kept : {"vlav.vdb", "vlav.so", "upversion.htm", "keep.VDU"})
        EXPECT_TRUE(fs::exists(folder + kept)) << kept;
    // Base files are logged as a warning with their full path; for the patch only the text is
    // checked.
    EXPECT_TRUE(log.contains("Deleting base due to corruption error: " + folder + "basevl.ver",
                             Poco::Message::PRIO_WARNING));
    EXPECT_TRUE(log.contains("Deleting patch due to corruption error: " + folder + "a.vdu"));
}

// Here the library's reports are played in by hand. The callback collects them in the update data
// and touches no file yet; UpdateCorePost then carries them out in one go.
TEST_F(Update, TidiesWhatTheLibraryReported)
{
    SignatureFolder::write(folder + "a.vdu", "x");
    SignatureFolder::write(folder + "old.vdb", "old");
    SignatureFolder::write(folder + "new.tmp", "new database");
    VLEngine::TUpdateData data(folder);
    EXPECT_EQ(data.signatureFolder, folder);
    VLEngine::callback_updateVDU(&data, VLAV::UpdateRemoveFile, (folder + "a.vdu").c_str());
    // The same file is reported twice on purpose: the later removal must cope with that without
    // logging an error.
    VLEngine::callback_updateVDU(&data, VLAV::UpdateRemoveFile, (folder + "a.vdu").c_str());
    VLEngine::callback_updateVDU(&data, VLAV::UpdateOldDatabase, (folder + "old.vdb").c_str());
    VLEngine::callback_updateVDU(&data, VLAV::UpdateNewDatabase, (folder + "new.tmp").c_str());
    // A code without a meaning of its own: 7 is logged as progress, while 100 below is logged as
    // an error.
    VLEngine::callback_updateVDU(&data, 7, "progress");
    VLEngine::callback_updateVDU(&data, 100, "broken");
    // Without update data there is nowhere to collect anything, so the callback logs the missing
    // context and returns.
    VLEngine::callback_updateVDU(nullptr, 104, "ignored");
    // The four reports that named a file leave two entries for removal.
    EXPECT_EQ(data.filesToRemove.size(), 2u);
    EXPECT_TRUE(log.contains("Update VDU: [7] progress", Poco::Message::PRIO_INFORMATION));
    EXPECT_TRUE(log.contains("Error while updating data base: 100", Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(log.contains("callback_updateVDU - no context data", Poco::Message::PRIO_ERROR));

    // The reports above logged errors on purpose. They are dropped so that the loop below judges
    // the tidying alone.
    log.clear();
    engine.UpdateCorePost(data);
    EXPECT_FALSE(fs::exists(folder + "a.vdu"));
    EXPECT_FALSE(fs::exists(folder + "old.vdb"));
    EXPECT_FALSE(fs::exists(folder + "new.tmp"));
    // The reported new database has taken the place of the existing "vlav.vdb", whatever its own
    // file name was.
    EXPECT_EQ(SignatureFolder::read(folder + "vlav.vdb"), "new database");
    for (const auto& e : log.entries())
        EXPECT_NE(e.priority, Poco::Message::PRIO_ERROR) << e.text;

    // A new database that is gone by the end leaves "vlav.vdb" as it was.
    engine.UpdateCorePost(data);
    EXPECT_EQ(SignatureFolder::read(folder + "vlav.vdb"), "new database");
}

// A failure inside the library must not stop the clean-up: updateCore returns false, yet what the
// callback was told has been carried out.
TEST_F(Update, FailedLibraryUpdateStillTidies)
{
    // Unlike the other updates, this one reaches the library, so the engine must be started and
    // its function pointers bound.
    ASSERT_TRUE(engine.initCore(ScanProfile::EngineB));
    SignatureFolder::write(folder + "0001.vdu", "VLAVPATCH\nVersion=2\n");
    // Lacks the "VLAVPATCH" header that the first patch has. One bad patch fails the whole update,
    // and the good 0001.vdu is removed along with the base file.
    SignatureFolder::write(folder + "0002.vdu", "garbage\n");
    EXPECT_FALSE(engine.updateCore());
    EXPECT_TRUE(log.contains("Incremental update failed with error code 102", Poco::Message::PRIO_ERROR));
    // The corruption report removed the patches and the base file, not the database.
    EXPECT_FALSE(fs::exists(folder + "0001.vdu"));
    EXPECT_FALSE(fs::exists(folder + "basevl.ver"));
    EXPECT_TRUE(fs::exists(folder + "vlav.vdb"));
    engine.uninitCore();
}

// A profile text and the values the library must hold after SetScanOptions.
struct OptionCase {
    const char* name;
    const char* profileText;
    // ArchiveScanEnabled, ArchiveSizeLimit (nullopt: not sent), then the seven switches.
    int64_t archive;
    std::optional<int64_t> limit;
    // In the order of the names array in the test: static, pattern and script scan, then file
    // type, file size, MD5 and MMH output.
    std::vector<int64_t> switches;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class ScanOptions : public testing::TestWithParam<OptionCase> {};

// Follows a setting the whole way: from the ini text through ScanProfile and VLProfile into the
// library, then back out by the library's own getter. Checking VLProfile alone would miss an
// option sent under a wrong name.
TEST_P(ScanOptions, FollowTheProfile)
{
    const OptionCase& c = GetParam();
    VeltraTesting::TempRoot root;
    const std::string folder = SignatureFolder::createDefault(root);
    root.writeFile("/etc/veltra/test.ini", c.profileText);
    Poco::SharedPtr<ScanProfile> profile = new ScanProfile(root("/etc/veltra/test.ini"), "default");
    LocatedEngine engine;
    // Binds the VLFPtrs pointers that the option lambda calls, so reading options is possible only
    // between here and uninitCore.
    ASSERT_TRUE(engine.initCore(ScanProfile::EngineB));
    engine.SetScanOptions(VELTRA::VLProfile(profile), ScanProfile::EngineB);

    // A non-zero return means the library holds no value of that name. Mapping it to nullopt keeps
    // "not sent" apart from a real value such as the -1 of an unlimited default case.
    auto option = [](const char* name) -> std::optional<int64_t> {
        int64_t value = 0;
        if (VLFPtrs::VLAVGetIntegerValue(name, &value) != 0)
            return std::nullopt;
        return value;
    };
    EXPECT_EQ(option("ArchiveScanEnabled"), c.archive);
    EXPECT_EQ(option("ArchiveSizeLimit"), c.limit);
    // These strings are the library's keys and must match it letter for letter. Their order ties
    // them to the switches: for StaticScanOff, index 0 expects 0 and index 1 expects 1.
    const char* names[] = {"StaticScanEnabled",     "PatternScanEnabled",   "VLScriptScanEnabled",
                           "FileTypeOutputEnabled", "FileSizeOutpuEnabled", "MD5OutputEnabled",
                           "MMHOutputEnabled"};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(option(names[i]), c.switches[i]) << names[i];
    engine.uninitCore();
}

// A limit under "common" also reaches EngineB, while a switch under EngineA does not. Text that is
// not a number, such as "often", leaves the default of 1. With archives off, the limit of 9 is not
// passed on at all, hence nullopt and not 9.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ScanOptions,
    testing::Values(OptionCase{"Defaults", "", 1, -1, {1, 1, 1, 0, 0, 0, 0}},
                    OptionCase{"StaticScanOff", "EngineB.StaticScan = 0\n", 1, -1, {0, 1, 1, 0, 0, 0, 0}},
                    OptionCase{"OtherSectionIgnored", "EngineA.MD5Output = 1\nEngineB.MMHOutput = 1\n", 1, -1,
                               {1, 1, 1, 0, 0, 0, 1}},
                    OptionCase{"WordIsTheDefault", "EngineB.PatternScan = often\n", 1, -1, {1, 1, 1, 0, 0, 0, 0}},
                    OptionCase{"ArchiveLimit", "common.MaxArchiveSize = 2048\n", 1, 2048, {1, 1, 1, 0, 0, 0, 0}},
                    OptionCase{"ArchivesOff", "EngineB.ScanArchives = false\nEngineB.MaxArchiveSize = 9\n", 0,
                               std::nullopt, {1, 1, 1, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// The pointer is rejected on construction, so no getter can run on a profile without data.
TEST(VLProfile, NeedsAProfile)
{
    EXPECT_THROW(VELTRA::VLProfile(Poco::SharedPtr<ScanProfile>()), Poco::NullPointerException);
}

class DataBase : public testing::Test {
protected:
    // The profile manager is shared by all databases and keeps what it has read, so each new ini
    // text needs a reset to take effect.
    void configure(const std::string& ini)
    {
        root.writeFile("/etc/veltra/vlav.ini", ini);
        VELTRA::ADataBase::profileManager().reset(Veltra::SystemPath("/etc/veltra/vlav.ini"));
    }
    VeltraTesting::TempRoot root;
    VeltraTesting::TempDir dir;
    VELTRA::VLDataBase db;
    LogCapture log{std::vector<std::string>{"vlavserver.VLDataBase", "vlavserver.ADataBase"}};
};

// Three settings in turn: no configured folder, a configured one without its base file, and a
// default folder that has been renamed.
TEST_F(DataBase, FallsBackToTheDefaultFolderOnlyWhenTheConfiguredOneIsUnusable)
{
    const std::string defaultFolder = SignatureFolder::create(root("/var/lib/veltra/vlav"));
    configure("");
    EXPECT_TRUE(db.isAvailable(ScanProfile::EngineB));
    EXPECT_EQ(db.path(), defaultFolder + "/");
    // Despite its wording, this message marks the switch to the default folder: it is logged
    // although that folder exists and is then used.
    EXPECT_TRUE(log.contains("Default path: " + defaultFolder + " is not available"));
    EXPECT_TRUE(db.isValid());

    // A configured folder without the base file: not available, default untried.
    fs::create_directories(dir / "configured");
    configure("EngineB.DBPath = " + (dir / "configured") + "\n");
    log.clear();
    EXPECT_FALSE(db.isAvailable(ScanProfile::EngineB));
    // The path still moves to the configured folder, even though it was found unavailable.
    EXPECT_EQ(db.path(), (dir / "configured") + "/");
    EXPECT_FALSE(log.contains("Default path: " + defaultFolder + " is not available"));

    // A missing default folder may resolve to a sibling whose name begins with "vlav".
    fs::rename(defaultFolder, defaultFolder + "-2");
    // Empties the configuration again; otherwise the folder configured above would still be the
    // one looked at.
    configure("");
    EXPECT_TRUE(db.isAvailable(ScanProfile::EngineB));
    EXPECT_EQ(db.path(), defaultFolder + "-2/");
}

// The key in the base file covers a single database file, the first one the directory listing
// returns. A second one is neither checked nor allowed to make the folder invalid.
TEST_F(DataBase, OnlyTheFirstDatabaseFileTakesPart)
{
    const std::string folder = SignatureFolder::create(dir / "sig");
    SignatureFolder::write(folder + "/second.vdb", "another database");
    std::vector<std::string> vdbs;
    // Directory order is not alphabetical or otherwise fixed, so the test lists the folder itself
    // to learn which file comes first. Poco returns the extension without its dot.
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it)
        if (it.path().getExtension() == "vdb")
            vdbs.push_back(it.path().toString());
    ASSERT_EQ(vdbs.size(), 2u);
    configure("EngineB.DBPath = " + folder + "\n");
    ASSERT_TRUE(db.isAvailable(ScanProfile::EngineB));
    for (std::size_t keyed = 0; keyed < 2; ++keyed) {
        // Signs one file per round. In round 0 the key belongs to the first listed file and fits;
        // in round 1 it belongs to the second and must be refused.
        VeltraTesting::WriteVlBaseFile(folder + "/basevl.ver", "7",
                                       VeltraTesting::VlSignatureKey({vdbs[keyed]}, "7"));
        EXPECT_EQ(db.isValid(), keyed == 0) << vdbs[keyed];
    }
}

TEST_F(DataBase, WithoutDatabaseFileTheVersionIsMixedInTwice)
{
    const std::string folder = SignatureFolder::create(dir / "sig");
    fs::remove(folder + "/vlav.vdb");
    configure("EngineB.DBPath = " + folder + "\n");
    // Availability depends on the base file, not on the database, so the folder still passes here.
    ASSERT_TRUE(db.isAvailable(ScanProfile::EngineB));
    // With no file to cover, this key is made from the version "7" alone, and the check still
    // refuses it.
    VeltraTesting::WriteVlBaseFile(folder + "/basevl.ver", "7", VeltraTesting::VlSignatureKey({}, "7"));
    EXPECT_FALSE(db.isValid());
    // Only a version that mixes in nothing passes both comparisons.
    VeltraTesting::WriteVlBaseFile(folder + "/basevl.ver", "", VeltraTesting::VlSignatureKey({}, ""));
    EXPECT_TRUE(db.isValid());
}

TEST_F(DataBase, UpdateVersionComesFromTheVersionFile)
{
    const std::string folder = SignatureFolder::create(dir / "sig");
    configure("EngineB.DBPath = " + folder + "\n");
    ASSERT_TRUE(db.isAvailable(ScanProfile::EngineB));
    // Taken from the line "Version = 2026-12-16a" that SignatureFolder::create writes.
    EXPECT_EQ(db.UpVersion(), "2026-12-16a");
    SignatureFolder::write(folder + "/upversion.htm", "Other = 1\n");
    // The file is read again on each call, so the change shows without another isAvailable. A file
    // without a version line gives an empty string, as does a missing file below.
    EXPECT_EQ(db.UpVersion(), "");
    // An unknown update version is left out of the map, not entered with an empty value.
    EXPECT_EQ(db.baseInfo().count("UpVersion"), 0u);
    fs::remove(folder + "/upversion.htm");
    EXPECT_EQ(db.UpVersion(), "");
    EXPECT_EQ(db.baseName(), "basevl.ver");
}

} // namespace

namespace {

// All devices share one result object: findings add up under the device's own path, and a device
// that fails does not end the loop over the others.
TEST(BootSector, ScansTheDevicesOfThePartitionTable)
{
    VeltraTesting::TempRoot root;
    SignatureFolder::createDefault(root);
    // Has the layout of the kernel's table: a heading, a blank line, then one device per row with
    // its name last.
    root.writeFile("/proc/partitions", "major minor  #blocks  name\n\n"
                                       "   8  0  100 sda\n"
                                       "   8 16  100 sdb\n"
                                       "   8 32  100 sdc\n"
                                       "  11  0  100 sr0\n");
    root.writeFile("/dev/sda", VeltraTesting::EicarString());
    root.writeFile("/dev/sdb", "clean boot code");
    // Carries the test signature so that scanning this device by mistake would show up as a second
    // finding.
    root.writeFile("/dev/sr0", VeltraTesting::EicarString());
    LogCapture log("vlavserver.VLEngine");
    LocatedEngine engine;
    ASSERT_TRUE(engine.initCore(ScanProfile::EngineB));
    Poco::SharedPtr<ScanProfile> profile = new ScanProfile();

    auto object = engine.scanBootSector(profile);
    ASSERT_TRUE(object);
    // A fixed name stands for the boot sectors as a whole; the single devices appear only in the
    // findings.
    EXPECT_EQ(object->filePath(), "#BootSector");
    ASSERT_EQ(object->count(), 1u);
    EXPECT_EQ(object->at(0).name(), root("/dev/sda"));
    EXPECT_EQ(object->at(0).virus(), "EICAR-Test-File");
    // sdc cannot be read: logged, but the detection on sda stands.
    EXPECT_EQ(object->state(), State::INFECTED);
    for (const char* device : {"/dev/sda", "/dev/sdb", "/dev/sdc"})
        EXPECT_TRUE(log.contains("Scanning boot sector device: " + root(device))) << device;
    EXPECT_FALSE(log.contains("Scanning boot sector device: " + root("/dev/sr0")));
    // No file was written for sdc, so the library cannot open it and returns 3.
    EXPECT_TRUE(log.contains("Error in engine VLEngine while scanning file: " + root("/dev/sdc") +
                                 ", return code: 3",
                             Poco::Message::PRIO_ERROR));
    // As after an infected file, no separate engine result is recorded.
    EXPECT_EQ(object->EngineResultCount(), 0u);

    // With sda gone, no detection is left to outrank the read failures of sda and sdc, so the same
    // scan now ends as an error.
    std::filesystem::remove(root("/dev/sda"));
    EXPECT_EQ(engine.scanBootSector(profile)->state(), State::ERROR);
    engine.uninitCore();
}

} // namespace
