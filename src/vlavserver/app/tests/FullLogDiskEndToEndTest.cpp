// The real vlavserver logging every scan into a folder on a small file system that fills
// up under load and is freed again: every scan is answered with its right verdict, the
// log says how many lines it could not write, and SIGTERM ends the server with 0.
#include "DemoRoot.h"
#include "ServerProcess.h"

#include "testing/Eventually.h"
#include "testing/SmallDisk.h"
#include "testing/TempRoot.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlsocket/Socket.h"
#include "vlutil/SystemPath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

constexpr int Clients = 4;
constexpr int ScansPerClient = 150;
constexpr auto Patience = std::chrono::seconds(30);

// Scans from `Clients` threads at once; the number of scans answered wrongly or not at all.
int WrongOrMissingVerdicts(const std::string& socket, const std::string& clean, const std::string& infected)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c) {
        clients.emplace_back([&] {
            VELTRA::AVClientSocket client(socket, Poco::Timespan(0, 1000));
            for (int i = 0; i < ScansPerClient; ++i) {
                const bool detection = i % 2 == 1;
                auto result = client.scan(detection ? infected : clean);
                const auto expected = detection ? VELTRA::ObjectContainer::ScanResult::INFECTED
                                                : VELTRA::ObjectContainer::ScanResult::OK;
                if (!result || result->state() != expected)
                    ++wrong;
            }
        });
    }
    for (auto& client : clients)
        client.join();
    return wrong;
}

TEST(ScanServerOnAFullLogDisk, AnswersEveryScanWhileTheLogCannotBeWrittenAndAfterwards)
{
    VeltraTesting::TempRoot root;
    const std::string log = root("/var/log/veltra/vlavserver.log");
    VeltraDemo::PrepareRoot(root.path(), VeltraDemo::BuiltEngines(),
                            "logging.loggers.root.channel = file\n"
                            "logging.loggers.root.level = information\n"
                            "logging.channels.file.class = FileChannel\n"
                            "logging.channels.file.path = " +
                                log + "\n");
    VeltraTesting::SmallDisk disk(root("/var/log/veltra"), "256k");
    if (!disk.Unavailable().empty())
        GTEST_SKIP() << disk.Unavailable();
    const std::string clean = root("/data/clean.txt");
    const std::string infected = root("/data/eicar.com");
    std::filesystem::create_directories(root("/data"));
    std::ofstream(clean) << "nothing to see here\n";
    std::ofstream(infected) << VeltraTesting::EicarString();

    const std::string socket = Veltra::SystemPath("/var/run/veltra/avsock");
    ChildProcess server(VLAVSERVER_PROGRAM, {}, root("/server.out"), root("/server.err"));
    const VeltraTesting::Deadline deadline(std::chrono::seconds(30));
    const auto accepting = [&] {
        VELTRA::Socket probe;
        return std::filesystem::exists(socket) && probe.Connect(socket) == 0;
    };
    while (!accepting()) {
        ASSERT_TRUE(server.running()) << ReadFile(root("/server.err"));
        ASSERT_FALSE(deadline.Passed()) << "the server did not open its socket";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(WrongOrMissingVerdicts(socket, clean, infected), 0);
    ASSERT_NE(ReadFile(log).find("Scanning '" + infected + "'"), std::string::npos) << "it logs every scan";

    ASSERT_TRUE(disk.Fill());
    EXPECT_EQ(WrongOrMissingVerdicts(socket, clean, infected), 0) << "while the log cannot be written";

    disk.Free();
    EXPECT_EQ(WrongOrMissingVerdicts(socket, clean, infected), 0) << "once there is room again";
    // The first line written again (a second after the last failure at the soonest) says
    // how many were lost.
    const auto until = std::chrono::steady_clock::now() + Patience;
    while (ReadFile(log).find("log lines could not be written and were dropped") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        VELTRA::AVClientSocket(socket, Poco::Timespan(0, 1000)).scan(clean); // each scan logs a line
    EXPECT_NE(ReadFile(log).find("log lines could not be written and were dropped"), std::string::npos);
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(), 0) << ReadFile(root("/server.err"));
}

} // namespace
