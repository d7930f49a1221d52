// The real vlavclientd under a temporary root: report lines over the command socket, the
// rows and pages they become, GETREPORT, readers as an ordinary user, and a full disk.
#include "vlavclientdtest/DaemonTestSupport.h"

#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "testing/UserProcess.h"
#include "vlavclientdb/ReportRingBuffer.h"
#include "vlavclientdb/SqliteReportReader.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/FastBase64.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using DaemonTest::Daemon;
using DaemonTest::Request;
using DaemonTest::RequestAsUser;
using VeltraTesting::SqlQuery;
using VeltraTesting::SqlRow;
using VeltraTesting::SqlValue;
using VeltraTesting::SqlValueOf;

namespace {

// The unprivileged user the tests switch to. Its number also stands as plain text in "SOA-65534"
// and "GETREPORT\n65534", so a change here has to be made there too.
constexpr uid_t Nobody = 65534;
// Bounds each poll of the tests and also the loop of the reading child process; it is the time a
// failing wait takes, not one that a passing test spends.
constexpr auto Deadline = std::chrono::seconds(30);

// Polls because the daemon works in its own process and gives no signal when a row is stored. The
// condition is tried before the clock is looked at, so it is evaluated at least once, and the
// steady clock keeps a change of the system time from cutting the wait short.
bool Eventually(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + Deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Builds the part of a report line that follows the sender and the path: the verdict, a tab, then
// engine, path and virus name parted by " : ". Infected("/a", "X") gives "INFECTED", a tab and
// "EngineA : /a : X".
std::string Infected(const std::string& path, const std::string& name = "EICAR-Test-File")
{
    return "INFECTED\tEngineA : " + path + " : " + name;
}

// Makes the temporary root ready but leaves the daemon stopped, so that each test can still add
// configuration before it calls Start().
class ReportEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        DaemonTest::WriteLoggingConfig(root);
        // The storage runs every second, so that the tests wait little.
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app) << "ReportIntervalSeconds = 1\n";
        // Ordinary users reach the socket and the database below the private root.
        for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra", "/usr", "/usr/local", "/usr/local/share"})
            ::chmod(root(dir).c_str(), 0755);
        // The file has to exist: a detection whose file is gone is stored with State 19 instead of
        // 2, as the "/gone.bin" line of the first test shows.
        std::ofstream(root(file)) << "not really infected";
    }

    // Returns after the daemon has closed the connection, so calls made one after another are
    // taken in in that order. The tests rely on this when they wait for the last line alone.
    void report(const std::string& line)
    {
        // The connection closes once the line has been taken in (no reply comes).
        EXPECT_FALSE(Request(daemon.SocketPath(), "REPORT\n" + line).has_value()) << line;
    }
    // The number comes back as text, hence comparisons with "1" or std::to_string(). The condition
    // is pasted into the statement as it stands, so quotes within it are the caller's business.
    std::string count(const std::string& where = "")
    {
        return SqlValueOf(db, "SELECT count(*) FROM ScanReport" + (where.empty() ? "" : " WHERE " + where));
    }
    std::string log() const { return DaemonTest::ReadLog(root); }

    // Declared before the daemon and the path of the database because both are initialised from
    // it; destruction runs the other way, so the daemon object goes before its root.
    VeltraTesting::TempRoot root;
    Daemon daemon{root};
    const std::string db = root("/usr/local/share/ScanReport.db");
    const std::string file = "/eicar.bin";
};

