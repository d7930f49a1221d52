// The real vlavclientd with its log folder on a small file system that fills up while
// reports come in and is freed again: no report is lost, the daemon keeps answering, the
// log says how many lines it could not write, and SIGTERM ends it with 0.
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientdtest/Eventually.h"

#include "testing/SmallDisk.h"
#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>

namespace {

using DaemonTest::DetectionLine;

using DaemonTest::Daemon;
using DaemonTest::Eventually;
using DaemonTest::Request;

TEST(ClientDaemonOnAFullLogDisk, StoresEveryReportAndKeepsAnsweringWhileTheLogCannotBeWritten)
{
    VeltraTesting::TempRoot root;
    DaemonTest::WriteLoggingConfig(root);
    std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app) << "ReportIntervalSeconds = 1\n";
    VeltraTesting::SmallDisk disk(root("/var/log/veltra"), "256k");
    if (!disk.Unavailable().empty())
        GTEST_SKIP() << disk.Unavailable();
    const std::string db = root("/usr/local/share/ScanReport.db");
    const auto stored = [&] { return VeltraTesting::SqlValueOf(db, "SELECT count(*) FROM ScanReport"); };
    Daemon daemon(root);
    ASSERT_TRUE(daemon.Start());
    const auto report = [&](const std::string& profile) {
        // Long names make long log lines; the files do not exist (no file action follows).
        const std::string path = root("/" + std::string(200, 'n') + "-" + profile);
        EXPECT_FALSE(Request(daemon.SocketPath(), "REPORT\n" + profile + "\t" + path + "\t" + DetectionLine(path)));
    };
    report("SOD-before");
    ASSERT_TRUE(Eventually([&] { return stored() == "1"; }));

    ASSERT_TRUE(disk.Fill());
    constexpr int WhileFull = 100;
    for (int i = 0; i < WhileFull; ++i) {
        report("SOD-full-" + std::to_string(i));
        if (i % 10 == 0) {
            EXPECT_EQ(Request(daemon.SocketPath(), "GETLOGLEVEL\n").value_or("no reply"), "information") << i;
        }
    }
    EXPECT_TRUE(Eventually([&] { return stored() == std::to_string(1 + WhileFull); })) << stored();
    const std::string whileFull = DaemonTest::ReadLog(root);

    disk.Free();
    report("SOD-after");
    EXPECT_TRUE(Eventually([&] { return stored() == std::to_string(2 + WhileFull); })) << stored();
    // The first line written again (no sooner than a second after the last failure) says
    // how many were lost; the lines before the disk filled are still there.
    EXPECT_TRUE(Eventually([&] {
        if (DaemonTest::ReadLog(root).find("log lines could not be written and were dropped") != std::string::npos)
            return true;
        Request(daemon.SocketPath(), "GETLOGLEVEL\n"); // each request logs a line
        return false;
    })) << DaemonTest::ReadLog(root).size();
    EXPECT_EQ(DaemonTest::ReadLog(root).compare(0, whileFull.size(), whileFull), 0);
    EXPECT_EQ(daemon.Terminate(), 0);
    if (::testing::Test::HasFailure()) {
        const std::string log = DaemonTest::ReadLog(root);
        std::cout << "daemon log (its end):\n" << log.substr(log.size() > 10000 ? log.size() - 10000 : 0) << std::endl;
    }
}

} // namespace
