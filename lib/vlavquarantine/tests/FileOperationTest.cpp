/*
 * Runs file actions as root or as an ordinary user inside a throwaway directory, and checks what
 * is left on disk, in the log and in the by-reference arguments. The path handed to an action is
 * also its result: a move or copy replaces the original's path with that of the entry's content,
 * which later delete and restore calls take as input. Beside each content lies an information file
 * with the suffix ".ifo". Cures talk to a scripted scan server on the fixture's socket, so its
 * answers must be queued before the action starts, and the requests it received are compared
 * afterwards.
 */
#include "vlavquarantine/FileOperation.h"
#include "vlavquarantine/Quarantine.h"
#include "vlavquarantine/RC4Obfuscator.h"

#include "QuarantineTestSupport.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "testing/TestScanServer.h"

#include <Poco/AutoPtr.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <thread>

namespace {

using namespace QuarantineTesting;
using VELTRA::FileOperation;
using VELTRA::Requester;
using Server = VeltraTesting::TestScanServer;
using Answer = Server::Answer;

// Holds one temporary tree per test, with home for the user's files and folder for the quarantine.
// Only home is made in advance; the quarantine folder and its parent do not exist until an action
// or a test creates them.
class FileOperationTest : public ::testing::Test {
protected:
    // Prints the captured log only after a failure, since a refused action returns just false and
    // the log carries the reason.
    void TearDown() override
    {
        if (HasFailure())
            for (const auto& text : log.texts())
                std::cout << "log: " << text << "\n";
    }
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests can rely on chown
        // and foreign owners working.
        if (!RunningAsRoot())
            GTEST_SKIP() << "the file actions are the root daemon's; owners can only be set as root";
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        // Other users may pass through to the files the tests give them.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    }

    // Each call builds a fresh object, which is enough for a single action. A test that reads
    // LastDeclined or sets limits must keep the returned object, because both belong to that one
    // instance.
    FileOperation Operation(const Requester& requester = Requester::Root())
    {
        return FileOperation(folder, requester, socket);
    }

    // The scan server's three answers to a cure: new profile, settings, scan.
    void ScriptCure(Server& server, const std::string& scanReply)
    {
        // The answers are used up in the order they were queued, so the two OKs have to come
        // before the scan's reply. An empty scanReply closes the connection instead, which stands
        // for a server that gives no verdict.
        server.script(Answer::Reply, "OK\n");
        server.script(Answer::Reply, "OK\n");
        server.script(scanReply.empty() ? Answer::Close : Answer::Reply, scanReply);
    }

