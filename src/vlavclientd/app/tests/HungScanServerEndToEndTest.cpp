// The real vlavclientd beside a real vlavserver that hangs (stopped with SIGSTOP, as a
// server stuck in an engine looks from outside): the daemon's own calls to it wait for a
// reply that never comes, and SIGTERM still ends the daemon with 0 within seconds, the
// reports it held stored.
#include "DaemonWithScanServer.h"

#include "vlavcommon/AVClientSocket.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace Words;

// Connections to the Unix-domain socket at `path` besides its listening one: those a
// frozen server has not accepted wait in its queue, so a count above zero means that a
// client (the daemon) waits for the server.
int ConnectionsTo(const std::string& path)
{
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line); // the header
    int count = 0;
    while (std::getline(table, line)) {
        // "Num RefCount Protocol Flags Type St Inode Path"
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, name;
        if (!(fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> name))
            continue;
        constexpr unsigned long Listening = 0x10000; // __SO_ACCEPTCON
        if (name == path && (std::stoul(flags, nullptr, 16) & Listening) == 0)
            ++count;
    }
    return count;
}

// Lets a stopped scan server go on whatever the test's outcome, so that it can be ended.
class Frozen {
public:
    explicit Frozen(pid_t pid) : m_pid(pid) { m_frozen = ::kill(m_pid, SIGSTOP) == 0; }
    ~Frozen() { thaw(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;
    bool frozen() const { return m_frozen; }
    void thaw()
    {
        if (m_frozen)
            ::kill(m_pid, SIGCONT);
        m_frozen = false;
    }

private:
    pid_t m_pid;
    bool m_frozen = false;
};

class HungScanServer : public DaemonWithScanServer {
protected:
    // Reports wait in the daemon until it ends (no storage cycle runs meanwhile); the
    // housekeeping pass, which asks the scan server, runs every second.
    std::string settings() const override { return "ReportIntervalSeconds = 3600\n"; }
};

TEST_F(HungScanServer, SigtermEndsTheDaemonWithItsReportsStoredWhileItWaitsForTheServer)
{
    constexpr int Reports = 5;
    for (int i = 0; i < Reports; ++i) {
        const std::string path = root("/gone-" + std::to_string(i));
        ASSERT_FALSE(DaemonTest::Request(daemon.SocketPath(), "REPORT\nSOD-hung\t" + path + "\t" +
                                                                    DaemonTest::DetectionLine(path)));
    }
    // Every request is taken in before the server hangs: the reports are queued.
    ASSERT_EQ(DaemonTest::Request(daemon.SocketPath(), "GETLOGLEVEL\n").value_or("no reply"), "information");

    Frozen server(this->server->Pid());
    ASSERT_TRUE(server.frozen());
    const std::string socket = this->server->SocketPath();
    ASSERT_TRUE(Eventually([&] { return ConnectionsTo(socket) > 0; }, std::chrono::seconds(30)))
        << "no call of the daemon met the hung scan server";

    const auto asked = std::chrono::steady_clock::now();
    const std::optional<int> status = daemon.TerminateWithin(std::chrono::seconds(10));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    if (!status) {
        // Let the calls end so the daemon's log shows how it ended after all.
        server.thaw();
        daemon.TerminateWithin(std::chrono::seconds(30));
        FAIL() << "vlavclientd still ran 10 s after SIGTERM while the scan server hung";
    }
    EXPECT_EQ(*status, 0) << "stop took " << took.count() << " ms";
    std::cout << "stop with the scan server hung took " << took.count() << " ms" << std::endl;
    EXPECT_EQ(rows("SELECT count(*) FROM ScanReport WHERE ProfileID = 'SOD-hung'"), std::to_string(Reports) + "\n");
}

// A job's scan waits for the hung server (a scan request has no time limit: an archive may
// take minutes); a root's job scans inside the daemon, a user's in a process of his.
TEST_F(HungScanServer, SigtermEndsTheDaemonWhileAJobsScanWaitsForTheServer)
{
    for (int i = 0; i < 500; ++i)
        write("job/file" + std::to_string(i) + ".txt", "some text to scan");
    const struct {
        const char* id;
        uid_t uid;
    } cases[] = {{"hung-root-job", Root}, {"hung-user-job", Nobody}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        if (daemon.Pid() <= 0) {
            ASSERT_TRUE(daemon.Start());
        }
        const std::string job = "JOBTASK\n" + Job({{"JobID", c.id}, {"JobType", "1"}, {"JobFolders", data + "/job"}});
        ASSERT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), job, c.uid));
        // The run has made its scan-server profile (named after the job) and walks.
        ASSERT_TRUE(Eventually(
            [&] {
                const std::string dump = VELTRA::AVClientSocket(server->SocketPath()).SendReceive(
                    std::string(c.id) + "#dump", false);
                return !dump.empty() && dump.rfind("ERROR", 0) != 0;
            },
            std::chrono::seconds(30)));
        Frozen frozen(server->Pid());
        ASSERT_TRUE(frozen.frozen());
        ASSERT_TRUE(Eventually([&] { return ConnectionsTo(server->SocketPath()) > 0; }, std::chrono::seconds(30)));
        const auto asked = std::chrono::steady_clock::now();
        const std::optional<int> status = daemon.TerminateWithin(std::chrono::seconds(10));
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        if (!status) {
            frozen.thaw();
            daemon.TerminateWithin(std::chrono::seconds(60));
            FAIL() << "vlavclientd still ran 10 s after SIGTERM while its job's scan waited for the hung server";
        }
        EXPECT_EQ(*status, 0);
        std::cout << c.id << ": stop with the scan server hung took " << took.count() << " ms" << std::endl;
    }
}

} // namespace
