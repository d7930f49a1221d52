// The bound on the entries a user other than root makes: they count against the user
// whose id they are filed under, whoever owned the files, take whole blocks, and past the
// bound his quarantine fails and leaves the file where it is. Root is not bounded.
#include "vlavquarantine/Quarantine.h"
#include "vlavquarantine/UserQuarantineBound.h"

#include "QuarantineTestSupport.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace QuarantineTesting;
using VELTRA::Quarantine;
using VELTRA::Requester;
using VELTRA::UserQuarantineBound;

constexpr uid_t User = 4242;
constexpr uid_t Other = 4343;
constexpr uint64_t Block = UserQuarantineBound::BlockBytes;

class UserQuarantineBoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RunningAsRoot())
            GTEST_SKIP() << "owners of test files can only be set as root";
        ASSERT_EQ(::mkdir(folder.substr(0, folder.size() - 1).c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(::chown(home.c_str(), User, User), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    }

    // The bound of `blocks` blocks, with the owners of the ids of this test.
    static std::shared_ptr<const UserQuarantineBound> Bound(uint64_t blocks)
    {
        static const std::map<std::string, uid_t> owners = {{"his", User}, {"his-too", User}, {"other", Other}};
        return std::make_shared<const UserQuarantineBound>(blocks * Block, [](const std::string& id) {
            const auto it = owners.find(id);
            return it == owners.end() ? uid_t(0) : it->second;
        });
    }
    // A file of `size` bytes in the user's folder, owned by `owner`.
    std::string File(const std::string& name, size_t size, uid_t owner = User)
    {
        const std::string path = home + "/" + name;
        WriteFile(path, Pattern(size), 0644, owner, owner);
        return path;
    }
    bool Quarantined(const Requester& requester, const std::string& path, const std::string& id, uint64_t blocks,
                     bool copy = false)
    {
        Quarantine quarantine(folder, requester);
        quarantine.VirusName("EICAR-Test-File");
        quarantine.Bound(Bound(blocks));
        return quarantine.quarantine(path, copy, id);
    }
    size_t Entries() const
    {
        size_t count = 0;
        for (const auto& name : FolderNames(folder))
            count += name.size() > 4 && name.compare(name.size() - 4, 4, ".ifo") == 0;
        return count;
    }

    VeltraTesting::TempDir dir;
    std::string folder = dir / "qpath/";
    std::string home = dir / "home";
};

// Entries filed under his ids count, whoever owned the file; those of another user's id
// and of root's do not, though the file was his.
TEST_F(UserQuarantineBoundTest, EntriesCountAgainstTheUserWhoseIdTheyAreFiledUnder)
{
    ASSERT_TRUE(Quarantined(Requester::Root(), File("roots", 3 * Block, 0), "his", 0));
    ASSERT_TRUE(Quarantined(Requester::Root(), File("a", 3 * Block), "other", 0));
    ASSERT_TRUE(Quarantined(Requester::Root(), File("b", 3 * Block), "SOA", 0));
    EXPECT_EQ(Bound(0)->Taken(folder, User, ""), 4 * Block);
    EXPECT_EQ(Bound(0)->Taken(folder, Other, ""), 4 * Block);

    // Ten blocks: his four taken, five for content and one for its information file.
    const std::string fits = File("fits", 5 * Block);
    EXPECT_TRUE(Quarantined(Requester::User(User), fits, "his-too", 10));
    EXPECT_FALSE(Exists(fits));
    VeltraTesting::LogCapture log("Quarantine");
    const std::string one = File("one-more", 1);
    EXPECT_FALSE(Quarantined(Requester::User(User), one, "his", 10));
    EXPECT_TRUE(Exists(one)) << "a refused file stays";
    EXPECT_EQ(ReadFile(one), Pattern(1));
    EXPECT_EQ(Entries(), 4u);
    EXPECT_TRUE(log.containsPart("quarantine of " + one + " refused for user 4242: his entries take 40960 bytes, "
                                 "and this file's 1 bytes would take them past the 40960 bytes allowed "
                                 "(MaxQuarantineMegabytesPerUser)"));
    // Root quarantines past any bound.
    EXPECT_TRUE(Quarantined(Requester::Root(), one, "his", 10));
}

// An entry whose id would be another's or root's counts against no one: it is not made.
TEST_F(UserQuarantineBoundTest, AUsersEntryMustBeFiledUnderAnIdOfHis)
{
    for (const std::string id : {"other", "SOA", "SOA-501", ""}) {
        SCOPED_TRACE(id);
        VeltraTesting::LogCapture log("Quarantine");
        const std::string file = File("f", 10);
        EXPECT_FALSE(Quarantined(Requester::User(User), file, id, 1000));
        EXPECT_TRUE(Exists(file));
        EXPECT_TRUE(log.containsPart("refused for user 4242: its entry would be filed under " + id +
                                     ", an id that is not his"));
    }
    EXPECT_EQ(Entries(), 0u);
}

// Empty files take a block each (their information files'), and an entry counts its
// content in whole blocks: no number of entries is free.
TEST_F(UserQuarantineBoundTest, EveryEntryTakesWholeBlocks)
{
    EXPECT_EQ(UserQuarantineBound::EntryBytes(0), Block);
    EXPECT_EQ(UserQuarantineBound::EntryBytes(1), 2 * Block);
    EXPECT_EQ(UserQuarantineBound::EntryBytes(Block), 2 * Block);
    EXPECT_EQ(UserQuarantineBound::EntryBytes(Block + 1), 3 * Block);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Quarantined(Requester::User(User), File("empty-" + std::to_string(i), 0), "his", 4)) << i;
    const std::string fifth = File("empty-4", 0);
    EXPECT_FALSE(Quarantined(Requester::User(User), fifth, "his", 4));
    EXPECT_TRUE(Exists(fifth));
    EXPECT_EQ(Entries(), 4u);
}

