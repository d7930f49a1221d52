// A local user (uid 65534) against the real vlavclientd and vlavserver: every job he holds
// at once, scan job or file action, counts against one bound, and a list that would take
// him beyond it is refused whole; each word of his has a size bound that fits it; his
// largest lists sent side by side leave the daemon small; and the ids he makes his come at
// a bounded pace, never to a lifetime count.
#include "DaemonWithScanServer.h"

#include "testing/CommandRelay.h"
#include "vlavclientd/CommandTask.h"
#include "vlavclientd/PeerTextBounds.h"
#include "vlavclientd/SocketDispatcher.h"

#include <Poco/UUIDGenerator.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace Words;
namespace fs = std::filesystem;

constexpr auto BoundsDeadline = std::chrono::seconds(60);
// The scan server is held while the test sends its jobs, on a busy machine too.
constexpr auto HoldDeadline = std::chrono::seconds(180);

// A file action of a user's, as the history and quarantine pages send it; its outcome is
// stored under the history it names (none: the quarantine page's).
std::string FileActionJob(const std::string& id, int type, const std::string& file, const std::string& history)
{
    Keys job{{"JobID", id}, {"JobType", std::to_string(type)}, {"JobFolders", file}, {"IsLocalJob", "TRUE"}};
    if (!history.empty())
        job["ProfileID"] = history;
    return Job(job, {{"Engines", "0"}});
}

std::string FileActionJob(const std::string& id, int type, const std::string& file)
{
    return FileActionJob(id, type, file, id);
}

// A scan job that never comes due while the test runs.
std::string LaterScan(const std::string& id)
{
    return Job({{"JobID", id}, {"JobType", "2"}, {"IntervalMode", "9"}, {"Periodic", "2099-01-01T00:00:00"}});
}

std::string JobList(const std::vector<std::string>& jobs)
{
    std::string list;
    for (const auto& job : jobs)
        list += (list.empty() ? "" : D) + job;
    return list;
}

std::string FreshScanId() { return "SOD-" + Poco::UUIDGenerator::defaultGenerator().createRandom().toString(); }

