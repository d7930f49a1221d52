// File actions the real vlavclientd (beside the real vlavserver) has accepted, that is,
// whose request's connection it ended: none is lost, whichever list holds it. Those root
// hands over without "IsLocalJob", as the management agent's relay does, wait in the
// management server's job list for the next look at the jobs, and a crash (SIGKILL) before
// that loses none; those sent while the daemon starts, before its scan module is ready,
// run as well.
#include "WordsTestSupport.h"

#include "vlavclientd/JobListFile.h"
#include "vlavscantest/ScanServerTest.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace Words;
namespace fs = std::filesystem;

constexpr auto AcceptedActionDeadline = std::chrono::seconds(60);

// One request on a connection of its own; true when the daemon took it: it ended the
// connection (it does once the request's command has run) without a reply.
bool TakenByDaemon(const std::string& socketPath, const std::string& request)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    bool taken = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const std::uint32_t length = htonl(static_cast<std::uint32_t>(request.size()));
        std::string message(reinterpret_cast<const char*>(&length), sizeof length);
        message += request;
        if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size())) {
            pollfd wait{fd, POLLIN, 0};
            char byte = 0;
            taken = ::poll(&wait, 1, 30000) == 1 && ::recv(fd, &byte, 1, 0) == 0;
        }
    }
    ::close(fd);
    return taken;
}

class AcceptedFileActions : public ScanTest::ScanServerTest {
protected:
    void SetUp() override
    {
        ScanTest::ScanServerTest::SetUp();
        DaemonTest::WriteLoggingConfig(root);
        // The jobs are looked at when the daemon starts and then not again while the test
        // runs; reports are stored every second.
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app)
            << "ReportIntervalSeconds = 1\nScanPackIntervalSeconds = 3600\n";
    }
    void TearDown() override
    {
        if (HasFailure()) {
            const std::string log = DaemonTest::ReadLog(root);
            std::cout << "daemon log (its end):\n" << log.substr(log.size() > 20000 ? log.size() - 20000 : 0) << std::endl;
        }
    }

    std::string rows(const std::string& sql) const { return Rows(root("/usr/local/share/ScanReport.db"), sql); }
    // Files to delete, each the subject of one file action.
    std::vector<std::string> Files(const std::string& folder, int count) const
    {
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i)
            files.push_back(write(folder + "/file" + std::to_string(i), "x"));
        return files;
    }
    // How many of the files are still there.
    static int Left(const std::vector<std::string>& files)
    {
        int left = 0;
        for (const auto& file : files)
            left += fs::exists(file);
        return left;
    }

    DaemonTest::Daemon daemon{root};
};

TEST_F(AcceptedFileActions, RootsActionsForTheServersListRunAfterACrash)
{
    constexpr int Actions = 50;
    ASSERT_TRUE(daemon.Start());
    // The first look at the jobs, at the start, has ended once it wrote the lists.
    ASSERT_TRUE(Eventually([&] { return fs::exists(root("/var/log/veltra/job.lst")); }, std::chrono::seconds(30)));
    const auto files = Files("relay", Actions);
    for (int i = 0; i < Actions; ++i) {
        ASSERT_TRUE(TakenByDaemon(daemon.SocketPath(), "JOBTASK\n" + Job({{"JobID", "relay-" + std::to_string(i)},
                                                                    {"JobType", "6"},
                                                                    {"JobFolders", files[i]},
                                                                    {"ProfileID", "relay"}})))
            << i;
    }
    ASSERT_TRUE(daemon.Kill());
    ASSERT_EQ(Left(files), Actions) << "actions ran before the crash: the test shows nothing";

    ASSERT_TRUE(daemon.Start());
    const std::string outcomes = "SELECT State, count(*) FROM ScanReport WHERE ProfileID = 'relay' GROUP BY State";
    std::string shown;
    EXPECT_TRUE(Eventually([&] { return (shown = rows(outcomes)) == "5, " + std::to_string(Actions) + "\n"; },
                           AcceptedActionDeadline))
        << shown;
    EXPECT_EQ(Left(files), 0);
    // They stay in the list, for the management agent to read their state, as done: a
    // later start does not run them again.
    ASSERT_EQ(daemon.Terminate(), 0);
    std::ifstream in(root("/var/log/veltra/job.lst"), std::ios::binary);
    const auto stored = JobListFile::Decode(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(Actions));
    for (const auto& job : stored)
        EXPECT_EQ(job->getString("JobStatus", ""), "1") << job->getString("JobID", "");
}

// Clients that send file actions from the moment the command socket takes connections,
// while the daemon still initialises the modules after the one that opened it.
TEST_F(AcceptedFileActions, ThoseSentWhileTheDaemonStartsRunToo)
{
    constexpr int Clients = 4;
    constexpr int PerClient = 40;
    // Local jobs to read back at the start keep the scan module's initialisation busy.
    {
        std::list<std::shared_ptr<VELTRA::ISettings>> jobs;
        for (int i = 0; i < 330; ++i) {
            auto job = JobListFile::NewJob();
            ASSERT_TRUE(job->fromString(Job({{"JobID", "later-" + std::to_string(i)},
                                             {"JobType", "2"},
                                             {"IntervalMode", "9"},
                                             {"Periodic", "2099-01-01T00:00:00"},
                                             {"IsLocalJob", "TRUE"}})));
            jobs.push_back(job);
        }
        root.writeFile("/var/log/veltra/local_job.lst", JobListFile::Encode(jobs));
    }
    std::vector<std::vector<std::string>> files;
    for (int c = 0; c < Clients; ++c)
        files.push_back(Files("flood" + std::to_string(c), PerClient));

    std::atomic<bool> go{true};
    std::mutex lock;
    std::vector<std::string> accepted; // the files whose actions were taken
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c) {
        clients.emplace_back([&, c] {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (int i = 0; i < PerClient && go && std::chrono::steady_clock::now() < giveUp;) {
                const std::string request =
                    "JOBTASK\n" + Job({{"JobID", "flood-" + std::to_string(c) + "-" + std::to_string(i)},
                                       {"JobType", "6"},
                                       {"JobFolders", files[c][i]},
                                       {"ProfileID", "flood"},
                                       {"IsLocalJob", "TRUE"},
                                       {"UserID", "0"}});
                if (TakenByDaemon(daemon.SocketPath(), request)) {
                    std::lock_guard<std::mutex> guard(lock);
                    accepted.push_back(files[c][i++]);
                } else {
                    // Not listening yet: the next try soon, without taking a core from the start.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    }
    const bool started = daemon.StartAccepting();
    for (auto& client : clients)
        client.join();
    go = false;
    ASSERT_TRUE(started);
    ASSERT_FALSE(accepted.empty());
    EXPECT_TRUE(Eventually([&] { return Left(accepted) == 0; }, AcceptedActionDeadline))
        << Left(accepted) << " of " << accepted.size() << " accepted file actions did not run";
    const std::string count = "SELECT count(*) FROM ScanReport WHERE ProfileID = 'flood'";
    EXPECT_TRUE(Eventually([&] { return rows(count) == std::to_string(accepted.size()) + "\n"; }, AcceptedActionDeadline))
        << rows(count);
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace
