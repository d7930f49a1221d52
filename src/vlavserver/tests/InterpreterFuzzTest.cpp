// The request line and the interpreter under mutated input, as a local user other than
// root sends it: every line is parsed and answered (or refused) without a crash, and the
// remote-scan request's fields are read safely. The run is bounded, so it runs with every
// test run; no engine is loaded, so no file is read.
#include "ServerTestSupport.h"

#include "vlavserver/EngineManager.h"
#include "vlavserver/WorkerThread.h"

#include "testing/FuzzDriver.h"
#include "vlavcommon/CommandLine.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <gtest/gtest.h>

namespace {

using VELTRA::CommandLine;
using VELTRA::WorkerThread;

// Keeps the interpreter's log lines out of the test output while it lives.
class QuietLogs {
public:
    QuietLogs() { Poco::Logger::setLevel("", Poco::Message::PRIO_FATAL); }
    ~QuietLogs() { Poco::Logger::setLevel("", Poco::Message::PRIO_INFORMATION); }
};

TEST(InterpreterFuzz, EveryLineOfAUserIsAnsweredOrRefused)
{
    VeltraTesting::TempRoot root;
    ServerTest::writeSharedProfile(root, "common.Skipable = true\n");
    VELTRA::EngineManager::instance().stopEngines(VELTRA::ScanProfile::all);
    QuietLogs quiet;
    const std::vector<std::string> seeds = {
        "pid",
        "engines",
        "scan:/nonexistent/file",
        "SOD#scanpath:/nonexistent",
        "new:mine",
        "mine#set:common.ScanArchives=false|common.MaxFileSize=100",
        "mine#unset:common.ScanArchives",
        "get:common.Enabled",
        "dump",
        "profiles",
        "delete:mine",
        "abort",
        "statistics",
        "ioscan:6ba7b810-9dad-11d1-80b4-00c04fd430c8|68|0|7|1|0|123|2",
        "fioscan:6ba7b810-9dad-11d1-80b4-00c04fd430c8|1,024|0|0|0|0|0|0",
        "coreinfo:EngineA",
        "scanboot",
    };
    VeltraTesting::FuzzOptions options;
    options.iterations = 2500;
    options.maxSize = 512;
    options.dictionary = {"#",    ":",     "|",     "=",        "..",     "/",      std::string(1, '\0'),
                          "SOA#", "SOD#",  "set:",  "unset:",   "new:",   "delete:", "common.",
                          "EngineA.", "Server.", "Profile.CreatorUid", "scan:", "ioscan:", "reload:"};
    WorkerThread::Options worker;
    worker.peerOf = [](const std::shared_ptr<VELTRA::Socket>&) { return VELTRA::PeerIdentity::User(65534, 65534); };
    worker.keyListUpdate = [] { return true; };
    worker.keyListRetryPauseMs = 0;
    const auto runs = VeltraTesting::RunMutationFuzz(
        seeds,
        [&](const std::string& line) {
            // The line as a client builds it and as the server reads it.
            CommandLine client(line, true);
            CommandLine server(line, false);
            (void)client.toString(client.profileName());
            (void)WorkerThread::ParseIOScanFileSize(server.argument());
            auto connection = std::make_shared<ServerTest::CountingSocket>(line);
            Poco::AutoPtr<WorkerThread> task = new WorkerThread(connection, worker);
            task->runTask();
            EXPECT_LE(connection->replies.size(), 1u) << "at most one reply";
            auto object = std::make_shared<VELTRA::ObjectContainer>(std::string());
            VELTRA::CacheKey key;
            task->ParseIOScanRequest(server.argument(), object, key);
        },
        options);
    EXPECT_GT(runs, 2500u);
    // Nothing a user sent switched root's profile off or pointed an engine elsewhere.
    auto defaults = VELTRA::ProfileManager::instance().defaultProfile();
    EXPECT_TRUE(defaults->isActive());
    EXPECT_EQ(defaults->value("EngineA.LibPath"), "PROFILE_KEY_NOT_FOUND");
}

} // namespace
