// Report lines taken in: the report's fields, the file action, the user's queue.
#include "ReportFakes.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/PeerFileAccess.h"
#include "vlavclientd/PeerTextBounds.h"
#include "vlavclientd/ReportIntake.h"
#include "vlavcommon/FileNameText.h"
#include "vlavquarantine/SOAInodeCache.h"

#include "testing/LogCapture.h"
#include "testing/ReportText.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace VELTRA;
using VeltraTesting::ReportText;

namespace {

constexpr uid_t Root = 0;
// Also written out as "65534" in job settings and in an expected log message below, which have to
// agree with it.
constexpr uid_t Nobody = 65534;

// The verdict part of a report line, with the path repeated inside it; the virus name is what
// follows the last " : ".
std::string Infected(const std::string& path) { return "INFECTED\tEngineA : " + path + " : EICAR-Test-File"; }

// Runs the intake alone on fakes, with no daemon. Only the file is real, because the intake looks
// at the disk before it acts.
class ReportIntakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::chmod(dir.path().c_str(), 0755);
        file = dir / "infected.bin";
        std::ofstream(file) << "x";
    }
    // Lines come from root unless a test says otherwise; std::nullopt stands for a peer whose user
    // id is unknown. The callable passed last answers false throughout these tests.
    std::shared_ptr<ISettings> take(const std::string& line, std::optional<uid_t> peer = Root)
    {
        return intake.fromReportStr(line, peer, [] { return false; });
    }
    // Asking for a user without a queue creates an empty one, so the answer is then 0.
    std::size_t queued(int uid) { return settings->GuiReportQueue(uid)->size(); }

    VeltraTesting::TempDir dir;
    std::string file;
    std::shared_ptr<ReportFakes::Settings> settings = std::make_shared<ReportFakes::Settings>();
    ReportFakes::Host host{settings};
    std::shared_ptr<ReportFakes::FileActions> actions = std::make_shared<ReportFakes::FileActions>();
    // One entry for each time the intake asked for file actions. It stays empty when a report is
    // refused earlier, so it shows both whose rights were used and that nothing was tried.
    std::vector<std::optional<uid_t>> actionPeers;
    // Declared last because it is built from the host and uses the actions and the list of peers.
    // The 3 is the number of reports a user's queue may hold.
    ReportIntake intake{&host,
                        [this](std::optional<uid_t> peer) {
                            actionPeers.push_back(peer);
                            return actions;
                        },
                        3};
};

// No profile is set here, so the detections are only reported and the State comes straight from
// the verdict.
TEST_F(ReportIntakeTest, TheFieldsOfAScanServerReport)
{
    const std::string common = " FileName=" + file + " VirusName=EICAR-Test-File";
    struct Case {
        std::string line;
        std::string expected;
    };
    // The sender decides the type and the Sender number: SOD gives 0, SOA 1, SMB 3 with type 2. An
    // unknown word such as "job-1" gives 22 and is also kept as TransactionGUID; an empty sender
    // gives 22 too, but neither id.
    const Case cases[] = {
        {"SOD-17\t" + file + "\t" + Infected(file),
         "ReportType=1 ProfileID=SOD-17 Date=DATE Sender=0 State=2" + common},
        {"SOA-501\t" + file + "\t" + Infected(file),
         "ReportType=1 ProfileID=SOA-UUID Date=DATE Sender=1 State=2" + common},
        {"SMB\t" + file + "\t" + Infected(file), "ReportType=2 ProfileID=SMB Date=DATE Sender=3 State=2" + common},
        {"job-1\t" + file + "\t" + Infected(file),
         "ReportType=1 ProfileID=job-1 Date=DATE Sender=22 State=2 TransactionGUID=job-1" + common},
        {"SOD\t" + file + "\tSUSPICIOUS\tEngineA : " + file + " : Heur.X",
         "ReportType=1 ProfileID=SOD Date=DATE Sender=0 State=1 FileName=" + file + " VirusName=Heur.X"},
        {"SOD\t" + file + "\tCURED\tEngineA : " + file + " : EICAR-Test-File",
         "ReportType=1 ProfileID=SOD Date=DATE Sender=0 State=3" + common},
        {"SOD\t" + file + "\tOK", "ReportType=1 ProfileID=SOD Date=DATE Sender=0 State=0 FileName=" + file},
        // The rest keeps its own tabs; a sender may be empty.
        {"\t" + file + "\t" + Infected(file) + "\tPackLevel : 0",
         "ReportType=1 Date=DATE Sender=22 State=2" + common},
    };
    // ReportText writes DATE and UUID for the parts that change from run to run, so whole reports
    // can be compared as text.
    for (const auto& c : cases)
        EXPECT_EQ(ReportText(take(c.line)), c.expected) << c.line;
    EXPECT_TRUE(actions->calls.empty());
}

