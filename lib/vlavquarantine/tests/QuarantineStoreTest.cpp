/*
 * Runs the quarantine against real files in a temporary directory: files are moved or copied in,
 * described by an information file beside the content, listed, deleted and restored, and refused
 * where links, rights or missing folders stand in the way. The fixture's helpers use a new
 * Quarantine object for each step, so whatever a restore knows about the original has to come from
 * the two files on disk. Owners and modes are part of what is checked, which is why the tests run
 * only as root and are skipped otherwise.
 */
#include "vlavquarantine/Quarantine.h"
#include "vlavquarantine/RC4Obfuscator.h"

#include "QuarantineTestSupport.h"

#include "testing/AccessAcl.h"
#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <Poco/AutoPtr.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <gtest/gtest.h>

#include <set>


namespace {

using namespace QuarantineTesting;
using VELTRA::Quarantine;
using VELTRA::Requester;

// The constructor loads the file at once and throws if it cannot be opened. The result is a
// snapshot, so a test calls this again after a step that rewrites the information file. The
// AutoPtr takes over the new object's only reference.
Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> Info(const std::string& contentPath)
{
    return new Poco::Util::PropertyFileConfiguration(contentPath + ".ifo");
}

class QuarantineStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test goes on without the
        // folders made below.
        if (!RunningAsRoot())
            GTEST_SKIP() << "owners and groups of test files can only be set as root";
        // folder ends in a slash, which is cut off here to pass mkdir the plain directory name.
        ASSERT_EQ(::mkdir(folder.substr(0, folder.size() - 1).c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        // Other users may pass through to the files the tests give them.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    }

    // Moves (or copies) a file in as root and returns the entry's content path.
    std::string Quarantined(const std::string& path, const std::string& profile = "SOD-1", bool copy = false)
    {
        // The virus name is set before the move because the information file written during it
        // records the name.
        Quarantine quarantine(folder, Requester::Root());
        quarantine.VirusName("EICAR-Test-File");
        // An ASSERT cannot be used in a function that returns a value. After a failure the
        // returned path is therefore still handed on, and later checks may fail as a consequence.
        EXPECT_TRUE(quarantine.quarantine(path, copy, profile)) << path;
        return quarantine.TargetFileName();
    }

    // Takes the full content path as Quarantined returns it. It must begin with folder, since that
    // many characters are cut off to leave the bare entry name that TargetFileName is given here.
    bool Restored(const std::string& contentPath, const Requester& requester = Requester::Root())
    {
        Quarantine quarantine(folder, requester);
        quarantine.TargetFileName(contentPath.substr(folder.size()));
        return quarantine.Restore();
    }

    // Must stay the first member: folder and home are initialised from it in order of declaration,
    // and the directory is removed only after they are gone.
    VeltraTesting::TempDir dir;
    // The trailing slash is needed, as entry names are appended to this string directly.
    std::string folder = dir / "qpath/";
    std::string home = dir / "home";
};

TEST_F(QuarantineStoreTest, MovesAndRestoresByteExactWithModeOwnerAndGroup)
{
    // The sizes cover an empty file, a single byte, exactly one block of 65536, and files that run
    // over one or several block ends.
    struct Case {
        size_t size;
        mode_t mode;
        uid_t uid;
        gid_t gid;
    } cases[] = {
        {0, 0644, 0, 0},
        {1, 0640, 1234, 5678},
        {65536, 0600, 65534, 65534},
        {100001, 04750, 1234, 5678}, // set-user-ID survives the change of owner
        {300000, 0755, 501, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = home + "/file-" + std::to_string(c.size);
        const std::string data = Pattern(c.size, static_cast<unsigned>(c.size));
        WriteFile(path, data, c.mode, c.uid, c.gid);

        const std::string content = Quarantined(path);
        EXPECT_FALSE(Exists(path));
        // The entry name is the MD5 of the profile followed directly by the path, with nothing
        // between them. The same file under the same profile thus has one predictable name.
        EXPECT_EQ(content, folder + VELTRA::RC4Obfuscator().md5Hash("SOD-1" + path));
        EXPECT_EQ(ReadFile(content), Scrambled(data));
        // The stored content may not be executable by anyone, even where the original was, as with
        // 04750 and 0755.
        EXPECT_EQ(Status(content).st_mode & 0111, 0u);

        ASSERT_TRUE(Restored(content));
        EXPECT_EQ(ReadFile(path), data);
        const struct stat status = Status(path);
        // Compares the whole st_mode, file type and set-user-ID bit included, so 04750 must not
        // come back as 0750.
        EXPECT_EQ(status.st_mode, S_IFREG | c.mode);
        EXPECT_EQ(status.st_uid, c.uid);
        EXPECT_EQ(status.st_gid, c.gid);
        // A successful restore removes both the content and its information file.
        EXPECT_TRUE(FolderNames(folder).empty());
    }
}

TEST_F(QuarantineStoreTest, InformationFileRecordsTheOriginal)
{
    const std::string path = home + "/b.txt";
    WriteFile(path, Pattern(70000), 0644, 1234, 5678);
    const std::string content = Quarantined(path, "SOA-501");
    EXPECT_EQ(content, folder + VELTRA::RC4Obfuscator().md5Hash("SOA-501" + path));
    auto info = Info(content);
    EXPECT_EQ(info->getString("ProfileID"), "SOA-501");
    EXPECT_EQ(info->getString("FileName"), path);
    // The full st_mode in decimal: 0100000 for a regular file is 32768, 0644 is 420, together
    // 33188.
    EXPECT_EQ(info->getString("FileMode"), "33188");
    EXPECT_EQ(info->getString("UserID"), "1234");
    EXPECT_EQ(info->getString("GroupID"), "5678");
    EXPECT_EQ(info->getString("FileSize"), "70000");
    EXPECT_EQ(info->getString("VirusName"), "EICAR-Test-File");
    EXPECT_EQ(info->getString("QuarantineVersion"), "1.0");
    // The key appears only once a restore has failed.
    EXPECT_FALSE(info->has("Error"));
    // Root's, readable besides root by the file's owner alone (the GUI runs as the user):
    // the mask of the ACL shows in the group bits.
    const auto status = Status(content + ".ifo");
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_gid, 0u);
    if (VeltraTesting::TakesAccessAcl(folder)) {
        EXPECT_EQ(status.st_mode & 0777, 0640u);
        EXPECT_EQ(VeltraTesting::AccessAclText(content + ".ifo"),
                  "user::rw-,user:1234:r--,group::---,mask::r--,other::---");
    } else {
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }

    Quarantine loaded(folder, Requester::Root());
    // This call reports success as 0 and a missing entry as -1, unlike the bool results of
    // quarantine and Restore.
    ASSERT_EQ(loaded.LoadOriginalFileInfo(content), 0);
    EXPECT_EQ(loaded.OriginalFileName(), path);
    EXPECT_EQ(loaded.ProfileID(), "SOA-501");
    EXPECT_EQ(loaded.VirusName(), "EICAR-Test-File");
    EXPECT_EQ(loaded.FileAttribute().mode, 33188u);
    EXPECT_EQ(loaded.FileAttribute().userId, 1234u);
    EXPECT_EQ(loaded.FileAttribute().groupId, 5678u);
    EXPECT_EQ(Quarantine(folder, Requester::Root()).LoadOriginalFileInfo(folder + "nothing"), -1);
}

TEST_F(QuarantineStoreTest, CopiesListsReplacesAndDeletesEntries)
{
    const std::string path = home + "/doc";
    const std::string data = Pattern(1000);
    WriteFile(path, data);
    const std::string first = Quarantined(path, "SOD-1", true);
    EXPECT_EQ(ReadFile(path), data); // a copy leaves the file
    WriteFile(path, data + "changed");
    // The name depends on profile and path, not on content, so the changed file lands on the first
    // entry.
    EXPECT_EQ(Quarantined(path, "SOD-1", true), first); // the same name replaces the entry
    EXPECT_EQ(ReadFile(first), Scrambled(data + "changed"));
    // Another profile changes the hash, which gives the same file a second, independent entry.
    const std::string second = Quarantined(path, "job-42", true);
    EXPECT_NE(second, first);

    // An information file without content, and a file that is no entry, are not listed.
    WriteFile(folder + "orphan.ifo", "FileName=/x\n");
    WriteFile(folder + "stray", "x");
    const auto list = Quarantine::QuarantineFileList(folder);
    // Compared as sets, so the order of the listing does not matter.
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()), (std::set<std::string>{first, second}));

