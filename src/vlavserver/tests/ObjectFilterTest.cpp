#include "vlavserver/ObjectFilter.h"

#include "testing/TempRoot.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

using VELTRA::ObjectContainer;
using VELTRA::ObjectFilter;
using VELTRA::ObjectFilterList;
using VELTRA::PreObject;
using VELTRA::ScanProfile;

namespace {

std::shared_ptr<ObjectContainer> object(const std::string& path)
{
    return std::make_shared<ObjectContainer>(path);
}

void writeBytes(const std::string& path, std::size_t size)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file, so a size check that follows sees all the bytes.
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// Plain functions, because currentUserId is a bare function pointer and cannot hold a lambda with
// captures.
unsigned int fakeNonRoot()
{
    return 1000;
}
unsigned int fakeRoot()
{
    return 0;
}

} // namespace

// Each row pairs one filter with one path. Two rows show how the extension is cut: it starts after
// the first dot of the whole path, so "/music.d/song.mp3" yields "d/song.mp3", which is not in
// "mp3:avi", and the file passes. "/music/song." yields an empty extension, which the empty item
// after the colon in "mp3:" matches, so it is refused.
TEST(ObjectFilter, EachKindAdmitsWhatItShould)
{
    VeltraTesting::TempDir dir;
    writeBytes(dir / "hundred", 100);
    writeBytes(dir / "hundred-one", 101);
    struct Case {
        const char* what;
        // The argument type picks the constructor and with it the rule: 1000u is a user id for the
        // readable check, 100ULL a size limit, a bool a fixed answer. Dropping a literal's suffix
        // would change the rule or make the call ambiguous.
        std::shared_ptr<ObjectFilter> filter;
        std::string path;
        bool admitted;
    } cases[] = {
        {"fixed false", std::make_shared<ObjectFilter>(false), dir / "hundred", false},
        {"fixed true", std::make_shared<ObjectFilter>(true), "/no/such/file", true},
        {"valid: regular file", std::make_shared<ObjectFilter>(), dir / "hundred", true},
        {"valid: folder", std::make_shared<ObjectFilter>(), dir.path(), false},
        {"valid: missing", std::make_shared<ObjectFilter>(), dir / "missing", false},
        {"valid, arguments ignored", std::make_shared<ObjectFilter>(false, 1ULL), dir / "hundred", true},
        {"readable", std::make_shared<ObjectFilter>(1000u), dir / "hundred", true},
        {"readable: vanished file", std::make_shared<ObjectFilter>(1000u), dir / "missing", false},
        {"size at limit", std::make_shared<ObjectFilter>(100ULL), dir / "hundred", true},
        {"size over limit", std::make_shared<ObjectFilter>(100ULL), dir / "hundred-one", false},
        {"size: vanished file", std::make_shared<ObjectFilter>(100ULL), dir / "missing", false},
        {"folder /tmp excludes below it", std::make_shared<ObjectFilter>("/tmp", false), "/tmp/a.exe", false},
        {"folder /tmp is not a prefix of /tmpfile", std::make_shared<ObjectFilter>("/tmp", false), "/tmpfile.exe", true},
        {"folder with slash", std::make_shared<ObjectFilter>("/a/,/tmp/", false), "/tmp/x", false},
        {"empty folder item excludes nothing", std::make_shared<ObjectFilter>("/a,,/b", false), "/c/x", true},
        {"later folder item", std::make_shared<ObjectFilter>("/a,,/b", false), "/b/x", false},
        {"folders compare case", std::make_shared<ObjectFilter>("/Tmp", false), "/tmp/x", true},
        {"mask matches name", std::make_shared<ObjectFilter>("*.log"), "/var/x.log", false},
        {"mask is case-sensitive", std::make_shared<ObjectFilter>("*.log"), "/var/x.LOG", true},
        {"second mask", std::make_shared<ObjectFilter>("*.tmp,x?.bin"), "/d/xy.bin", false},
        {"mask sees only the name", std::make_shared<ObjectFilter>("var*"), "/var/file", true},
        {"bracket mask", std::make_shared<ObjectFilter>("[ab].txt"), "/d/b.txt", false},
        {"extension excluded", std::make_shared<ObjectFilter>(ScanProfile::exec, "mp3:avi"), "/music/song.mp3", false},
        {"first dot of the path", std::make_shared<ObjectFilter>(ScanProfile::exec, "mp3:avi"), "/music.d/song.mp3", true},
        {"no dot passes", std::make_shared<ObjectFilter>(ScanProfile::exec, "mp3:avi"), "/music/song", true},
        {"empty extension", std::make_shared<ObjectFilter>(ScanProfile::exec, "mp3:"), "/music/song.", false},
        {"extension case", std::make_shared<ObjectFilter>(ScanProfile::exec, "mp3"), "/music/song.MP3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.filter->perform(object(c.path)), c.admitted);
    }
}

class FilterList : public testing::Test {
protected:
    void SetUp() override
    {
        root.writeFile("/etc/veltra/vlav.ini", "");
        profile = new ScanProfile();
        writeBytes(dir / "file.mp3", 1000);
        // One byte over the limit of 1000 that EveryRuleInItsOrder sets, while file.mp3 sits
        // exactly on it.
        writeBytes(dir / "big.bin", 1001);
        writeBytes(dir / "app.exe", 10);
    }
    void TearDown() override { ObjectFilterList::currentUserId = previousUid; }

    // Rebuilds `list` as well as reporting it, so call it after changing the profile or the user
    // id and before asking hasPassed.
    std::vector<ObjectFilter::Kind> kinds(ScanProfile::EngineSection section = ScanProfile::EngineA)
    {
        list.construct(profile, section);
        std::vector<ObjectFilter::Kind> result;
        for (const auto& filter : list.filters())
            result.push_back(filter->kind());
        return result;
    }

    VeltraTesting::TempRoot root;
    VeltraTesting::TempDir dir;
    Poco::SharedPtr<ScanProfile> profile;
    ObjectFilterList list;
    // Saved when the fixture object is built, which happens anew for each test and before its body
    // swaps the pointer.
    unsigned int (*previousUid)() = ObjectFilterList::currentUserId;
};

TEST_F(FilterList, AsRootWithoutLimitsOnlyRegularFilesPass)
{
    // Set before the list is built: for root the list gets no ReadableFile filter, for user 1000
    // it does.
    ObjectFilterList::currentUserId = &fakeRoot;
    EXPECT_EQ(kinds(), std::vector<ObjectFilter::Kind>{ObjectFilter::ValidFile});
    EXPECT_FALSE(list.hasPassed(dir.path()));
    EXPECT_FALSE(list.hasPassed(dir / "missing"));
    auto passed = list.hasPassed(dir / "file.mp3");
    // Stops the test on a null result, since the next lines dereference it.
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->filePath(), dir / "file.mp3");
    EXPECT_EQ(passed->state(), ObjectContainer::ScanResult::OK);
}