TEST_F(ReportIntakeTest, LinesThatGiveNoReport)
{
    VeltraTesting::LogCapture log("AVClient.Core.CommandTask");
    // Each of these stops short at a different point: nothing at all, no path, no verdict, an
    // empty verdict, and a mail line whose last field is no settings text.
    for (const std::string line : {"", "SOD", "SOD\t/f", "SOD\t/f\t", "MAILSCAN\tx\tno settings text"})
        EXPECT_FALSE(take(line)) << line;
    EXPECT_TRUE(log.contains("faile to parse scan server response "));
    // A line that gives no report leaves nothing behind in the common queue either.
    EXPECT_EQ(settings->reports.size(), 0u);
}

TEST_F(ReportIntakeTest, PlugInLinesGoToTheirHandlers)
{
    // The reason "malware" becomes BlockedReason 2, and the second field is stored as the URL
    // instead of a file name.
    EXPECT_EQ(ReportText(take("c-icap-report\thttp://x.test/\t{\"reason\":\"malware\"}")),
              "ReportType=6 Date=DATE Sender=8 State=30 BlockedReason=2 URL=http://x.test/");
    // A mail line carries a complete report written as settings text. It is taken over as it is:
    // no date, sender or state is added.
    auto mail = std::make_shared<MapSetting>(ReportKeys);
    mail->setString("SenderEmail", "a@x.test");
    mail->setEnum("ReportType", 3);
    EXPECT_EQ(ReportText(take("MAILSCAN\tfield\t" + mail->toString())), "ReportType=3 SenderEmail=a@x.test");
    EXPECT_TRUE(actions->calls.empty());
}

TEST_F(ReportIntakeTest, OnAccessReportsWaitInTheirUsersQueueUpToItsLimit)
{
    // The limit is 3, so reports 0 and 1 are pushed out by 3 and 4, leaving 2, 3 and 4.
    for (int i = 0; i < 5; ++i)
        take("SOA-501\t" + file + "-" + std::to_string(i) + "\t" + Infected(file));
    // A user part that is no number counts as user 0; the on-demand report after it goes to
    // neither user's queue. Together they leave one entry for user 0.
    take("SOA-abc\t" + file + "\t" + Infected(file));
    take("SOD-1\t" + file + "\t" + Infected(file));
    EXPECT_EQ(queued(0), 1u);
    ASSERT_EQ(queued(501), 3u);
    // The oldest went first.
    std::shared_ptr<ISettings> oldest;
    // Takes from the front, which is the oldest report still held.
    settings->GuiReportQueue(501)->try_pop(oldest);
    EXPECT_EQ(oldest->getString("FileName", ""), file + "-2");
    // An ordinary user's on-access report reaches only his own queue.
    take("SOA-0\t" + file + "\t" + Infected(file), Nobody);
    EXPECT_EQ(queued(0), 1u);
    // The number in the line said 0, but the user id of the connection decided.
    EXPECT_EQ(queued(static_cast<int>(Nobody)), 1u);
    // A peer that cannot be identified must not reach root's queue by naming user 0.
    take("SOA-0\t" + file + "\t" + Infected(file), std::nullopt);
    EXPECT_EQ(queued(0), 1u);
}

// One configured action with the answer the fake gives and what the report must then say.
struct ActionCase {
    const char* name;
    std::string action;
    bool succeed;
    // What the fake makes of the path, whether or not the action succeeds; quarantineFile is what
    // the report may keep of it.
    std::string quarantineName;
    std::string call;  // "" for none
    std::string state; // resulting State
    std::string quarantineFile;
};