    Quarantine entry(folder, Requester::Root());
    entry.TargetFileName(first.substr(folder.size()));
    // Despite its name the call removes the content file as well as the information file.
    EXPECT_TRUE(entry.DeleteOriginalFileInfo());
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(first + ".ifo"));
    EXPECT_EQ(Quarantine::QuarantineFileList(folder), std::list<std::string>{second});
}

TEST_F(QuarantineStoreTest, MissingFileMakesNoEntry)
{
    // Set up before the calls so that it catches the messages logged while they run.
    VeltraTesting::LogCapture log("Quarantine");
    Quarantine quarantine(folder, Requester::Root());
    EXPECT_FALSE(quarantine.quarantine(home + "/gone", false, "SOD-1"));
    EXPECT_TRUE(log.contains("File " + home + "/gone does not exist"));
    EXPECT_TRUE(log.contains("original File " + home + "/gone is not available"));
    EXPECT_TRUE(FolderNames(folder).empty());
    // An empty name is turned down with a message of its own, apart from that for a missing file.
    EXPECT_FALSE(Quarantine(folder, Requester::Root()).quarantine("", false, "SOD-1"));
    EXPECT_TRUE(log.contains("filename or qpath empty"));
}

TEST_F(QuarantineStoreTest, RestoreChoosesAFreeName)
{
    const std::string path = home + "/report.pdf";
    WriteFile(path, "infected");
    const std::string content = Quarantined(path);
    // The move has freed the old path; this file takes it before the restore, which must then
    // neither overwrite it nor fail.
    WriteFile(path, "new file at the old place");
    ASSERT_TRUE(Restored(content));
    EXPECT_EQ(ReadFile(path), "new file at the old place");
    // The number goes after the whole name, extension included: "report.pdf" becomes
    // "report.pdf(1)".
    EXPECT_EQ(ReadFile(path + "(1)"), "infected");

    // The original name and (1) to (998) taken: nowhere to go, the entry stays.
    WriteFile(path + "(1)", "infected");
    // This entry's original name is itself "report.pdf(1)", so its alternatives are
    // "report.pdf(1)(1)" and so on.
    const std::string again = Quarantined(path + "(1)");
    for (int n = 1; n <= 998; ++n)
        WriteFile(path + "(1)(" + std::to_string(n) + ")", "");
    // Has to come after the move above, which took the file at this path away. With it all 999
    // candidates are in use: the name itself and 998 numbered ones.
    WriteFile(path + "(1)", "taken");
    VeltraTesting::LogCapture log("Quarantine");
    EXPECT_FALSE(Restored(again));
    EXPECT_TRUE(log.contains("No suitable target filename found"));
    EXPECT_TRUE(Exists(again));
    EXPECT_TRUE(Exists(again + ".ifo"));
}