    // Must stay the first member: the paths below are computed from it, and members are
    // initialised in the order of their declaration.
    VeltraTesting::TempDir dir;
    // The trailing slash matters, because tests append entry names directly and cut the bare name
    // out with substr(folder.size()).
    std::string folder = dir / "var/qpath/";
    std::string home = dir / "home";
    std::string socket = dir / "avsock";
    VeltraTesting::LogCapture log{std::vector<std::string>{"AVClient.FileOperation", "Quarantine"}};
};

// An entry's name is the MD5 of the profile followed by the original path, so the tests can work
// it out for themselves. The same file under the same profile gets the same name again.
TEST_F(FileOperationTest, MoveCreatesTheFolderAndHandsBackTheContentPath)
{
    // Something that is not a folder lies where the quarantine belongs.
    ASSERT_EQ(::mkdir((dir / "var").c_str(), 0755), 0);
    // A regular file occupies the folder's path, so the move can succeed only by putting a
    // directory there, which the S_ISDIR check confirms.
    WriteFile(dir / "var/qpath", "not a folder");
    std::string file = home + "/virus";
    WriteFile(file, "infected");
    EXPECT_TRUE(Operation().execMoveToQuarantine(file, "EICAR", "SOD-1"));
    EXPECT_EQ(file, folder + VELTRA::RC4Obfuscator().md5Hash("SOD-1" + home + "/virus"));
    EXPECT_TRUE(S_ISDIR(Status(dir / "var/qpath").st_mode));
    EXPECT_EQ(Status(dir / "var/qpath").st_mode & 07777, 0755u);
    EXPECT_FALSE(Exists(home + "/virus"));

    // A missing file: false, and still a content path (of an entry that does not exist).
    std::string missing = home + "/missing";
    EXPECT_FALSE(Operation().execMoveToQuarantine(missing, "EICAR", "SOD-1"));
    EXPECT_EQ(missing, folder + VELTRA::RC4Obfuscator().md5Hash("SOD-1" + home + "/missing"));
    EXPECT_FALSE(Exists(missing));

    // With an empty quarantine path the action fails with its own log message, whatever the state
    // of the file.
    std::string any = home + "/x";
    EXPECT_FALSE(FileOperation("", Requester::Root()).execMoveToQuarantine(any, "EICAR", "SOD-1"));
    EXPECT_TRUE(log.contains("Path to quarantinePathCheck not configured"));
}

TEST_F(FileOperationTest, CopyChecksTheFileFirst)
{
    // A directory exists but is no regular file, so it has to be turned down by type and not as
    // missing.
    std::string folderPath = home;
    EXPECT_FALSE(Operation().execCopyToQuarantine(folderPath, "EICAR", "SOD-1"));
    EXPECT_TRUE(log.contains(home + " is not regular file"));

    std::string readOnly = home + "/ro";
    // Mode 0444 owned by root denies writing to user 65534, while root is not bound by mode bits.
    // The same file is therefore refused first and accepted afterwards.
    WriteFile(readOnly, "data", 0444, 0, 0);
    EXPECT_FALSE(Operation(Requester::User(65534)).execCopyToQuarantine(readOnly, "EICAR", "SOD-1"));
    EXPECT_TRUE(log.contains(home + "/ro can not be written to or modified"));
    readOnly = home + "/ro"; // the failed copy named its content path too
    EXPECT_TRUE(Operation().execCopyToQuarantine(readOnly, "EICAR", "SOD-1"));
    // Unlike a move, a copy leaves the original in place with its content unchanged.
    EXPECT_EQ(ReadFile(home + "/ro"), "data");
    EXPECT_TRUE(Exists(readOnly)); // now the content path

    std::string missing = home + "/missing";
    EXPECT_FALSE(Operation().execCopyToQuarantine(missing, "EICAR", "SOD-1"));
    EXPECT_TRUE(log.contains("File " + home + "/missing does not exist"));
}

TEST_F(FileOperationTest, DeletesOnlyRegularFilesTheRequesterMayWrite)
{
    // The link's target lies outside home and is writable for root, so only the file type can stop
    // the deletion. Both the link and its target have to survive.
    const std::string victim = dir / "victim";
    WriteFile(victim, "precious");
    ASSERT_EQ(::symlink(victim.c_str(), (home + "/link").c_str()), 0);
    // Mode 0644 with owner root gives user 65534 no write access, which makes this the permission
    // case among the refusals.
    WriteFile(home + "/root-file", "x", 0644, 0, 0);
    WriteFile(home + "/file", "x");
    EXPECT_FALSE(Operation().execDeleteFile(home + "/link"));
    EXPECT_FALSE(Operation().execDeleteFile(home));
    EXPECT_FALSE(Operation().execDeleteFile(home + "/missing"));
    EXPECT_FALSE(Operation(Requester::User(65534)).execDeleteFile(home + "/root-file"));
    EXPECT_TRUE(Exists(home + "/link"));
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_TRUE(Exists(home + "/root-file"));
    EXPECT_TRUE(Operation().execDeleteFile(home + "/file"));
    EXPECT_FALSE(Exists(home + "/file"));
    EXPECT_TRUE(log.contains("* file " + home + "/file was removed successfully "));
}

// A user deletes only the entries of files that were his: root's world-writable file,
// which he could write, has an entry that stays root's.
TEST_F(FileOperationTest, AUserDeletesOnlyEntriesOfFilesThatWereHis)
{
    // Root performs both moves, so the right to delete an entry cannot come from who quarantined
    // the file. It follows the owner the file had: root for the first entry, 65534 for the second.
    const uid_t nobody = 65534;
    std::string rootsEntry = home + "/roots";
    WriteFile(rootsEntry, "shared", 0666, 0, 0);
    ASSERT_TRUE(Operation().execMoveToQuarantine(rootsEntry, "EICAR", "job-1"));
    std::string hisEntry = home + "/his";
    WriteFile(hisEntry, "his", 0644, nobody, nobody);
    ASSERT_TRUE(Operation().execMoveToQuarantine(hisEntry, "EICAR", "job-2"));

    std::string profile;
    EXPECT_FALSE(Operation(Requester::User(nobody)).execDeleteFileInQuarantine(rootsEntry, profile));
    EXPECT_EQ(profile, "job-1"); // named whatever the outcome
    EXPECT_TRUE(Exists(rootsEntry));
    EXPECT_TRUE(Exists(rootsEntry + ".ifo"));
    EXPECT_TRUE(log.contains("quarantine entry " + rootsEntry + " refused for user 65534"));
    EXPECT_TRUE(Operation(Requester::User(nobody)).execDeleteFileInQuarantine(hisEntry, profile));
    EXPECT_EQ(profile, "job-2");
    EXPECT_FALSE(Exists(hisEntry));
    EXPECT_FALSE(Exists(hisEntry + ".ifo"));
}

TEST_F(FileOperationTest, DeletesEntriesInsideTheFolderOnly)
{
    std::string file = home + "/virus";
    WriteFile(file, "infected");
    ASSERT_TRUE(Operation().execMoveToQuarantine(file, "EICAR", "job-7"));
    // The bare entry name, used below to spell the same entry through a detour.
    const std::string name = file.substr(folder.size());
    WriteFile(dir / "outside", "keep");
    // With an information file beside it, the outside file looks like a complete entry. The
    // refusal must then rest on where the path leads and not on missing data.
    WriteFile(dir / "outside.ifo", "FileName=/x\n");

    std::string profile;
    // Both climbing paths end at the outside file: from var/qpath, two steps up reach the
    // temporary directory. The second first leaves and re-enters qpath, so looking only at the
    // start of the path would not be enough. The last path is the folder itself.
    for (const std::string& path : {dir / "outside", folder + "../../outside", folder + "../qpath/../../outside",
                                    std::string("outside"), folder}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Operation().execDeleteFileInQuarantine(path, profile));
    }
    EXPECT_TRUE(Exists(dir / "outside"));
    EXPECT_TRUE(Exists(dir / "outside.ifo"));
    EXPECT_TRUE(Exists(file));

