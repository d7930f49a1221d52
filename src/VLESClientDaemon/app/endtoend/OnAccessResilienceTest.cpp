// The real VLESClientDaemon when things around it fail: its log folder on a small file
// system that fills up under load and is freed again, and a scan server that goes away and
// comes back.
#include "vlesclientdtest/OnAccess.h"

#include "testing/PrivateTmpfs.h"
#include "testing/SmallDisk.h"
#include "testing/TempRoot.h"
#include "vlavscantest/ScanServer.h"

#include "ParallelScanServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace OnAccessTest;
using VeltraTesting::OpenerProcess;
using VeltraTesting::TempRoot;

namespace {

constexpr unsigned TimeoutMs = 1000;
// How much later than its time-out an open may be answered on a busy machine.
constexpr auto Slack = 4s;
const std::string DroppedLines = "log lines could not be written and were dropped";
const std::string Stopped = "On-access protection stopped: the scan server does not answer";
const std::string Back = "On-access protection is back: the scan server answers again";

class OnAccessResilienceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string reason = WhyOnAccessCannotRun();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
};

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Opens from several openers at once, each file once; how many answers were not `expected`
// or did not come within the time-out and the slack. A scan that outlasts the time-out lets
// its open through, as it should: on a busy machine a detection's scan may, so a detection
// let through no sooner than the time-out is no fault (the time-out counts from the open's
// event, which comes after the request to open), one let through sooner is.
int WrongOrLate(const std::vector<std::string>& files, int expected)
{
    constexpr size_t Openers = 4;
    std::vector<std::unique_ptr<OpenerProcess>> openers;
    for (size_t i = 0; i < Openers; ++i)
        openers.push_back(std::make_unique<OpenerProcess>());
    int wrong = 0;
    for (size_t next = 0; next < files.size(); next += Openers) {
        const size_t count = std::min(Openers, files.size() - next);
        const auto sent = std::chrono::steady_clock::now();
        for (size_t i = 0; i < count; ++i)
            openers[i]->Open(files[next + i]);
        for (size_t i = 0; i < count; ++i) {
            const auto result = openers[i]->Result(std::chrono::milliseconds(TimeoutMs) + Slack);
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
            const bool atTheTimeOut = result && *result == 0 && took >= std::chrono::milliseconds(TimeoutMs);
            if (result && *result != expected && atTheTimeOut) {
                std::cerr << files[next + i] << " was let through at the time-out (" << took.count() << " ms)\n";
            } else if (!result || *result != expected) {
                ADD_FAILURE() << files[next + i] << ": " << (result ? std::to_string(*result) : "no answer in time")
                              << " after " << took.count() << " ms";
                ++wrong;
            }
        }
    }
    return wrong;
}

} // namespace

