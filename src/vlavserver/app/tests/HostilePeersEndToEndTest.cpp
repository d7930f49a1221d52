// The real vlavserver under a temporary installation root, tried by a hostile local user
// (uid 65534, in a child process of its own) and under low limits: each test reproduces
// one way the server could be made to harm root's programs, over the real socket.
#include "DemoRoot.h"
#include "ServerProcess.h"
#include "UserPeers.h"

#include "scancache/ScanCache.h"
#include "testing/Eventually.h"
#include "testing/TempRoot.h"
#include "vlsocket/Socket.h"
#include "vlutil/SystemPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using UserPeers::Nobody;

namespace {

const std::string Denied = "ERROR\nPermission denied\n";

class HostilePeers : public testing::Test {
protected:
    void SetUp() override
    {
        if (!UserPeers::CanSwitchUsers())
            GTEST_SKIP() << "acting as another user needs root";
        data = root("/data");
        std::filesystem::create_directories(data);
        UserPeers::OpenWayTo(data + "/x");
        writeFile("clean.txt", "nothing to see here\n");
        writeFile("eicar.com", VeltraTesting::EicarString());
    }

    std::string writeFile(const std::string& name, const std::string& content, uid_t owner = 0, mode_t mode = 0644)
    {
        const std::string path = data + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        ::chown(path.c_str(), owner, owner);
        ::chmod(path.c_str(), mode);
        return path;
    }

    std::string socketPath() const { return Veltra::SystemPath("/var/run/veltra/avsock"); }