TEST_F(QuarantineStoreTest, RestoreIntoAVanishedFolderRecordsTheStateAndKeepsTheEntry)
{
    ASSERT_EQ(::mkdir((home + "/sub").c_str(), 0755), 0);
    const std::string path = home + "/sub/file";
    const std::string data = Pattern(5000);
    WriteFile(path, data);
    const std::string content = Quarantined(path);
    // rmdir works only because the move has left the folder empty.
    ASSERT_EQ(::rmdir((home + "/sub").c_str()), 0);
    EXPECT_FALSE(Restored(content));
    // The failure is written to the information file, so the new object below can read it back as
    // RestorePathMissing.
    EXPECT_EQ(Info(content)->getInt("Error"), 90);
    Quarantine loaded(folder, Requester::Root());
    loaded.LoadOriginalFileInfo(content);
    EXPECT_EQ(loaded.ErrorType(), Quarantine::RestorePathMissing);

    // Retried once the folder is back.
    ASSERT_EQ(::mkdir((home + "/sub").c_str(), 0755), 0);
    // A recorded error does not bar a later attempt.
    ASSERT_TRUE(Restored(content));
    EXPECT_EQ(ReadFile(path), data);
}

TEST_F(QuarantineStoreTest, NeverWritesThroughALinkAtTheRestoreTarget)
{
    const std::string victim = dir / "victim";
    WriteFile(victim, "precious", 0600, 0, 0);
    // The dangling link is the harder case: a check that follows links would take the name as
    // free, and creating the file would then make it at the link's target.
    struct Case {
        const char* title;
        std::string linkTarget;
    } cases[] = {{"link to a file", victim}, {"dangling link", dir / "created-through-link"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = home + "/target";
        WriteFile(path, "infected");
        const std::string content = Quarantined(path);
        // Placed only after the move, because a link at the source path would be refused at that
        // earlier step.
        ASSERT_EQ(::symlink(c.linkTarget.c_str(), path.c_str()), 0);

        ASSERT_TRUE(Restored(content));
        EXPECT_EQ(ReadFile(victim), "precious");
        EXPECT_FALSE(Exists(dir / "created-through-link"));
        // The link itself stays as it was; the restore treats its name as taken and goes on to
        // "(1)".
        EXPECT_TRUE(S_ISLNK(Status(path).st_mode));
        EXPECT_EQ(ReadFile(path + "(1)"), "infected");
        ::unlink(path.c_str());
        ::unlink((path + "(1)").c_str());
    }
}

TEST_F(QuarantineStoreTest, NeverFollowsLinksOfTheSourceOrInTheFolder)
{
    const std::string victim = dir / "victim";
    WriteFile(victim, "precious", 0600, 0, 0);

    // A link handed in as the detected file: refused, nothing moved.
    const std::string link = home + "/link";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    Quarantine refused(folder, Requester::Root());
    EXPECT_FALSE(refused.quarantine(link, false, "SOD-1"));
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_TRUE(FolderNames(folder).empty());

    // Links planted in the quarantine folder under the names an entry uses.
    const std::string path = home + "/file";
    const std::string name = VELTRA::RC4Obfuscator().md5Hash("SOD-1" + path);
    // The victim shows whether a planted name was written through. Moving in and restoring must
    // both still work, so a planted link cannot block an entry either.
    for (const std::string& planted : {name + ".ifo", name + ".tmp"}) {
        SCOPED_TRACE(planted);
        ASSERT_EQ(::symlink(victim.c_str(), (folder + planted).c_str()), 0);
        WriteFile(path, "infected");
        const std::string content = Quarantined(path);
        ASSERT_TRUE(Restored(content));
        EXPECT_EQ(ReadFile(path), "infected");
        EXPECT_EQ(ReadFile(victim), "precious");
        ::unlink((folder + planted).c_str());
    }
    // A link in place of the content file is no entry to restore.
    WriteFile(path, "infected");
    const std::string content = Quarantined(path);
    // Only the content is swapped for a link; the information file stays genuine. A restore that
    // followed the link would carry the victim's data to the original path.
    ASSERT_EQ(::unlink(content.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), content.c_str()), 0);
    EXPECT_FALSE(Restored(content));
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_FALSE(Exists(path));
}