// Scans that outlast the time-out make the daemon log at every open; with the log on a
// full disk each open is still answered within its time-out, detections are still denied,
// and once there is room the log says how many lines were lost.
TEST_F(OnAccessResilienceTest, EveryOpenIsAnsweredInTimeWhileTheLogCannotBeWritten)
{
    VeltraTesting::RunInPrivateTmpfs(
        [](const std::string& folder) {
            InstallRootOnTmpfs(folder);
            TempRoot root;
            VeltraTesting::SmallDisk disk(root("/var/log/veltra"), "256k");
            ASSERT_EQ(disk.Unavailable(), "");
            AVScanTest::Gate gate; // the slow scans end with the test (openAtEnd)
            AVScanTest::ParallelScanServer scanServer(root("/var/run/veltra/avsock"), [&](const std::string& request) {
                if (request == "coreinfo")
                    return AVScanTest::Frame("Version 1");
                const std::string path = request.substr(request.find(':') + 1);
                if (path.find("/slow-") != std::string::npos) {
                    gate.Wait();
                    return AVScanTest::Frame("OK\t" + path);
                }
                const bool detection = path.size() > 4 && path.compare(path.size() - 4, 4, ".com") == 0;
                return AVScanTest::Frame((detection ? "INFECTED\t" : "OK\t") + path);
            });
            struct OpenAtEnd {
                AVScanTest::Gate& gate;
                ~OpenAtEnd() { gate.Open(); }
            } openAtEnd{gate};
            // The files of every round are there before the daemon starts: the test's own
            // writes would be held and scanned too.
            constexpr int Rounds = 4;
            constexpr int Extra = 30;
            const auto files = [&](int round, const std::string& kind, int count) {
                std::vector<std::string> names;
                for (int i = 0; i < count; ++i)
                    names.push_back(root("/data/" + std::to_string(round) + "/" + kind + std::to_string(i) +
                                         (kind == "infected-" ? ".com" : ".txt")));
                return names;
            };
            for (int round = 0; round <= Rounds + 1; ++round)
                for (const char* kind : {"slow-", "clean-", "infected-"})
                    for (const auto& name : files(round, kind, round >= Rounds ? Extra : 8))
                        WriteFile(name, "content");
            DaemonSettings settings;
            settings.timeoutMilliseconds = TimeoutMs;
            // A held scan request gives up later than the time-out lets its open through, so
            // that the late open is the time-out's (and logged) also on a busy machine.
            settings.extraLines = "AVScan.RequestSocketTimeoutInSeconds = 3\n";
            EsDaemon daemon(root, settings);
            ASSERT_TRUE(daemon.Start()) << daemon.Errors();
            ControlClient client(daemon.ControlSocket());
            ASSERT_TRUE(client.WaitForStatus(3)) << daemon.Log();

            const auto load = [&](int round) {
                return WrongOrLate(files(round, "slow-", 8), 0) + WrongOrLate(files(round, "clean-", 8), 0) +
                       WrongOrLate(files(round, "infected-", 8), EPERM);
            };
            EXPECT_EQ(load(0), 0);
            // The line follows the answer: the monitor writes it after letting go of its lock.
            const auto logged = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (daemon.Log().find("just allow") == std::string::npos && std::chrono::steady_clock::now() < logged)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_NE(daemon.Log().find("just allow"), std::string::npos) << "a late scan is logged:\n" << daemon.Log();

            ASSERT_TRUE(disk.Fill());
            EXPECT_EQ(load(1), 0) << "while the log cannot be written";
            EXPECT_EQ(load(2), 0) << "still";
            // The log file's last page may have taken the lines so far (a full tmpfs still
            // has its free bytes): slow opens, each logged before it is let through, until
            // one leaves the log as it was, its line dropped.
            bool dropped = false;
            for (const auto& file : files(Rounds + 1, "slow-", Extra)) {
                const size_t before = daemon.Log().size();
                EXPECT_EQ(WrongOrLate({file}, 0), 0);
                if ((dropped = daemon.Log().size() == before))
                    break;
            }
            ASSERT_TRUE(dropped) << "no line was dropped while the disk was full";

            disk.Free();
            EXPECT_EQ(load(3), 0) << "once there is room again";
            // The first line written again (a second after the last failure at the soonest)
            // says how many were lost.
            for (const auto& file : files(Rounds, "slow-", Extra)) {
                if (daemon.Log().find(DroppedLines) != std::string::npos)
                    break;
                EXPECT_EQ(WrongOrLate({file}, 0), 0);
            }
            const std::string log = daemon.Log();
            EXPECT_NE(log.find(DroppedLines), std::string::npos)
                << log.size() << " bytes of log, its end:\n"
                << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
            EXPECT_EQ(daemon.Stop(), 0) << daemon.Errors();
        },
        180);
}

// The scan server stops while files are opened and starts again: the daemon logs once
// that protection stopped and once that it is back, however many files were opened.
TEST_F(OnAccessResilienceTest, AScanServerThatGoesAndComesBackIsLoggedOnceEachWay)
{
    VeltraTesting::RunInPrivateTmpfs(
        [](const std::string& folder) {
            InstallRootOnTmpfs(folder);
            TempRoot root;
            ScanTest::ScanServer server(root);
            root.writeFile("/etc/veltra/SOA.profile", "");
            std::filesystem::create_directories(root(Protected));
            ASSERT_TRUE(server.Start()) << server.Errors();
            EsDaemon daemon(root);
            ASSERT_TRUE(daemon.Start()) << daemon.Errors();
            ControlClient client(daemon.ControlSocket());
            ASSERT_TRUE(client.WaitForStatus(3)) << daemon.Log();
            OpenerProcess opener;
            EXPECT_EQ(OpenAs(opener, WriteFile(root("/data/before.com"), VeltraTesting::EicarString())), EPERM);
            EXPECT_EQ(Occurrences(daemon.Log(), Stopped), 0u) << daemon.Log();

            ASSERT_EQ(server.Stop(), 0);
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(OpenAs(opener, WriteFile(root("/data/away-" + std::to_string(i)), "text")), 0) << i;
            EXPECT_EQ(Occurrences(daemon.Log(), Stopped), 1u) << daemon.Log();
            EXPECT_EQ(Occurrences(daemon.Log(), Back), 0u) << daemon.Log();

            ASSERT_TRUE(server.Start()) << server.Errors();
            const std::string after = WriteFile(root("/data/after.com"), VeltraTesting::EicarString());
            EXPECT_EQ(OpenAs(opener, after), EPERM) << "scanned again";
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(OpenAs(opener, WriteFile(root("/data/back-" + std::to_string(i)), "text")), 0) << i;
            const std::string log = daemon.Log();
            EXPECT_EQ(Occurrences(log, Stopped), 1u) << log;
            EXPECT_EQ(Occurrences(log, Back), 1u) << log;
            EXPECT_LT(log.find(Stopped), log.find(Back));
            EXPECT_EQ(daemon.Stop(), 0);
        },
        120);
}
