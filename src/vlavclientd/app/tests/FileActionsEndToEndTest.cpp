// File actions against the real vlavclientd and vlavserver under a temporary root, asked
// the way an ordinary user (uid 65534) or root asks for them: what was checked is what is
// changed. A disinfection never reaches another file through a folder swapped after the
// check, a restore never follows a link another user planted, a file goes away only
// when the requester may remove it from its folder, and the installation's own files are
// never acted on.
#include "DaemonWithScanServer.h"

#include "testing/CommandRelay.h"
#include "testing/UserProcess.h"

#include <Poco/AutoPtr.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace {

using DaemonTest::DetectionLine;

using namespace Words;
namespace fs = std::filesystem;

constexpr auto ActionDeadline = std::chrono::seconds(60);


class FileActions : public DaemonWithScanServer {
protected:
    std::string log() const { return DaemonTest::ReadLog(root); }

    static std::string Folder(const std::string& path, mode_t mode, uid_t owner)
    {
        fs::create_directories(path);
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    static std::string File(const std::string& path, const std::string& content, mode_t mode, uid_t owner)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The quarantine entries (information files) there are.
    std::size_t Entries() const
    {
        std::size_t entries = 0;
        const std::string folder = root("/private/var/veltra/qpath");
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                entries += entry.path().extension() == ".ifo";
        return entries;
    }
};

// Run by the attacker: waits for the first open of `file`, then swaps `folder` (on the
// file's path) for a symbolic link to `target`. 0 when the swap was made.
int SwapAtFirstOpen(const std::string& file, const std::string& folder, const std::string& target,
                    const std::function<void()>& ready)
{
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, file.c_str(), IN_OPEN) < 0)
        return 2;
    ready();
    pollfd wait{watch, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(ActionDeadline).count())) != 1)
        return 3;
    char event[sizeof(inotify_event) + 256];
    if (::read(watch, event, sizeof event) <= 0)
        return 4;
    if (::rename(folder.c_str(), (folder + ".old").c_str()) != 0 || ::symlink(target.c_str(), folder.c_str()) != 0)
        return 5;
    return 0;
}

