// The real vlavserver's log under a temporary installation root, with the logging
// configuration as shipped: the names a local user (uid 65534) has it scan never start a
// log line of their own nor reach the reader's terminal as control sequences, and a line
// a full log disk cut off is ended before the notice of the lines it dropped.
#include "DemoRoot.h"
#include "Eventually.h"
#include "ServerProcess.h"
#include "UserPeers.h"

#include "testing/SmallDisk.h"
#include "testing/TempRoot.h"
#include "vlsocket/Socket.h"
#include "vlutil/SystemPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

#include <unistd.h>

using UserPeers::Nobody;

namespace {

const std::string DroppedNotice = "log lines could not be written and were dropped";

// The lines of a log.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ServerLog : public testing::Test {
protected:
    void SetUp() override
    {
        if (!UserPeers::CanSwitchUsers())
            GTEST_SKIP() << "acting as another user needs root";
        std::filesystem::create_directories(data);
        UserPeers::OpenWayTo(data + "/x");
        std::ofstream(clean) << "nothing to see here\n";
    }

    // Starts the server with the shipped logging set-up (a pattern formatter in front of
    // the file) and waits until it answers.
    void start()
    {
        VeltraDemo::PrepareRoot(root.path(), VeltraDemo::BuiltEngines(),
                                "logging.loggers.root.channel = server\n"
                                "logging.loggers.root.level = information\n"
                                "logging.channels.server.class = FormattingChannel\n"
                                "logging.channels.server.channel = serverFile\n"
                                "logging.channels.server.formatter.class = PatternFormatter\n"
                                "logging.channels.server.formatter.pattern = %Y-%m-%d %H:%M:%S.%i [%P:%I] %p %s: %t\n"
                                "logging.channels.serverFile.class = FileChannel\n"
                                "logging.channels.serverFile.path = " +
                                    log + "\n");
        server = std::make_unique<ChildProcess>(VLAVSERVER_PROGRAM, std::vector<std::string>{}, root("/server.out"),
                                                root("/server.err"));
        ASSERT_TRUE(eventually([&] {
            VELTRA::Socket probe;
            return !server->running() || (std::filesystem::exists(socket) && probe.Connect(socket) == 0);
        })) << "the server did not open its socket";
        ASSERT_TRUE(server->running()) << ReadFile(root("/server.err"));
        UserPeers::OpenWayTo(socket);
    }

    std::string scanAs(uid_t uid, const std::string& path)
    {
        return UserPeers::Ask(uid, socket, {"scan:" + path}).front();
    }

    int stop()
    {
        server->signal(SIGTERM);
        return server->wait();
    }

    VeltraTesting::TempRoot root;
    const std::string data = root("/data");
    const std::string clean = data + "/clean.txt";
    const std::string log = root("/var/log/veltra/vlavserver.log");
    const std::string socket = Veltra::SystemPath("/var/run/veltra/avsock");
    std::unique_ptr<ChildProcess> server;
};

TEST_F(ServerLog, AFileNameAUserHasScannedNeverStartsALineOfItsOwn)
{
    // A name as a user may give his file: a line feed followed by what looks like a log
    // line of root's, and a terminal's "clear the screen".
    const std::string name = data + "/a\n2024-01-01 00:00:00.000 [1:1] Error vlavserver: FORGED \x1b[2J";
    std::ofstream(name) << "nothing to see here\n";
    ::chown(name.c_str(), Nobody, Nobody);
    start();
    const std::string reply = scanAs(Nobody, name);
    EXPECT_EQ(reply.substr(0, reply.find_first_of("\t\n")), "OK");
    ASSERT_TRUE(eventually([&] { return ReadFile(log).find("FORGED") != std::string::npos; })) << ReadFile(log);

    const std::string text = ReadFile(log);
    const std::string visible = "/a\\n2024-01-01 00:00:00.000 [1:1] Error vlavserver: FORGED \\x1b[2J";
    for (const std::string& line : Lines(text)) {
        if (line.find("FORGED") != std::string::npos) {
            EXPECT_NE(line.find(visible), std::string::npos) << "a line of the user's making: " << line;
        }
    }
    EXPECT_THAT(text, testing::HasSubstr(visible));
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "no control character reaches the reader's terminal";
    EXPECT_EQ(stop(), 0);
}

// The log's last page still has room when the disk fills (tmpfs gives out whole pages), so
// a line longer than a page, here one naming a long path a user asked for, is cut where the
// room ends. The notice of the dropped lines must start a line of its own.
TEST_F(ServerLog, ALineAFullDiskCutOffIsEndedBeforeTheNoticeOfTheDroppedLines)
{
    VeltraTesting::SmallDisk disk(root("/var/log/veltra"), "256k");
    if (!disk.Unavailable().empty())
        GTEST_SKIP() << disk.Unavailable();
    start();
    const auto page = static_cast<std::uintmax_t>(::sysconf(_SC_PAGESIZE));
    // A log that ends near a page's end would leave no room to cut a line in: the lines
    // of the scan still being written and those the user's request logs before its path
    // may take what is left. Half a page is room for them and for a piece of the long line.
    ASSERT_TRUE(eventually([&] {
        AskOnce(socket, "scan:" + clean);
        return page - std::filesystem::file_size(log) % page >= page / 2;
    }));
    ASSERT_TRUE(disk.Fill());
    const std::string longPath = data + "/" + std::string(page + 100, 'p');
    scanAs(Nobody, longPath);
    disk.Free();
    // The first line written again (the channel tries again a second after its failure at
    // the soonest) says how many were dropped.
    ASSERT_TRUE(eventually([&] {
        AskOnce(socket, "scan:" + clean);
        return ReadFile(log).find(DroppedNotice) != std::string::npos;
    })) << ReadFile(log).substr(0, 2000);

    const std::regex notice("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ [0-9]+ " + DroppedNotice);
    bool cut = false;
    for (const std::string& line : Lines(ReadFile(log))) {
        cut = cut || line.find("ppppp") != std::string::npos;
        if (line.find(DroppedNotice) != std::string::npos) {
            EXPECT_TRUE(std::regex_match(line, notice))
                << "glued to what came before: " << line.substr(0, 100) << "..."
                << line.substr(line.size() - std::min<std::size_t>(line.size(), 100));
        }
    }
    EXPECT_TRUE(cut) << "the long line was written up to where the room ended";
    EXPECT_EQ(stop(), 0);
}

} // namespace
