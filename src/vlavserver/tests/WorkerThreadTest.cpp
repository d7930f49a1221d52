#include "ServerTestSupport.h"

#include "BDTestSupport.h"
#include "SignatureFolder.h"

#include "vlavserver/EngineManager.h"
#include "vlavserver/StatisticsMonitor.h"
#include "vlavserver/WorkerThread.h"

#include "vlavcommon/ProfileManager.h"
#include "vlsocket/ServerSocket.h"
#include "vlsocket/Socket.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/Process.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using ServerTest::CountingSocket;
using VELTRA::EngineManager;
using VELTRA::ProfileManager;
using VELTRA::ScanProfile;
using VELTRA::StatisticsMonitor;
using VELTRA::WorkerThread;

namespace {

// How a reply is compared with the expected text; NoReply demands that nothing at all was sent.
enum Match { Exact, Prefix, Contains, NoReply };

// Gives a worker a fixed answer to the question who is at the other end, whatever the connection.
// Without it an in-process connection counts as the user running the tests, and results would
// depend on that user.
WorkerThread::PeerOf asPeer(VELTRA::PeerIdentity peer)
{
    return [peer](const std::shared_ptr<VELTRA::Socket>&) { return peer; };
}

// An ordinary user without root's rights, for the requests that must be refused.
const VELTRA::PeerIdentity Nobody = VELTRA::PeerIdentity::User(65534, 65534);

// The error count recorded so far under a request type.
int64_t errorsOf(const std::string& type)
{
    // There is no bucket until the first request of a type is recorded, so a missing one counts as
    // zero errors.
    auto bucket = StatisticsMonitor::instance().RequestElem(type);
    return bucket ? bucket->getJson()->getValue<Poco::Int64>("CountError") : 0;
}

// Reads one counter of a bucket. The key must be one that this kind of bucket writes: CountRequest
// for non-scan requests, CountFilesScanned for scans. Poco throws when a missing key is converted
// to a number.
int64_t valueOf(const std::string& type, const std::string& key)
{
    auto bucket = StatisticsMonitor::instance().RequestElem(type);
    return bucket ? bucket->getJson()->getValue<Poco::Int64>(key) : 0;
}

// Both stand-in engines (own engine as EngineA, BD engine as EngineB) loaded through
// their plug-ins, below one temporary root, with a memory scan cache.
class Interpreter : public testing::Test {
protected:
    // Order matters here: the signature folder and the profile naming the plug-ins must exist
    // before the engines are loaded from them. A failed load ends SetUp, and the test body is then
    // not run.
    void SetUp() override
    {
        // The slash is added because the "database" word reports the own engine's folder with one,
        // while the other engine's path comes without.
        vlFolder = SignatureFolder::create(bd.root()("/var/lib/veltra/vlav")) + "/";
        ServerTest::writeSharedProfile(bd.root(), std::string("EngineA.LibPath = ") + VLAVENGINE_PLUGIN_PATH +
                                                      "\nEngineB.LibPath = " + VLBDENGINE_PLUGIN_PATH +
                                                      "\nRemoteScanFail = 3\n"
                                                      "RemoteServer.ListeningPort = 127.0.0.1:4000\n");
        ASSERT_TRUE(EngineManager::instance().initEngines(ScanProfile::all));
        // Starts the process-wide counters from zero, since some tests compare absolute counts
        // rather than differences.
        StatisticsMonitor::instance().Clear();
        // The stream is a temporary, so the file is written and closed at the end of the
        // statement, before a scan can open it.
        std::ofstream(files / "clean.txt") << "nothing to see here\n";
        std::ofstream(files / "eicar.com") << VeltraTesting::EicarString();
    }
    void TearDown() override
    {
        EngineManager::instance().stopEngines(ScanProfile::all);
        StatisticsMonitor::instance().Clear();
        // An "abort" request leaves a flag set until a scan clears it; resuming here keeps it from
        // reaching the next test.
        VELTRA::AScanEngine::resumeSODArchiveScan();
    }

    // Runs one request; returns the connection with the replies sent on it.
    std::shared_ptr<CountingSocket> run(const std::string& request, WorkerThread::Options options = {})
    {
        // What the caller sets wins. The default peer is root, because many words are refused to
        // other users.
        if (!options.peerOf)
            options.peerOf = asPeer(VELTRA::PeerIdentity::Root());
        // Replaces the real key list update by one that succeeds at once, so "keylistchanged" does
        // no outside work unless a test asks for it.
        if (!options.keyListUpdate)
            options.keyListUpdate = [] { return true; };
        // Set even when the caller passes options, so the pauses between retries hardly slow the
        // tests.
        options.keyListRetryPauseMs = 1;
        // The constructor stores the request through the base class, so it can be read by the
        // worker but is not counted among the replies.
        auto socket = std::make_shared<CountingSocket>(request);
        // The pointer takes over the first reference and releases the worker on return. The task
        // is called directly, not through a thread pool, so its work is over when run returns.
        Poco::AutoPtr<WorkerThread> worker = new WorkerThread(socket, options);
        worker->runTask();
        return socket;
    }

    // Declared first and so destroyed last: the temporary root outlives the other members.
    BDTest::SignatureFolder bd;
    BDTest::CacheApplication app;
    VeltraTesting::TempDir files;
    std::string vlFolder;
};

// One request and what it must lead to. The error flag speaks of the recorded state and not of the
// reply text, and type names the bucket in which the request is counted.
struct Row {
    std::string request;
    Match match;
    std::string reply;
    bool error = false; // recorded with the error state
    std::string type = "NonScanRequests";
};

// Runs a long session through one server state and checks for each request both the reply and its
// trace in the statistics. A request that sends no reply, such as a bare "set", is still counted
// as one request.
TEST_F(Interpreter, AnswersEveryWordLineByLine)
{
    // At 41 characters this name is too long for a profile, so creating it has to fail.
    const std::string longName(41, 'n');
    const std::string invalid = "ERROR\nInvalid command:\n";
    const std::string clean = files / "clean.txt";
    const std::string eicar = files / "eicar.com";
    // The rows depend on their order. After "stop:EngineB" the word "start:all" answers OK but
    // brings nothing back, as the next "engines" row shows; only "start:EngineB" does. Repeating a
    // "set" with the same value reports no changes. In a line with several settings a bad one does
    // not undo the good one before it: EngineA.Key is changed, the second part gets an error, and
    // the whole request is recorded as failed.
    const std::vector<Row> rows = {
        {"pid", Exact, std::to_string(Poco::Process::id())},
        {"engines", Exact, "EngineA\nEngineB\n"},
        {"name", Exact, "VLEngine\nBDEngine"},
        {"name:EngineB", Exact, "BDEngine"},
        {"name:all", Exact, "ERROR\nSection invalid!\n", true},
        {"database", Exact, vlFolder + "\n" + bd.path()},
        {"database:nothing", Exact, "ERROR OR Empty\n", true},
        {"coreinfo", Contains, "LastUpdate : "},
        {"coreinfo:all", Exact, "ERROR\nSection invalid or core NOT initialized!\n", true},
        {"baseinfo:EngineA", Contains, "Version : 2026.12.01\n"},
        {"baseinfo:x", Exact, "ERROR\nSection invalid!\n", true},
        {"updateVDB", Exact, "ERROR\nPlease enter only one Engine (VELTRA only)\n", true},
        {"updateVDB:EngineB", Exact, "0\nWhile updating engine(s) data base!\n", true},
        {"updateVDB:EngineA", Exact, "OK\nEngine(s) data base updated.\n"},
        {"scanboot", Exact, "ERROR\nObject invalid!\n", true},
        {"cleanmemory:EngineB", Exact, "Cleaned memory successfully."},
        {"perf", Exact, invalid, true},
        {"loglevel", Exact, invalid, true},
        {"Pid", Exact, invalid, true},
        {"foo", Exact, invalid, true},
        {"nosuch#pid", Exact, invalid, true},
        {"remoteserveripport", Exact, "127.0.0.1:4000"},
        {"remotescanfail", Exact, "3"},
        {"keylistchanged", Exact, "OK\n"},
        {"scan:" + clean, Exact, "OK", false, "ScanFileLocalIO"},
        {"scanpath:" + eicar, Prefix, "INFECTED\tEngineA : " + eicar + " : EICAR-Test-File", false, "ScanFilePath"},
        {"scan:" + files.path(), Exact, "SKIP\nObject skipped!\n", false, "ScanFileLocalIO"},
        // The abort flag stays set until a scan clears it: after the scans above.
        {"abort", Exact, "OK\nAborting current scan (archive only)...\n"},
        {"stop:EngineB", Exact, "OK\nEngine(s) unloaded.\n"},
        {"engines", Exact, "EngineA\n"},
        {"start:all", Exact, "OK\nEngine(s) loaded and initialized.\n"},
        {"engines", Exact, "EngineA\n"},
        {"start:EngineB", Exact, "OK\nEngine(s) loaded and initialized.\n"},
        {"restart:EngineA", Exact, "OK\nEngine(s) reloaded and initialized.\n"},
        {"engines", Exact, "EngineA\nEngineB\n"},
        {"stop", Exact, "OK\nEngine(s) unloaded.\n"},
        {"engines", NoReply, ""},
        {"coreinfo", Exact, "ERROR\nSection invalid or core NOT initialized!\n", true},
        {"cleanmemory", Exact, "Cleaned memory successfully."},
        {"scan:" + eicar, Exact, "SKIP\nObject skipped!\n", false, "ScanFileLocalIO"},
        {"start", Exact, "OK\nEngine(s) loaded and initialized.\n"},
        {"profiles", Exact, "default\n"},
        {"new:abc", Exact, "OK\nProfile created: abc\n"},
        {"new:abc", Exact, "ERROR\nProfile creation failed: abc\n", true},
        {"new:" + longName, Exact, "ERROR\nProfile creation failed: " + longName + "\n", true},
        {"profiles", Exact, "abc\ndefault\n"},
        {"abc#set:common.Skipable=false", Exact, "OK\n(abc) parameter changed: common.Skipable = false\n"},
        {"abc#get:common.Skipable", Exact, "false"},
        {"get:common.Skipable", Exact, "PROFILE_KEY_NOT_FOUND"},
        {"delete:abc", Exact, "OK\nProfile deleted: abc\n"},
        {"delete:default", Exact, "ERROR\nProfile does not exist!\n", true},
        {"delete", Exact, "ERROR\nMissing profile to delete (delete:<profile>)\n", true},
        {"get", Exact, "ERROR\nMissing parameter to get (get:<section>.<key>)\n", true},
        {"get:nosuch.key", Exact, "PROFILE_KEY_NOT_FOUND"},
        {"set:Server.MaxThreads=40|common.Skipable=true", Exact,
         "OK\n(default) parameter changed: Server.MaxThreads = 40\n"
         "OK\n(default) parameter changed: common.Skipable = true\n"},
        {"set:common.Skipable=true", Exact, "OK\nNo changes made!\n"},
        {"set:Proxy.Password=secret", Exact, "OK\n(default) parameter changed: Proxy.Password = ********\n"},
        {"get:Proxy.Password", Exact, "********"},
        {"get:Proxy.NoPassword", Exact, "PROFILE_KEY_NOT_FOUND"},
        {"dump", Contains, "Password = XXXXXXXX\n"},
        {"set:EngineA.Key", Exact, "ERROR\nMissing parameter to set (set:<section>.<key>=<value>)\n", true},
        {"set:EngineA.Key=a|common.Skipable=PROFILE_KEY_NOT_FOUND", Exact,
         "OK\n(default) parameter changed: EngineA.Key = a\n"
         "ERROR\nMissing parameter to set (set:<section>.<key>=<value>)\n", true},
        {"set", NoReply, ""},
        {"unset:nosuch.key", Exact, "OK\n(default) parameter changed: nosuch.key = \n"},
        {"unset:Proxy.Password", Exact, "OK\n(default) parameter changed: Proxy.Password = ********\n"},
        {"unset", NoReply, ""},
        {"reload:EngineA", Exact,
         "OK\nConfiguration reloaded. Default profile set. Use 'dump' for more information.\n"},
        {"reload:/nonexistent", Exact,
         "OK\nConfiguration reloaded. Default profile set. Use 'dump' for more information.\n"},
        {"statistics", Prefix, "{\"StartTimeMicroSec\":"},
        {"clearstatistics", NoReply, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        // Counters keep growing over the rows, so each row is judged by the difference it makes.
        const int64_t errorsBefore = errorsOf(row.type);
        const int64_t requestsBefore = valueOf(row.type, row.type == "NonScanRequests" ? "CountRequest" : "CountFilesScanned");
        auto socket = run(row.request);
        if (row.match == NoReply) {
            EXPECT_TRUE(socket->replies.empty());
        } else {
            ASSERT_EQ(socket->replies.size(), 1u);
            const std::string& reply = socket->replies.front();
            if (row.match == Exact)
                EXPECT_EQ(reply, row.reply);
            else if (row.match == Prefix)
                EXPECT_EQ(reply.substr(0, row.reply.size()), row.reply);
            else
                EXPECT_NE(reply.find(row.reply), std::string::npos) << reply;
        }
        // This word drops the buckets, so the counts taken before it are no base for a difference;
        // its effect is checked after the loop.
        if (row.request == "clearstatistics")
            continue;
        EXPECT_EQ(errorsOf(row.type) - errorsBefore, row.error ? 1 : 0);
        EXPECT_EQ(valueOf(row.type, row.type == "NonScanRequests" ? "CountRequest" : "CountFilesScanned") -
                      requestsBefore,
                  1);
    }
    // Only the clearing request itself is left.
    auto socket = run("statistics");
    // The clearing request is recorded after it has emptied the buckets, and "statistics" renders
    // its text before it is recorded itself. The count is therefore 1, not 0 or 2.
    const std::string json = socket->replies.at(0);
    EXPECT_NE(json.find("\"NonScanRequests\":{"), std::string::npos);
    EXPECT_NE(json.find("\"CountRequest\":1,"), std::string::npos);
    EXPECT_NE(json.find("\"NodeName\":[\"NonScanRequests\"]}"), std::string::npos);
}

// Covers a key that is exactly "Password" and one that only ends in it; both must be masked in the
// full dump.
TEST_F(Interpreter, DumpMasksPasswordValues)
{
    run("set:Proxy.Password=secret");
    run("set:Update.OptionPassword=other");
    const std::string dump = run("dump")->replies.at(0);
    // The values are searched in the whole dump, so they may not turn up in another section
    // either.
    EXPECT_EQ(dump.find("secret"), std::string::npos);
    EXPECT_EQ(dump.find("other"), std::string::npos);
    EXPECT_NE(dump.find("[Proxy]\nPassword = XXXXXXXX\n"), std::string::npos);
    EXPECT_NE(dump.find("OptionPassword = XXXXXXXX\n"), std::string::npos);
}

TEST(PasswordProtection, MasksValueLines)
{
    // Masking goes by the key: a section header or a value containing the word is left alone, and
    // lower-case "password" is masked too. An empty value gets the same mask, so the dump does not
    // tell whether a password is set. A last line without a line break gains one, while an empty
    // dump stays empty.
    const struct {
        const char* dump;
        const char* masked;
    } cases[] = {
        {"", ""},
        {"[Proxy]\nPassword = secret\nUser = me", "[Proxy]\nPassword = XXXXXXXX\nUser = me\n"},
        {"OptionPassword = x\n", "OptionPassword = XXXXXXXX\n"},
        {"password = lower\n", "password = XXXXXXXX\n"},
        {"Password = \n", "Password = XXXXXXXX\n"},
        {"[Password]\n", "[Password]\n"},
        {"Note = aPassword\n", "Note = aPassword\n"},
        {"short\n", "short\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dump);
        EXPECT_EQ(WorkerThread::PasswordProtection(c.dump), c.masked);
    }
}

// The same file is scanned twice: the first run records it as clean, and the second is answered
// from the cache with the same reply.
TEST_F(Interpreter, ACleanFileRecordedInTheCacheIsAnsweredWithoutAScan)
{
    const std::string clean = files / "clean.txt";
    EXPECT_EQ(run("scan:" + clean)->replies, std::vector<std::string>{"OK"});
    EXPECT_EQ(valueOf("ScanFileLocalIO", "CountClientCacheHit"), 0);
    // Capturing starts after the first scan, so the cache message can only come from the second.
    ServerTest::LogLines log({"vlavserver.scanEngine.WorkerThread"});
    EXPECT_EQ(run("scan:" + clean)->replies, std::vector<std::string>{"OK"});
    EXPECT_TRUE(log.contains("Cache hit - SKIP"));
    EXPECT_EQ(valueOf("ScanFileLocalIO", "CountClientCacheHit"), 1);
    // An infected file is never recorded.
    const std::string eicar = files / "eicar.com";
    run("scan:" + eicar);
    // Drops the cache message of the clean file, which would otherwise make the last check fail.
    log.clear();
    // The 9 characters are the word INFECTED and the tab after it.
    EXPECT_EQ(run("scan:" + eicar)->replies.at(0).substr(0, 9), "INFECTED\t");
    EXPECT_FALSE(log.contains("Cache hit - SKIP"));
}

// Uses the key list update as a handler that can be made to throw. Whatever it throws, the client
// still gets exactly one reply and the request is recorded as an error.
TEST_F(Interpreter, ExceptionsOfAHandlerBecomeTheReply)
{
    // Poco exceptions are answered with their name and message, so an empty message leaves the
    // separator at the end; standard exceptions give their what() text, and anything else a fixed
    // text. The lambdas name their return type because a body that only throws would be deduced as
    // void.
    const struct {
        WorkerThread::KeyListUpdate update;
        std::string reply;
    } cases[] = {
        {[]() -> bool { throw Poco::NullPointerException(); }, "ERROR : Null pointer : "},
        {[]() -> bool { throw Poco::IOException("disk"); }, "ERROR : I/O error : disk"},
        {[]() -> bool { throw std::runtime_error("boom"); }, "ERROR : boom"},
        {[]() -> bool { throw 42; }, "ERROR : unhandled exception\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const int64_t before = errorsOf("NonScanRequests");
        WorkerThread::Options options;
        options.keyListUpdate = c.update;
        EXPECT_EQ(run("keylistchanged", options)->replies, std::vector<std::string>{c.reply});
        EXPECT_EQ(errorsOf("NonScanRequests") - before, 1);
    }
}

TEST_F(Interpreter, KeyListIsTriedFiveTimes)
{
    int attempts = 0;
    WorkerThread::Options options;
    // Fails twice and succeeds on the third call; trying must stop there, so the count stays at 3.
    options.keyListUpdate = [&] { return ++attempts == 3; };
    EXPECT_EQ(run("keylistchanged", options)->replies, std::vector<std::string>{"OK\n"});
    EXPECT_EQ(attempts, 3);
    attempts = 0;
    // Cannot succeed within five calls, so the worker gives up after the fifth and answers ERROR.
    options.keyListUpdate = [&] { return ++attempts > 100; };
    EXPECT_EQ(run("keylistchanged", options)->replies, std::vector<std::string>{"ERROR\n"});
    EXPECT_EQ(attempts, 5);
    // Counted from the zero set in SetUp: five failed attempts are one failed request, and the
    // successful run before adds nothing.
    EXPECT_EQ(errorsOf("NonScanRequests"), 1);
}

// Runs requests as an ordinary user. Engines, server settings and root's profiles are closed to
// this peer, while reading, scanning and working in a profile of its own stay open.
TEST_F(Interpreter, NonRootPeersMayNotReconfigure)
{
    const std::string clean = files / "clean.txt";
    // The rows for "mine" depend on their order: the peer creates the profile, changes it and
    // deletes it. Even there the Profile section is closed, both to a direct "set" of CreatorUid
    // and to an "unset" of the whole section. In a line with several settings one forbidden key
    // refuses the entire line. Key names are matched without regard to case, as
    // "server.maxthreads" shows.
    const struct {
        std::string request;
        bool refused;
    } cases[] = {
        {"start", true},
        {"stop:EngineA", true},
        {"restart", true},
        {"reload", true},
        {"updateVDB:EngineA", true},
        {"keylistchanged", true},
        {"cleanmemory", true},
        {"clearstatistics", true},
        {"set:EngineA.LibPath=/tmp/evil.so", true},
        {"set:EngineB.DBPath=/tmp", true},
        {"set:Server.MaxThreads=1", true},
        {"set:RemoteServer.ServerIpPort=0.0.0.0:1", true},
        {"set:ScanCacheClient.Enable=false", true},
        {"set:common.Skipable=false|EngineA.LibPath=/x.so", true},
        {"unset:EngineA.LibPath", true},
        {"unset:server.maxthreads", true},
        // Unsetting a key removes every key below it too.
        {"unset:EngineA", true},
        {"unset:Server", true},
        {"unset:remoteserver", true},
        {"pid", false},
        {"engines", false},
        {"statistics", false},
        // Root's profiles stay as they are; the peer's own may be changed.
        {"set:common.MaxFileSize=10", true},
        {"unset:common.Quarantine", true},
        {"new:mine", false},
        {"mine#set:common.MaxFileSize=10", false},
        {"mine#set:Profile.CreatorUid=0", true},
        {"mine#unset:Profile", true},
        {"mine#unset:common.Quarantine", false},
        {"delete:mine", false},
        {"get:EngineA.LibPath", false},
        {"dump", false},
        {"abort", false},
        {"scan:" + clean, false},
    };
    WorkerThread::Options options;
    options.peerOf = asPeer(Nobody);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const int64_t before = errorsOf("NonScanRequests");
        auto replies = run(c.request, options)->replies;
        if (c.refused) {
            EXPECT_EQ(replies, std::vector<std::string>{WorkerThread::PermissionDenied});
            EXPECT_EQ(errorsOf("NonScanRequests") - before, 1);
        } else {
            ASSERT_EQ(replies.size(), 1u);
            // An allowed request may still fail for another reason; only the permission reply is
            // ruled out.
            EXPECT_NE(replies.front(), WorkerThread::PermissionDenied);
        }
    }
    // Nothing of a refused request took effect.
    EXPECT_EQ(EngineManager::instance().initializedEngines().size(), 2u);
    // Skipable came first in a line refused for its second setting, so its absence shows that
    // nothing is applied before the whole line has been checked.
    auto profile = ProfileManager::instance().defaultProfile();
    EXPECT_EQ(profile->value("common.Skipable"), "PROFILE_KEY_NOT_FOUND");
    EXPECT_EQ(profile->value("common.MaxFileSize"), "PROFILE_KEY_NOT_FOUND");
}

// A connection that presents itself as a light agent's TLS connection.
class TlsLikeSocket : public CountingSocket {
public:
    using CountingSocket::CountingSocket;
    // The worker takes the kind of connection from this number; with it, rights are limited even
    // for a root peer.
    int Type() override { return 3; }
};

// Restricts light agents to words that only read. Here a "scan" word is refused as well, although
// a local user may use it.
TEST_F(Interpreter, RemoteAgentsOnlyScanAndRead)
{
    const std::string clean = files / "clean.txt";
    // An unknown word such as "foo" is not refused for lack of rights; it gets the ordinary
    // invalid command reply.
    const struct {
        std::string request;
        bool refused;
    } cases[] = {
        {"pid", false},          {"engines", false},         {"statistics", false}, {"get:common.Skipable", false},
        {"dump", false},         {"foo", false},             {"scan:" + clean, true}, {"new:agent", true},
        {"set:common.X=1", true}, {"abort", true},           {"stop", true},        {"clearstatistics", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        auto socket = std::make_shared<TlsLikeSocket>(c.request);
        WorkerThread::Options options;
        // The peer is root on purpose, so a refusal can only come from the type of the connection.
        options.peerOf = asPeer(VELTRA::PeerIdentity::Root());
        {
            Poco::AutoPtr<WorkerThread> worker = new WorkerThread(socket, options);
            worker->runTask();
        }
        ASSERT_EQ(socket->replies.size(), 1u);
        EXPECT_EQ(socket->replies.front() == WorkerThread::PermissionDenied, c.refused);
    }
    EXPECT_EQ(EngineManager::instance().initializedEngines().size(), 2u);
    // No profile means that the refused "new:agent" was stopped before it created anything.
    EXPECT_FALSE(ProfileManager::instance().profile("agent"));
}

// Uses a real local socket pair, because the kernel reports credentials only for such connections.
// Both ends belong to this process, so its effective user and group are the expected answer.
TEST(PeerIdentity, TheKernelsCredentialsOfALocalPeer)
{
    VeltraTesting::TempDir dir;
    // The server has to listen on the path before the client connects to it.
    VELTRA::ServerSocket server(dir / "sock");
    VELTRA::Socket client(dir / "sock");
    auto accepted = server.Accept();
    ASSERT_TRUE(accepted);
    const auto peer = VELTRA::PeerIdentity::Of(accepted);
    EXPECT_TRUE(peer.known);
    EXPECT_EQ(peer.uid, ::geteuid());
    EXPECT_EQ(peer.gid, ::getegid());
    EXPECT_EQ(peer.isRoot(), ::geteuid() == 0);
    // In process: this process. Nothing to tell: nobody, and never root.
    EXPECT_EQ(VELTRA::PeerIdentity::Of(std::make_shared<VELTRA::FakeSocket>()).uid, ::geteuid());
    EXPECT_FALSE(VELTRA::PeerIdentity::Of(nullptr).known);
    // A socket that was never connected has no peer to ask about; the lack of an answer must not
    // be taken for user 0.
    EXPECT_FALSE(VELTRA::PeerIdentity::Of(std::make_shared<VELTRA::Socket>()).isRoot());
}

// Who may change a file, decided as the kernel decides writes by owner, group and mode.
TEST(PeerIdentity, MayWriteByOwnerGroupAndMode)
{
    // Only the owner, group and mode fields matter, so they are filled in by hand and no file is
    // needed.
    struct stat file {};
    file.st_uid = 1000;
    file.st_gid = 100;
    // The first class that fits decides alone, without falling through to the next. With mode 0464
    // the owner is refused although the group may write, and with 0646 a group member is refused
    // although others may. The {100} is a further group of the peer, which counts like its main
    // one. An unknown peer may not write even with mode 0666.
    const struct {
        const char* label;
        VELTRA::PeerIdentity peer;
        mode_t mode;
        bool may;
    } cases[] = {
        {"root, any mode", VELTRA::PeerIdentity::Root(), 0400, true},
        {"owner with write", VELTRA::PeerIdentity::User(1000, 1000), 0644, true},
        {"owner without write, group with", VELTRA::PeerIdentity::User(1000, 100), 0464, false},
        {"group member", VELTRA::PeerIdentity::User(1001, 5, {100}), 0664, true},
        {"group member without group write", VELTRA::PeerIdentity::User(1001, 100), 0646, false},
        {"other with other write", VELTRA::PeerIdentity::User(1002, 5), 0602, true},
        {"other", VELTRA::PeerIdentity::User(1002, 5), 0664, false},
        {"unknown peer", VELTRA::PeerIdentity{}, 0666, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Adds the regular file type to the permission bits, as a real stat call would report
        // them.
        file.st_mode = S_IFREG | c.mode;
        EXPECT_EQ(c.peer.mayWrite(file), c.may);
    }
}

// Follows requests for one file through the table of scans under way: waiting for another scan, a
// different file at the same path, scanning alone, and failing. In each case the waiting
// connections must end up with an answer and the entry must be gone.
TEST_F(Interpreter, OnAccessRequestsShareOneScanAndNeverStayWaiting)
{
    // The requests below name this profile; a request for a profile that does not exist is only
    // answered as an invalid command.
    ASSERT_TRUE(ProfileManager::instance().create("SOA"));
    const std::string eicar = files / "eicar.com";
    struct stat status {};
    ASSERT_EQ(::stat(eicar.c_str(), &status), 0);
    // A file is known by path, device and inode together, so a file that replaced another at the
    // same path gets an entry of its own.
    const EngineManager::SharedScanKey file{eicar, status.st_dev, status.st_ino};
    EngineManager& engines = EngineManager::instance();

    // A scan of the file is under way for an earlier request.
    auto earlier = std::make_shared<CountingSocket>();
    // False means that no scan of this file was under way. The call has also registered the
    // connection, so the caller now owes the answers through SendAnswers.
    ASSERT_FALSE(engines.IsAlreadyScanning(file, earlier));
    ServerTest::LogLines log({"vlavserver.scanEngine.WorkerThread"});
    // The worker finishes without a reply, and its connection stays in the table until the scan
    // under way has a result.
    auto waiting = run("SOA#scan:" + eicar);
    EXPECT_TRUE(waiting->replies.empty());
    EXPECT_TRUE(log.contains("File is already being scanned - SKIP"));
    // Ends the pretended scan: the result goes to the connection that started it and to the one
    // that joined.
    engines.SendAnswers(file, "INFECTED\tx");
    EXPECT_EQ(waiting->replies, std::vector<std::string>{"INFECTED\tx"});
    EXPECT_EQ(earlier->replies, std::vector<std::string>{"INFECTED\tx"});

    // A scan under way of another file that was at the path holds no request for the file
    // there now.
    auto former = std::make_shared<CountingSocket>();
    // The changed inode stands for a file that has since been replaced; path and device stay the
    // same.
    const EngineManager::SharedScanKey formerFile{eicar, status.st_dev, status.st_ino + 1};
    ASSERT_FALSE(engines.IsAlreadyScanning(formerFile, former));
    auto current = run("SOA#scan:" + eicar);
    ASSERT_EQ(current->replies.size(), 1u);
    EXPECT_EQ(current->replies.front().substr(0, 9), "INFECTED\t");
    EXPECT_TRUE(former->replies.empty());
    // Removes the entry of the pretended scan, as the engine manager outlives this test.
    engines.SendAnswers(formerFile, "OK");

    // A request scanning alone answers itself through the table.
    auto alone = run("SOA#scan:" + eicar);
    ASSERT_EQ(alone->replies.size(), 1u);
    EXPECT_EQ(alone->replies.front().substr(0, 9), "INFECTED\t");
    EXPECT_EQ(engines.WaitingCount(file), 0u);

    // A scan that fails after registering answers ERROR and leaves nothing behind.
    ASSERT_TRUE(ProfileManager::instance().profile("SOA")->setValue("ScanCacheClient.Enable", "maybe"));
    const int64_t before = errorsOf("ScanFileLocalIO");
    auto failed = run("SOA#scan:" + eicar);
    EXPECT_EQ(failed->replies, std::vector<std::string>{"ERROR"});
    EXPECT_EQ(engines.WaitingCount(file), 0u);
    EXPECT_EQ(errorsOf("ScanFileLocalIO") - before, 1);
    // The profile manager is shared by the process, so the profile and its broken setting must not
    // stay for later tests.
    ProfileManager::instance().remove("SOA");
}

// With no engine loaded, a request under the default profile is skipped at once, while one whose
// profile sets common.Skipable to false waits until engines are there.
TEST_F(Interpreter, ScansWaitForEnginesOnlyWhenTheProfileIsNotSkipable)
{
    const std::string clean = files / "clean.txt";
    ASSERT_TRUE(ProfileManager::instance().create("patient"));
    ASSERT_TRUE(ProfileManager::instance().profile("patient")->setValue("common.Skipable", "false"));
    EngineManager::instance().stopEngines(ScanProfile::all);
    EXPECT_EQ(run("scan:" + clean)->replies, std::vector<std::string>{"SKIP\nObject skipped!\n"});

    std::shared_ptr<CountingSocket> socket;
    // The scan needs a thread of its own, because it blocks until this thread has loaded the
    // engines. Either may come first; the reply is OK in both cases.
    std::thread worker([&] { socket = run("patient#scanpath:" + clean); });
    // Not an ASSERT: leaving the test here would destroy a thread that has not been joined, which
    // ends the process.
    EXPECT_TRUE(EngineManager::instance().initEngines(ScanProfile::all));
    // The socket pointer is written by the other thread and may only be read after the join.
    worker.join();
    EXPECT_EQ(socket->replies, std::vector<std::string>{"OK"});
    ProfileManager::instance().remove("patient");
}

// A connection that presents itself as a plain TCP connection of the socket pool.
class TcpLikeSocket : public CountingSocket {
public:
    using CountingSocket::CountingSocket;
    // Marks the connection as one that can go back to the pool after use instead of being closed.
    int Type() override { return 2; }
};

// Follows the status of a connection through its worker: closed when no request arrived or the
// task was cancelled, idle when it can serve again.
TEST_F(Interpreter, RemoteConnectionsAreReleasedByTheirState)
{
    // Without a request the worker reads nothing, so the connection is closed, no reply is sent
    // and nothing is counted.
    auto silent = std::make_shared<TcpLikeSocket>();
    silent->SetStatus(VELTRA::Socket::SOCKET_IN_USE);
    {
        // The inner block ends the worker's life before the status is checked.
        Poco::AutoPtr<WorkerThread> worker = new WorkerThread(silent);
        worker->runTask();
    }
    EXPECT_EQ(silent->Status(), VELTRA::Socket::SOCKET_CLOSED);
    EXPECT_TRUE(silent->replies.empty());
    EXPECT_FALSE(StatisticsMonitor::instance().RequestElem("NonScanRequests"));

    // A task cancelled before it ran only closes its connection.
    auto early = std::make_shared<CountingSocket>("pid");
    {
        Poco::AutoPtr<WorkerThread> worker = new WorkerThread(early);
        // Cancelled before it runs, the worker must leave the waiting "pid" request unanswered.
        worker->cancel();
        worker->runTask();
    }
    EXPECT_TRUE(early->replies.empty());
    EXPECT_EQ(early->Status(), VELTRA::Socket::SOCKET_CLOSED);

    auto healthy = std::make_shared<TcpLikeSocket>("pid");
    {
        Poco::AutoPtr<WorkerThread> worker = new WorkerThread(healthy);
        worker->runTask();
    }
    // Puts the connection back in use, so that the idle status checked below cannot be left over
    // from the first worker.
    healthy->SetStatus(VELTRA::Socket::SOCKET_IN_USE);
    {
        // This worker is created and released without being run, so handing the connection back
        // does not depend on runTask.
        Poco::AutoPtr<WorkerThread> worker = new WorkerThread(healthy);
    }
    EXPECT_EQ(healthy->Status(), VELTRA::Socket::SOCKET_IDLE);
}

TEST(RemoteScanArguments, FileSizeIsTheSecondField)
{
    // Commas between digits are dropped, so "1,024" gives 1024. A missing, empty or partly numeric
    // field gives 0, and so does 4294967296, which is one more than 32 bits can hold; it is not
    // cut down to fit.
    const struct {
        const char* argument;
        uint32_t size;
    } cases[] = {
        {"a|1,024|x", 1024}, {"a", 0}, {"a||x", 0}, {"a|12abc", 0}, {"a|4294967296", 0}, {"a|77|", 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(WorkerThread::ParseIOScanFileSize(c.argument), c.size);
    }
}

// Parses the fields separated by "|" straight into an object and a cache key, without running a
// request.
TEST(RemoteScanArguments, RequestFieldsFillObjectAndKey)
{
    VeltraTesting::TempRoot root;
    Poco::AutoPtr<WorkerThread> worker = new WorkerThread(std::make_shared<CountingSocket>());
    auto object = std::make_shared<VELTRA::ObjectContainer>("");
    VELTRA::CacheKey key;
    // Field by field: the name becomes the path, "2,048" goes as 2048 into both object and key, 17
    // is the file id, 0 turns archive scanning off, 500 is the archive limit and 99 the content
    // hash. The limit reaches the key even with archives off, but not the object.
    EXPECT_TRUE(worker->ParseIOScanRequest("uuid-1|2,048|x|17|0|500|99|4", object, key));
    EXPECT_EQ(object->filePath(), "uuid-1");
    EXPECT_EQ(object->fileLength(), 2048u);
    EXPECT_EQ(key.fileSize, 2048u);
    EXPECT_EQ(key.fileId, 17u);
    EXPECT_FALSE(object->ArchiveScan());
    EXPECT_EQ(key.archiveLimit, 500u);
    EXPECT_EQ(object->ArchiveLimitKB(), 300u); // unchanged: archives are off
    EXPECT_EQ(key.contentHash, 99u);
    EXPECT_EQ(key.cacheKeyCode, 0u);

    auto seven = std::make_shared<VELTRA::ObjectContainer>("");
    VELTRA::CacheKey sevenKey;
    // With seven fields instead of eight the call returns false and the key stays as it was built,
    // although the path has already been set. A caller must therefore go by the result before
    // using the key.
    EXPECT_FALSE(worker->ParseIOScanRequest("uuid-2|10|x|17|1|300|99", seven, sevenKey));
    EXPECT_EQ(seven->filePath(), "uuid-2");
    EXPECT_EQ(sevenKey.fileId, 0u);
    EXPECT_EQ(sevenKey, VELTRA::CacheKey());
}

} // namespace