// A field of /proc/<pid>/status in kilobytes ("VmRSS", "VmHWM"); -1 when not found.
long StatusKilobytes(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The daemon with the scan server behind a relay that can hold its requests: a
// disinfection then waits for the scan server, and the file-action runner with it, so
// that the jobs queued behind it stay held.
class HeldRunner : public DaemonWithScanServer {
protected:
    void SetUp() override
    {
        DaemonWithScanServer::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(::rename(served.c_str(), (served + ".real").c_str()), 0);
        scanServer = std::make_unique<VeltraTesting::CommandRelay>(served, served + ".real", HoldDeadline);
        own = data + "/own";
        fs::create_directories(own);
        ASSERT_EQ(::chown(own.c_str(), Nobody, Nobody), 0);
        infected = write("own/infected.com", VeltraTesting::EicarString());
        ASSERT_EQ(::chown(infected.c_str(), Nobody, Nobody), 0);
    }
    void TearDown() override
    {
        if (scanServer)
            scanServer->release();
        DaemonWithScanServer::TearDown();
    }

    // A disinfection of the user's infected file. The runner takes its jobs in the order
    // of their ids: while the scan server is held, one whose id comes first holds every
    // job queued with it or after it.
    std::string blockingCure(const std::string& id, const std::string& history) const
    {
        return FileActionJob(id, 4, infected, history);
    }
    std::optional<std::string> asUser(const std::string& request) const
    {
        return DaemonTest::RequestAs(daemon.SocketPath(), request, Nobody);
    }
    bool logged(const std::string& text) const
    {
        return Eventually([&] { return DaemonTest::ReadLog(root).find(text) != std::string::npos; });
    }

    const std::string served = root("/var/run/veltra/avsock");
    std::unique_ptr<VeltraTesting::CommandRelay> scanServer;
    std::string own;
    std::string infected;
};

class JobBounds : public HeldRunner {
protected:
    std::string settings() const override { return "MaxLocalJobsPerUser = 10\n"; }
};

TEST_F(JobBounds, EveryJobAUserHoldsCountsAgainstOneBoundAndAListBeyondItIsRefusedWhole)
{
    std::vector<std::string> files;
    for (int i = 1; i <= 4; ++i) {
        files.push_back(write("own/file" + std::to_string(i), "x"));
        ASSERT_EQ(::chown(files.back().c_str(), Nobody, Nobody), 0);
    }
    scanServer->hold();
    // Six scan jobs and three file actions, which wait behind the disinfection.
    for (int i = 1; i <= 6; ++i)
        EXPECT_FALSE(asUser("JOBTASK\n" + LaterScan("scan-" + std::to_string(i))));
    EXPECT_FALSE(asUser("JOBTASKLIST\n" + JobList({blockingCure("a-cure", "a-cure"),
                                                   FileActionJob("b-del-1", 6, files[0]),
                                                   FileActionJob("b-del-2", 6, files[1])})));

    // Two more file actions would make eleven: neither is taken.
    EXPECT_FALSE(asUser("JOBTASKLIST\n" + JobList({FileActionJob("b-del-3", 6, files[2]),
                                                   FileActionJob("b-del-4", 6, files[3])})));
    EXPECT_TRUE(logged("JOBTASKLIST of 2 jobs refused for user 65534: with 2 new ones he would hold 11 jobs, more "
                       "than the 10 allowed"));
    // One more scan job makes ten, the most; the next is refused.
    EXPECT_FALSE(asUser("JOBTASK\n" + LaterScan("scan-7")));
    EXPECT_FALSE(asUser("JOBTASK\n" + LaterScan("scan-8")));
    EXPECT_TRUE(logged("JOBTASK for job scan-8 refused for user 65534: the user holds 10 local jobs, the most allowed"));
    // A job sent again under the id of one he holds replaces it and counts once, alone or in
    // a list; a list of one new job is refused whole.
    const std::string log = DaemonTest::ReadLog(root);
    EXPECT_FALSE(asUser("JOBTASK\n" + LaterScan("scan-1")));
    EXPECT_FALSE(asUser("JOBTASKLIST\n" + JobList({FileActionJob("b-del-2", 6, files[1]), LaterScan("scan-2")})));
    EXPECT_FALSE(asUser("JOBTASKLIST\n" + JobList({FileActionJob("b-del-3", 6, files[2])})));
    EXPECT_TRUE(logged("JOBTASKLIST of 1 jobs refused for user 65534: with 1 new ones he would hold 11 jobs"));
    EXPECT_EQ(Occurrences(DaemonTest::ReadLog(root), "refused for user 65534"),
              Occurrences(log, "refused for user 65534") + 1);

    // Once the runner goes on, what was taken runs and what was refused does not. (b-del-2,
    // sent again while the pass that holds its first form waited, runs once more and then
    // finds its file gone.)
    scanServer->release();
    const std::string outcomes =
        "SELECT ProfileID, min(State) FROM ScanReport WHERE ProfileID LIKE '_-%' GROUP BY ProfileID ORDER BY ProfileID";
    std::string shown;
    EXPECT_TRUE(Eventually([&] { return (shown = rows(outcomes)) == "a-cure, 3\nb-del-1, 5\nb-del-2, 5\n"; },
                           BoundsDeadline))
        << shown;
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_FALSE(fs::exists(files[1]));
    EXPECT_TRUE(fs::exists(files[2]));
    EXPECT_TRUE(fs::exists(files[3]));
    // Root's jobs are not bounded.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(), "JOBTASK\n" + LaterScan("root-" + std::to_string(i))));
    EXPECT_EQ(Occurrences(DaemonTest::ReadLog(root), "refused for user 0"), 0u);
}

// The measure of the bound: 32 connections of one user (as many as he may have in the
// daemon at once) each send the largest list the daemon takes from him, a hundred file
// actions filling the size bound of the word. One list is taken, the others are refused
// whole, and the daemon stays small all along.
using LargestLists = HeldRunner;

TEST_F(LargestLists, OneUsersLargestListsSideBySideLeaveTheDaemonSmall)
{
    constexpr int Connections = static_cast<int>(RequestReader::MaxPendingPerUser);
    constexpr int Jobs = CommandTask::MaxLocalJobsPerUser;
    // Files that do not exist, with the longest names a file action may have, and the rest
    // of the word's bound in the actions' detection names, so that each list is as large as
    // the daemon takes from him.
    const auto fileOf = [&](int i) {
        const std::string name = data + "/missing/" + std::to_string(i) + "-";
        return name + std::string(PeerTextBounds::PathBytes - name.size(), 'p');
    };
    // The quarantine page's jobs, which name no history.
    const auto deletion = [&](int n, int i, std::size_t virusBytes) {
        return Job({{"JobID", "1-" + std::to_string(n) + "-" + std::to_string(i)},
                    {"JobType", "6"},
                    {"JobFolders", fileOf(i)},
                    {"IsLocalJob", "TRUE"},
                    {"VirusName", std::string(virusBytes, 'v')}},
                   {{"Engines", "0"}});
    };
    std::vector<std::string> lists;
    for (int n = 0; n < Connections; ++n) {
        const auto listOf = [&](std::size_t virusBytes, std::size_t lastBytes) {
            std::vector<std::string> jobs{blockingCure("0-cure-" + std::to_string(n), "")};
            for (int i = 1; i < Jobs; ++i)
                jobs.push_back(deletion(n, i, i + 1 < Jobs ? virusBytes : lastBytes));
            return JobList(jobs);
        };
        const std::size_t rest = SocketDispatcher::ListPayloadLimit - listOf(0, 0).size();
        const std::size_t each = rest / (Jobs - 1);
        const std::string list = listOf(each, rest - each * (Jobs - 2));
        ASSERT_EQ(list.size(), SocketDispatcher::ListPayloadLimit);
        lists.push_back("JOBTASKLIST\n" + list);
    }
    scanServer->hold();
    const pid_t pid = daemon.Pid();
    const long before = StatusKilobytes(pid, "VmRSS");
    // The one list taken is kept on disk until it has run. Its first job, the cure, waits
    // for the held scan server only as long as the daemon's call limit (10 s), after which
    // it has run and leaves the list: on a busy machine the refusals below can take longer,
    // so the file is watched from the start for the most jobs it held.
    std::atomic<bool> watching{true};
    std::atomic<int> mostKept{0};
    std::thread watcher([&] {
        while (watching) {
            std::ifstream list(root("/var/log/veltra/file_action_job.lst"), std::ios::binary);
            const std::string kept((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
            const int count = static_cast<int>(std::count(kept.begin(), kept.end(), '\x18'));
            if (count > mostKept)
                mostKept = count;
            if (count == Jobs)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::vector<std::thread> senders;
    for (const auto& list : lists)
        senders.emplace_back([&, list] { asUser(list); });
    for (auto& sender : senders)
        sender.join();
    EXPECT_TRUE(Eventually(
        [&] {
            return Occurrences(DaemonTest::ReadLog(root), "JOBTASKLIST of 100 jobs refused for user 65534") ==
                   static_cast<std::size_t>(Connections - 1);
        },
        BoundsDeadline))
        << Occurrences(DaemonTest::ReadLog(root), "JOBTASKLIST of 100 jobs refused for user 65534") << " refused";
    const long peak = StatusKilobytes(pid, "VmHWM");
    const long now = StatusKilobytes(pid, "VmRSS");
    std::cout << "vlavclientd resident: " << before << " kB before, " << now << " kB after, " << peak
              << " kB at most" << std::endl;
    RecordProperty("ResidentPeakKilobytes", std::to_string(peak));
#if defined(__SANITIZE_ADDRESS__)
    std::cout << "(the sanitizer's own memory is counted: no bound checked)" << std::endl;
#else
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 100 * 1024) << "kB resident at the most";
#endif
    EXPECT_TRUE(Eventually([&] { return mostKept == Jobs; }, BoundsDeadline)) << mostKept << " jobs kept at most";
    watching = false;
    watcher.join();
    scanServer->release();
    EXPECT_EQ(daemon.Terminate(), 0);
}

// Each word a user may send has a bound that fits what it carries; a request over it is
// dropped before its payload is read. Root's words are bounded by the message framing only.
TEST_F(LargestLists, EachWordOfAUserHasASizeBoundThatFitsIt)
{
    struct Case {
        const char* word;
        std::size_t bound;
    };
    const Case cases[] = {
        {"JOBTASKLIST", SocketDispatcher::ListPayloadLimit},
        {"REPORTLIST", SocketDispatcher::ListPayloadLimit},
        {"JOBTASK", SocketDispatcher::SettingsPayloadLimit},
        {"JOBSTART", SocketDispatcher::SettingsPayloadLimit},
        {"CONFIG", SocketDispatcher::SettingsPayloadLimit},
        {"REPORT", SocketDispatcher::ReportLinePayloadLimit},
        {"DELETEREPORT", SocketDispatcher::ReportLinePayloadLimit},
        {"JOBDONE", SocketDispatcher::DroppedPayloadLimit},
        {"GETREPORT", SocketDispatcher::DroppedPayloadLimit},
        {"HQSCONFIG", SocketDispatcher::DroppedPayloadLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string word = std::string(c.word) + "\n";
        const std::string refused = "request " + std::string(c.word) + " of user ";
        EXPECT_FALSE(asUser(word + std::string(c.bound + 1, 'x')));
        EXPECT_TRUE(logged(refused + "65534 refused: <" + std::to_string(word.size() + c.bound + 1) +
                           " bytes> are over its limit"));
        DaemonTest::Request(daemon.SocketPath(), word + std::string(c.bound + 1, 'x'));
    }
    // The largest real requests pass: a report line of a detection in a file whose path is
    // as long as paths are, under the user's own scan.
    const std::string scan = FreshScanId();
    std::string deep = data;
    while (deep.size() < 4000)
        deep += "/" + std::string(200, 'd');
    ASSERT_FALSE(asUser("REPORT\n" + scan + "\t" + deep + "\t" + DaemonTest::DetectionLine(deep) +
                        "\tEngineB : " + deep + " : EICAR-Test-File"));
    std::string shown;
    EXPECT_TRUE(Eventually([&] {
        return (shown = rows("SELECT count(*) FROM ScanReport WHERE ProfileID = '" + scan + "'")) == "1\n";
    })) << shown;
    EXPECT_EQ(daemon.Terminate(), 0);
    EXPECT_EQ(DaemonTest::ReadLog(root).find("of user 0 refused"), std::string::npos);
}

// The ids a user makes his (a fresh scan id of his first JOBSTART or report, a new job's)
// come at a bounded pace: a list of reports under a hundred fresh ids stores those of the
// ids the pace allows, and a while later the next fresh id is his again.
class NewIds : public WordsTest {
protected:
    std::string settings() const override { return "NewIdsPerMinute = 30\n"; }
};

TEST_F(NewIds, TheIdsAUserMakesHisComeAtABoundedPaceNeverToALifetimeCount)
{
    constexpr int PerMinute = 30;
    constexpr int Lines = 100;
    std::string list;
    for (int i = 0; i < Lines; ++i) {
        const std::string file = data + "/gone" + std::to_string(i);
        std::string line = FreshScanId() + "\t" + file + "\t" + DaemonTest::DetectionLine(file);
        for (auto tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', tab))
            line.replace(tab, 1, "\\t");
        list += std::string(list.empty() ? "" : ",") + "\"" + line + "\"";
    }
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(Send(Nobody, R"(REPORTLIST
{"REPORTLIST\n":[)" + list + "]}"));
    const auto took = std::chrono::steady_clock::now() - begin;
    // Root's report after them is stored once theirs are.
    EXPECT_FALSE(Send(Root, "REPORT\nSOD-mark\t/mark\t" + DaemonTest::DetectionLine("/mark")));
    Run({{Root, "sql SELECT count(*) FROM ScanReport WHERE ProfileID = 'SOD-mark'", "1\n"}});
    const std::string count = Rows(database, "SELECT count(DISTINCT ProfileID) FROM ScanReport WHERE ProfileID "
                                             "LIKE 'SOD-%' AND ProfileID <> 'SOD-mark'");
    const int stored = std::stoi(count);
    // A full bucket at the start, and what refilled while the list was taken.
    const int refilled = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(took).count() *
                                          PerMinute / 60) + 1;
    EXPECT_GE(stored, PerMinute);
    EXPECT_LE(stored, PerMinute + refilled);
    Run({{Root, "log refused for user 65534: more new ids than the 30 a minute allowed", "logged"}});
    // Some seconds later a fresh id is his again: the bound is a pace, not a count.
    std::string id;
    EXPECT_TRUE(Eventually(
        [&] {
            id = FreshScanId();
            Send(Nobody, "JOBSTART\n" + id + "\n" + data);
            return Rows(database, "SELECT count(*) FROM ScanReportGroup WHERE ProfileID = '" + id + "'") == "1\n";
        },
        std::chrono::seconds(30)));
}

} // namespace
