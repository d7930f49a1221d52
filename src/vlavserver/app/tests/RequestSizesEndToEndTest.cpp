// The real vlavserver under a temporary installation root, with the logging configuration
// as shipped (a 10 M file rotated into 3 archives), sent requests of every size by a local
// user (uid 65534): what he sends is held to the size its word needs, so he can neither make
// root's daemon hold many megabytes nor push root's own lines out of its log; what the GUI
// and the command-line client send still fits, and root's requests keep their bounds.
#include "DemoRoot.h"
#include "ServerProcess.h"
#include "UserPeers.h"

#include "testing/Eventually.h"
#include "testing/TempRoot.h"
#include "vlsocket/Socket.h"
#include "vlutil/SystemPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

using testing::HasSubstr;
using testing::StartsWith;
using UserPeers::Nobody;

namespace {

const std::string Invalid = "ERROR\nInvalid command:\n";
const std::string Refused = "Refused a request of uid 65534";
constexpr std::size_t MiB = 1024 * 1024;

// A field of /proc/<pid>/status in kilobytes ("VmRSS", "VmHWM"); -1 when not found.
long StatusKilobytes(int pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

std::string state(const std::string& reply)
{
    return reply.substr(0, reply.find_first_of("\t\n"));
}

// A path of exactly `size` bytes below `folder`.
std::string PathOf(const std::string& folder, std::size_t size)
{
    return folder + "/" + std::string(size - folder.size() - 1, 'p');
}

class RequestSizes : public testing::Test {
protected:
    void SetUp() override
    {
        if (!UserPeers::CanSwitchUsers())
            GTEST_SKIP() << "acting as another user needs root";
        std::filesystem::create_directories(data);
        UserPeers::OpenWayTo(data + "/x");
        std::ofstream(data + "/clean.txt") << "nothing to see here\n";
        VeltraDemo::PrepareRoot(root.path(), VeltraDemo::BuiltEngines(),
                                "logging.loggers.root.channel = server\n"
                                "logging.loggers.root.level = information\n"
                                "logging.channels.server.class = FormattingChannel\n"
                                "logging.channels.server.channel = serverFile\n"
                                "logging.channels.server.formatter.class = PatternFormatter\n"
                                "logging.channels.server.formatter.pattern = %Y-%m-%d %H:%M:%S.%i [%P:%I] %p %s: %t\n"
                                "logging.channels.serverFile.class = FileChannel\n"
                                "logging.channels.serverFile.path = " +
                                    log +
                                    "\n"
                                    "logging.channels.serverFile.rotation = 10 M\n"
                                    "logging.channels.serverFile.archive = number\n"
                                    "logging.channels.serverFile.purgeCount = 3\n");
        server = std::make_unique<ChildProcess>(VLAVSERVER_PROGRAM, std::vector<std::string>{}, root("/server.out"),
                                                root("/server.err"));
        ASSERT_TRUE(VeltraTesting::Eventually([&] {
            VELTRA::Socket probe;
            return !server->running() || (std::filesystem::exists(socket) && probe.Connect(socket) == 0);
        })) << "the server did not open its socket";
        ASSERT_TRUE(server->running()) << ReadFile(root("/server.err"));
        UserPeers::OpenWayTo(socket);
    }

    std::string ask(const std::string& request) { return AskOnce(socket, request); }
    std::string askAs(uid_t uid, const std::string& request) { return UserPeers::Ask(uid, socket, {request}).front(); }

    // The log and its archives, newest first.
    std::vector<std::string> logFiles() const
    {
        std::vector<std::string> files{log};
        for (int i = 0; i < 10; ++i) {
            if (std::filesystem::exists(log + "." + std::to_string(i)))
                files.push_back(log + "." + std::to_string(i));
        }
        return files;
    }
    std::uintmax_t logBytes() const
    {
        std::uintmax_t total = 0;
        for (const auto& file : logFiles()) {
            std::error_code gone; // rotated away meanwhile
            const auto size = std::filesystem::file_size(file, gone);
            total += gone ? 0 : size;
        }
        return total;
    }
    std::string allLogs() const
    {
        std::string text;
        for (const auto& file : logFiles())
            text += ReadFile(file);
        return text;
    }
    // The lines of the logs holding `text`.
    std::vector<std::string> linesWith(const std::string& text) const
    {
        std::vector<std::string> found;
        std::istringstream in(allLogs());
        for (std::string line; std::getline(in, line);) {
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }
    // Waits (bounded) until the logs hold `count` lines with `text`: a worker logs after it
    // answered.
    bool logged(const std::string& text, std::size_t count) const
    {
        return VeltraTesting::Eventually([&] { return linesWith(text).size() >= count; });
    }

    int stop()
    {
        server->signal(SIGTERM);
        return server->wait();
    }

    VeltraTesting::TempRoot root;
    const std::string data = root("/data");
    const std::string log = root("/var/log/veltra/vlavserver.log");
    const std::string socket = Veltra::SystemPath("/var/run/veltra/avsock");
    std::unique_ptr<ChildProcess> server;
};

// Each word a user sends is held to its own bound; one just within it is served as before.
// Past it, the invalid-request reply and one line in the log that quotes the request clipped.
TEST_F(RequestSizes, AUsersWordsAreHeldToTheirBounds)
{
    ASSERT_THAT(askAs(Nobody, "new:mine"), StartsWith("OK"));
    const std::string longest = PathOf(data, 4096);
    const std::string tooLong = PathOf(data, 4097);
    // The exclusion list the GUI and the command-line client send: many paths, each as long
    // as a path may be, in one "set" line of at most 64 KiB.
    std::string list;
    for (int i = 0; i < 15; ++i)
        list += (list.empty() ? "" : ",") + PathOf(data + "/" + std::to_string(i), 4096);
    const std::string setList = "mine#set:common.ExcludePaths=" + list;
    ASSERT_LE(setList.size(), 64 * 1024u);
    const struct {
        const char* label;
        std::string request;
        std::string reply; // the whole reply, or its state word
        bool refused;
    } cases[] = {
        {"scan, longest path", "scan:" + longest, "SKIP", false},
        {"scan, one byte more", "scan:" + tooLong, Invalid, true},
        {"scanpath, one byte more", "scanpath:" + tooLong, Invalid, true},
        {"ioscan, one byte more", "ioscan:" + std::string(4097, 'r'), Invalid, true},
        {"fioscan, one byte more", "fioscan:" + std::string(4097, 'r'), Invalid, true},
        {"profile name, one byte more", std::string(4097, 'n') + "#pid", Invalid, true},
        {"set, the exclusion list", setList, "OK\n(mine) parameter changed: common.ExcludePaths = " + list + "\n", false},
        {"set, a path one byte more", "mine#set:common.ExcludePaths=/a," + tooLong, Invalid, true},
        {"set, a key one byte more", "mine#set:" + std::string(4097, 'k') + "=1", Invalid, true},
        {"set, a line past 64 KiB", "mine#set:common.ExcludePaths=" + std::string(64 * 1024, 'x'), Invalid, true},
        {"a frame of 32 MiB", "scan:/" + std::string(32 * MiB, 'A'), Invalid, true},
    };
    std::size_t refusals = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string reply = askAs(Nobody, c.request);
        if (c.reply.find('\n') == std::string::npos)
            EXPECT_EQ(state(reply), c.reply) << reply.substr(0, 200);
        else
            EXPECT_EQ(reply, c.reply) << reply.substr(0, 200);
        refusals += c.refused ? 1 : 0;
        ASSERT_TRUE(logged(Refused, refusals));
        EXPECT_EQ(linesWith(Refused).size(), refusals) << "one line for each refusal";
    }
    for (const std::string& line : linesWith(Refused))
        EXPECT_LT(line.size(), 9000u) << line.substr(0, 200);
    // The server goes on serving the user.
    EXPECT_EQ(state(askAs(Nobody, "scan:" + data + "/clean.txt")), "OK");
    EXPECT_EQ(stop(), 0);
}

// Root's programs keep their bounds: a long name (a file the on-access daemon hands over
// is scanned under it) and a long exclusion list of a root job's profile.
TEST_F(RequestSizes, RootKeepsItsBounds)
{
    EXPECT_EQ(state(ask("scan:" + PathOf(data, 8192))), "SKIP");
    std::string list;
    for (int i = 0; i < 30; ++i)
        list += (list.empty() ? "" : ",") + PathOf(data + "/" + std::to_string(i), 4096);
    ASSERT_THAT(ask("new:job"), StartsWith("OK"));
    EXPECT_THAT(ask("job#set:common.ExcludePaths=" + list), StartsWith("OK\n(job) parameter changed"));
    EXPECT_TRUE(linesWith("Refused a request").empty());
    EXPECT_EQ(stop(), 0);
}

// Four requests of 32 MiB each, all at once: the server holds none of them, and its log
// grows by a line for each.
TEST_F(RequestSizes, HugeRequestsOfAUserAtOnceCostTheServerNeitherMemoryNorLog)
{
    ASSERT_EQ(state(ask("scan:" + data + "/clean.txt")), "OK");
    const long before = StatusKilobytes(server->pid(), "VmRSS");
    const std::uintmax_t logBefore = logBytes();
    const std::string huge = "scan:/" + std::string(32 * MiB, 'A');
    std::vector<std::string> replies(4);
    {
        std::vector<std::thread> users;
        for (auto& reply : replies)
            users.emplace_back([&] { reply = askAs(Nobody, huge); });
        for (auto& user : users)
            user.join();
    }
    for (const auto& reply : replies)
        EXPECT_EQ(reply, Invalid);
    ASSERT_TRUE(logged(Refused, 4));
    const long peak = StatusKilobytes(server->pid(), "VmHWM");
    const long after = StatusKilobytes(server->pid(), "VmRSS");
    const std::uintmax_t grown = logBytes() - logBefore;
    std::cout << "vlavserver resident: " << before << " kB before, " << after << " kB after, " << peak
              << " kB at the most; its log grew by " << grown << " bytes" << std::endl;
    EXPECT_LT(peak - before, 50 * 1000) << "kB more resident at the most";
    EXPECT_LT(grown, MiB);
    EXPECT_EQ(state(ask("scan:" + data + "/clean.txt")), "OK");
    EXPECT_EQ(stop(), 0);
}

// Root's line written before a user's four requests of 12 MiB is still in the log (the log
// and its three archives of 10 M each).
TEST_F(RequestSizes, RootsEarlierLineSurvivesAUsersHugeRequests)
{
    const std::string rootsFile = data + "/roots-earlier-scan.txt";
    std::ofstream(rootsFile) << "root's own file\n";
    ASSERT_EQ(state(ask("scan:" + rootsFile)), "OK");
    ASSERT_TRUE(logged("roots-earlier-scan.txt", 1));
    const std::string huge = "scan:/" + std::string(12 * MiB, 'B');
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(askAs(Nobody, huge), Invalid);
    ASSERT_TRUE(logged(Refused, 4));
    EXPECT_FALSE(linesWith("roots-earlier-scan.txt").empty()) << "root's line was rotated out";
    EXPECT_EQ(stop(), 0);
}

} // namespace