// The attack on a disinfection: a user has his own infected file <own>/d/x disinfected
// and, at the daemon's first open of it, swaps d for a link to a root-only folder that
// holds a file x the engines detect too (root's own sample, a mailbox, ...). Before the
// mend the daemon then had the scan server disinfect the path again, which now named
// root's file: root's file was cut to nothing. The daemon's
// requests to the scan server wait until the swap is made, so the attacker always wins
// the race he would almost always win anyway.
TEST_F(FileActions, ADisinfectionNeverReachesRootsFileThroughAFolderSwappedAfterTheCheck)
{
    const std::string served = root("/var/run/veltra/avsock");
    ASSERT_EQ(::rename(served.c_str(), (served + ".real").c_str()), 0);
    VeltraTesting::CommandRelay scanServer(served, served + ".real");
    const std::string reportId = "SOD-6f1c2a9e-4b7d-4e21-9a3f-0c5d8e7b1a42";
    // The user sets his on-demand file action to "disinfect".
    ASSERT_FALSE(DaemonTest::RequestAs(
        daemon.SocketPath(),
        "SODCONFIG\n" + VELTRA::FastBase64::Encode(R"({"ProfileID":"SOD","FileAction":"1"})"), Nobody));

    struct Case {
        const char* name;
        std::function<void(const std::string& file)> ask;
        std::string outcome; // the query of the stored outcome
    };
    const Case cases[] = {
        {"a report",
         [&](const std::string& file) {
             DaemonTest::RequestAs(daemon.SocketPath(), "REPORT\n" + reportId + "\t" + file + "\t" + DetectionLine(file),
                                   Nobody);
         },
         "SELECT State FROM ScanReport WHERE ProfileID = '" + reportId + "'"},
        {"a file-action job",
         [&](const std::string& file) {
             DaemonTest::RequestAs(daemon.SocketPath(),
                                   "JOBTASK\n" + Job({{"JobID", "cure-job"},
                                                      {"JobType", "4"},
                                                      {"JobFolders", file},
                                                      {"ProfileID", "cure-job"},
                                                      {"VirusName", "EICAR-Test-File"}},
                                                     {{"Engines", "0"}}),
                                   Nobody);
         },
         "SELECT State FROM ScanReport WHERE ProfileID = 'cure-job'"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = Folder(data + "/case" + std::to_string(++n), 0755, Root);
        const std::string own = Folder(base + "/own", 0755, Nobody);
        Folder(own + "/d", 0755, Nobody);
        const std::string his = File(own + "/d/x", VeltraTesting::EicarString(), 0644, Nobody);
        const std::string closed = Folder(base + "/rootonly", 0700, Root);
        const std::string rootsData = "root's own sample: " + VeltraTesting::EicarString();
        const std::string roots = File(closed + "/x", rootsData, 0600, Root);

        scanServer.hold();
        VeltraTesting::UserProcess attacker(Nobody, [&](const std::function<void()>& ready) {
            return SwapAtFirstOpen(his, own + "/d", closed, ready);
        });
        std::thread asking([&] { c.ask(his); });
        const int swapped = attacker.wait();
        scanServer.release();
        asking.join();
        EXPECT_EQ(swapped, 0);

        EXPECT_EQ(awaitRows(c.outcome), "3\n");
        // Root's file is untouched; the user's own file (now in d.old) is the one cured.
        EXPECT_EQ(Read(roots), rootsData);
        EXPECT_EQ(fs::status(roots).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(fs::is_regular_file(own + "/d.old/x"));
        EXPECT_EQ(Read(own + "/d.old/x").find("EICAR"), std::string::npos);
        // The scan server was never handed a path of the user's.
        for (const auto& request : scanServer.requests())
            EXPECT_EQ(request.find(own), std::string::npos) << request;
        // No backup copy is left once the file is cured.
        EXPECT_EQ(Entries(), 0u);
    }
}

// A file goes away (quarantine, deletion, the removal after a failed disinfection) only
// when the requester may remove it from its folder; writing it is not enough.
TEST_F(FileActions, AUsersJobTakesAFileAwayOnlyWhenHeMayRemoveItFromItsFolder)
{
    const std::string fixed = Folder(data + "/fixed", 0755, Root);
    const std::string sticky = Folder(data + "/sticky", 01777, Root);
    const std::string own = Folder(data + "/own", 0755, Nobody);
    struct Case {
        const char* name;
        std::string type;
        std::string file;
        std::string state;
        bool stays;
    };
    const Case cases[] = {
        {"quarantine root's writable file", "5", File(fixed + "/q", "shared", 0666, Root), "32", true},
        {"delete root's writable file", "6", File(fixed + "/d", "shared", 0666, Root), "32", true},
        // The own engine cannot disinfect: the failed cure would remove the file.
        {"cure root's writable file", "4", File(fixed + "/c", VeltraTesting::EicarString(), 0666, Root), "32", true},
        {"delete another user's writable file in a sticky folder", "6", File(sticky + "/o", "x", 0666, 4242), "32",
         true},
        {"delete his file in a sticky folder", "6", File(sticky + "/h", "x", 0644, Nobody), "5", false},
        {"quarantine his file in his folder", "5", File(own + "/q", "x", 0644, Nobody), "6", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "fa-" + std::to_string(++n);
        const std::string content = Read(c.file);
        ASSERT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(),
                                           "JOBTASK\n" + Job({{"JobID", id},
                                                              {"JobType", c.type},
                                                              {"JobFolders", c.file},
                                                              {"ProfileID", id},
                                                              {"VirusName", "EICAR-Test-File"}},
                                                             {{"Engines", "1"}}),
                                           Nobody));
        EXPECT_EQ(awaitRows("SELECT State FROM ScanReport WHERE ProfileID = '" + id + "'"), c.state + "\n") << c.name;
        EXPECT_EQ(fs::exists(c.file), c.stays) << c.name;
        if (c.stays) {
            EXPECT_EQ(Read(c.file), content) << c.name;
        }
    }
    // Only the one file quarantined has an entry; the refused ones left none behind.
    EXPECT_EQ(Entries(), 1u);
}

// Root restores a user's file whose folder the user has meanwhile replaced by a link to a
// folder of root's: the restore follows no link another user owns, records the error
// state and keeps the entry.
TEST_F(FileActions, ARestoreFollowsNoLinkAnotherUserPlantedInTheFolderPart)
{
    const std::string home = Folder(data + "/home", 0755, Nobody);
    const std::string userFolder = Folder(home + "/ud", 0755, Nobody);
    const std::string payload = File(userFolder + "/payload.sh", "#!/bin/sh\necho run as root\n", 0755, Nobody);
    const std::string rootsFolder = Folder(data + "/rootbin", 0755, Root);
    ASSERT_FALSE(DaemonTest::Request(daemon.SocketPath(), "JOBTASK\n" + Job({{"JobID", "q-job"},
                                                                             {"JobType", "5"},
                                                                             {"JobFolders", payload},
                                                                             {"ProfileID", "q-job"},
                                                                             {"VirusName", "EICAR-Test-File"}})));
    const std::string entry = awaitRows("SELECT QuarFile FROM ScanReport WHERE ProfileID = 'q-job' AND State = 6");
    ASSERT_FALSE(entry.empty()) << rows("SELECT ProfileID, State FROM ScanReport");
    const std::string content = entry.substr(0, entry.size() - 1);
    ASSERT_FALSE(fs::exists(payload));

    VeltraTesting::UserProcess swap(Nobody, [&](const std::function<void()>&) {
        return ::rename(userFolder.c_str(), (userFolder + ".old").c_str()) == 0 &&
                       ::symlink(rootsFolder.c_str(), userFolder.c_str()) == 0
                   ? 0
                   : 1;
    });
    ASSERT_EQ(swap.wait(), 0);
    ASSERT_FALSE(DaemonTest::Request(daemon.SocketPath(), "JOBTASK\n" + Job({{"JobID", "r-job"},
                                                                             {"JobType", "3"},
                                                                             {"JobFolders", payload},
                                                                             {"QuarantinePath", content},
                                                                             {"ProfileID", "r-job"}})));
    EXPECT_EQ(awaitRows("SELECT State FROM ScanReport WHERE FileName = '" + payload + "' AND State <> 6"), "12\n");
    EXPECT_FALSE(fs::exists(rootsFolder + "/payload.sh"));
    EXPECT_TRUE(fs::exists(content));
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> info(
        new Poco::Util::PropertyFileConfiguration(content + ".ifo"));
    EXPECT_EQ(info->getInt("Error", 0), 12);
    EXPECT_NE(log().find("refused: the symbolic link " + userFolder + " belongs to user 65534"), std::string::npos);
}

// A user deletes, restores or disinfects only quarantine entries of files that were his:
// root's world-writable file, quarantined by root from a folder of root's, is one he could
// write, but its entry stays root's. His own file's entry is his to act on.
TEST_F(FileActions, AUserActsOnlyOnQuarantineEntriesOfFilesThatWereHis)
{
    const std::string rootsFolder = Folder(data + "/rootsfolder", 0755, Root);
    const std::string roots = File(rootsFolder + "/shared", "root's", 0666, Root);
    const std::string own = Folder(data + "/ownfolder", 0755, Nobody);
    const std::string his = File(own + "/his", "his", 0644, Nobody);
    const auto quarantine = [&](uid_t uid, const std::string& id, const std::string& file) {
        const std::string request =
            "JOBTASK\n" + Job({{"JobID", id}, {"JobType", "5"}, {"JobFolders", file}, {"ProfileID", id}});
        EXPECT_FALSE(uid == Root ? DaemonTest::Request(daemon.SocketPath(), request)
                                 : DaemonTest::RequestAs(daemon.SocketPath(), request, uid));
        const std::string entry = awaitRows("SELECT QuarFile FROM ScanReport WHERE ProfileID = '" + id + "'");
        return entry.substr(0, entry.size() - 1);
    };
    const std::string rootsEntry = quarantine(Root, "root-q", roots);
    const std::string hisEntry = quarantine(Nobody, "his-q", his);
    ASSERT_TRUE(fs::exists(rootsEntry)) << rows("SELECT ProfileID, State, QuarFile FROM ScanReport");
    ASSERT_TRUE(fs::exists(hisEntry));

    struct Case {
        const char* name;
        std::string type;
        std::string file;
        std::string entry;
        std::string state;
        bool stays;
    };
    const Case cases[] = {
        {"delete root's entry", "7", roots, rootsEntry, "32", true},
        {"restore root's entry", "3", roots, rootsEntry, "12", true},
        {"disinfect and restore root's entry", "8", roots, rootsEntry, "13", true},
        {"delete his own entry", "7", his, hisEntry, "5", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "entry-" + std::to_string(++n);
        ASSERT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(),
                                           "JOBTASK\n" + Job({{"JobID", id},
                                                              {"JobType", c.type},
                                                              {"JobFolders", c.file},
                                                              {"QuarantinePath", c.entry},
                                                              {"ProfileID", id}},
                                                             {{"Engines", "0"}}),
                                           Nobody));
        EXPECT_EQ(awaitRows("SELECT State FROM ScanReport WHERE ProfileID = '" + id + "'"), c.state + "\n");
        EXPECT_EQ(fs::exists(c.entry), c.stays);
        EXPECT_EQ(fs::exists(c.entry + ".ifo"), c.stays);
    }
    EXPECT_FALSE(fs::exists(roots));
    EXPECT_NE(log().find("quarantine entry " + rootsEntry + " refused for user 65534"), std::string::npos);
    // Root still acts on it.
    ASSERT_FALSE(DaemonTest::Request(daemon.SocketPath(), "JOBTASK\n" + Job({{"JobID", "root-r"},
                                                                             {"JobType", "3"},
                                                                             {"JobFolders", roots},
                                                                             {"QuarantinePath", rootsEntry},
                                                                             {"ProfileID", "root-r"}})));
    EXPECT_EQ(awaitRows("SELECT State FROM ScanReport WHERE ProfileID = 'root-r'"), "9\n");
    EXPECT_EQ(Read(roots), "root's");
}