// The same file quarantined again under the same id replaces its entry: the entry it
// replaces counts no more.
TEST_F(UserQuarantineBoundTest, AnEntryThatIsReplacedCountsNoMore)
{
    const std::string file = File("again", 5 * Block);
    EXPECT_TRUE(Quarantined(Requester::User(User), file, "his", 8, true));
    EXPECT_TRUE(Quarantined(Requester::User(User), file, "his", 8, true));
    EXPECT_EQ(Entries(), 1u);
    // Under another id of his it would be a second entry, which does not fit.
    EXPECT_FALSE(Quarantined(Requester::User(User), file, "his-too", 8, true));
    EXPECT_EQ(Entries(), 1u);
}

// A file that grows once it was measured against the bound is copied no further than the
// room that was left: the quarantine fails, leaves no part of an entry behind and the file
// where it was, whole.
TEST_F(UserQuarantineBoundTest, AFileThatGrowsWhileItIsQuarantinedIsNotCopiedPastTheBound)
{
    const std::string file = File("growing", Block);
    const std::string grown = Pattern(Block) + Pattern(20 * Block, 2);
    // The id's owner is looked up after the file's size was taken and before its copy:
    // the file grows then, by far more than the bound leaves.
    bool appended = false;
    auto bound = std::make_shared<const UserQuarantineBound>(10 * Block, [&](const std::string& id) {
        if (!appended) {
            appended = true;
            WriteFile(file, grown, 0644, User, User);
        }
        return id == "his" ? User : uid_t(0);
    });
    VeltraTesting::LogCapture log("Quarantine");
    Quarantine quarantine(folder, Requester::User(User));
    quarantine.VirusName("EICAR-Test-File");
    quarantine.Bound(bound);
    EXPECT_FALSE(quarantine.quarantine(file, false, "his"));
    ASSERT_TRUE(appended);
    EXPECT_EQ(ReadFile(file), grown) << "a refused file stays as it is";
    EXPECT_TRUE(FolderNames(folder).empty()) << "no part of an entry stays";
    EXPECT_TRUE(log.containsPart("quarantine of " + file + " refused for user 4242: it grew while it was copied"));
}

} // namespace