TEST_F(ReportIntakeTest, TheConfiguredActionAndItsOutcome)
{
    const std::string q = "/qpath/abc";
    // State tells the outcome: 2 nothing done, 3 cured, 5 deleted, 6 quarantined, 7 cure failed
    // with a copy kept, 19 failed. In "quarantine failed" the fake changes the path to
    // "/qpath/abc" all the same, and the report must not name it.
    const ActionCase cases[] = {
        {"report only", "0", true, "", "", "2", ""},
        {"disinfected", "1", true, "", "cure " + file + " EICAR-Test-File SOD-3", "3", ""},
        {"disinfection failed, copy kept", "1", false, q, "cure " + file + " EICAR-Test-File SOD-3", "7", q},
        {"disinfection failed without a copy", "1", false, "", "cure " + file + " EICAR-Test-File SOD-3", "19", ""},
        {"deleted", "2", true, "", "delete " + file, "5", ""},
        {"deletion failed", "2", false, "", "delete " + file, "19", ""},
        {"quarantined", "3", true, q, "quarantine " + file + " EICAR-Test-File SOD-3", "6", q},
        {"quarantine failed", "3", false, q, "quarantine " + file + " EICAR-Test-File SOD-3", "19", ""},
        {"unknown action", "9", true, "", "", "2", ""},
    };
    for (const auto& c : cases) {
        // Replaces the group of the case before, which shows as well that the intake reads the
        // action anew for each report.
        settings->profile(GroupId::CSOD, {{"FileAction", c.action}});
        actions->calls.clear();
        actions->succeed = c.succeed;
        actions->quarantineName = c.quarantineName;
        auto report = take("SOD-3\t" + file + "\t" + Infected(file));
        ASSERT_TRUE(report) << c.name;
        // Comparing the whole list also catches a second action, such as a deletion after a failed
        // cure.
        EXPECT_EQ(actions->calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
            << c.name;
        EXPECT_EQ(report->getString("State", ""), c.state) << c.name;
        EXPECT_EQ(report->getString("QuarantineFile", ""), c.quarantineFile) << c.name;
    }
    // Left by the last of the three cure cases, since deletion and quarantine do not touch the
    // options. The profile set nothing but "FileAction", so these values do not come from it.
    EXPECT_EQ(actions->cureOptions, (std::map<std::string, std::string>{{"common.Disinfect", "1"},
                                                                         {"common.Engines", "0"},
                                                                         {"common.FileTypes", "0"},
                                                                         {"common.Heuristic", "1"},
                                                                         {"common.ScanArchives", "1"}}));
}

// The actions fail in each case here; only the reason they give differs, and it alone decides
// between the detection kept as it was and a failed action.
TEST_F(ReportIntakeTest, AnActionThatLeavesTheFileAloneOnPurposeKeepsTheDetection)
{
    using Declined = IReportFileActions::Declined;
    struct Case {
        const char* name;
        std::string action;
        Declined declined;
        std::string state;
    };
    // NotTheDetectedFile, ProductFile and Interrupted keep State 2, since the file was left as it
    // is. NoCureProfile gives 4. Declined::No is an ordinary failure and gives 19, as in the test
    // above.
    const Case cases[] = {
        {"cure, not the detected file", "1", Declined::NotTheDetectedFile, "2"},
        {"delete, one of the installation's files", "2", Declined::ProductFile, "2"},
        {"quarantine, not the detected file", "3", Declined::NotTheDetectedFile, "2"},
        {"quarantine that failed", "3", Declined::No, "19"},
        // No cure was tried: root could not hold the cure's scan-server profile.
        {"cure without root's cure profile", "1", Declined::NoCureProfile, "4"},
        // The daemon's stop ended the cure before it was done: nothing changed.
        {"cure the stop broke off", "1", Declined::Interrupted, "2"},
    };
    VeltraTesting::LogCapture log("AVClient.Core.CommandTask");
    for (const auto& c : cases) {
        settings->profile(GroupId::CSOD, {{"FileAction", c.action}});
        actions->succeed = false;
        actions->declined = c.declined;
        auto report = take("SOD-3\t" + file + "\t" + Infected(file));
        ASSERT_TRUE(report) << c.name;
        EXPECT_EQ(report->getString("State", ""), c.state) << c.name;
        EXPECT_EQ(report->getString("QuarantineFile", ""), "") << c.name;
    }
    // The row shows 2 in both cases, so the log is where the reasons can be told apart.
    EXPECT_TRUE(log.contains("report of " + file + " stored without a file action: one of the installation's own files"));
    EXPECT_TRUE(log.contains("report of " + file +
                             " stored without a file action: the daemon stopped before the action was done"));
}

TEST_F(ReportIntakeTest, AnOnAccessReportActsOnlyOnTheFileTheOnAccessSideRecorded)
{
    // Both kinds of report need an action configured; with none the intake would not get as far as
    // setting the check.
    settings->profile(GroupId::CSOA, {{"FileAction", "2"}});
    settings->profile(GroupId::CSOD, {{"FileAction", "2"}});
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);

    ASSERT_TRUE(take("SOD-1\t" + file + "\t" + Infected(file)));
    // An empty function means no restriction. This has to be looked at before the on-access
    // report, which sets the check on the same object.
    EXPECT_FALSE(actions->onlyFile) << "an on-demand report acts on the file it names";

    ASSERT_TRUE(take("SOA-501\t" + file + "\t" + Infected(file)));
    ASSERT_TRUE(actions->onlyFile);
    // The check looks into the cache when it is called, not when it is made: the same function
    // turns to true further down once a matching entry is stored.
    EXPECT_FALSE(actions->onlyFile(status)) << "nothing recorded yet";
    // Starts as an exact copy of the file's status, so each step below differs from it in one
    // known respect.
    struct stat recorded = status;
    // The report came as "SOA-501", so an entry for user 502 must not count.
    recorded.st_uid = 502;
    SOAInodeCache::instance().storeFileInfo(recorded);
    EXPECT_FALSE(actions->onlyFile(status)) << "recorded for another user";
    recorded.st_uid = 501;
    // Inode numbers are unique within one device only; the number alone would let a report act on
    // an unrelated file.
    recorded.st_dev = status.st_dev + 1;
    SOAInodeCache::instance().storeFileInfo(recorded);
    EXPECT_FALSE(actions->onlyFile(status)) << "the same inode on another device";
    recorded.st_dev = status.st_dev;
    SOAInodeCache::instance().storeFileInfo(recorded);
    // User, device and inode now agree, and the file may be acted on.
    EXPECT_TRUE(actions->onlyFile(status));
    // The cache is one object for the whole process, so the entry would otherwise still be there
    // for later tests.
    SOAInodeCache::instance().removeFileInfo(recorded);
}