TEST_F(QuarantineStoreTest, ARestoreFollowsOnlyLinksRootOwnsOnTheWayToItsFolder)
{
    const std::string real = dir / "real";
    ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
    struct Case {
        const char* title;
        uid_t linkOwner;
        bool restored;
    } cases[] = {{"a link of root's", 0, true}, {"a link of another user's", 65534, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string sub = home + "/sub";
        ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
        const std::string path = sub + "/payload.sh";
        WriteFile(path, "#!/bin/sh\n", 0755, 65534, 65534);
        const std::string content = Quarantined(path);
        // The folder part of the original path now leads elsewhere.
        ASSERT_EQ(::rmdir(sub.c_str()), 0);
        ASSERT_EQ(::symlink(real.c_str(), sub.c_str()), 0);
        // lchown changes the owner of the link itself, where chown would change the directory
        // behind it. That directory is root's in both cases, so the link's owner is the only
        // difference.
        ASSERT_EQ(::lchown(sub.c_str(), c.linkOwner, c.linkOwner), 0);
        VeltraTesting::LogCapture log("Quarantine");

        EXPECT_EQ(Restored(content), c.restored);
        EXPECT_EQ(Exists(real + "/payload.sh"), c.restored);
        // The entry is given up exactly when the file has arrived; a refused restore keeps it.
        EXPECT_EQ(Exists(content), !c.restored);
        if (!c.restored) {
            // Not RestorePathMissing: the folder can be reached, but the way to it is refused.
            EXPECT_EQ(Info(content)->getInt("Error"), Quarantine::MoveBackFailed);
            EXPECT_TRUE(log.contains("restore of " + path + " refused: the symbolic link " + sub +
                                     " belongs to user 65534"));
            EXPECT_FALSE(Restored(content)) << "a retry is refused again";
        }
        ::unlink(sub.c_str());
        ::unlink((real + "/payload.sh").c_str());
    }
}

// Entries written by older installations, built here from the layout they have.
TEST_F(QuarantineStoreTest, RestoresEntriesOfTheOldLayouts)
{
    const std::string data = Pattern(100000, 9);
    // The information text and the scrambled length belong together. 33261 is 0100755 in decimal
    // (32768 + 493), so all three layouts must give back mode 0755.
    struct Case {
        const char* title;
        std::string info;
        std::string content;
    } cases[] = {
        // Plain lines, numbers with thousands separators; the first block scrambled only.
        {"plain lines", home + "/old\n33,261\n1,234\n5678\n100,000\nEICAR-Test-File\n0\n", Scrambled(data, 65536)},
        // Properties without a version: still the first block only.
        {"properties without version",
         "FileName=" + home + "/old\nFileMode=33261\nUserID=1234\nGroupID=5678\nProfileID=SOD-7\n",
         Scrambled(data, 65536)},
        {"version 1.0",
         "FileName=" + home + "/old\nFileMode=33261\nUserID=1234\nGroupID=5678\nQuarantineVersion=1.0\n",
         Scrambled(data)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Not the hash of profile and path: a restore finds the original by the information file,
        // not by the entry's name.
        const std::string content = folder + "0123456789abcdef0123456789abcdef";
        WriteFile(content, c.content);
        WriteFile(content + ".ifo", c.info);
        ASSERT_TRUE(Restored(content));
        // For the two older layouts the last 34464 of the 100000 bytes are stored plain. Running
        // the key stream over them too would garble them, and this comparison would show it.
        EXPECT_EQ(ReadFile(home + "/old"), data);
        const struct stat status = Status(home + "/old");
        EXPECT_EQ(status.st_mode, S_IFREG | 0755u);
        EXPECT_EQ(status.st_uid, 1234u);
        EXPECT_EQ(status.st_gid, 5678u);
        EXPECT_TRUE(FolderNames(folder).empty());
        ::unlink((home + "/old").c_str());
    }
}

TEST_F(QuarantineStoreTest, RecordingAnErrorRewritesAnOldInformationFile)
{
    const std::string data = Pattern(70000, 5);
    const std::string content = folder + "00000000000000000000000000000000";
    WriteFile(content, Scrambled(data, 65536));
    // The plain lines name a folder that does not exist yet, so the restore fails and has to
    // record its error in a file that has no keys.
    WriteFile(content + ".ifo", home + "/gone/old\n33188\n1234\n5678\n70000\nEICAR\n\n");
    EXPECT_FALSE(Restored(content));
    auto info = Info(content);
    EXPECT_EQ(info->getString("FileName"), home + "/gone/old");
    EXPECT_EQ(info->getString("VirusName"), "EICAR");
    EXPECT_EQ(info->getInt("FileMode"), 33188);
    EXPECT_EQ(info->getInt("UserID"), 1234);
    EXPECT_EQ(info->getInt("GroupID"), 5678);
    EXPECT_EQ(info->getInt("Error"), 90);
    // The version must stay absent. Were "1.0" added in the conversion, the next restore would
    // process all 70000 bytes and garble the last 4464, which were stored plain.
    EXPECT_FALSE(info->has("QuarantineVersion"));

    // Converted, it still restores by the rule it was written with.
    ASSERT_EQ(::mkdir((home + "/gone").c_str(), 0755), 0);
    ASSERT_TRUE(Restored(content));
    EXPECT_EQ(ReadFile(home + "/gone/old"), data);

    // An old information file without a name is dropped when an error is recorded.
    WriteFile(content, "x");
    // The first line holds the name and is empty here.
    WriteFile(content + ".ifo", "\n33188\n");
    Quarantine nameless(folder, Requester::Root());
    nameless.TargetFileName(content.substr(folder.size()));
    nameless.AppendErrorinfoForFileInfo(Quarantine::MoveBackFailed);
    EXPECT_FALSE(Exists(content + ".ifo"));
}

// A requester other than root quarantines what he may write, and takes back only the
// entries of files that were his: the entry of a file he could merely write is its owner's.
TEST_F(QuarantineStoreTest, ARequesterOtherThanRootTouchesOnlyWhatItMayWrite)
{
    const uid_t nobody = 65534; // member of group 65534 ("nogroup")
    // allowed is the result of moving the file in, restores that of taking it back as the same
    // requester. Mode 0466 lets everyone but the owner write; as the owner is judged by the owner
    // bits alone, he is refused. A peer without a known user gets nothing, even a world-writable
    // file.
    struct Case {
        const char* title;
        Requester requester;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool allowed;
        bool restores;
    } cases[] = {
        {"root file, read-only for others", Requester::User(nobody), 0, 0, 0644, false, false},
        {"own file", Requester::User(nobody), nobody, 0, 0644, true, true},
        {"own file without write bit", Requester::User(nobody), nobody, 0, 0466, false, false},
        {"group-writable file of its group", Requester::User(nobody), 0, 65534, 0664, true, false},
        {"world-writable file", Requester::User(nobody), 0, 0, 0666, true, false},
        {"unknown peer, world-writable file", Requester::Peer(std::nullopt), 0, 0, 0666, false, false},
        {"root", Requester::Root(), 1234, 1234, 0400, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = home + "/file";
        WriteFile(path, "data", c.mode, c.owner, c.group);
        // A folder every requester may take files out of: only the file's own rights count.
        ASSERT_EQ(::chmod(home.c_str(), 0777), 0);
        Quarantine quarantine(folder, c.requester);
        // The file must be gone exactly when the call succeeded, so a refusal has no effect on it.
        EXPECT_EQ(quarantine.quarantine(path, false, "SOD-1"), c.allowed);
        EXPECT_EQ(Exists(path), !c.allowed);
        if (c.allowed) {
            // Into a folder the requester may write; an entry he may not take back stays
            // whole for its owner.
            EXPECT_EQ(Restored(quarantine.TargetFileName(), c.requester), c.restores);
            if (!c.restores) {
                EXPECT_TRUE(Exists(quarantine.TargetFileName()));
                // Root can still restore what the requester could not, which shows the entry
                // intact and empties the folder for the check at the end of the loop.
                EXPECT_TRUE(Restored(quarantine.TargetFileName()));
            }
        }
        ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
        ::unlink(path.c_str());
        EXPECT_TRUE(FolderNames(folder).empty());
    }
}

TEST_F(QuarantineStoreTest, AUserRestoresOnlyItsOwnEntriesIntoFoldersItMayWrite)
{
    const uid_t nobody = 65534;
    const std::string path = home + "/file";
    WriteFile(path, "mine", 0644, nobody, nobody);
    // Moved in by root, yet the entry counts as the user's: what decides is the recorded owner of
    // the file, not who quarantined it.
    const std::string content = Quarantined(path);

    // The folder belongs to root: the entry stays.
    EXPECT_FALSE(Restored(content, Requester::User(nobody)));
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(content));
    // Another user's entry: refused whatever the folder.
    ASSERT_EQ(::chmod(home.c_str(), 0777), 0);
    // The folder is open to everyone by now, so only the ownership of the entry can cause this
    // refusal.
    EXPECT_FALSE(Restored(content, Requester::User(1234)));
    EXPECT_TRUE(Exists(content));
    // Both conditions hold for the first time: his own entry and a folder he may write.
    EXPECT_TRUE(Restored(content, Requester::User(nobody)));
    EXPECT_EQ(ReadFile(path), "mine");
}

} // namespace
