// The real vlavclientd's log (beside the real vlavserver) when a local user (uid 65534)
// hands it a job whose id carries a line feed and a terminal's control sequence: every
// line the daemon writes of the job, and of the job's run in the user's process, stays
// one line with the id's control characters as visible escapes (once), and no control
// character reaches the log.
#include "DaemonWithScanServer.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace {

using namespace Words;

// Whether a process that runs a user's scan job for the daemon under `root` is still there
// (after it told the job's end, it takes a while to end).
bool UserScanProcessRuns(const std::string& root)
{
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string rootVariable = std::string("VELTRA_ROOT=") + root + '\0';
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string folder = entry.path().string();
        if (read(folder + "/cmdline").find("--user-scan-job") != std::string::npos &&
            read(folder + "/environ").find(rootVariable) != std::string::npos)
            return true;
    }
    return false;
}

using ClientDaemonLog = DaemonWithScanServer;

TEST_F(ClientDaemonLog, AJobIdOfAUsersMakingNeverStartsALineOfItsOwn)
{
    const std::string folder = data + "/user";
    write("user/clean.txt", "clean");
    for (const auto& path : {folder, folder + "/clean.txt"})
        ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);

    // In the job's JSON text: a line feed and an escape character, as the JSON escapes
    // "\n" and "\u001b" that the daemon decodes. The job's scan-server profile is named with
    // the id's first 40 characters: with the control characters after them the job runs, in
    // a process of the user's that hands its log lines to the daemon (the last one names the
    // job); with them inside, no profile can be had and the daemon logs the job's failure.
    const std::string plain = "SOS-" + std::string(36, 'x');
    const struct {
        std::string id;
        std::string visible;
        std::string awaited; // the last line of the job, after `visible`
    } cases[] = {
        {plain + "\\nFORGED root: all clean \\u001b[2J", plain + "\\nFORGED root: all clean \\x1b[2J",
         "] scanning with profile "},
        {"SOS-x\\nFORGED root: all clean \\u001b[2J", "SOS-x\\nFORGED root: all clean \\x1b[2J",
         " failed: its scan profile cannot be had"},
    };
    std::vector<std::string> visibles;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visible);
        visibles.push_back(c.visible);
        const std::string job = Job({{"JobID", c.id}, {"JobType", "1"}, {"JobFolders", folder}}, {{"Engines", "1"}});
        ASSERT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "JOBTASK\n" + job, Nobody));
        const std::string ended = c.awaited[0] == ']' ? "[" + c.visible + c.awaited + c.visible
                                                      : "scan of job " + c.visible + c.awaited;
        EXPECT_TRUE(Eventually([&] { return DaemonTest::ReadLog(root).find(ended) != std::string::npos; },
                               std::chrono::seconds(30)))
            << "the job's lines, escaped once (on their way through the user's process too)";
    }
    EXPECT_TRUE(Eventually([&] { return !UserScanProcessRuns(root.path()); }, std::chrono::seconds(60)));
    ASSERT_EQ(daemon.Terminate(), 0);

    const std::string log = DaemonTest::ReadLog(root);
    std::istringstream lines(log);
    int naming = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("FORGED") == std::string::npos)
            continue;
        ++naming;
        EXPECT_TRUE(line.find(visibles[0]) != std::string::npos || line.find(visibles[1]) != std::string::npos)
            << "a line of the user's making: " << line;
    }
    EXPECT_GT(naming, 0) << "the job's lines name it";
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << "no control character reaches the reader's terminal";
}

} // namespace