    // Starts the server (through `launcher` when given, e.g. prlimit) and waits until it answers.
    void start(const std::string& settings = {}, std::vector<std::string> launcher = {})
    {
        VeltraDemo::PrepareRoot(root.path(), VeltraDemo::BuiltEngines(), settings);
        server = StartThrough(std::move(launcher), VLAVSERVER_PROGRAM, {}, root("/server.out"), root("/server.err"));
        const VeltraTesting::Deadline deadline(std::chrono::seconds(30));
        while (!deadline.Passed()) {
            VELTRA::Socket probe;
            if (std::filesystem::exists(socketPath()) && probe.Connect(socketPath()) == 0) {
                UserPeers::OpenWayTo(socketPath());
                return;
            }
            ASSERT_TRUE(server->running()) << ReadFile(root("/server.err"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FAIL() << "the server did not open its socket";
    }

    // One exchange as root, failing (empty reply) instead of hanging past `seconds`.
    std::string ask(const std::string& request, int seconds = 20) { return AskOnce(socketPath(), request, seconds); }

    std::string askAs(uid_t uid, const std::string& request, int timeoutMs = 20000)
    {
        return UserPeers::Ask(uid, socketPath(), {request}, timeoutMs).front();
    }

    static std::string state(const std::string& reply) { return reply.substr(0, reply.find_first_of("\t\n")); }

    int stop()
    {
        server->signal(SIGTERM);
        return server->wait();
    }

    VeltraTesting::TempRoot root;
    std::string data;
    std::unique_ptr<ChildProcess> server;
};

// A user cannot switch off, narrow or delete the profiles root's programs scan with, and
// keeps its own profiles to itself; what it may do (SOD, its own profiles) still works.
TEST_F(HostilePeers, AUserChangesNoProfileRootDependsOn)
{
    start();
    ASSERT_THAT(ask("new:SOA"), StartsWith("OK"));
    ASSERT_THAT(ask("new:SOD"), StartsWith("OK"));
    ASSERT_THAT(ask("new:job-4711"), StartsWith("OK"));
    const struct {
        std::string request;
        std::string reply;
    } rows[] = {
        {"delete:SOA", Denied},
        {"new:SOA", "ERROR\nProfile creation failed: SOA\n"},
        {"SOA#set:common.Enabled=false", Denied},
        {"delete:SOD", Denied},
        {"set:common.ExcludePaths=/", Denied},
        {"set:common.MaxFileSize=1", Denied},
        {"set:common.Enabled=false", Denied},
        {"set:common.MD5Sum=true", Denied},
        {"job-4711#set:common.Enabled=false", Denied},
        {"delete:job-4711", Denied},
        {"new:../../escape", "ERROR\nProfile creation failed: ../../escape\n"},
        {"SOD#set:common.ScanArchives=false", "OK\n(SOD) parameter changed: common.ScanArchives = false\n"},
        {"new:mine", "OK\nProfile created: mine\n"},
        {"mine#set:common.ScanArchives=false", "OK\n(mine) parameter changed: common.ScanArchives = false\n"},
        {"delete:mine", "OK\nProfile deleted: mine\n"},
    };
    std::vector<std::string> requests;
    for (const auto& row : rows)
        requests.push_back(row.request);
    const auto replies = UserPeers::Ask(Nobody, socketPath(), requests);
    ASSERT_EQ(replies.size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(replies[i], rows[i].reply) << requests[i];

    // Root's scans answer as before, also after a restart.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "running" : "restarted");
        EXPECT_EQ(state(ask("scan:" + data + "/eicar.com")), "INFECTED");
        EXPECT_EQ(state(ask("SOA#scan:" + data + "/eicar.com")), "INFECTED");
        EXPECT_EQ(ask("SOA#get:common.Enabled"), "PROFILE_KEY_NOT_FOUND");
        EXPECT_EQ(ask("get:common.MD5Sum"), "PROFILE_KEY_NOT_FOUND");
        EXPECT_THAT(ask("profiles"), HasSubstr("job-4711\n"));
        if (round == 0) {
            ASSERT_EQ(stop(), 0);
            start();
        }
    }
    EXPECT_EQ(stop(), 0);
}

// A repair asked for by a user (its own profile with disinfection on) changes only a file
// the user may write, never root's.
TEST_F(HostilePeers, ARepairAskedByAUserChangesOnlyTheUsersFiles)
{
    start();
    const std::string eicar = VeltraTesting::EicarString();
    const std::string rootsFile = writeFile("roots.com", eicar);
    const std::string usersFile = writeFile("users.com", eicar, Nobody);
    const auto replies = UserPeers::Ask(Nobody, socketPath(),
                                        {"new:fix", "fix#set:common.Disinfect=true", "fix#scan:" + rootsFile,
                                         "fix#scanpath:" + rootsFile, "fix#scan:" + usersFile});
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(state(replies[2]), "INFECTED");
    EXPECT_EQ(state(replies[3]), "INFECTED");
    EXPECT_EQ(state(replies[4]), "CURED");
    EXPECT_EQ(std::filesystem::file_size(rootsFile), eicar.size());
    EXPECT_EQ(std::filesystem::file_size(usersFile), 0u);
    EXPECT_EQ(stop(), 0);
}

// A user's scan reads only what the user may read himself, with either engine and either
// scanning word: a root-only file, or any file in a root-only folder, answers exactly as a
// missing file does (nothing of it is read, not even whether it is there). His own files
// and those his group may read are scanned; root's scans keep root's rights.
TEST_F(HostilePeers, AUsersScanReadsOnlyWhatTheUserMayRead)
{
    start();
    const std::string eicar = VeltraTesting::EicarString();
    const std::string rootsFile = writeFile("roots.com", eicar, 0, 0600);
    std::filesystem::create_directory(data + "/private");
    ::chmod((data + "/private").c_str(), 0700);
    const std::string hidden = writeFile("private/inside.com", eicar);
    const std::string usersFile = writeFile("users.com", eicar, Nobody, 0600);
    const std::string groupsFile = writeFile("group.com", eicar, 0, 0640);
    ASSERT_EQ(::chown(groupsFile.c_str(), 0, Nobody), 0);
    const std::string missing = data + "/missing.com";
    const std::string missingInside = data + "/private/missing.com";

    ASSERT_THAT(askAs(Nobody, "new:viaA"), StartsWith("OK"));
    ASSERT_THAT(askAs(Nobody, "viaA#set:common.Engines=EngineA"), StartsWith("OK"));
    ASSERT_THAT(askAs(Nobody, "new:viaB"), StartsWith("OK"));
    ASSERT_THAT(askAs(Nobody, "viaB#set:common.Engines=EngineB"), StartsWith("OK"));
    for (const std::string profile : {"viaA#", "viaB#", ""}) {
        for (const std::string word : {"scan:", "scanpath:"}) {
            SCOPED_TRACE(profile + word);
            const auto replies = UserPeers::Ask(
                Nobody, socketPath(),
                {profile + word + missing, profile + word + rootsFile, profile + word + hidden,
                 profile + word + missingInside, profile + word + usersFile, profile + word + groupsFile});
            ASSERT_EQ(replies.size(), 6u);
            EXPECT_EQ(state(replies[0]), "SKIP");
            EXPECT_EQ(replies[1], replies[0]) << "root's file";
            EXPECT_EQ(replies[2], replies[0]) << "a file in root's folder";
            EXPECT_EQ(replies[3], replies[0]) << "a missing file in root's folder";
            EXPECT_EQ(state(replies[4]), "INFECTED") << "the user's own file";
            EXPECT_EQ(state(replies[5]), "INFECTED") << "a file of the user's group";
            EXPECT_THAT(replies[4], HasSubstr(usersFile));
            EXPECT_EQ(state(ask(profile + word + rootsFile)), "INFECTED") << "root";
            EXPECT_EQ(state(ask(profile + word + hidden)), "INFECTED") << "root";
        }
    }
    EXPECT_EQ(stop(), 0);
}

// The on-access daemon (root) hands the server the file whose open waits: that very file is
// scanned, whatever the path names, when it is a regular file open for reading; anything
// else answers as a missing file. A user's handed file is never taken: his scan opens the
// path with his rights, as without one. A request without a file is served as always.
TEST_F(HostilePeers, AFileHandedOverIsScannedOnlyForRootAndOnlyWhenItIsARegularFileToRead)
{
    start();
    const std::string eicar = VeltraTesting::EicarString();
    const std::string clean = data + "/clean.txt";
    const std::string infected = data + "/eicar.com";
    const std::string rootsFile = writeFile("roots.txt", "root's own clean text\n", 0, 0600);
    const std::string missing = state(ask("scan:" + data + "/missing.com"));
    ASSERT_EQ(missing, "SKIP");
    int fifo[2];
    ASSERT_EQ(::pipe2(fifo, O_CLOEXEC), 0);
    struct Case {
        const char* name;
        uid_t uid;
        std::string path;
        int descriptor;
        std::string expected;
    };
    const Case cases[] = {
        {"root, the infected file under a clean name", 0, clean, ::open(infected.c_str(), O_RDONLY | O_CLOEXEC),
         "INFECTED"},
        {"root, a clean file under an infected name", 0, infected, ::open(clean.c_str(), O_RDONLY | O_CLOEXEC), "OK"},
        {"root, a pipe", 0, infected, fifo[0], missing},
        {"root, a file open for writing only", 0, infected, ::open(infected.c_str(), O_WRONLY | O_CLOEXEC), missing},
        {"root, a path handle", 0, infected, ::open(infected.c_str(), O_PATH | O_CLOEXEC), missing},
        {"root, a folder", 0, infected, ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), missing},
        {"root, no file", 0, infected, -1, "INFECTED"},
        {"a user, the infected file under a clean name", Nobody, clean,
         ::open(infected.c_str(), O_RDONLY | O_CLOEXEC), "OK"},
        {"a user, a clean file under root's name", Nobody, rootsFile, ::open(clean.c_str(), O_RDONLY | O_CLOEXEC),
         missing},
        {"a user, no file", Nobody, infected, -1, "INFECTED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(state(UserPeers::AskWithFile(c.uid, socketPath(), "scan:" + c.path, c.descriptor)),
                  c.expected);
        if (c.descriptor >= 0 && c.descriptor != fifo[0])
            ::close(c.descriptor);
    }
    ::close(fifo[0]);
    ::close(fifo[1]);
    EXPECT_EQ(stop(), 0);
}

// The chunk hash light agents compute has 32 bits: a harmless file and an infected one of
// the same length with the same chunk hash are found in a moment. The local cache answers
// by the SHA-256 digest only, so the infected file is scanned and found.
TEST_F(HostilePeers, AFileSharingACleanFilesChunkHashIsScanned)
{
    VELTRA::ScanCache hashes;
    auto chunkHash = [&](std::string text) {
        unsigned a = VELTRA::ScanCache::InitialWordA, b = VELTRA::ScanCache::InitialWordB;
        hashes.ProcessHashChunk(a, b, reinterpret_cast<unsigned char*>(text.data()), text.size());
        return hashes.Finalize(a, b, static_cast<unsigned>(text.size()));
    };
    const std::string eicar = VeltraTesting::EicarString();
    std::unordered_map<unsigned, std::string> harmless;
    std::string clean, infected;
    for (unsigned i = 0; infected.empty(); ++i) {
        char counter[16];
        std::snprintf(counter, sizeof counter, "%010u", i);
        const std::string candidate = std::string(eicar.size() + 2, 'h') + counter;
        harmless.emplace(chunkHash(candidate), candidate);
        const std::string marked = eicar + "  " + counter;
        if (auto found = harmless.find(chunkHash(marked)); found != harmless.end()) {
            clean = found->second;
            infected = marked;
        }
    }
    for (const char* type : {"1", "2"}) {
        SCOPED_TRACE(std::string("cache type ") + type);
        start(std::string("ScanCacheClient.Type = ") + type);
        const std::string path = writeFile("crafted", clean);
        EXPECT_EQ(state(ask("scan:" + path)), "OK");
        EXPECT_EQ(state(ask("scan:" + path)), "OK") << "known clean";
        writeFile("crafted", infected);
        EXPECT_EQ(state(ask("scan:" + path)), "INFECTED");
        EXPECT_EQ(stop(), 0);
    }
    // The cache database tells which files were found clean: no user reads it.
    struct stat cacheFile {};
    ASSERT_EQ(::stat(root("/usr/local/share/.vlscancache.db").c_str(), &cacheFile), 0);
    EXPECT_EQ(cacheFile.st_mode & 07777, 0600u);
}

// An "abort" when no archive is being scanned spoils no later scan: neither the own
// engine's (which would fail it) nor the BD engine's (which would stop reading after the
// first block and miss what lies beyond).
TEST_F(HostilePeers, AnIdleAbortSpoilsNoScan)
{
    start();
    ASSERT_THAT(ask("new:own"), StartsWith("OK"));
    ASSERT_THAT(ask("own#set:common.Engines=EngineB"), StartsWith("OK"));
    const std::string padded = writeFile("padded.com", std::string(6000, 'a') + VeltraTesting::EicarString());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_THAT(askAs(Nobody, "abort"), StartsWith("OK\nAborting current scan"));
        EXPECT_EQ(state(ask("scan:" + padded)), "INFECTED");
        EXPECT_EQ(state(ask("own#scan:" + data + "/eicar.com")), "INFECTED");
        EXPECT_EQ(state(ask("scan:" + data + "/clean.txt")), "OK");
    }
    EXPECT_EQ(stop(), 0);
}

std::string md5(const std::string& bytes)
{
    Poco::MD5Engine engine;
    engine.update(bytes);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

// The remote-scan words read the client's file over the connection: no local file of the
// name they give is opened (a FIFO would block, a root-only file would have its MD5 sum
// told), and a client that stops answering holds back no scan of root's, and a stop and
// start of the engines (which lets remote scans finish) only until its read time-out.
TEST_F(HostilePeers, RemoteScanWordsOpenNoLocalFileAndAStuckClientHoldsNothingBack)
{
    start("common.MD5Sum = true\nServer.RequestDeadlineMs = 60000\nServer.ConnectionTimeoutMs = 3000\n");
    const std::string eicar = VeltraTesting::EicarString();
    const std::string fifo = data + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string secret = "root's secret " + eicar;
    const std::string rootOnly = writeFile("secret", secret, 0, 0600);
    auto request = [&](const std::string& name) { return "ioscan:" + name + "|68|0|0|1|0|0|0"; };

    const std::string fromFifo = UserPeers::RemoteScan(Nobody, socketPath(), request(fifo), eicar, 10000);
    EXPECT_EQ(state(fromFifo), "INFECTED") << fromFifo;
    EXPECT_THAT(fromFifo, Not(HasSubstr("MD5Sum")));
    const std::string fromSecret = UserPeers::RemoteScan(Nobody, socketPath(), request(rootOnly), eicar, 10000);
    EXPECT_EQ(state(fromSecret), "INFECTED") << fromSecret;
    EXPECT_THAT(fromSecret, Not(HasSubstr(md5(secret))));

    // A client that never answers the server's read requests.
    UserPeers::Holder stuck(Nobody, socketPath(), 1, request("/stuck"), 0, true);
    ASSERT_EQ(stuck.connected(), 1);
    EXPECT_EQ(state(ask("scan:" + data + "/clean.txt", 10)), "OK");
    EXPECT_EQ(ask("stop:EngineA", 10), "OK\nEngine(s) unloaded.\n");
    EXPECT_EQ(ask("start:EngineA", 10), "OK\nEngine(s) loaded and initialized.\n");
    EXPECT_EQ(state(ask("scan:" + data + "/eicar.com", 10)), "INFECTED");
    EXPECT_EQ(stop(), 0);
}

// A path ends at a NUL byte: a request line holding one is refused, not cut.
TEST_F(HostilePeers, ARequestLineWithANulByteIsRefused)
{
    start();
    EXPECT_EQ(askAs(Nobody, "scan:" + data + "/eicar.com" + std::string("\0.txt", 5)), "ERROR\nInvalid command:\n");
    EXPECT_EQ(stop(), 0);
}

// Clients that trickle their requests a byte at a time hold a user's share of the workers
// at most, and each only until its request's deadline: root and other users are served.
TEST_F(HostilePeers, TricklingClientsStarveNoOne)
{
    struct Case {
        const char* label;
        std::string settings;
        int connections;
    } cases[] = {
        {"shares: many connections", "Server.MinThreads = 1\nServer.MaxThreads = 4\nServer.MaxAcceptQueueSize = 20\n", 60},
        {"deadline: the only worker",
         "Server.MinThreads = 1\nServer.MaxThreads = 1\nServer.MaxAcceptQueueSize = 20\nServer.RequestDeadlineMs = 300\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        start(c.settings + "Server.ConnectionTimeoutMs = 60000\n");
        UserPeers::Holder tricklers(Nobody, socketPath(), c.connections, "pid" + std::string(1000, ' '), 50);
        ASSERT_EQ(tricklers.connected(), c.connections);
        EXPECT_EQ(ask("pid", 10), std::to_string(server->pid()));
        EXPECT_EQ(state(ask("scan:" + data + "/eicar.com", 10)), "INFECTED");
        EXPECT_EQ(askAs(Nobody - 1, "pid", 10000), std::to_string(server->pid())) << "another user";
        EXPECT_EQ(stop(), 0);
    }
}

// A folder or a FIFO given as the profile file to read is refused at once; the server
// goes on serving and stops on request.
TEST_F(HostilePeers, ReloadingAFolderOrAFifoEndsAtOnce)
{
    start();
    const std::string fifo = data + "/profile.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THAT(ask("reload:" + data, 10), StartsWith("OK\nConfiguration reloaded."));
    EXPECT_THAT(ask("reload:" + fifo, 10), StartsWith("OK\nConfiguration reloaded."));
    EXPECT_THAT(ask("restart:" + fifo, 10), StartsWith("OK\nEngine(s) reloaded"));
    EXPECT_EQ(state(ask("scan:" + data + "/eicar.com", 10)), "INFECTED");
    EXPECT_EQ(stop(), 0);
}

// Under a low descriptor limit many idle connections slow the server down but do not end
// it: the pool and the queue fit the limit, and root is served meanwhile.
TEST_F(HostilePeers, ALowDescriptorLimitSlowsTheServerDownButDoesNotEndIt)
{
    start("Server.RequestDeadlineMs = 1000\n", {"/usr/bin/prlimit", "--nofile=64:64"});
    {
        UserPeers::Holder idle(Nobody, socketPath(), 200, "pid", 0);
        EXPECT_GT(idle.connected(), 0);
        EXPECT_EQ(ask("pid", 10), std::to_string(server->pid()));
        EXPECT_TRUE(server->running());
    }
    EXPECT_EQ(state(ask("scan:" + data + "/eicar.com", 10)), "INFECTED");
    EXPECT_EQ(stop(), 0);
    const std::string log = ReadFile(root("/server.err"));
    EXPECT_THAT(log, HasSubstr("The file descriptor limit allows"));
    EXPECT_THAT(log, Not(HasSubstr("terminating process")));
}

} // namespace