// The on-access sender escapes the path it sends (a TAB in it would split the line): the
// action opens the file itself, the row shows a name that is no text with escapes. Other
// senders' paths are taken as they stand.
TEST_F(ReportIntakeTest, FileNamesThatAreNoTextAreShownAndActedOnAsTheyAre)
{
    settings->profile(GroupId::CSOA, {{"FileAction", "2"}});
    settings->profile(GroupId::CSOD, {{"FileAction", "2"}});
    // Three awkward names: one with a real tab, one with bytes that are no UTF-8, and one with a
    // backslash followed by the letter n, which must not turn into a line break.
    const std::string tabbed = dir / "x\ty";
    const std::string bytes = dir / "bad\xff\xfe.com";
    const std::string slashed = dir / "a\\nb";
    for (const auto& name : {tabbed, bytes, slashed})
        std::ofstream(name) << "x";
    // For the first case the line has a backslash and a "t", the action gets the real tab and the
    // row shows the escape again. A doubled backslash from the on-access sender becomes a single
    // one, while the on-demand sender's single one stays.
    const struct {
        std::string line;
        std::string shown;
        std::string acted;
    } cases[] = {
        {"SOA-0\t" + dir / "x\\ty\t" + Infected(dir / "x\\ty"), dir / "x\\ty", tabbed},
        {"SOA-0\t" + bytes + "\t" + Infected(bytes), dir / "bad\\xff\\xfe.com", bytes},
        {"SOA-0\t" + dir / "a\\\\nb\t" + Infected(dir / "a\\\\nb"), slashed, slashed},
        {"SOD-1\t" + bytes + "\t" + Infected(bytes), dir / "bad\\xff\\xfe.com", bytes},
        {"SOD-1\t" + slashed + "\t" + Infected(slashed), slashed, slashed},
    };
    for (const auto& c : cases) {
        actions->calls.clear();
        auto report = take(c.line);
        ASSERT_TRUE(report) << c.line;
        EXPECT_EQ(report->getString("FileName", ""), c.shown) << c.line;
        // The path stands in the verdict too, escaped in the same way; the virus name must be
        // found behind it all the same.
        EXPECT_EQ(report->getString("VirusName", ""), "EICAR-Test-File") << c.line;
        EXPECT_EQ(actions->calls, std::vector<std::string>{"delete " + c.acted}) << c.line;
    }
}