// File actions handed over are kept on disk before the request's connection ends: a
// crash of the daemon (SIGKILL) before they ran loses none, and they run after the
// restart. The scan server is held, so that the disinfection the runner takes first keeps
// the others queued until the crash.
TEST_F(FileActions, FileActionsHandedOverBeforeACrashRunAfterTheRestart)
{
    const std::string served = root("/var/run/veltra/avsock");
    ASSERT_EQ(::rename(served.c_str(), (served + ".real").c_str()), 0);
    auto scanServer = std::make_unique<VeltraTesting::CommandRelay>(served, served + ".real");
    const std::string own = Folder(data + "/crash", 0755, Nobody);
    const std::string infected = File(own + "/infected.com", VeltraTesting::EicarString(), 0644, Nobody);
    constexpr int Deletions = 50;
    std::string list = Job({{"JobID", "0-cure"}, {"JobType", "4"}, {"JobFolders", infected}, {"ProfileID", "crash"}},
                           {{"Engines", "0"}});
    std::vector<std::string> files;
    for (int i = 0; i < Deletions; ++i) {
        files.push_back(File(own + "/file" + std::to_string(i), "x", 0644, Nobody));
        list += D + Job({{"JobID", "1-del-" + std::to_string(i)},
                         {"JobType", "6"},
                         {"JobFolders", files.back()},
                         {"ProfileID", "crash"}});
    }
    scanServer->hold();
    ASSERT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "JOBTASKLIST\n" + list, Nobody));
    ASSERT_TRUE(daemon.Kill());
    scanServer.reset();
    ASSERT_EQ(::rename((served + ".real").c_str(), served.c_str()), 0);
    for (const auto& file : files)
        ASSERT_TRUE(fs::exists(file)) << "ran before the crash: " << file;

    ASSERT_TRUE(daemon.Start());
    const std::string outcomes = "SELECT State, count(*) FROM ScanReport WHERE ProfileID = 'crash' GROUP BY State";
    std::string shown;
    EXPECT_TRUE(Eventually([&] { return (shown = rows(outcomes)) == "3, 1\n5, " + std::to_string(Deletions) + "\n"; },
                           ActionDeadline))
        << shown;
    for (const auto& file : files)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(Read(infected).find("EICAR"), std::string::npos);
    // Each ran once and left the list.
    EXPECT_TRUE(Eventually([&] { return root.readFile("/var/log/veltra/file_action_job.lst").empty(); }));
    EXPECT_EQ(daemon.Terminate(), 0);
}

