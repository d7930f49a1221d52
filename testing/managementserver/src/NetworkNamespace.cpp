/*
 * Runs the current gtest test a second time inside its own network namespace and, in that second
 * run, builds the interfaces the test uses. Enter is called in both processes. The outer one
 * probes whether unshare works, starts its own binary again with a filter for this one test, and
 * turns the exit code into an outcome. The inner one finds the variable set and creates the
 * interfaces with ip. That variable alone tells the two runs apart, so it has to reach the child
 * process.
 */
#include "testing/NetworkNamespace.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace VeltraTesting {

const std::string NetworkNamespace::En0Address = "10.231.0.1";
const std::string NetworkNamespace::En0Address6 = "fd00:231::1";
const std::string NetworkNamespace::PeerAddress = "10.231.0.2";
const std::string NetworkNamespace::Variable = "VELTRA_TEST_NETWORK_NAMESPACE";

namespace {

struct Run {
    int exitCode = -1;
    std::string output;
};

// Runs a command found on PATH with its output (both streams) collected; -1 when it
// cannot be started.
Run Execute(const std::string& command, const std::vector<std::string>& arguments,
            const Poco::Process::Env& environment = {})
{
    Run run;
    try {
        Poco::Pipe output;
        Poco::ProcessHandle process =
            Poco::Process::launch(command, arguments, std::string(), nullptr, &output, &output, environment);
        Poco::PipeInputStream in(output);
        // The pipe is read to its end before the wait; a child that writes more than the pipe
        // holds would otherwise block and never exit.
        Poco::StreamCopier::copyToString(in, run.output);
        run.exitCode = process.wait();
    } catch (const Poco::Exception& e) {
        run.output = e.displayText();
    }
    return run;
}

std::string CurrentTest()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

std::string SelfPath()
{
    char buffer[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

bool NetworkNamespace::Inside()
{
    const char* value = std::getenv(Variable.c_str());
    return value && std::string(value) == "1";
}

NetworkNamespace::Outcome NetworkNamespace::Enter()
{
    if (Inside()) {
        // The order matters: the veth pair must exist before its ends get addresses. nodad skips
        // duplicate address detection, so the IPv6 address is usable at once.
        const std::vector<std::vector<std::string>> steps = {
            {"link", "set", "lo", "up"},
            {"link", "add", "en0", "type", "veth", "peer", "name", "peer0"},
            {"addr", "add", En0Address + "/24", "dev", "en0"},
            {"-6", "addr", "add", En0Address6 + "/64", "dev", "en0", "nodad"},
            {"addr", "add", PeerAddress + "/24", "dev", "peer0"},
            {"link", "set", "en0", "up"},
            {"link", "set", "peer0", "up"},
        };
        for (const auto& step : steps) {
            const Run run = Execute("ip", step);
            if (run.exitCode != 0)
                return {Outcome::Failed, "ip " + step.front() + " ... failed: " + run.output};
        }
        return {Outcome::Inside, {}};
    }

    // This tests both the right to create a namespace and the presence of the ip tool. A failure
    // here gives Unavailable, not Failed.
    const Run probe = Execute("unshare", {"-n", "ip", "link", "show", "lo"});
    if (probe.exitCode != 0)
        return {Outcome::Unavailable, "`unshare -n ip link show lo` failed: " + probe.output};
    const std::string self = SelfPath();
    if (self.empty())
        return {Outcome::Unavailable, "the test binary's path is unknown"};

    Poco::Process::Env environment;
    environment[Variable] = "1";
    const Run inner = Execute("unshare", {"-n", self, "--gtest_filter=" + CurrentTest(), "--gtest_color=no"},
                              environment);
    if (inner.exitCode == 0)
        return {Outcome::Passed, {}};
    return {Outcome::Failed, "the run in its own network namespace failed (" + std::to_string(inner.exitCode) +
                                 "):\n" + inner.output};
}

} // namespace VeltraTesting