// Sends six lines of which four are of type 1: the table must end with four rows, the pages with
// six reports.
TEST_F(ReportEndToEnd, ReportsOfTypeOneBecomeRowsAndEveryReportReachesThePagesOfAManagedMachine)
{
    // An empty file is enough here for the machine to count as managed; it is in place before the
    // daemon starts.
    root.writeFile("/etc/veltra/hqs.cfg", "");
    ASSERT_TRUE(daemon.Start());
    const std::string path = root(file);
    // Never created, which is why the row expected for it has State 19.
    const std::string missing = root("/gone.bin");
    report("SOD-e2e\t" + path + "\t" + Infected(path));
    report("SMB\t" + path + "\t" + Infected(path));
    report("c-icap-report\thttp://x.test/\t{\"reason\":\"malware\",\"user_name\":\"ann\"}");
    // The quote and the SQL text in the sender must arrive in the row unchanged, as ProfileID and
    // as TransactionGuid; were they run as part of a statement, the table would be gone for the
    // checks below.
    report("job'x; DROP TABLE ScanReport\t" + missing + "\tSUSPICIOUS\tEngineB : " + missing + " : Heur.Y");
    // The stored ProfileID is not "SOA-0" but "SOA-" with a UUID, 4 + 36 = 40 characters, which
    // the query below checks. The PackLevel field must not end up in the virus name.
    report("SOA-0\t" + path + "\t" + Infected(path, "Other.Z") + "\tPackLevel : 0");
    report("SOD-last\t" + path + "\t" + Infected(path));
    // The storage takes the queue in order: once the last line is a row, every line was handled.
    ASSERT_TRUE(Eventually([&] { return count("ProfileID = 'SOD-last'") == "1"; }));
    // The summary row follows the batch.
    ASSERT_TRUE(Eventually([&] { return SqlValueOf(db, "SELECT count(*) FROM ScanReportGroup") == "1"; }));

    // Values that differ from run to run are reduced to fixed ones inside the query: a UUID to
    // 'SOA-UUID', dates to the 1 of a matching GLOB. The remaining columns can then be compared
    // literally, in the order of insertion.
    const auto rows = SqlQuery(
        db, "SELECT CASE WHEN ProfileID GLOB 'SOA-*-*-*-*-*' AND length(ProfileID) = 40 THEN 'SOA-UUID'"
            " ELSE ProfileID END, Type, Date GLOB '20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]Z',"
            " Sender, State, ExtendedData, Error, ReportGuid, UserName, Unknown, TimeBias, Notified, Engine,"
            " TransactionGuid, UserIp, FileName, VirusName, QuarFile, ArchiveName, SentToHQS, URL, BlockedReason,"
            " FromSender, SenderEmail, RcptEmail, EmailSubject, SpamScore, TimeStamp GLOB '20[0-9][0-9]-*:*:*'"
            " FROM ScanReport ORDER BY ID");
    ASSERT_TRUE(rows.ok) << rows.error;
    // Stands for the seven columns from URL to SpamScore, which reports of this type leave unset
    // rather than filled with an empty text.
    const SqlValue n;
    // Fills in what the four rows have in common. The first "1" is the Type; the second and the
    // last are the results of the two date patterns. The order has to follow the columns of the
    // SELECT.
    const auto row = [&](const std::string& profile, const std::string& sender, const std::string& state,
                         const std::string& transaction, const std::string& name, const std::string& virus) {
        return SqlRow{profile, "1", "1", sender, state, "", "", "", "", "", "", "0", "0", transaction, "", name, virus,
                      "", "", "", n, n, n, n, n, n, n, "1"};
    };
    // The SMB and c-icap lines, types 2 and 6, are absent here although they were sent between
    // these.
    EXPECT_EQ(rows.rows, (std::vector<SqlRow>{
                             row("SOD-e2e", "0", "2", "", path, "EICAR-Test-File"),
                             row("job'x; DROP TABLE ScanReport", "22", "19", "job'x; DROP TABLE ScanReport", missing,
                                 "Heur.Y"),
                             row("SOA-UUID", "1", "2", "", path, "Other.Z"),
                             row("SOD-last", "0", "2", "", path, "EICAR-Test-File"),
                         }));
    // Of the four detections stored, the summary holds just the on-access one, under "SOA" without
    // its UUID.
    EXPECT_EQ(SqlQuery(db, "SELECT ProfileID, VirusCount FROM ScanReportGroup").rows,
              (std::vector<SqlRow>{{"SOA", "1"}}));

    // The pages hold every report, of every type, in the order taken in.
    VELTRA::ReportRingBuffer pages(root("/var/log/veltra/"), "report-", 20000);
    VELTRA::ReportRingBuffer::Queue queue;
    // The limit of 100 lies well above the six reports sent, so it cannot be what makes the list
    // short.
    pages.load(queue, 100);
    std::vector<std::string> paged;
    std::shared_ptr<VELTRA::ISettings> read;
    while (queue.try_pop(read))
        paged.push_back(read->getString("ReportType", "") + ":" + read->getString("Sender", ""));
    // Pairs of type and sender in the order sent. "2:3" and "6:8" are the SMB and c-icap reports,
    // which have no row in the table.
    EXPECT_EQ(paged, (std::vector<std::string>{"1:0", "2:3", "6:8", "1:22", "1:1", "1:0"}));
}

