// The on-access file actions with the three daemons together: a user's open of an infected
// file is refused, and the client daemon quarantines or deletes the file. Its own opens of
// the file are never held by the protection while it is the client daemon connected to the
// on-access daemon; every other process of its program is held like anyone's.
#include "vlesclientdtest/OnAccess.h"

#include "ClientDaemonSide.h"

#include "ServerProcess.h"

#include "testing/PrivateTmpfs.h"
#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavcommon/FileNameText.h"
#include "vlavscantest/ScanServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace OnAccessTest;
using VeltraTesting::OpenerProcess;
using VeltraTesting::TempRoot;
namespace fs = std::filesystem;

namespace {

class OnAccessFileActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string reason = WhyOnAccessCannotRun();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
};

// A folder of user 65534's below the protected one, and his files in it.
std::string UsersFolder(const TempRoot& root)
{
    const std::string folder = root(Protected + "/nobody");
    fs::create_directories(folder);
    EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    return folder;
}

std::string UsersFile(const std::string& path, const std::string& content)
{
    WriteFile(path, content);
    EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    return path;
}

const std::string RowsQuery = "SELECT FileName, State, VirusName, QuarFile FROM ScanReport ORDER BY ID";

std::vector<VeltraTesting::SqlRow> Rows(const TempRoot& root)
{
    return VeltraTesting::SqlQuery(root("/usr/local/share/ScanReport.db"), RowsQuery).rows;
}

// A row as the tests compare it: the quarantine entry's path only as "whether there is one".
VeltraTesting::SqlRow Compared(VeltraTesting::SqlRow row)
{
    if (row.size() == 4)
        row[3] = row[3] && !row[3]->empty() ? "entry" : "";
    return row;
}

std::vector<VeltraTesting::SqlRow> ComparedRows(const TempRoot& root)
{
    std::vector<VeltraTesting::SqlRow> rows;
    for (auto& row : Rows(root))
        rows.push_back(Compared(std::move(row)));
    return rows;
}

} // namespace

// The on-access action set to quarantine, then to delete: each infected file a user opens is
// refused to him, reported once and then moved or removed by the client daemon, whose own
// opens of it (on threads of its own) the protection lets through.
TEST_F(OnAccessFileActionTest, TheClientDaemonQuarantinesAndDeletesWhatAUsersOpenWasRefusedFor)
{
    WithScanServer(
        [](const TempRoot& root, ScanTest::ScanServer& server) {
            const std::string users = UsersFolder(root);
            const std::string eicar = VeltraTesting::EicarString();
            // Written before protection starts (a file closed after writing is scanned).
            const struct {
                const char* action;
                std::string file;
                const char* state;
                const char* entry;
            } cases[] = {{"3", UsersFile(users + "/quarantined.com", eicar), "6", "entry"},
                         {"2", UsersFile(users + "/deleted.com", eicar), "5", ""}};

            EsDaemon onAccess(root, SwitchedByTheClientDaemon());
            ASSERT_TRUE(onAccess.Start()) << onAccess.Errors();
            DaemonTest::Daemon client(root);
            ASSERT_TRUE(client.Start());
            const ClientDaemonCommands commands(client.SocketPath());
            ASSERT_TRUE(commands.WaitForStatus("3")) << commands.Config() << onAccess.Log();

            OpenerProcess nobody(65534, 60);
            std::vector<VeltraTesting::SqlRow> expected;
            for (const auto& c : cases) {
                SCOPED_TRACE(c.file);
                commands.OnAccessProfile(std::string(R"("FileAction":")") + c.action + "\"");
                EXPECT_EQ(OpenAs(nobody, c.file), EPERM);
                expected.push_back({c.file, c.state, "EICAR-Test-File", c.entry});
                EXPECT_TRUE(Eventually([&] { return ComparedRows(root) == expected; }))
                    << ReadFile(root(DaemonTest::LogFile)) << onAccess.Log();
                EXPECT_FALSE(fs::exists(c.file));
            }
            const auto rows = Rows(root);
            ASSERT_EQ(rows.size(), 2u);
            const std::string entry = rows[0][3].value_or("");
            EXPECT_TRUE(fs::is_regular_file(entry)) << "the quarantine holds the file: " << entry;

            EXPECT_EQ(client.Terminate(), 0);
            EXPECT_EQ(onAccess.Stop(), 0);
            EXPECT_EQ(server.Stop(), 0);
            // Nothing else was reported: no open of the client daemon's was held, so no
            // detection came for root (user 0) and no action failed.
            EXPECT_EQ(ComparedRows(root), expected);
            const std::string log = ReadFile(root(DaemonTest::LogFile));
            EXPECT_EQ(log.find("cannot be opened"), std::string::npos) << log;
        },
        120);
}