// An on-access detection is of any user's file: its name's shown form, four times as long
// as a name that is no UTF-8, is stored within the bound of a path, cut between escapes
// with a mark; the action still opens the file by its whole name. Root's own scans keep
// their names whole.
TEST_F(ReportIntakeTest, AnOnAccessReportsLongShownNameIsBounded)
{
    settings->profile(GroupId::CSOA, {{"FileAction", "2"}});
    settings->profile(GroupId::CSOD, {{"FileAction", "2"}});
    std::string deep = dir.path();
    // File systems commonly limit one name to 255 bytes, so the length comes from five nested
    // folders of 250 bytes each, made one level at a time.
    for (int i = 0; i < 5; ++i) {
        deep += "/" + std::string(250, '\xff');
        std::filesystem::create_directory(deep);
    }
    deep += "/eicar.com";
    std::ofstream(deep) << "x";
    // Each of these bytes is shown as four characters, so the 5 * 250 = 1250 bytes become 5000,
    // and with the rest of the path the text is longer than that.
    const std::string shown = VELTRA::FileNameText::Shown(deep);
    // Makes sure the name is long enough for the limit to matter; otherwise both senders would
    // give the same text.
    ASSERT_GT(shown.size(), 5000u);
    for (const char* sender : {"SOA-0", "SOD-1"}) {
        actions->calls.clear();
        auto report = take(std::string(sender) + "\t" + deep + "\t" + Infected(deep));
        ASSERT_TRUE(report) << sender;
        const std::string stored = report->getString("FileName", "");
        if (std::string(sender) == "SOA-0") {
            // The exact text is compared, so a cut in the middle of an escape would be noticed,
            // not just a wrong length.
            EXPECT_EQ(stored, PeerTextBounds::CutShown(shown, PeerTextBounds::PathBytes));
            EXPECT_LE(stored.size(), PeerTextBounds::PathBytes);
        } else {
            EXPECT_EQ(stored, shown);
        }
        EXPECT_EQ(report->getString("VirusName", ""), "EICAR-Test-File") << sender;
        // Shortening touches the stored text only: a cut name would open no file or the wrong one.
        EXPECT_EQ(actions->calls, std::vector<std::string>{"delete " + deep}) << sender;
    }
}