// Shows the whole way from a report to a changed file: one quarantined for root, one refused to an
// ordinary user, one deleted for its owner.
TEST_F(ReportEndToEnd, DetectionsGetTheConfiguredFileActionWithTheSendersRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send reports as another user";
    ASSERT_TRUE(daemon.Start());
    // Sets the action for the reports sent after it. The reply is not looked at; whether the
    // setting took effect shows in the State of the rows.
    const auto configure = [&](const std::string& action) {
        Request(daemon.SocketPath(),
                "SODCONFIG\n" + VELTRA::FastBase64::Encode("{\"ProfileID\":\"SOD\",\"FileAction\":\"" + action + "\"}"));
    };
    const auto make = [&](const std::string& name, uid_t owner) {
        const std::string path = root(name);
        std::ofstream(path) << "detected";
        ::chown(path.c_str(), owner, owner);
        return path;
    };
    ::mkdir(root("/shared").c_str(), 0777);
    ::chmod(root("/shared").c_str(), 0777);
    ::mkdir(root("/own").c_str(), 0755);
    ::chown(root("/own").c_str(), Nobody, Nobody);
    // Both of root's files lie in a folder open to everyone, so the folder's permissions alone
    // would let the ordinary user remove them.
    const std::string quarantined = make("/shared/quarantined.bin", 0);
    const std::string roots = make("/shared/roots.bin", 0);
    const std::string his = make("/own/his.bin", Nobody);

    // "3" must be in force while the first report is taken in and "2" for the other two, so these
    // calls cannot be gathered at the top.
    configure("3");
    report("SOD-quarantine\t" + quarantined + "\t" + Infected(quarantined));
    configure("2");
    // An ordinary user may not have root's file deleted, even in a folder open to all. (His
    // scans report under ids of their own: "SOD-" and a UUID.)
    const std::string rootsScan = "SOD-11111111-2222-4333-8444-555555555555";
    const std::string hisScan = "SOD-66666666-7777-4888-9999-aaaaaaaaaaaa";
    // The 0 says that no reply came, as for a report sent by root; the refusal itself shows only
    // in the row.
    EXPECT_EQ(RequestAsUser(daemon.SocketPath(), "REPORT\n" + rootsScan + "\t" + roots + "\t" + Infected(roots), Nobody), 0);
    EXPECT_EQ(RequestAsUser(daemon.SocketPath(), "REPORT\n" + hisScan + "\t" + his + "\t" + Infected(his), Nobody), 0);
    // His report was sent last, so once its row is there the two before it have been stored as
    // well.
    ASSERT_TRUE(Eventually([&] { return count("ProfileID = '" + hisScan + "'") == "1"; }));

    // The name of a quarantine entry cannot be foretold, so the query only asks whether there is
    // one.
    const auto rows = SqlQuery(db, "SELECT ProfileID, State, QuarFile <> '' FROM ScanReport ORDER BY ID");
    // State 6 is quarantined, 19 an action that was not carried out, 5 deleted.
    EXPECT_EQ(rows.rows, (std::vector<SqlRow>{{"SOD-quarantine", "6", "1"}, {rootsScan, "19", "0"}, {hisScan, "5", "0"}}));
    const std::string entry = SqlValueOf(db, "SELECT QuarFile FROM ScanReport WHERE ProfileID = 'SOD-quarantine'");
    // rfind() with position 0 can match at the start only, which makes this a test for the prefix.
    EXPECT_EQ(entry.rfind(root("/private/var/veltra/qpath/"), 0), 0u) << entry;
    EXPECT_TRUE(std::filesystem::exists(entry)) << entry;
    // The file was moved and not merely copied.
    EXPECT_FALSE(std::filesystem::exists(quarantined));
    EXPECT_TRUE(std::filesystem::exists(roots));
    EXPECT_FALSE(std::filesystem::exists(his));
}

