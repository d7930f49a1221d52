#pragma once
// What the end-to-end tests of the on-access daemon with the real client daemon share: the
// start each of them makes (WithScanServer), the client daemon's command socket as its
// clients use it, and the report rows it stores.
#include "testing/Eventually.h"
#include "testing/PrivateTmpfs.h"
#include "testing/SqliteProbe.h"
#include "vlesclientdtest/OnAccess.h"
#include "testing/TempRoot.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavcommon/FastBase64.h"
#include "vlavscantest/ScanServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace OnAccessTest {

// Waits (bounded) for another process to reach a state: nothing to be woken by. Looked at
// every 10 ms: some tests take a new file at each look.
inline bool Eventually(const std::function<bool()>& reached)
{
    return VeltraTesting::Eventually(reached, std::chrono::seconds(30), std::chrono::milliseconds(10));
}

// The client daemon's command socket as its clients use it.
class ClientDaemonCommands {
public:
    explicit ClientDaemonCommands(std::string socket) : m_socket(std::move(socket)) {}
    std::string Config() const
    {
        auto reply = DaemonTest::Request(m_socket, "GETCONFIG\n");
        return reply ? VELTRA::FastBase64::Decode(*reply) : std::string();
    }
    // The user's switch of on-access protection, as the GUI sends it.
    void Monitor(const std::string& enable) const
    {
        const std::string c = "==VELTRA=COMBINATEDSETTING=VELTRA==";
        DaemonTest::Request(m_socket, "CONFIG\n" + VELTRA::FastBase64::Encode("{}" + c + "{}" + c + "{\"Enable\":\"" +
                                                                             enable + "\"}"));
    }
    // Members of the on-access scan profile, as the GUI sends them (`members`: JSON
    // members without braces, such as "FileAction":"3").
    void OnAccessProfile(const std::string& members) const
    {
        DaemonTest::Request(m_socket,
                            "SOACONFIG\n" + VELTRA::FastBase64::Encode(R"({"ProfileID":"SOA",)" + members + "}"));
    }
    // The on-access scan profile's exclusion paths, as the GUI sends them.
    void ExcludePaths(const std::string& paths) const { OnAccessProfile(R"("ExcludePaths":")" + paths + R"(")"); }
    // Waits until the client daemon records this state of the on-access daemon.
    bool WaitForStatus(const std::string& value) const
    {
        return Eventually([&] { return Config().find("\"Status\":\"" + value + "\"") != std::string::npos; });
    }

private:
    std::string m_socket;
};

// The file names of the stored reports.
inline std::vector<VeltraTesting::SqlRow> StoredReports(const VeltraTesting::TempRoot& root)
{
    return VeltraTesting::SqlQuery(root("/usr/local/share/ScanReport.db"), "SELECT FileName FROM ScanReport").rows;
}

// An on-access daemon whose user's switch is off: the client daemon's switch decides.
inline DaemonSettings SwitchedByTheClientDaemon()
{
    DaemonSettings settings;
    settings.userEnabled = false;
    return settings;
}

inline void WriteClientDaemonSettings(const VeltraTesting::TempRoot& root)
{
    DaemonTest::WriteLoggingConfig(root);
    // Reports are stored every second, so that the tests wait little.
    root.writeFile("/etc/veltra/avclient.properties",
                   root.readFile("/etc/veltra/avclient.properties") + "ReportIntervalSeconds = 1\n");
}

// Where the scan server logs when a test has it log to a file (ScanServerLogging::ToFile).
inline std::string ScanServerLog(const VeltraTesting::TempRoot& root)
{
    return root("/var/log/veltra/vlavserver.log");
}

enum class ScanServerLogging { Default, ToFile };

// Runs `body` as each test of the three daemons begins: in a private tmpfs (given
// `timeoutSeconds`), an installation root on it, the scan server running there (logging at
// information level to ScanServerLog when asked) and the client daemon's settings written.
// `body` starts the other two daemons and stops all three itself.
inline void WithScanServer(const std::function<void(const VeltraTesting::TempRoot&, ScanTest::ScanServer&)>& body,
                           int timeoutSeconds, ScanServerLogging logging = ScanServerLogging::Default)
{
    VeltraTesting::RunInPrivateTmpfs(
        [&](const std::string& folder) {
            InstallRootOnTmpfs(folder);
            VeltraTesting::TempRoot root;
            const std::string settings = logging == ScanServerLogging::ToFile
                                             ? "logging.loggers.root.channel = file\n"
                                               "logging.loggers.root.level = information\n"
                                               "logging.channels.file.class = FileChannel\n"
                                               "logging.channels.file.path = " +
                                                   ScanServerLog(root) + "\n"
                                             : std::string();
            ScanTest::ScanServer server(root, settings);
            ASSERT_TRUE(server.Start()) << server.Errors();
            WriteClientDaemonSettings(root);
            body(root, server);
        },
        timeoutSeconds);
}

} // namespace OnAccessTest