TEST_F(ReportIntakeTest, WhenNoActionIsTaken)
{
    // The two actions differ so that the State shows which was used: FileAction would delete,
    // ArchiveAction only reports.
    settings->profile(GroupId::CSOD, {{"FileAction", "2"}, {"ArchiveAction", "0"}});
    VeltraTesting::LogCapture log("AVClient.Core.CommandTask");
    struct Case {
        const char* name;
        std::string line;
        std::string state;
    };
    // Two reasons are mixed here. Where no action was due the State stays that of the verdict, 2
    // or 0; where one was due but there is no file to act on it becomes 19. A PackLevel of 2 marks
    // a member inside an archive.
    const Case cases[] = {
        {"member of an archive: the archive action", "SOD\t" + file + "\t" + Infected(file) + "\tPackLevel : 2", "2"},
        {"the scan server's own cure profile", "CURING\t" + file + "\t" + Infected(file), "2"},
        {"a clean file", "SOD\t" + file + "\tOK", "0"},
        {"a file that could not be scanned", "SOD\t" + file + "\tERROR", "0"},
        {"a file gone meanwhile", "SOD\t" + file + ".gone\t" + Infected(file), "19"},
        {"no file named", "SOD\t\t" + Infected(file), "19"},
    };
    for (const auto& c : cases) {
        auto report = take(c.line);
        ASSERT_TRUE(report) << c.name;
        EXPECT_EQ(report->getString("State", ""), c.state) << c.name;
    }
    // Looked at once after the loop, because the list is not cleared in between and would show a
    // call from any case.
    EXPECT_TRUE(actions->calls.empty());
    EXPECT_TRUE(log.contains("File " + file + ".gone of report no longer exists. No action will be performed."));
}

// The intake compares the peer's rights with the file before it asks for an action.
TEST_F(ReportIntakeTest, AnOrdinaryUsersReportActsOnlyOnFilesHeMayChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    settings->profile(GroupId::CSOD, {{"FileAction", "2"}});
    const std::string own = dir / "own";
    ::mkdir(own.c_str(), 0755);
    // He has to own the folder as well: removing a file changes the folder it lies in.
    ASSERT_EQ(::chown(own.c_str(), Nobody, Nobody), 0);
    const std::string mine = own + "/mine";
    std::ofstream(mine) << "x";
    ASSERT_EQ(::chown(mine.c_str(), Nobody, Nobody), 0);

    VeltraTesting::LogCapture log("AVClient.Core.CommandTask");
    // The file belongs to root, whose folder he may enter but not write to.
    auto refused = take("SOD-1\t" + file + "\t" + Infected(file), Nobody);
    EXPECT_EQ(refused->getString("State", ""), "19");
    EXPECT_TRUE(actions->calls.empty());
    EXPECT_TRUE(log.contains("file action 2 refused: user 65534 may not change " + file));
    // With no known user there are no rights to go by, so the answer is the same refusal.
    EXPECT_EQ(take("SOD-1\t" + file + "\t" + Infected(file), std::nullopt)->getString("State", ""), "19");
    EXPECT_TRUE(actions->calls.empty());

    auto allowed = take("SOD-1\t" + mine + "\t" + Infected(mine), Nobody);
    EXPECT_EQ(allowed->getString("State", ""), "5");
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"delete " + mine}));
    // The action itself is carried out with the peer's rights.
    EXPECT_EQ(actionPeers, (std::vector<std::optional<uid_t>>{Nobody}));
}

// These reports come from root, so the peer's rights alone would allow anything; the job named in
// the line tells for whom the scan ran.
TEST_F(ReportIntakeTest, TheDaemonsScanOfAUsersLocalJobActsWithThatUsersRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    const std::string own = dir / "own";
    ::mkdir(own.c_str(), 0755);
    ASSERT_EQ(::chown(own.c_str(), Nobody, Nobody), 0);
    const std::string mine = own + "/mine";
    // Other tests leave this empty; with it the sender "SOS-1" can be looked up as a job.
    host.scan = std::make_shared<ReportFakes::ScanModule>();
    struct Case {
        const char* name;
        std::map<std::string, std::string> job;
        std::string file;
        std::string state;
        std::vector<std::optional<uid_t>> actedFor;
    };
    // A local job acts as its UserID: 65534 may delete his own file but not root's. The -5 is no
    // user and is refused instead of falling back to root. Without IsLocalJob the UserID is
    // ignored and root's rights apply.
    const Case cases[] = {
        {"a user's job, his file", {{"IsLocalJob", "TRUE"}, {"UserID", "65534"}}, mine, "5", {Nobody}},
        {"a user's job, root's file", {{"IsLocalJob", "TRUE"}, {"UserID", "65534"}}, file, "19", {}},
        {"root's local job", {{"IsLocalJob", "TRUE"}, {"UserID", "0"}}, file, "5", {Root}},
        {"a local job of no user", {{"IsLocalJob", "TRUE"}, {"UserID", "-5"}}, file, "19", {}},
        {"the management server's job", {{"UserID", "65534"}}, file, "5", {Root}},
    };
    for (const auto& c : cases) {
        std::ofstream(mine) << "x";
        ASSERT_EQ(::chown(mine.c_str(), Nobody, Nobody), 0);
        auto job = c.job;
        // The action is part of the job itself, which is why no profile group is set in this test.
        job["FileAction"] = "2";
        // Replaces the job of the case before under the same id.
        host.scan->addJob("SOS-1", job);
        actionPeers.clear();
        // The daemon's own scan task reports as root.
        auto report = take("SOS-1\t" + c.file + "\t" + Infected(c.file), Root);
        ASSERT_TRUE(report) << c.name;
        EXPECT_EQ(report->getString("State", ""), c.state) << c.name;
        // An empty list means the refusal came before any action was asked for, not after one had
        // failed.
        EXPECT_EQ(actionPeers, c.actedFor) << c.name;
    }
}

