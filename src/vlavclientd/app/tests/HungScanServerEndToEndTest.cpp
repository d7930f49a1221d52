// The real vlavclientd beside a real vlavserver that hangs (stopped with SIGSTOP, as a
// server stuck in an engine looks from outside): the daemon's own calls to it wait for a
// reply that never comes, and SIGTERM still ends the daemon with 0 within seconds, the
// reports it held stored. A disinfection cut short so leaves the file as it was and runs
// again after the restart.
#include "DaemonWithScanServer.h"

#include "testing/CommandRelay.h"
#include "vlavclientd/JobListFile.h"
#include "vlavcommon/AVClientSocket.h"

#include <Poco/AutoPtr.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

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

// A disinfection under way when the scan server hangs: in its scan (a request the daemon
// waits for as long as the scan takes) or in the set-up of its profile before it. The
// relay in front of the server never answers the request that hangs, the server behind it
// is stopped, and SIGTERM ends the daemon within seconds all the same. The file is as it
// was, no backup copy is left, and the action is kept: after the restart it runs to its
// end. A report's disinfection is no job: the report is stored with its detection.
class HungCure : public DaemonWithScanServer {
protected:
    static std::string Folder(const std::string& path, mode_t mode, uid_t owner)
    {
        std::filesystem::create_directories(path);
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    static std::string Infected(const std::string& path, uid_t owner)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << VeltraTesting::EicarString();
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), 0644), 0) << path;
        return path;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The files in the quarantine folder.
    std::vector<std::string> QuarantineFiles() const
    {
        std::vector<std::string> names;
        const std::string folder = root("/private/var/veltra/qpath");
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        return names;
    }
    // The stored job of the id in a job-list file: its status, or "none".
    std::string StoredStatus(const std::string& list, const std::string& id, JobListFile::Kind kind) const
    {
        for (const auto& job : JobListFile::Decode(root.readFile(list), kind))
            if (job->getString("JobID", "") == id)
                return job->getString("JobStatus", "0");
        return "none";
    }
    bool Asked(const VeltraTesting::CommandRelay& relay, const std::string& part) const
    {
        for (const auto& request : relay.requests())
            if (request.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(HungCure, SigtermEndsTheDaemonAndTheCutShortActionRunsAfterTheRestart)
{
    enum class Kind { UsersCure, RootsCureAndRestore, ReportsCure };
    struct Case {
        const char* name;
        Kind kind;
        // The request that never gets an answer.
        const char* hangs;
    };
    const Case cases[] = {
        {"a user's disinfection, in its scan", Kind::UsersCure, "CURING#scan:"},
        {"a user's disinfection, in its profile's set-up", Kind::UsersCure, "CURING"},
        {"the management server's disinfection and restore, in its scan", Kind::RootsCureAndRestore,
         "CURING#scan:"},
        {"a report's disinfection, in its scan", Kind::ReportsCure, "CURING#scan:"},
    };
    const std::string served = root("/var/run/veltra/avsock");
    const std::string rootsFolder = Folder(data + "/roots", 0755, Root);
    const std::string hisFolder = Folder(data + "/his", 0755, Nobody);
    // The user's on-demand file action is "disinfect".
    ASSERT_FALSE(DaemonTest::RequestAs(
        daemon.SocketPath(), "SODCONFIG\n" + VELTRA::FastBase64::Encode(R"({"ProfileID":"SOD","FileAction":"1"})"),
        Nobody));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "cut-" + std::to_string(++n);
        // A user's report names an id that becomes his (a history of his own).
        const std::string reportId = "SOD-3b1e8f2a-7c4d-4f1a-9e2b-5d6c7a8b9c0" + std::to_string(n);
        if (daemon.Pid() <= 0) {
            ASSERT_TRUE(daemon.Start());
        }
        std::string file;
        std::string entry;
        std::function<void()> ask;
        switch (c.kind) {
        case Kind::UsersCure:
            file = Infected(hisFolder + "/" + id + ".com", Nobody);
            ask = [&, id] {
                DaemonTest::RequestAs(daemon.SocketPath(),
                                      "JOBTASK\n" + Job({{"JobID", id},
                                                         {"JobType", "4"},
                                                         {"JobFolders", file},
                                                         {"ProfileID", id},
                                                         {"VirusName", "EICAR-Test-File"}},
                                                        {{"Engines", "0"}}),
                                      Nobody);
            };
            break;
        case Kind::RootsCureAndRestore: {
            file = Infected(rootsFolder + "/" + id + ".com", Root);
            ASSERT_FALSE(DaemonTest::Request(daemon.SocketPath(),
                                             "JOBTASK\n" + Job({{"JobID", id + "-q"},
                                                                {"JobType", "5"},
                                                                {"JobFolders", file},
                                                                {"ProfileID", id + "-q"},
                                                                {"VirusName", "EICAR-Test-File"}})));
            const std::string shown =
                awaitRows("SELECT QuarFile FROM ScanReport WHERE ProfileID = '" + id + "-q' AND State = 6");
            ASSERT_FALSE(shown.empty()) << rows("SELECT ProfileID, State FROM ScanReport");
            entry = shown.substr(0, shown.size() - 1);
            ASSERT_FALSE(std::filesystem::exists(file));
            ask = [&, id] {
                DaemonTest::Request(daemon.SocketPath(), "JOBTASK\n" + Job({{"JobID", id},
                                                                            {"JobType", "8"},
                                                                            {"JobFolders", file},
                                                                            {"QuarantinePath", entry},
                                                                            {"ProfileID", id}},
                                                                           {{"Engines", "0"}}));
            };
            break;
        }
        case Kind::ReportsCure:
            file = Infected(hisFolder + "/" + id + ".com", Nobody);
            ask = [&, reportId] {
                DaemonTest::RequestAs(daemon.SocketPath(),
                                      "REPORT\n" + reportId + "\t" + file + "\t" + DaemonTest::DetectionLine(file),
                                      Nobody);
            };
            break;
        }
        const auto entriesBefore = QuarantineFiles().size();

        ASSERT_EQ(::rename(served.c_str(), (served + ".real").c_str()), 0);
        auto relay = std::make_unique<VeltraTesting::CommandRelay>(served, served + ".real");
        relay->silence(c.hangs);
        std::thread asking(ask);
        const bool hung = Eventually([&] { return Asked(*relay, c.hangs); }, std::chrono::seconds(60));
        Frozen frozen(server->Pid());
        const auto asked = std::chrono::steady_clock::now();
        const std::optional<int> status = hung ? daemon.TerminateWithin(std::chrono::seconds(10)) : std::nullopt;
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        const bool ended = status.has_value();
        if (!ended) {
            frozen.thaw();
            relay.reset();
            daemon.TerminateWithin(std::chrono::seconds(60));
        }
        asking.join();
        frozen.thaw();
        relay.reset();
        ASSERT_EQ(::rename((served + ".real").c_str(), served.c_str()), 0);
        ASSERT_TRUE(hung) << "the disinfection never met the hung server";
        ASSERT_TRUE(ended) << "vlavclientd still ran 10 s after SIGTERM while a disinfection waited for the server";
        EXPECT_EQ(*status, 0);
        std::cout << c.name << ": stop with the scan server hung took " << took.count() << " ms" << std::endl;

        // Nothing changed: no file went, none was cured, no copy was left behind.
        EXPECT_EQ(QuarantineFiles().size(), entriesBefore) << testing::PrintToString(QuarantineFiles());
        switch (c.kind) {
        case Kind::UsersCure:
            EXPECT_EQ(Read(file), VeltraTesting::EicarString());
            EXPECT_EQ(StoredStatus("/var/log/veltra/file_action_job.lst", id, JobListFile::Kind::FileActions), "0");
            break;
        case Kind::RootsCureAndRestore: {
            EXPECT_FALSE(std::filesystem::exists(file));
            EXPECT_TRUE(std::filesystem::exists(entry));
            Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> info(
                new Poco::Util::PropertyFileConfiguration(entry + ".ifo"));
            EXPECT_FALSE(info->hasProperty("Error")) << "the entry is marked as failed";
            const std::string kept = StoredStatus("/var/log/veltra/job.lst", id, JobListFile::Kind::Scans);
            EXPECT_TRUE(kept != "none" && kept != "1") << kept;
            break;
        }
        case Kind::ReportsCure:
            EXPECT_EQ(Read(file), VeltraTesting::EicarString());
            EXPECT_EQ(rows("SELECT State FROM ScanReport WHERE ProfileID = '" + reportId + "'"), "2\n");
            break;
        }

        // After the restart the action runs to its end.
        ASSERT_TRUE(daemon.Start());
        switch (c.kind) {
        case Kind::UsersCure:
            EXPECT_EQ(awaitRows("SELECT State FROM ScanReport WHERE ProfileID = '" + id + "'"), "3\n");
            EXPECT_EQ(Read(file).find("EICAR"), std::string::npos);
            EXPECT_TRUE(Eventually(
                [&] { return StoredStatus("/var/log/veltra/file_action_job.lst", id, JobListFile::Kind::FileActions) ==
                             "none"; }));
            break;
        case Kind::RootsCureAndRestore:
            EXPECT_EQ(awaitRows("SELECT State FROM ScanReport WHERE ProfileID = '" + id + "'"), "11\n");
            EXPECT_TRUE(std::filesystem::exists(file));
            EXPECT_EQ(Read(file).find("EICAR"), std::string::npos);
            EXPECT_FALSE(std::filesystem::exists(entry));
            break;
        case Kind::ReportsCure:
            break;
        }
        EXPECT_EQ(daemon.Terminate(), 0);
    }
}

} // namespace