// Covers how one user's waiting reports are split over several replies and who may fetch them.
TEST_F(ReportEndToEnd, GetReportHandsOutAUsersOnAccessReportsOnlyToHimOrRoot)
{
    ASSERT_TRUE(daemon.Start());
    const std::string path = root(file);
    // 60 reports are more than one reply holds: the first brings 51, V0 to V50, and the second the
    // remaining 9.
    for (int i = 0; i < 60; ++i)
        report("SOA-4242\t" + path + "\t" + Infected(path, "V" + std::to_string(i)));
    // Turns a reply into the virus names of its records. A last record without the separator
    // behind it adds a marker to the list, so the callers can check how a reply ends as well as
    // what it holds.
    const auto decode = [](const std::optional<std::string>& reply) {
        std::vector<std::string> viruses;
        if (!reply)
            return viruses;
        std::size_t start = 0;
        while (start < reply->size()) {
            const std::size_t end = reply->find('\x18', start);
            VELTRA::MapSetting r(VELTRA::ReportKeys);
            // Without a further separator end is npos; the length is then far too large and
            // substr() cuts it down to the rest of the reply.
            r.fromString(VELTRA::FastBase64::Decode(reply->substr(start, end - start)));
            viruses.push_back(r.getString("VirusName", "?"));
            if (end == std::string::npos) {
                viruses.push_back("(no separator)");
                break;
            }
            start = end + 1;
        }
        return viruses;
    };
    auto first = decode(Request(daemon.SocketPath(), "GETREPORT\n4242"));
    // 51 reports and the marker: this reply ends without a separator while more reports wait.
    ASSERT_EQ(first.size(), 52u);
    EXPECT_EQ(first[0], "V0");
    EXPECT_EQ(first[50], "V50");
    EXPECT_EQ(first[51], "(no separator)");
    auto rest = decode(Request(daemon.SocketPath(), "GETREPORT\n4242"));
    // V51 to V59 and no marker, so the last record of this reply has its separator.
    ASSERT_EQ(rest.size(), 9u);
    EXPECT_EQ(rest.back(), "V59");
    // Fetching takes the reports out of the queue; an empty queue gives no reply at all.
    EXPECT_FALSE(Request(daemon.SocketPath(), "GETREPORT\n4242").has_value());

    // An ordinary user gets his own reports, never another user's.
    report("SOA-65534\t" + path + "\t" + Infected(path));
    // This report has to be waiting during the next requests: without it their silence could just
    // mean an empty queue.
    report("SOA-0\t" + path + "\t" + Infected(path, "Roots"));
    EXPECT_EQ(RequestAsUser(daemon.SocketPath(), "GETREPORT\n0", Nobody), 0);
    // Text that is no number must not be read as user 0, whose report is waiting.
    EXPECT_EQ(RequestAsUser(daemon.SocketPath(), "GETREPORT\nabc", Nobody), 0);
    EXPECT_EQ(RequestAsUser(daemon.SocketPath(), "GETREPORT\n65534", Nobody), 1);
    // Root still gets the report, so the refused requests did not use it up either.
    EXPECT_EQ(decode(Request(daemon.SocketPath(), "GETREPORT\n0")), (std::vector<std::string>{"Roots"}));
}

TEST_F(ReportEndToEnd, AnOrdinaryUserReadsTheDatabaseWhileTheDaemonWritesAndAfterItStopped)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to read as another user";
    ASSERT_TRUE(daemon.Start());
    constexpr int Reports = 120;
    const std::string path = root(file);
    const std::string database = db;
    // Runs as a separate process under the other user id. Its result reaches the test as an exit
    // code: 11 for a count that went back, 12 for a page of the wrong size, 13 for no end in time.
    VeltraTesting::UserProcess reading(Nobody, [&](const std::function<void()>& ready) {
        VELTRA::SqliteReportReader reports(database);
        ready();
        // The daemon may not have made the file yet (the GUI checks like this too); until it
        // made the tables counting fails (-1); from then on every count succeeds and never
        // goes back.
        int last = -1;
        const auto end = std::chrono::steady_clock::now() + Deadline;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!reports.InitTableCheck())
                continue;
            // The reports are sent as "SOA-1" and stored under UUIDs, yet this count must reach
            // all of them: the user number given here does not narrow it.
            const int now = reports.ReportCount("SOA-65534");
            // Also catches a failure after a success, since -1 is less than any count reached
            // before.
            if (now < last)
                return 11;
            last = now;
            if (last == Reports)
                return reports.Report("SOA", 0, 10).size() == 10 ? 0 : 12;
        }
        return 13;
    });
    for (int i = 0; i < Reports; ++i)
        report("SOA-1\t" + path + "\t" + Infected(path));
    // Waited for before the daemon is stopped, so that the reading really overlaps the writing.
    EXPECT_EQ(reading.wait(), 0);

    EXPECT_EQ(daemon.Terminate(), 0);
    // A fresh process and a fresh reader: nothing opened while the daemon ran can help this one.
    VeltraTesting::UserProcess later(Nobody, [&](const std::function<void()>&) {
        VELTRA::SqliteReportReader reports(database);
        return reports.ReportCount("") == Reports ? 0 : 14;
    });
    EXPECT_EQ(later.wait(), 0);
}