// Tries the rule by itself, on real files with real owners and modes.
TEST(PeerFileAccess, WhatAUserMayChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    VeltraTesting::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The mode is set afterwards because the one a new file gets depends on the umask of the
    // process.
    const auto make = [&](const std::string& name, mode_t mode, uid_t owner) {
        const std::string path = dir / name;
        std::ofstream(path) << "x";
        ::chmod(path.c_str(), mode);
        ::chown(path.c_str(), owner, owner);
        return path;
    };
    const auto folder = [&](const std::string& name, mode_t mode, uid_t owner) {
        const std::string path = dir / name;
        ::mkdir(path.c_str(), mode);
        ::chmod(path.c_str(), mode);
        ::chown(path.c_str(), owner, owner);
        return path;
    };
    folder("open", 0777, 0);
    folder("sticky", 01777, 0);
    // Ends up as root's folder with mode 0700, so the user cannot pass through it although the
    // folder inside is open to everyone.
    folder("closed", 0700, Nobody);
    folder("closed/inner", 0777, Nobody);
    ::chown((dir / "closed").c_str(), 0, 0);
    struct Case {
        const char* name;
        std::string path;
        bool mayChange;
    };
    // Write permission is needed on the file and on its folder: "open/roots" is refused for the
    // file's mode, "his" for the folder. In a sticky folder only the owner of an entry may remove
    // it, so a writable file of root's is refused there too.
    const Case cases[] = {
        {"his file, writable folder", make("open/his", 0644, Nobody), true},
        {"root's file everyone may write, writable folder", make("open/shared", 0666, 0), true},
        {"root's read-only file", make("open/roots", 0644, 0), false},
        {"his file in a folder he cannot write", make("his", 0644, Nobody), false},
        {"someone else's writable file in a sticky folder", make("sticky/roots", 0666, 0), false},
        {"his file in a sticky folder", make("sticky/his", 0600, Nobody), true},
        {"his file below a folder he cannot enter", make("closed/inner/his", 0644, Nobody), false},
        {"a folder", dir / "open", false},
        {"a missing file", dir / "open/missing", false},
        {"a relative path", "open/his", false},
    };
    ::symlink((dir / "open/roots").c_str(), (dir / "open/link").c_str());
    ::lchown((dir / "open/link").c_str(), Nobody, Nobody);
    for (const auto& c : cases)
        EXPECT_EQ(PeerFileAccess::MayChange(c.path, Nobody), c.mayChange) << c.name;
    // The user may change this very file in the first case, so the missing user id is the only
    // ground for refusal.
    EXPECT_FALSE(PeerFileAccess::MayChange(dir / "open/his", std::nullopt)) << "a peer of unknown user id";
    // The link is his own and lies in a writable folder, yet it is refused: what it points to is
    // root's file.
    EXPECT_FALSE(PeerFileAccess::MayChange(dir / "open/link", Nobody)) << "a symbolic link";
    // The same file is refused to the ordinary user above.
    EXPECT_TRUE(PeerFileAccess::MayChange(dir / "open/roots", 0)) << "root";
}

} // namespace