    // Another user may not delete root's entry.
    EXPECT_FALSE(Operation(Requester::User(65534)).execDeleteFileInQuarantine(file, profile));
    // The refused user must not cost the entry its information file either, as the successful
    // delete below still reads the profile from it.
    EXPECT_TRUE(Exists(file + ".ifo"));

    // A path that climbs out and back in names the same entry.
    EXPECT_TRUE(Operation().execDeleteFileInQuarantine(folder + "../qpath/./" + name, profile));
    EXPECT_EQ(profile, "job-7");
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Exists(file + ".ifo"));

    // The information file goes even when the content cannot.
    ASSERT_EQ(::mkdir((folder + "abc").c_str(), 0755), 0);
    WriteFile(folder + "abc.ifo", "FileName=/x\nProfileID=SOA-1\n");
    // A directory sits where the content should be and cannot be removed as a file, so the result
    // is false. The profile is still reported, which means it was read before the information file
    // went.
    EXPECT_FALSE(Operation().execDeleteFileInQuarantine(folder + "abc", profile));
    EXPECT_EQ(profile, "SOA-1");
    EXPECT_FALSE(Exists(folder + "abc.ifo"));
    EXPECT_TRUE(log.contains("target file " + folder + "abc"));
}

TEST_F(FileOperationTest, RestoresByBareNameOrFullPath)
{
    // Restores accept the name inside the folder as well as the full path, and the log repeats
    // whichever form was given. A restore uses up its entry, so the second round quarantines the
    // file afresh.
    for (bool bare : {true, false}) {
        std::string file = home + "/virus";
        WriteFile(file, "infected", 0640, 1234, 5678);
        ASSERT_TRUE(Operation().execMoveToQuarantine(file, "EICAR", "SOA-501"));
        std::string profile;
        const std::string name = bare ? file.substr(folder.size()) : file;
        EXPECT_TRUE(Operation().execRestoreFromQuarantine(name, profile));
        EXPECT_EQ(profile, "SOA-501");
        EXPECT_EQ(ReadFile(home + "/virus"), "infected");
        EXPECT_EQ(Status(home + "/virus").st_uid, 1234u);
        EXPECT_TRUE(log.contains("File " + name + " successfully moved back from quarantine"));
    }
    std::string profile;
    // No entry has this name, so the restore fails and logs it, whereas the empty path below is
    // caught earlier with a message of its own.
    EXPECT_FALSE(Operation().execRestoreFromQuarantine(folder + "0000", profile));
    EXPECT_TRUE(log.contains("Failed to move " + folder + "0000 back from quarantine"));
    EXPECT_FALSE(Operation().execRestoreFromQuarantine("", profile));
    EXPECT_TRUE(log.contains("qpath or filepath not set"));
}