TEST_F(FilterList, EveryRuleInItsOrder)
{
    ObjectFilterList::currentUserId = &fakeNonRoot;
    ASSERT_TRUE(profile->setValue("common.MaxFileSize", "1000"));
    ASSERT_TRUE(profile->setValue("common.ExcludePaths", "/nowhere"));
    ASSERT_TRUE(profile->setValue("common.ExcludeMasks", "*.log"));
    ASSERT_TRUE(profile->setValue("EngineA.FileTypes", "exec"));
    ASSERT_TRUE(profile->setValue("EngineA.ExcludeExtensions", "mp3"));
    EXPECT_EQ(kinds(), (std::vector<ObjectFilter::Kind>{ObjectFilter::ValidFile, ObjectFilter::ReadableFile,
                                                       ObjectFilter::SizeLimit, ObjectFilter::ExcludedPaths,
                                                       ObjectFilter::ExcludedMasks,
                                                       ObjectFilter::ExcludedExtensions}));
    // The temporary folder's own path must hold no "." for the extension rule.
    if (dir.path().find('.') == std::string::npos) {
        EXPECT_FALSE(list.hasPassed(dir / "file.mp3"));
    }
    // The extension "bin" is not excluded and no mask or folder matches, so the size limit alone
    // refuses this file.
    EXPECT_FALSE(list.hasPassed(dir / "big.bin"));
    EXPECT_TRUE(list.hasPassed(dir / "app.exe"));

    // With file types "all" the extension rule is gone.
    ASSERT_TRUE(profile->setValue("EngineA.FileTypes", "all"));
    EXPECT_EQ(kinds().back(), ObjectFilter::ExcludedMasks);
    // Also shows that 1000 bytes pass a limit of 1000, as the extension rule no longer hides the
    // size check.
    EXPECT_TRUE(list.hasPassed(dir / "file.mp3"));
}

TEST_F(FilterList, DisabledProfileAdmitsNothing)
{
    ASSERT_TRUE(profile->setValue("common.Enabled", "false"));
    // The fixed answer stands alone, without even the regular file check.
    EXPECT_EQ(kinds(), std::vector<ObjectFilter::Kind>{ObjectFilter::FixedAnswer});
    EXPECT_FALSE(list.hasPassed(dir / "app.exe"));
}

TEST_F(FilterList, EmptyProfileThrowsAndLeavesAnEmptyList)
{
    // Fills the list first, so that the emptiness checked below comes from the failed construct
    // and not from a fresh list.
    kinds();
    ASSERT_FALSE(list.filters().empty());
    EXPECT_THROW(list.construct(nullptr, ScanProfile::EngineA), Poco::NullPointerException);
    EXPECT_TRUE(list.filters().empty());
    // An empty list admits everything, even a missing path, so a caller must not take a failed
    // construct for a refusal.
    EXPECT_TRUE(list.hasPassed("/no/such/path"));
}

// Steps are kept in a std::set, so the order of adding does not matter and the second MD5Sum is
// dropped.
TEST(PreObject, StepsRunOnceInValueOrder)
{
    VeltraTesting::TempDir dir;
    std::ofstream(dir / "f") << "abc";
    PreObject steps;
    steps.add(PreObject::TimeStamp);
    steps.add(PreObject::MD5Sum);
    steps.add(PreObject::MD5Sum);
    steps.setTimeStampFormat("%Y");
    EXPECT_EQ(steps.steps(), (std::set<PreObject::PreFunctionality>{PreObject::MD5Sum, PreObject::TimeStamp}));
    auto object = std::make_shared<ObjectContainer>(dir / "f");
    steps.perform(object);
    EXPECT_EQ(object->md5(), "900150983cd24fb0d6963f7d28e17f72");
    // The format "%Y" gives a four-digit year, so the length can be checked without knowing the
    // date.
    EXPECT_EQ(object->timeStamp().size(), 4u);

    PreObject none;
    auto untouched = std::make_shared<ObjectContainer>(dir / "f");
    none.perform(untouched);
    EXPECT_EQ(untouched->md5(), "");
    EXPECT_EQ(untouched->timeStamp(), "");
}
