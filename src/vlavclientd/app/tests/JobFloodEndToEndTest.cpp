// A local user floods the real vlavclientd (and the real scan server its jobs scan with)
// with jobs that he creates and deletes at once: he holds no more than his share of local
// jobs, deleted jobs leave the lists and the job-list file at the next look at the jobs,
// and SIGTERM ends the daemon within seconds while the flood goes on.
#include "WordsTestSupport.h"

#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavscantest/ScanServerTest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace Words;

constexpr int MaxJobs = 20;

// The last lines of a long log.
std::string Tail(const std::string& text, std::size_t bytes = 20000)
{
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

class JobFlood : public ScanTest::ScanServerTest {
protected:
    void SetUp() override
    {
        ScanTest::ScanServerTest::SetUp();
        DaemonTest::WriteLoggingConfig(root);
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app)
            << "ScanPackIntervalSeconds = 1\nMaxLocalJobsPerUser = " << MaxJobs << "\n";
        for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra", "/usr", "/usr/local", "/usr/local/share"})
            ::chmod(root(dir).c_str(), 0755);
        ::chmod(data.c_str(), 0755);
        // Enough files that a job's scan still runs when the job is deleted.
        for (int i = 0; i < 2000; ++i)
            write("files/file" + std::to_string(i) + ".txt", "some text to scan");
        ASSERT_TRUE(daemon.Start());
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cout << "daemon log (its end):\n" << Tail(DaemonTest::ReadLog(root)) << std::endl;
    }

    // A job that scans at once when the daemon next looks at its jobs.
    std::string scanNow(const std::string& id) const
    {
        return "JOBTASK\n" + Job({{"JobID", id}, {"JobType", "1"}, {"JobFolders", data + "/files"}});
    }
    // A job that never comes due while the test runs.
    static std::string later(const std::string& id)
    {
        return "JOBTASK\n" + Job({{"JobID", id}, {"JobType", "2"}, {"IntervalMode", "9"}, {"Periodic", "2099-01-01T00:00:00"}});
    }
    static std::string deleted(const std::string& id)
    {
        return "JOBSTATUS\n" + Job({{"JobID", id}}, {}, {{"JobStatus", "8"}});
    }
    // The job ids the daemon lists (GETTASK, as root).
    std::vector<std::string> listed() const
    {
        std::vector<std::string> ids;
        const auto reply = DaemonTest::Request(daemon.SocketPath(), "GETTASK\n");
        if (!reply)
            return ids;
        for (std::size_t start = 0; start < reply->size();) {
            const std::size_t end = reply->find('\x18', start);
            VELTRA::CombinedSetting job(std::vector<std::vector<std::string>>{
                VELTRA::JobSettingKeys, VELTRA::ScanProfileSettingKeys, VELTRA::JobStatusSettingKeys});
            if (job.fromString(VELTRA::FastBase64::Decode(reply->substr(start, end - start))))
                ids.push_back(job.getString("JobID", ""));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return ids;
    }
    std::size_t stored() const
    {
        const std::string text = root.readFile("/var/log/veltra/local_job.lst");
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\x18'));
    }

    DaemonTest::Daemon daemon{root};
};

TEST_F(JobFlood, AUserOtherThanRootHoldsABoundedNumberOfLocalJobs)
{
    for (int i = 0; i < MaxJobs + 5; ++i)
        EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), later("mine-" + std::to_string(i)), Nobody));
    EXPECT_EQ(listed().size(), static_cast<std::size_t>(MaxJobs));
    EXPECT_TRUE(Eventually([&] {
        return DaemonTest::ReadLog(root).find("JOBTASK for job mine-" + std::to_string(MaxJobs) +
                                              " refused for user 65534: the user holds " +
                                              std::to_string(MaxJobs) + " local jobs") != std::string::npos;
    })) << DaemonTest::ReadLog(root);
    // A job he holds may still be changed; root is not bounded.
    EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), later("mine-0"), Nobody));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(), later("root-" + std::to_string(i))));
    EXPECT_EQ(listed().size(), static_cast<std::size_t>(MaxJobs + 5));
    // Jobs he deleted leave room once they are gone.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), deleted("mine-" + std::to_string(i)), Nobody));
    EXPECT_TRUE(Eventually([&] { return listed().size() == static_cast<std::size_t>(MaxJobs); }));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), later("again-" + std::to_string(i)), Nobody));
    EXPECT_EQ(listed().size(), static_cast<std::size_t>(MaxJobs + 5));
    EXPECT_EQ(daemon.Terminate(), 0);
}

// More scans at once than the daemon's threads can run: the ones that could not start
// are no reason to wait at the end.
TEST_F(JobFlood, SigtermEndsTheDaemonWithinSecondsWhileManyScansRun)
{
    constexpr int Jobs = 40;
    for (int i = 0; i < Jobs; ++i)
        EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(), scanNow("run-" + std::to_string(i))));
    EXPECT_TRUE(Eventually(
        [&] {
            return DaemonTest::ReadLog(root).find("Job ID run-" + std::to_string(Jobs - 1) + " has type") !=
                   std::string::npos;
        },
        std::chrono::seconds(30)));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(daemon.Terminate(), 0);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, std::chrono::seconds(5)) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                             << " ms";
}

TEST_F(JobFlood, DeletedJobsGoAtTheNextLookAndSigtermEndsTheDaemonInSecondsUnderLoad)
{
    // Each job is made to scan at once and deleted right after, by several users at once.
    std::atomic<bool> flooding{true};
    std::atomic<int> sent{0};
    const auto flood = [&](const std::string& prefix, uid_t uid) {
        for (int i = 0; flooding; ++i) {
            const std::string id = prefix + std::to_string(i);
            const auto send = [&](const std::string& request) {
                return uid == Root ? DaemonTest::Request(daemon.SocketPath(), request)
                                   : DaemonTest::RequestAs(daemon.SocketPath(), request, uid);
            };
            send(scanNow(id));
            send(deleted(id));
            ++sent;
        }
    };
    std::vector<std::thread> flooders;
    flooders.emplace_back(flood, "n-", Nobody);
    flooders.emplace_back(flood, "m-", 65533);
    flooders.emplace_back(flood, "r-", Root);
    // Long enough for many jobs to be started and deleted while their scans run.
    EXPECT_TRUE(Eventually([&] { return sent >= 300; }, std::chrono::seconds(60))) << sent;
    flooding = false;
    for (auto& flooder : flooders)
        flooder.join();
    // Every job was deleted: the lists and the file are empty after the next looks.
    std::vector<std::string> left;
    EXPECT_TRUE(Eventually([&] { return (left = listed()).empty() && stored() == 0; }, std::chrono::seconds(10)))
        << left.size() << " jobs listed (" << (left.empty() ? std::string() : left.front()) << "), " << stored()
        << " in the file";

    // SIGTERM while the flood goes on.
    flooding = true;
    flooders.clear();
    flooders.emplace_back(flood, "n2-", Nobody);
    flooders.emplace_back(flood, "r2-", Root);
    const int before = sent;
    EXPECT_TRUE(Eventually([&] { return sent >= before + 100; }, std::chrono::seconds(60)));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(daemon.Terminate(), 0);
    const auto took = std::chrono::steady_clock::now() - begin;
    flooding = false;
    for (auto& flooder : flooders)
        flooder.join();
    EXPECT_LT(took, std::chrono::seconds(5)) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                             << " ms";
}

} // namespace