// The process let through is the client daemon connected to the on-access daemon, named by
// its process id, not its program: the same program started by a user (here reading its
// settings from a folder of his with the test string in them) is held and refused.
TEST_F(OnAccessFileActionTest, AnotherProcessOfTheClientDaemonsProgramIsHeld)
{
    WithScanServer(
        [](const TempRoot& root, ScanTest::ScanServer& server) {
            const std::string users = UsersFolder(root);
            const std::string usersRoot = users + "/root";
            for (const char* part : {"/etc", "/etc/veltra"}) {
                fs::create_directories(usersRoot + part);
                ASSERT_EQ(::chown((usersRoot + part).c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(::chown(usersRoot.c_str(), 65534, 65534), 0);
            const std::string settings =
                UsersFile(usersRoot + "/etc/veltra/avclient.properties", "x = " + VeltraTesting::EicarString() + "\n");

            EsDaemon onAccess(root, SwitchedByTheClientDaemon());
            ASSERT_TRUE(onAccess.Start()) << onAccess.Errors();
            DaemonTest::Daemon client(root);
            ASSERT_TRUE(client.Start());
            const ClientDaemonCommands commands(client.SocketPath());
            ASSERT_TRUE(commands.WaitForStatus("3")) << commands.Config() << onAccess.Log();

            // The user's process ends by itself: only root runs the daemon.
            auto usersDaemon = StartThrough({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env",
                                             "VELTRA_ROOT=" + usersRoot},
                                            ClientDaemonProgram(), {}, root("/users.out"), root("/users.err"));
            EXPECT_EQ(usersDaemon->wait(Poco::Timespan(60, 0)), 0) << ReadFile(root("/users.err"));
            EXPECT_TRUE(Eventually([&] { return StoredReports(root) == std::vector<VeltraTesting::SqlRow>{{settings}}; }))
                << ReadFile(root(DaemonTest::LogFile)) << onAccess.Log();

            EXPECT_EQ(client.Terminate(), 0);
            EXPECT_EQ(onAccess.Stop(), 0);
            EXPECT_EQ(server.Stop(), 0);
        },
        120);
}

// A name that is no UTF-8 and nearly as long as a path may be: its shown form, four times
// as long, is stored once, cut to the bound of a stored path with a mark, with the state
// and the detection's name; the quarantine takes the file itself, by its real name.
TEST_F(OnAccessFileActionTest, ADetectionInALongNameThatIsNoTextIsStoredOnceAndBounded)
{
    WithScanServer(
        [](const TempRoot& root, ScanTest::ScanServer& server) {
            std::string path = UsersFolder(root);
            const std::string shownStart = path + "/" + std::string(8, '\xff');
            // Folders of up to 250 bytes that are no UTF-8, down to a file whose path has
            // PATH_MAX - 16 bytes (no name is longer than 255 bytes).
            const std::size_t length = PATH_MAX - 16;
            while (length - path.size() > 256) {
                path += "/" + std::string(std::min<std::size_t>(250, length - path.size() - 1 - 10), '\xff');
                fs::create_directory(path);
                ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
            }
            path += "/" + std::string(length - path.size() - 1 - 4, '\xfe') + ".com";
            ASSERT_EQ(path.size(), length);
            UsersFile(path, VeltraTesting::EicarString());
            std::string expectedStart;
            for (char c : shownStart)
                expectedStart += static_cast<unsigned char>(c) == 0xff ? std::string("\\xff") : std::string(1, c);

            EsDaemon onAccess(root, SwitchedByTheClientDaemon());
            ASSERT_TRUE(onAccess.Start()) << onAccess.Errors();
            DaemonTest::Daemon client(root);
            ASSERT_TRUE(client.Start());
            const ClientDaemonCommands commands(client.SocketPath());
            commands.OnAccessProfile(R"("FileAction":"3")");
            ASSERT_TRUE(commands.WaitForStatus("3")) << commands.Config() << onAccess.Log();

            OpenerProcess nobody(65534);
            EXPECT_EQ(OpenAs(nobody, path), EPERM);
            std::vector<VeltraTesting::SqlRow> rows;
            EXPECT_TRUE(Eventually([&] { return !(rows = Rows(root)).empty() && rows[0][1] != "2"; }))
                << ReadFile(root(DaemonTest::LogFile)) << onAccess.Log();
            EXPECT_FALSE(fs::exists(path)) << "the file itself went into the quarantine";

            EXPECT_EQ(client.Terminate(), 0);
            EXPECT_EQ(onAccess.Stop(), 0);
            EXPECT_EQ(server.Stop(), 0);
            rows = Rows(root);
            ASSERT_EQ(rows.size(), 1u) << "stored once";
            const std::string name = rows[0][0].value_or("");
            EXPECT_LE(name.size(), 4096u);
            EXPECT_EQ(name.compare(0, expectedStart.size(), expectedStart), 0) << name;
            EXPECT_NE(name.find("bytes cut]"), std::string::npos) << name;
            EXPECT_EQ(rows[0][1], "6");
            EXPECT_EQ(rows[0][2], "EICAR-Test-File");
            EXPECT_TRUE(fs::is_regular_file(rows[0][3].value_or(""))) << "the quarantine holds the file";
        },
        120);
}
