#include "qtcommon/FullDiskAccess.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>

namespace fs = std::filesystem;
using Layout = Veltra::ProgramInfo::Layout;

namespace {

struct GateCase {
    Layout layout;
    const char* version;
    bool probed;
};

TEST(FullDiskAccess, OnlyMacOsFrom1014OnIsProbed)
{
    const GateCase cases[] = {
        {Layout::MacOS, "10.13.6", false},
        {Layout::MacOS, "10.14", true},
        {Layout::MacOS, "10.14.6", true},
        {Layout::MacOS, "13.2", true},
        {Layout::MacOS, "N/A", false}, // unreadable: compares lower
        {Layout::Linux, "12", false},   // not macOS: no grant to ask about
        {Layout::Linux, "10.14", false},
    };
    for (const auto& c : cases) {
        for (bool probeAnswer : {true, false}) {
            bool probed = false;
            const bool allowed = FullDiskAccess::IsAllowedOn(c.layout, c.version, [&] {
                probed = true;
                return probeAnswer;
            });
            EXPECT_EQ(probed, c.probed) << c.version;
            EXPECT_EQ(allowed, c.probed ? probeAnswer : true) << c.version;
        }
    }
    // This machine is not macOS.
    EXPECT_TRUE(FullDiskAccess::IsAllowed("xx.veltra.vlavclient-qt"));
}

class FileCheck : public ::testing::Test {
protected:
    std::string place(const std::string& relative) const { return home.path() + relative; }
    void file(const std::string& relative)
    {
        fs::create_directories(fs::path(place(relative)).parent_path());
        std::ofstream(place(relative)) << "x";
    }
    void folder(const std::string& relative) { fs::create_directories(place(relative)); }
    // Opens everything but the files named in `denied` (what the system refuses).
    FullDiskAccess::Opener opener()
    {
        return [this](const std::string& path) {
            opened.push_back(path);
            return denied.count(path) == 0;
        };
    }
    bool check() { return FullDiskAccess::IsAllowedByFileCheck(home.path(), opener()); }

    VeltraTesting::TempDir home;
    std::set<std::string> denied;
    std::vector<std::string> opened;
};

TEST_F(FileCheck, TheProbeListStartsWithTheSystemFileAndFollowsTheHomeFolder)
{
    const auto paths = FullDiskAccess::ProbePaths("/Users/ann");
    ASSERT_EQ(paths.size(), 17u);
    EXPECT_EQ(paths.front(), "/Library/Preferences/com.apple.TimeMachine.plist");
    EXPECT_EQ(paths[9], "/Users/ann/Library/Mail");
    EXPECT_EQ(paths.back(), "/Users/ann/Library/Caches/CloudKit/com.apple.Safari");
}

TEST_F(FileCheck, FourDeniedPlacesMeanNoAccessThreeStillMeanAccess)
{
    const char* files[] = {"/Library/Preferences/com.apple.AddressBook.plist"};
    const char* folders[] = {"/Library/Mail", "/Library/Messages", "/Library/Safari", "/Library/Calendars"};
    for (const char* f : files)
        file(f);
    for (const char* f : folders)
        file(std::string(f) + "/data");
    EXPECT_TRUE(check()); // every open succeeds
    for (const char* f : files)
        denied.insert(place(f));
    denied.insert(place("/Library/Mail/data"));
    denied.insert(place("/Library/Messages/data"));
    EXPECT_TRUE(check()); // 3
    denied.insert(place("/Library/Safari/data"));
    EXPECT_FALSE(check()); // 4
}

TEST_F(FileCheck, AFolderCountsOnceAtItsFirstRefusedFile)
{
    for (const char* name : {"/a", "/b", "/c", "/d", "/e"}) {
        file(std::string("/Library/Mail") + name);
        denied.insert(place(std::string("/Library/Mail") + name));
    }
    EXPECT_TRUE(check()); // one folder: one denial however many files
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(FileCheck, PlacesThatAreNotTheGrantsDoingAreNotCounted)
{
    // Three refusals ...
    for (const char* f : {"/Library/Mail/m", "/Library/Messages/m", "/Library/Safari/m"}) {
        file(f);
        denied.insert(place(f));
    }
    // ... and places that do not add a fourth: a file whose permission bits forbid
    // reading (never even tried), an empty folder, a folder holding only a folder, and
    // the many places that do not exist.
    const std::string unreadable = "/Library/Preferences/com.apple.AddressBook.plist";
    file(unreadable);
    denied.insert(place(unreadable));
    ::chmod(place(unreadable).c_str(), 0);
    folder("/Library/Calendars");
    folder("/Library/Cookies/inner");
    EXPECT_TRUE(check());
    EXPECT_EQ(std::count(opened.begin(), opened.end(), place(unreadable)), 0);
}

TEST_F(FileCheck, AnEntryThatCannotBeExaminedCountsAsRefused)
{
    // A folder entry that cannot be examined (it names nothing) is what a refused listing
    // looks like; four such folders mean no access.
    for (const char* f : {"/Library/Mail", "/Library/Messages", "/Library/Safari", "/Library/Calendars"}) {
        folder(f);
        fs::create_symlink(place("/nowhere"), place(std::string(f) + "/gone"));
    }
    EXPECT_FALSE(check());
    EXPECT_TRUE(opened.empty());
}

} // namespace
