// The real vlavserver under a temporary installation root with both stand-in engines,
// spoken to over its socket as its clients do.
#include "DemoRoot.h"
#include "ServerProcess.h"

#include "testing/Eventually.h"
#include "testing/TempRoot.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlsocket/DescriptorPassing.h"
#include "vlsocket/ServerSocket.h"
#include "vlsocket/Socket.h"
#include "vlutil/SystemPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testing::HasSubstr;
using testing::StartsWith;

namespace {

class ScanServer : public testing::Test {
protected:
    void SetUp() override
    {
        data = root("/data");
        std::filesystem::create_directories(data);
        std::ofstream(data + "/clean.txt") << "nothing to see here\n";
        std::ofstream(data + "/.hidden") << "hidden but clean\n";
        std::ofstream(data + "/eicar.com") << VeltraTesting::EicarString();
    }

    void prepare(const std::string& settings = {})
    {
        VeltraDemo::PrepareRoot(root.path(), VeltraDemo::BuiltEngines(), settings);
    }

    std::string socketPath() const { return Veltra::SystemPath("/var/run/veltra/avsock"); }

    // Starts the server and waits (bounded) until its socket answers.
    void start(const std::vector<std::string>& args = {})
    {
        server = std::make_unique<ChildProcess>(VLAVSERVER_PROGRAM, args, root("/server.out"), root("/server.err"));
        const VeltraTesting::Deadline deadline(std::chrono::seconds(30));
        while (!deadline.Passed()) {
            VELTRA::Socket probe;
            if (std::filesystem::exists(socketPath()) && probe.Connect(socketPath()) == 0)
                return;
            ASSERT_TRUE(server->running()) << ReadFile(root("/server.err"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FAIL() << "the server did not open its socket";
    }

    // One exchange on a fresh connection with a time-out, so that a test fails
    // instead of hanging.
    std::string ask(const std::string& request) { return AskOnce(socketPath(), request); }

    int stop()
    {
        server->signal(SIGTERM);
        return server->wait();
    }

    // The BD stand-in takes `ms` over every file, so that a scan lasts (set before start).
    void slowEngine(int ms) { root.writeFile("/var/lib/bdav/bdcore.ini", "ScanDelayMs = " + std::to_string(ms) + "\n"); }

    // Waits (bounded) until the server has logged `line` `count` times.
    bool logged(const std::string& line, std::size_t count = 1)
    {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (occurrences(line) < count) {
            if (std::chrono::steady_clock::now() > bound || !server->running())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::size_t occurrences(const std::string& line)
    {
        const std::string log = ReadFile(root("/server.err"));
        std::size_t found = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size()))
            ++found;
        return found;
    }

    // A connection that has sent `request` (with `descriptor` handed along, as the on-access
    // daemon hands over the file whose open waits, when it is not negative) and waits for
    // its reply, within a generous time-out.
    std::unique_ptr<VELTRA::Socket> send(const std::string& request, int descriptor = -1)
    {
        auto connection = std::make_unique<VELTRA::Socket>();
        connection->SetTimeouts(Poco::Timespan(60, 0));
        if (connection->Connect(socketPath()) != 0)
            return nullptr;
        const uint32_t length = htonl(static_cast<uint32_t>(request.size()));
        std::string bytes(reinterpret_cast<const char*>(&length), sizeof length);
        bytes += request;
        if (VELTRA::SendWithDescriptor(connection->FileDescriptor(), bytes.data(), bytes.size(), descriptor) !=
            static_cast<ssize_t>(bytes.size()))
            return nullptr;
        return connection;
    }

    // The reply on a connection; "" when it closed without one.
    static std::string reply(VELTRA::Socket& connection)
    {
        std::string text;
        connection.Read(text);
        return text;
    }

    static std::string state(const std::string& reply) { return reply.substr(0, reply.find_first_of("\t\n")); }

    VeltraTesting::TempRoot root;
    std::string data;
    std::unique_ptr<ChildProcess> server;
};

TEST_F(ScanServer, ServesItsClientsAndStopsOnTerminate)
{
    prepare();
    // A socket left behind by an earlier run is replaced.
    std::filesystem::create_directories(root("/var/run/veltra"));
    {
        VELTRA::ServerSocket stale;
        ASSERT_EQ(stale.Bind(socketPath(), true), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(socketPath()));
    start();
    struct stat info {};
    ASSERT_EQ(::stat(socketPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 01777u);

    VELTRA::AVClientSocket client(socketPath(), Poco::Timespan(0, 1000));
    EXPECT_EQ(client.pid(), server->pid());
    EXPECT_EQ(ask("engines"), "EngineA\nEngineB\n");
    // As installed: the BD engine serves section A, the own engine section B.
    EXPECT_EQ(ask("name:EngineA"), "BDEngine");
    EXPECT_EQ(ask("name:EngineB"), "VLEngine");

    auto clean = client.scan(data + "/clean.txt");
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->toString(), "OK");
    auto infected = client.scan(data + "/eicar.com");
    ASSERT_TRUE(infected);
    EXPECT_EQ(infected->state(), VELTRA::ObjectContainer::ScanResult::INFECTED);
    EXPECT_THAT(client.response(), HasSubstr("EICAR"));

    // A profile round trip: created as a file, changed, read back, removed.
    EXPECT_THAT(client.newprofile("e2e"), StartsWith("OK"));
    EXPECT_TRUE(std::filesystem::exists(root("/etc/veltra/e2e.profile")));
    EXPECT_THAT(client.setValue("common.ScanArchives", "false", "e2e"), StartsWith("OK"));
    EXPECT_THAT(ask("e2e#dump"), HasSubstr("[common]\nScanArchives = false"));
    EXPECT_THAT(ask("e2e#get:common.ScanArchives"), HasSubstr("false"));
    EXPECT_THAT(client.deleteprofile("e2e"), StartsWith("OK"));
    EXPECT_FALSE(std::filesystem::exists(root("/etc/veltra/e2e.profile")));

    EXPECT_EQ(stop(), 0) << ReadFile(root("/server.err"));
}

TEST_F(ScanServer, CommandLineClientAgainstTheServer)
{
    prepare();
    start();
    std::string out, err;
    EXPECT_EQ(RunProgram(VLAVCLIENTC_PROGRAM, {"-s", data}, root.path(), out, err), 0) << err;
    EXPECT_THAT(out, HasSubstr(data + "/eicar.com\tINFECTED\t"));
    EXPECT_THAT(out, HasSubstr(data + "/clean.txt\tOK\n"));
    EXPECT_THAT(out, HasSubstr(data + "/.hidden\tOK\n"));
    EXPECT_THAT(out, HasSubstr("3 Files scanned.\n1 Viruses found.\n0 Errors.\n"));

    EXPECT_EQ(RunProgram(VLAVCLIENTC_PROGRAM, {"pid"}, root.path(), out, err), 0);
    EXPECT_EQ(out, std::to_string(server->pid()) + "\n");

    ASSERT_EQ(stop(), 0);
    EXPECT_EQ(RunProgram(VLAVCLIENTC_PROGRAM, {data + "/clean.txt"}, root.path(), out, err), 69);
    EXPECT_THAT(err, HasSubstr("check if the scan server is running"));
}

// How the process ends when it cannot serve.
TEST_F(ScanServer, ExitCodesOfFailedStarts)
{
    struct Case {
        std::string name;
        std::string settings;
        bool withEngines;
        int status;
    } cases[] = {
        {"no engine", "", false, 1},
        {"minimum of 0 workers", "Server.MinThreads = 0", true, 70},
        {"maximum below minimum", "Server.MinThreads = 4\nServer.MaxThreads = 2", true, 70},
        {"socket path taken by a folder", "Server.Socket = " + root("/data"), true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.settings);
        if (!c.withEngines)
            root.writeFile("/etc/veltra/vlav.ini", c.settings + "\n");
        ChildProcess child(VLAVSERVER_PROGRAM, {}, root("/server.out"), root("/server.err"));
        EXPECT_EQ(child.wait(), c.status) << ReadFile(root("/server.err"));
        if (!c.withEngines) {
            EXPECT_FALSE(std::filesystem::exists(socketPath()));
        }
    }
}

TEST_F(ScanServer, FullQueueClosesConnectionsWithoutReply)
{
    prepare("Server.MaxAcceptQueueSize = 0");
    start();
    EXPECT_EQ(ask("pid"), "");
    EXPECT_EQ(stop(), 0);
    EXPECT_THAT(ReadFile(root("/server.err")), HasSubstr("Socket connection queue is full, rejecting connection attempt."));
}

// A client that connects and sends nothing holds the only worker only until the
// connection's read time-out.
TEST_F(ScanServer, SilentClientDoesNotBlockTheServer)
{
    prepare("Server.MinThreads = 1\nServer.MaxThreads = 1\nServer.ConnectionTimeoutMs = 200");
    start();
    VELTRA::Socket silent;
    ASSERT_EQ(silent.Connect(socketPath()), 0);
    EXPECT_EQ(ask("pid"), std::to_string(server->pid()));
    EXPECT_EQ(stop(), 0);
}

TEST_F(ScanServer, OneShotScan)
{
    prepare();
    root.writeFile("/etc/veltra/SOD.profile", "");
    std::string out, err;
    EXPECT_EQ(RunProgram(VLAVSERVER_PROGRAM, {"--scan=" + data + "/eicar.com"}, root.path(), out, err), 0) << err;
    EXPECT_THAT(out, StartsWith("Scanning " + data + "/eicar.com\nINFECTED\t"));

    EXPECT_EQ(RunProgram(VLAVSERVER_PROGRAM, {"--scan", data}, root.path(), out, err), 0) << err;
    EXPECT_THAT(out, HasSubstr("Scanning " + data + "/clean.txt\tOK\n"));
    EXPECT_THAT(out, HasSubstr("Scanning " + data + "/.hidden\tOK\n"));
    EXPECT_THAT(out, HasSubstr("Scanning " + data + "/eicar.com\tINFECTED\t"));
    EXPECT_FALSE(std::filesystem::exists(socketPath()));

    // Given twice, the option is refused by the option processing.
    EXPECT_NE(RunProgram(VLAVSERVER_PROGRAM, {"--scan", data, "--scan", data}, root.path(), out, err), 0);

    std::filesystem::remove(root("/etc/veltra/SOD.profile"));
    EXPECT_EQ(RunProgram(VLAVSERVER_PROGRAM, {"--scan", data + "/clean.txt"}, root.path(), out, err), 78);
    EXPECT_THAT(err, HasSubstr("Scan profile \"SOD\" not found"));
}

TEST_F(ScanServer, MissingScanPathRunsAsDaemon)
{
    prepare();
    start({"--scan", data + "/missing"});
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(ReadFile(root("/server.out")), "File or path " + data + "/missing does not exist\n");
}

} // namespace

namespace {

// Every scan-cache kind serves scans; an unknown one is reported and leaves the cache off.
TEST_F(ScanServer, ScansWithEveryScanCacheKind)
{
    struct Case {
        std::string type;
        bool warned;
    } cases[] = {{"1", false}, {"2", false}, {"3", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("cache type " + c.type);
        prepare("ScanCacheClient.Type = " + c.type);
        start();
        VELTRA::AVClientSocket client(socketPath(), Poco::Timespan(0, 1000));
        for (int round = 0; round < 2; ++round) {
            auto clean = client.scan(data + "/clean.txt");
            ASSERT_TRUE(clean);
            EXPECT_EQ(clean->toString(), "OK");
            auto infected = client.scan(data + "/eicar.com");
            ASSERT_TRUE(infected);
            EXPECT_EQ(infected->state(), VELTRA::ObjectContainer::ScanResult::INFECTED);
        }
        EXPECT_EQ(stop(), 0);
        EXPECT_EQ(ReadFile(root("/server.err"))
                          .find("Invalid/unknown scan cache type provided in scan profile. Disabling cache.") !=
                      std::string::npos,
                  c.warned);
    }
}

} // namespace

namespace {

// A termination request lets the scan under way send its answer; the worker still reading
// a request ends at the request's deadline; the connection still waiting for a worker is
// closed unanswered; then the server ends with 0.
TEST_F(ScanServer, ATerminateRequestLetsTheScanUnderWayAnswer)
{
    prepare("Server.MinThreads = 2\nServer.MaxThreads = 2\nServer.RequestDeadlineMs = 8000\n"
            "Server.ConnectionTimeoutMs = 60000");
    slowEngine(3000);
    start();
    // The first worker reads a request whose bytes never all come.
    VELTRA::Socket reading;
    reading.SetTimeouts(Poco::Timespan(60, 0));
    ASSERT_EQ(reading.Connect(socketPath()), 0);
    const std::string partial = std::string("\0\0\x04\0", 4) + "scan:" + data; // 1024 bytes announced
    ASSERT_EQ(::send(reading.FileDescriptor(), partial.data(), partial.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(partial.size()));
    // The second scans, for a while.
    auto scanning = send("scan:" + data + "/eicar.com");
    ASSERT_TRUE(scanning);
    ASSERT_TRUE(logged("Scanning file \"" + data + "/eicar.com\".")) << ReadFile(root("/server.err"));
    // No worker is free for the third.
    auto waiting = send("pid");
    ASSERT_TRUE(waiting);

    server->signal(SIGTERM);
    EXPECT_EQ(reply(*waiting), "") << "closed unanswered";
    const std::string answer = reply(*scanning);
    EXPECT_EQ(state(answer), "INFECTED") << answer;
    EXPECT_EQ(reply(reading), "") << "ended without a reply";
    EXPECT_EQ(server->wait(), 0) << ReadFile(root("/server.err"));
}

// On-access requests share one scan only for the same file. The on-access daemon hands over
// the file whose open waits for the verdict: a file that has replaced the one being scanned
// at its path is scanned for itself, never answered with the other file's result.
TEST_F(ScanServer, OnAccessRequestsShareAScanOnlyForTheSameFile)
{
    prepare();
    root.writeFile("/etc/veltra/SOA.profile", "");
    const int delayMs = 3000;
    slowEngine(delayMs);
    start();
    struct Case {
        std::string name;
        bool replaced;
        std::string second;
    } cases[] = {{"same", false, "OK"}, {"replaced", true, "INFECTED"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = data + "/onaccess-" + c.name + ".txt";
        std::ofstream(path) << "clean at first, " << c.name << "\n"; // content of its own: no cache hit
        const int first = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (c.replaced) {
            std::ofstream(path + ".new") << VeltraTesting::EicarString();
            ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
        }
        const int second = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        const std::string scanning = "Scanning file \"" + path + "\".";

        auto earlier = send("SOA#scan:" + path, first);
        ASSERT_TRUE(earlier);
        ASSERT_TRUE(logged(scanning)) << ReadFile(root("/server.err"));
        const auto begun = std::chrono::steady_clock::now();
        auto later = send("SOA#scan:" + path, second);
        ASSERT_TRUE(later);
        const bool whileScanning = std::chrono::steady_clock::now() - begun < std::chrono::milliseconds(delayMs / 2);
        ::close(first);
        ::close(second);

        EXPECT_EQ(state(reply(*earlier)), "OK");
        const std::string answer = reply(*later);
        EXPECT_EQ(state(answer), c.second) << answer;
        // One scan for the same file (when the second request surely came while the first
        // scan was under way), one for each file otherwise.
        if (c.replaced) {
            EXPECT_EQ(occurrences(scanning), 2u);
        } else if (whileScanning) {
            EXPECT_EQ(occurrences(scanning), 1u);
        }
    }
    EXPECT_EQ(stop(), 0);
}

} // namespace