TEST_F(ReportEndToEnd, ReportsTakenInJustBeforeTheDaemonStopsAreStored)
{
    // One storage run at start, the next an hour later: only the run at stop can store these.
    std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app) << "ReportIntervalSeconds = 3600\n";
    // The file now has the interval twice, 1 from SetUp and 3600 from here. The test rests on the
    // later line counting and on its being there before the start.
    ASSERT_TRUE(daemon.Start());
    const std::string path = root(file);
    for (int i = 0; i < 3; ++i)
        report("SOD-stop\t" + path + "\t" + Infected(path));
    EXPECT_EQ(daemon.Terminate(), 0);
    // Read without polling: Terminate() has returned, so nothing will be added any more.
    EXPECT_EQ(count("ProfileID = 'SOD-stop'"), "3");
}

// The database on a small file system that fills up while the daemon runs: the reports
// wait, and all of them are stored once there is room again.
TEST_F(ReportEndToEnd, ReportsTakenInWhileTheDiskIsFullAreStoredWhenThereIsRoomAgain)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    // A mount namespace of this thread (and the daemon it starts) only, so the file
    // system is invisible to the rest of the machine and goes with the process.
    if (::unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "no private mount namespace: " << std::strerror(errno);
    // Mounts may be shared between namespaces; without this step the one below could spread to the
    // rest of the machine in spite of unshare().
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "mounts cannot be made private: " << std::strerror(errno);
    const std::string share = root("/usr/local/share");
    // Mounted before the daemon starts, or its database would be created in the directory
    // underneath and be hidden. One megabyte is quickly filled.
    if (::mount("tmpfs", share.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
        GTEST_SKIP() << "no tmpfs: " << std::strerror(errno);
    // Also runs when an ASSERT leaves the test early. The daemon object outlives it and may still
    // have the database open, so the mount is detached rather than unmounted at once.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{share};

    ASSERT_TRUE(daemon.Start());
    const std::string path = root(file);
    // Has the database and its tables made while there is room, so that what fails later is the
    // adding of rows.
    report("SOD-before\t" + path + "\t" + Infected(path));
    ASSERT_TRUE(Eventually([&] { return count() == "1"; }));

    // Fill the file system to the last byte.
    const std::string filler = share + "/filler";
    {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Whole blocks go first for speed; when none fits, single bytes take what is left of the
        // space.
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    constexpr int WhileFull = 60;
    // The long name makes the rows big: 60 of them carry more than 12000 bytes of path, too much
    // for gaps left in the existing database file.
    const std::string longName = root("/" + std::string(200, 'n'));
    for (int i = 0; i < WhileFull; ++i)
        report("SOD-full-" + std::to_string(i) + "\t" + longName + "\t" + Infected(longName));
    // Without this wait the unchanged count below could simply mean that no storage run had
    // happened yet.
    ASSERT_TRUE(Eventually([&] { return log().find("Failed to save reports") != std::string::npos; }));
    EXPECT_EQ(count(), "1");

    ASSERT_EQ(::unlink(filler.c_str()), 0);
    ASSERT_TRUE(Eventually([&] { return count() == std::to_string(1 + WhileFull); }));
    // The total of 61 would also come out if one report were lost and another stored twice, so
    // each is counted by its own id.
    for (int i = 0; i < WhileFull; ++i)
        EXPECT_EQ(count("ProfileID = 'SOD-full-" + std::to_string(i) + "'"), "1") << i;
    // Later reports go on as usual.
    report("SOD-after\t" + path + "\t" + Infected(path));
    EXPECT_TRUE(Eventually([&] { return count() == std::to_string(2 + WhileFull); }));
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace
