//
// Starts vlb2bclientd under a temporary installation root against the stand-in management
// server, whose every configuration answer is N empty repeated entries (default 16 Mi
// empty `servers`, "0a 00" each; `--modules`: empty `modules`, "1a 00"), 2 N bytes, within
// the agent's answer bound. The agent wakes every 500 ms, so a failed exchange is tried
// again at once. Over a window of W seconds (default 12) it reports:
//   (a) the configuration requests the server answered (about W / 0.5 when each is cheap),
//   (b) the agent's peak resident size (VmHWM) and processor time,
//   (c) how much its log grew,
// then sends SIGTERM and reports (d) the time until the agent ended (at most 120 s).
//
//   vlb2bclientd_answer_bench [--entries N] [--modules] [--window SECONDS]
#include "vlb2bclientdtest/AgentProcess.h"

#include "benchcommon/ProcessorTime.h"
#include "testing/ManagementServerScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <thread>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

// A line "Name:   value kB" of /proc/<pid>/status, in KiB; 0 when absent.
long StatusKiB(pid_t pid, const std::string& name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, name.size() + 1, name + ":") == 0)
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    }
    return 0;
}

long long FileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    long entries = 16L * 1024 * 1024;
    bool modules = false;
    int window = 12;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--entries" && i + 1 < argc)
            entries = std::atol(argv[++i]);
        else if (a == "--modules")
            modules = true;
        else if (a == "--window" && i + 1 < argc)
            window = std::atoi(argv[++i]);
        else {
            std::cerr << "usage: " << argv[0] << " [--entries N] [--modules] [--window SECONDS]\n";
            return 64;
        }
    }
    if (::geteuid() != 0) {
        std::cerr << "the agent runs as root only\n";
        return 77;
    }

    VeltraTesting::TestCA ca;
    VeltraTesting::TempRoot root;
    VeltraTesting::TestHttpsServer server(ca);
    VeltraTesting::ManagementServerScenario hqs(server);
    std::string answer;
    answer.reserve(static_cast<std::size_t>(entries) * 2);
    for (long i = 0; i < entries; ++i)
        answer.append(modules ? "\x1a\x00" : "\x0a\x00", 2);
    hqs.setConfigAnswerBytes(answer);
    AgentTest::WriteConfig(root, "SyncWakeMilliSeconds = 500\nRelayCycleMilliSeconds = 1000\n");
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = localhost:" + std::to_string(server.port()) + "\n");

    AgentTest::Agent agent(root, ca.environment());
    if (!agent.Start()) {
        std::cerr << "the agent did not start\n";
        return 70;
    }
    const auto started = Clock::now();
    const pid_t pid = agent.Pid();
    // The window starts with the first configuration request.
    while (server.countTo(VeltraTesting::ManagementServerScenario::ConfigPath) == 0 &&
           Clock::now() - started < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto from = Clock::now();
    const double cpuBefore = VeltraBench::ProcessorSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(window));
    const std::size_t requests = server.countTo(VeltraTesting::ManagementServerScenario::ConfigPath);
    const double cpu = VeltraBench::ProcessorSeconds(pid) - cpuBefore;
    const long peak = StatusKiB(pid, "VmHWM");
    const long resident = StatusKiB(pid, "VmRSS");
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    const long long log = FileSize(root(AgentTest::LogFile)) + FileSize(root(AgentTest::OutputFile));

    // Not Agent::Terminate, whose patience is the agent's promise: how long it really takes.
    const auto signalled = Clock::now();
    ::kill(pid, SIGTERM);
    const int status = agent.WaitForExit(std::chrono::seconds(120));
    const double ended = std::chrono::duration<double>(Clock::now() - signalled).count();

    std::cout << std::fixed << std::setprecision(2);
    std::cout << "answer: " << entries << " empty " << (modules ? "modules" : "servers") << " entries, "
              << answer.size() << " bytes\n";
    std::cout << "configuration requests answered in " << seconds << " s: " << requests << "\n";
    std::cout << "agent peak resident size: " << peak << " KiB (now " << resident << " KiB)\n";
    std::cout << "agent processor time in the window: " << cpu << " s\n";
    std::cout << "log written: " << log << " bytes\n";
    std::cout << "SIGTERM: ended after " << ended << " s, exit status " << status << "\n";
    return 0;
}