// A scan of the whole installation root, as "Scan local hard drives" does on a machine:
// the engine cores do not hold their own test patterns, the quarantine folder is not
// scanned, and the installation's own program, engine and signature files are reported
// but never acted on.
TEST_F(FileActions, AWholeMachineScanLeavesTheInstallationAlone)
{
    const std::string eicar = VeltraTesting::EicarString();
    const std::string vlavCore = root("/var/lib/veltra/vlav/vlav.so");
    const std::string bdCore = root("/var/lib/bdav/bdcore.so");
    for (const std::string& core : {vlavCore, bdCore}) {
        const std::string bytes = Read(core);
        ASSERT_FALSE(bytes.empty()) << core;
        for (const std::string& pattern : {eicar.substr(0, 30), eicar.substr(30), std::string("VLTEST-SUSP"),
                                           std::string("VLTEST-PUP"), std::string("VLTEST-PROBLEM")})
            EXPECT_EQ(bytes.find(pattern), std::string::npos) << core << " holds " << pattern;
    }
    const std::string tool = root("/opt/veltra/bin/veltra-tool");
    const std::string signatures = root("/var/lib/bdav/extra.dat");
    fs::create_directories(root("/opt/veltra/bin"));
    File(tool, eicar, 0755, Root);
    File(signatures, eicar, 0644, Root);
    const std::string planted = root("/private/var/veltra/qpath/planted");
    fs::create_directories(root("/private/var/veltra/qpath"));
    File(planted, eicar, 0600, Root);
    const std::string found = data + "/found.com";
    File(found, eicar, 0644, Root);

    ASSERT_FALSE(DaemonTest::Request(daemon.SocketPath(),
                                     "JOBTASK\n" + Job({{"JobID", "whole"}, {"JobType", "1"}, {"JobFolders", root.path()}},
                                                       {{"Engines", "2"}, {"FileAction", "3"}})));
    const std::string index = "SELECT State FROM ScanReportGroup WHERE ProfileID = 'whole'";
    EXPECT_TRUE(Eventually([&] { return rows(index) == "1\n"; }, ActionDeadline)) << rows(index);
    // The last report stored is the one of the found file's action, which the others
    // came before.
    const std::string reports = "SELECT FileName, State FROM ScanReport WHERE ProfileID = 'whole' ORDER BY FileName";
    const std::string expected = found + ", 6\n" + tool + ", 2\n" + signatures + ", 2\n";
    std::string shown;
    EXPECT_TRUE(Eventually([&] { return (shown = rows(reports)) == expected; }, ActionDeadline));
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(fs::exists(found));
    for (const std::string& kept : {tool, signatures, planted, vlavCore, bdCore})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_EQ(Read(tool), eicar);
}

} // namespace