// Covers the three ends of a cure. On success the original stays and holds the cleaned bytes; on
// an infected verdict or no answer it moves into the quarantine as an entry.
TEST_F(FileOperationTest, CureKeepsACopyUntilTheScanServerCured)
{
    struct Case {
        const char* title;
        std::string scanReply;
        bool cured;
    } cases[] = {
        {"cured", "CURED\tEngineA : FILE : EICAR-Test-File", true},
        {"still infected", "INFECTED\tEngineA : FILE : EICAR-Test-File", false},
        {"no answer", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Server server(socket);
        ScriptCure(server, c.scanReply);
        // The scan server cleans what it is handed.
        std::string scanned;
        // Runs before the scripted reply goes out, so the copy is already changed when the action
        // reads the verdict. It cleans in all three cases, so the outcome depends on the reply and
        // not on the bytes.
        server.beforeAnswer([&](const std::string& request) {
            if (request.rfind("CURING#scan:", 0) != 0)
                return;
            // The first colon ends the command, so "CURING#scan:/q/copy" yields "/q/copy".
            scanned = request.substr(request.find(':') + 1);
            std::ofstream(scanned, std::ios::binary | std::ios::trunc) << "clean";
        });
        std::string file = home + "/virus";
        // These 19 bytes are longer than the 5 of "clean", so writing back without shortening the
        // file would leave an old tail and fail the content check.
        WriteFile(file, "infected and longer");
        // Remembered to tell writing into the file from replacing it: a new file renamed over the
        // old one would have another inode.
        const ino_t inode = Status(file).st_ino;
        std::string virus = "EICAR-Test-File";
        std::string profile = "SOD-1";
        // The caller switches disinfection off here, yet the settings request must carry
        // common.Disinfect=1, so the cure overrides this value.
        const std::map<std::string, std::string> parameters{{"common.Disinfect", "0"}, {"common.Engines", "0"}};
        EXPECT_EQ(Operation().execCureFile(parameters, file, virus, profile), c.cured);

        const auto exchanges = server.exchanges(3);
        ASSERT_EQ(exchanges.size(), 3u);
        EXPECT_NE(exchanges[1].request.find("common.Disinfect=1"), std::string::npos) << exchanges[1].request;
        // The scan server is handed a copy in the quarantine folder, never the file's own
        // path, and the copy is gone afterwards.
        EXPECT_EQ(scanned.rfind(folder + ".cure.", 0), 0u) << scanned;
        EXPECT_FALSE(Exists(scanned));
        EXPECT_EQ(Exists(home + "/virus"), c.cured);
        if (c.cured) {
            // The cleaned bytes were written into the file itself.
            EXPECT_EQ(ReadFile(home + "/virus"), "clean");
            EXPECT_EQ(Status(home + "/virus").st_ino, inode);
        }
        // The path is changed to the content path after a successful cure too, although no entry
        // exists there then.
        EXPECT_EQ(file, folder + VELTRA::RC4Obfuscator().md5Hash("SOD-1" + home + "/virus"));
        EXPECT_EQ(Exists(file) && Exists(file + ".ifo"), !c.cured);
        ::unlink(file.c_str());
        ::unlink((file + ".ifo").c_str());
        ::unlink((home + "/virus").c_str());
    }
}

// Another peer's "CURING" would decide what a cure finds: root takes the name back and
// makes the profile anew; when it cannot, nothing is tried and the file stays as it was.
TEST_F(FileOperationTest, ACureUsesOnlyACureProfileRootHolds)
{
    // The reply to creating a profile whose name is already held. The action reacts by asking for
    // the creator's uid, deleting the profile and trying again.
    const std::string refused = "ERROR\nProfile creation failed: CURING\n";
    struct Case {
        const char* title;
        std::vector<std::string> answers; // the scan server's, in order
        bool cured;
        FileOperation::Declined declined;
        std::vector<std::string> requests;
    };
    // In the first case the second attempt succeeds and the cure goes on to settings and scan. In
    // the second each new profile is refused, and after three rounds of create, ask and delete,
    // nine requests in all, the cure gives up.
    const Case cases[] = {
        {"taken back from another peer",
         {refused, "65534", "OK\nProfile deleted: CURING\n", "OK\n", "OK\n", "CURED\tEngineA : FILE : EICAR"},
         true,
         FileOperation::Declined::No,
         {"new:CURING", "CURING#get:Profile.CreatorUid", "delete:CURING", "new:CURING", "CURING#set:common.Disinfect=1",
          "CURING#scan:"}},
        {"another peer's for good",
         {refused, "65534", "OK\n", refused, "65534", "OK\n", refused, "65534", "OK\n"},
         false,
         FileOperation::Declined::NoCureProfile,
         {"new:CURING", "CURING#get:Profile.CreatorUid", "delete:CURING", "new:CURING",
          "CURING#get:Profile.CreatorUid", "delete:CURING", "new:CURING", "CURING#get:Profile.CreatorUid",
          "delete:CURING"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Server server(socket);
        for (const auto& answer : c.answers)
            server.script(Answer::Reply, answer);
        server.beforeAnswer([&](const std::string& request) {
            if (request.rfind("CURING#scan:", 0) == 0)
                std::ofstream(request.substr(request.find(':') + 1), std::ios::binary | std::ios::trunc) << "clean";
        });
        std::string file = home + "/virus";
        WriteFile(file, "infected");
        std::string virus = "EICAR";
        std::string profile = "SOD-1";
        auto operation = Operation();
        EXPECT_EQ(operation.execCureFile({}, file, virus, profile), c.cured);
        EXPECT_EQ(operation.LastDeclined(), c.declined);
        const auto exchanges = server.exchanges(c.requests.size());
        ASSERT_EQ(exchanges.size(), c.requests.size());
        // Only the expected beginning is compared, because a request can carry a changing tail,
        // such as the copy's path after "CURING#scan:".
        for (std::size_t i = 0; i < exchanges.size(); ++i)
            EXPECT_EQ(exchanges[i].request.substr(0, c.requests[i].size()), c.requests[i]) << i;
        EXPECT_EQ(ReadFile(home + "/virus"), c.cured ? "clean" : "infected");
        // No copy is left in the quarantine either way; nothing was tried without the profile.
        if (!c.cured) {
            // The path still names the original, which tells an action that was never tried from a
            // failed cure, where it names the entry.
            EXPECT_EQ(file, home + "/virus");
        }
        EXPECT_TRUE(FolderNames(folder).empty());
        ::unlink((home + "/virus").c_str());
    }
    EXPECT_TRUE(log.containsPart("no disinfection of " + home + "/virus: the profile CURING cannot be had"));
}

// Removing a file takes rights on its folder, not on the file. Each case uses a file anyone may
// write, so whether it may go is settled by the folder's owner, its mode and the sticky bit.
TEST_F(FileOperationTest, AFileGoesAwayOnlyWhenTheRequesterMayRemoveItFromItsFolder)
{
    constexpr uid_t Nobody = 65534;
    const std::string fixed = dir / "fixed";
    const std::string sticky = dir / "sticky";
    const std::string own = dir / "own";
    ASSERT_EQ(::mkdir(fixed.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(sticky.c_str(), 0777), 0);
    // The mode given to mkdir is reduced by the umask, so chmod sets the exact bits. In a sticky
    // folder only the file's owner, the folder's owner or root may remove a file.
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(::chown(own.c_str(), Nobody, Nobody), 0);
    enum Action { Move, Delete, Cure };
    struct Case {
        const char* name;
        Action action;
        std::string file;
        uid_t owner;
        bool done;
    };
    const Case cases[] = {
        {"move root's writable file out of root's folder", Move, fixed + "/m", 0, false},
        {"delete root's writable file in root's folder", Delete, fixed + "/d", 0, false},
        {"remove root's writable file after a failed cure", Cure, fixed + "/c", 0, false},
        {"delete another user's writable file in a sticky folder", Delete, sticky + "/o", 4242, false},
        {"delete his file in a sticky folder", Delete, sticky + "/h", Nobody, true},
        {"move his file out of his folder", Move, own + "/m", Nobody, true},
        {"remove his file after a failed cure", Cure, own + "/c", Nobody, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.file, "infected", 0666, c.owner, c.owner);
        // Moves and failed cures rewrite this string, so the checks after the switch use c.file
        // for the original path.
        std::string file = c.file;
        std::string virus = "EICAR";
        std::string profile = "SOD-1";
        auto operation = Operation(Requester::User(Nobody));
        switch (c.action) {
        case Move:
            EXPECT_EQ(operation.execMoveToQuarantine(file, virus, profile), c.done);
            break;
        case Delete:
            EXPECT_EQ(operation.execDeleteFile(file), c.done);
            break;
        case Cure: {
            Server server(socket);
            // The verdict is infected for both cure cases, so the cure itself fails each time.
            // They differ only in whether the original may then be removed.
            ScriptCure(server, "INFECTED\tEngineA : FILE : EICAR");
            EXPECT_FALSE(operation.execCureFile({}, file, virus, profile));
            // A file that may not go stays as it was, with no copy left behind.
            EXPECT_EQ(file == c.file, !c.done);
            server.exchanges(3);
            break;
        }
        }
        EXPECT_EQ(Exists(c.file), !c.done);
        if (!c.done) {
            EXPECT_EQ(ReadFile(c.file), "infected");
        }
    }
    // Entries only of the files that went: the moved one and the one a failed cure removed.
    std::size_t entries = 0;
    // Counts information files, one per entry; the length test demands a name before the
    // four-character suffix. Deletions create no entry, so own/m and own/c make the expected two.
    for (const auto& name : FolderNames(folder))
        entries += name.size() > 4 && name.compare(name.size() - 4, 4, ".ifo") == 0;
    EXPECT_EQ(entries, 2u);
    EXPECT_TRUE(log.containsPart(fixed + "/d: user 65534 may not remove it from its folder"));
}

TEST_F(FileOperationTest, ActsOnlyOnTheFileTheCheckAcceptsAndNeverOnTheInstallationsOwn)
{
    std::string file = home + "/virus";
    WriteFile(file, "infected");
    // Taken before the rename, which keeps device and inode. The renamed file therefore still
    // matches, while the new one cannot have the same inode as long as the old one exists.
    struct stat status = Status(file);
    auto operation = Operation();
    // The check stays in force for later actions of the same object, so it also decides the second
    // delete, of the ".detected" path.
    operation.ActOnlyOn([&](const struct stat& opened) {
        return opened.st_dev == status.st_dev && opened.st_ino == status.st_ino;
    });
    // Another file at the name that was reported: left alone, on purpose.
    ASSERT_EQ(::rename(file.c_str(), (file + ".detected").c_str()), 0);
    WriteFile(file, "someone else's");
    EXPECT_FALSE(operation.execDeleteFile(file));
    EXPECT_EQ(operation.LastDeclined(), FileOperation::Declined::NotTheDetectedFile);
    EXPECT_EQ(ReadFile(file), "someone else's");
    EXPECT_TRUE(operation.execDeleteFile(file + ".detected"));
    // A successful action sets the reason back to No, so the earlier refusal does not linger.
    EXPECT_EQ(operation.LastDeclined(), FileOperation::Declined::No);

    // The quarantine folder is one of the installation's folders; so is what the
    // profile names, and the programs' and engines' folders below the root.
    ASSERT_TRUE(Operation().execCopyToQuarantine(file, "EICAR", "SOD-1"));
    const std::string entry = file;
    auto plain = Operation();
    // After the copy, file holds the content path. The second spelling leaves the folder and
    // returns to the same entry, so the refusal cannot depend on how the path is written.
    for (const std::string& path : {entry, folder + "../qpath/" + file.substr(folder.size())}) {
        std::string moved = path;
        EXPECT_FALSE(plain.execMoveToQuarantine(moved, "EICAR", "SOD-2")) << path;
        EXPECT_EQ(plain.LastDeclined(), FileOperation::Declined::ProductFile) << path;
    }
    EXPECT_TRUE(Exists(entry));
    EXPECT_TRUE(log.containsPart("it is one of the installation's own files"));
}

TEST_F(FileOperationTest, CureRestoreRestoresOnlyWhatWasCured)
{
    for (bool cured : {false, true}) {
        SCOPED_TRACE(cured);
        Server server(socket);
        ScriptCure(server, cured ? "CURED\tEngineA : FILE : EICAR" : "INFECTED\tEngineA : FILE : EICAR");
        std::string file = home + "/virus";
        WriteFile(file, "infected");
        ASSERT_TRUE(Operation().execMoveToQuarantine(file, "EICAR", "SOD-1"));
        std::string profile;
        EXPECT_EQ(Operation().execCureFileRestoreFromQuarantine({{"common.Disinfect", "1"}}, file, profile), cured);
        EXPECT_EQ(profile, "SOD-1");
        const auto exchanges = server.exchanges(3);
        ASSERT_EQ(exchanges.size(), 3u);
        // The server is given a temporary copy beside the entry, not the stored content, which is
        // kept scrambled. The copy must be gone whatever the verdict.
        EXPECT_NE(exchanges[2].request.find(file + ".tmp"), std::string::npos) << exchanges[2].request;
        EXPECT_FALSE(Exists(file + ".tmp"));
        EXPECT_EQ(Exists(home + "/virus"), cured);
        EXPECT_EQ(Exists(file), !cured);
        if (!cured) {
            Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> info(
                new Poco::Util::PropertyFileConfiguration(file + ".ifo"));
            // A failed cure is recorded in the information file as error 4, and the entry stays
            // available.
            EXPECT_EQ(info->getInt("Error"), 4);
            std::string ignored;
            // The next round uses the same path and profile and so the same entry name; this
            // clears the way for it.
            ASSERT_TRUE(Operation().execDeleteFileInQuarantine(file, ignored));
        }
    }
}

// A disinfection whose scan server hangs, in the profile's set-up or in the scan itself,
// ends when the stop signal is raised, however long its calls would wait otherwise, and
// changes nothing: the file (or the entry) is as it was, no copy is left, and the entry
// records no failure. The action can run again.
TEST_F(FileOperationTest, AStopEndsAHungDisinfectionAndChangesNothing)
{
    struct Case {
        const char* title;
        bool restore; // a disinfection and restore of an entry, else of a file
        // With 0 the very first request, creating the profile, hangs. With 2 the profile and its
        // settings are answered and the scan hangs.
        int answered; // requests answered before the one that hangs
    };
    const Case cases[] = {
        {"a file's disinfection, in its scan", false, 2},
        {"a file's disinfection, in its profile's set-up", false, 0},
        {"an entry's disinfection and restore, in its scan", true, 2},
        {"an entry's disinfection and restore, in its profile's set-up", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::string file = home + "/virus";
        WriteFile(file, "infected");
        std::string entry;
        if (c.restore) {
            ASSERT_TRUE(Operation().execMoveToQuarantine(entry = file, "EICAR", "SOD-1"));
        }
        // Empty for a file's cure, and the content with its information file for a restore.
        // Comparing the whole listing later also reveals leftover copies under names the test does
        // not know.
        const auto before = FolderNames(folder);
        Server server(socket);
        for (int i = 0; i < c.answered; ++i)
            server.script(Answer::Reply, "OK\n");
        server.script(Answer::WaitForClient);
        std::atomic<int> asked{0};
        server.beforeAnswer([&](const std::string&) { ++asked; });

        auto operation = Operation();
        // A check limit far longer than the test: only the stop ends the wait.
        auto signal = std::make_shared<VELTRA::AbortSignal>();
        operation.LimitCalls({Poco::Timespan(3600, 0), signal});
        // The action blocks on the hung server, so it runs on a thread of its own while this one
        // raises the signal. It works on a local path because a cure may rewrite its argument, and
        // file is still needed for the checks.
        auto done = std::async(std::launch::async, [&] {
            std::string path = file;
            std::string virus = "EICAR";
            std::string profile = "SOD-1";
            std::string entryProfile;
            return c.restore
                       ? operation.execCureFileRestoreFromQuarantine({{"common.Disinfect", "1"}}, entry, entryProfile)
                       : operation.execCureFile({}, path, virus, profile);
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The hung request is counted as well, so with 2 answered the wait ends at 3. Raising the
        // signal sooner could stop the action before it reached the call under test.
        while (asked < c.answered + 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(asked, c.answered + 1) << "the disinfection never met the hung server";
        signal->raise();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the stop did not end it";
        EXPECT_FALSE(done.get());
        EXPECT_EQ(operation.LastDeclined(), FileOperation::Declined::Interrupted);
        EXPECT_EQ(FolderNames(folder), before);
        if (c.restore) {
            EXPECT_FALSE(Exists(file));
            Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> info(
                new Poco::Util::PropertyFileConfiguration(entry + ".ifo"));
            // An interruption is not a failed cure, which would have left an Error value here.
            EXPECT_FALSE(info->hasProperty("Error"));
            std::string ignored;
            ASSERT_TRUE(Operation().execDeleteFileInQuarantine(entry, ignored));
        } else {
            EXPECT_EQ(ReadFile(file), "infected");
            ::unlink(file.c_str());
        }
    }
}

// The set-up of a disinfection's profile is a check: a scan server that never answers it
// costs the check limit, and the cure is not tried. The scan itself has no limit: a slow
// one is waited for.
TEST_F(FileOperationTest, OnlyTheDisinfectionsProfileSetUpHasTheCheckLimit)
{
    // The second argument is in microseconds, so the limit is 0.3 seconds. The signal is never
    // raised, which leaves the limit as the only thing that can end a call early.
    const VELTRA::CallLimits limits{Poco::Timespan(0, 300 * 1000), std::make_shared<VELTRA::AbortSignal>()};
    {
        // The inner block destroys this server before the second one is set up on the same socket
        // path.
        Server server(socket);
        server.script(Answer::WaitForClient);
        std::string file = home + "/virus";
        WriteFile(file, "infected");
        std::string virus = "EICAR";
        std::string profile = "SOD-1";
        auto operation = Operation();
        operation.LimitCalls(limits);
        EXPECT_FALSE(operation.execCureFile({}, file, virus, profile));
        // Running out of time during set-up counts as having no profile, not as Interrupted, which
        // is the result of a raised stop signal.
        EXPECT_EQ(operation.LastDeclined(), FileOperation::Declined::NoCureProfile);
        EXPECT_EQ(ReadFile(home + "/virus"), "infected");
        ::unlink((home + "/virus").c_str());
    }
    Server server(socket);
    ScriptCure(server, "CURED\tEngineA : FILE : EICAR");
    server.beforeAnswer([&](const std::string& request) {
        if (request.rfind("CURING#scan:", 0) != 0)
            return;
        // A scan that takes several times the check limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::ofstream(request.substr(request.find(':') + 1), std::ios::binary | std::ios::trunc) << "clean";
    });
    std::string file = home + "/virus";
    WriteFile(file, "infected");
    std::string virus = "EICAR";
    std::string profile = "SOD-1";
    auto operation = Operation();
    operation.LimitCalls(limits);
    // The scan takes 1.5 seconds, five times the limit, so success shows that the limit was not
    // applied to it.
    EXPECT_TRUE(operation.execCureFile({}, file, virus, profile));
    EXPECT_EQ(ReadFile(home + "/virus"), "clean");
}

} // namespace
