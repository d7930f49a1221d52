#include "vlavcommon/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <thread>

#include <pthread.h>

namespace {

using VELTRA::ChildProcess;
using Ending = ChildProcess::Ending;

// Generous enough for a loaded machine; reached only by the runs the tests end on purpose.
const Poco::Timespan Long(30, 0);
// Long enough for a shell to start and set up its trap also on a busy machine: a limit that
// ends the run before that tests nothing but the machine's load.
const Poco::Timespan Short(2, 0);

ChildProcess::Result Shell(const std::string& script, ChildProcess& child,
                           const std::map<std::string, std::string>& environment = {})
{
    return child.Run("/bin/sh", {"-c", script}, environment);
}

ChildProcess::Result Shell(const std::string& script, Poco::Timespan runLimit = Long,
                           Poco::Timespan grace = Long, std::size_t outputLimit = ChildProcess::DefaultOutputLimit)
{
    ChildProcess child({runLimit, grace, outputLimit});
    return Shell(script, child);
}

TEST(ChildProcess, CollectsTheOutputAndTheExitStatus)
{
    const auto result = Shell("printf 'first\\nlast'; exit 3");
    EXPECT_EQ(result.ending, Ending::Exited);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "first\nlast");
    EXPECT_FALSE(result.outputCut);
    EXPECT_EQ(result.describe(), "exit status 3");
}

TEST(ChildProcess, AddsTheGivenVariablesToTheEnvironment)
{
    ::setenv("CHILDPROCESS_TEST_KEPT", "kept", 1);
    ::setenv("CHILDPROCESS_TEST_REPLACED", "old", 1);
    ChildProcess child({Long, Long});
    const auto result = Shell("printf '%s %s %s' \"$CHILDPROCESS_TEST_KEPT\" \"$CHILDPROCESS_TEST_REPLACED\" "
                              "\"$CHILDPROCESS_TEST_ADDED\"",
                              child, {{"CHILDPROCESS_TEST_REPLACED", "new"}, {"CHILDPROCESS_TEST_ADDED", "added"}});
    ::unsetenv("CHILDPROCESS_TEST_KEPT");
    ::unsetenv("CHILDPROCESS_TEST_REPLACED");
    EXPECT_EQ(result.output, "kept new added");
    EXPECT_EQ(std::getenv("CHILDPROCESS_TEST_ADDED"), nullptr) << "the caller's environment stays as it was";
}

TEST(ChildProcess, DrainsMoreOutputThanAPipeHoldsAndKeepsItsEnd)
{
    // 4 MiB, far more than a pipe buffers: a runner that read only at the end would hang.
    const auto result = Shell("head -c 4194304 /dev/zero; printf 'tail'", Long, Long, 1000);
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_TRUE(result.outputCut);
    ASSERT_EQ(result.output.size(), 1000u);
    EXPECT_EQ(result.output.substr(996), "tail");
}

TEST(ChildProcess, AProgramThatCannotStartIsReportedSo)
{
    ChildProcess child({Long, Long});
    const auto result = child.Run("/nonexistent/program", {});
    EXPECT_EQ(result.ending, Ending::NotStarted);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(child.RunningPid(), 0);
}

struct LimitCase {
    const char* name;
    const char* script;
    int exitCode;    // -1: ended by a signal
    int signal;
    const char* output;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class ChildProcessLimit : public ::testing::TestWithParam<LimitCase> {};

// A run past its limit is ended and reported as timed out, never as success, whatever
// the program does on SIGTERM.
TEST_P(ChildProcessLimit, ARunPastItsLimitIsEnded)
{
    const LimitCase& c = GetParam();
    const auto started = std::chrono::steady_clock::now();
    const auto result = Shell(c.script, Short, Short);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(result.ending, Ending::TimedOut);
    if (c.exitCode >= 0)
        EXPECT_EQ(result.exitCode, c.exitCode);
    else
        EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.output, c.output);
    EXPECT_NE(result.describe().find("time limit"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildProcessLimit,
    ::testing::Values(
        LimitCase{"EndsOnSigterm", "printf started; exec sleep 30", -1, SIGTERM, "started"},
        LimitCase{"FinishesItsWorkOnSigterm",
                  "trap 'printf rolled-back; exit 143' TERM; while :; do sleep 0.05; done", 143, 0, "rolled-back"},
        LimitCase{"IgnoresSigtermAndIsKilled", "trap '' TERM; sleep 30; printf never", -1, SIGKILL, ""},
        // The copy that took over the output hangs after its starter has ended.
        LimitCase{"ACopyThatTookOverIsEndedToo", "(sleep 30; printf never) & printf handed-over; exit 0", 0, 0,
                  "handed-over"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcess, ReadsTheOutputOfACopyThatTookOverToItsEnd)
{
    const auto result = Shell("(sleep 0.2; printf 'result of the copy') & printf 'first '; exit 0");
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.output, "first result of the copy");
}

TEST(ChildProcess, TerminateEndsTheRunningProgram)
{
    ChildProcess child({Long, Long});
    EXPECT_FALSE(child.Terminate()) << "nothing runs yet";
    auto run = std::async(std::launch::async, [&] { return Shell("exec sleep 30", child); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (child.RunningPid() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(child.Terminate());
    const auto result = run.get();
    EXPECT_EQ(result.ending, Ending::Signalled);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(child.RunningPid(), 0);
}

// What the program says reaches the caller while it runs (a program that reports its
// progress is heard at once), and a signal of the caller's choosing reaches it.
TEST(ChildProcess, TheOutputIsHeardWhileTheProgramRunsAndASignalReachesIt)
{
    ChildProcess child({Long, Long});
    EXPECT_FALSE(child.Signal(SIGUSR1)) << "nothing runs yet";
    std::string heard;
    const auto result = child.Run("/bin/sh", {"-c", "trap 'echo stopped; exit 7' USR1; echo waiting; "
                                                   "while :; do sleep 0.05; done"},
                                  {}, [&](const char* data, std::size_t size) {
                                      heard.append(data, size);
                                      if (heard == "waiting\n") {
                                          EXPECT_TRUE(child.Signal(SIGUSR1));
                                      }
                                  });
    EXPECT_TRUE(result.exitedWith(7)) << result.describe();
    EXPECT_EQ(heard, "waiting\nstopped\n");
    EXPECT_EQ(result.output, heard);
}

TEST(ChildProcess, AfterCloseNothingStarts)
{
    ChildProcess child({Long, Long});
    child.Close();
    const auto result = Shell("printf ran", child);
    EXPECT_EQ(result.ending, Ending::NotStarted);
    EXPECT_EQ(result.output, "");

    ChildProcess stopped({Long, Long});
    auto stop = std::make_shared<VELTRA::AbortSignal>();
    stop->raise();
    stopped.SetStopSignal(stop);
    EXPECT_EQ(Shell("printf ran", stopped).ending, Ending::NotStarted);
}

struct StopCase {
    const char* name;
    bool bySignal; // the owner's stop signal, else Close
    const char* script; // says "ready" once its trap is set
    int exitCode;       // -1: ended by a signal
    int signal;
    const char* output;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ChildProcessStop : public ::testing::TestWithParam<StopCase> {};

// The owner's stop ends a run in progress within the stop's short grace, however long
// the limit and its grace are: SIGTERM at once, SIGKILL for a program that stays. The run
// is reported as stopped, never as success, and nothing starts after it.
TEST_P(ChildProcessStop, EndsTheRunWithinTheStopsGrace)
{
    const StopCase& c = GetParam();
    ChildProcess child({Long, Long, ChildProcess::DefaultOutputLimit, Short});
    auto stop = std::make_shared<VELTRA::AbortSignal>();
    child.SetStopSignal(stop);
    std::string heard;
    const auto started = std::chrono::steady_clock::now();
    const auto result = child.Run("/bin/sh", {"-c", c.script}, {}, [&](const char* data, std::size_t size) {
        heard.append(data, size);
        if (heard.rfind("ready", 0) == 0 && heard.size() == 5) {
            if (c.bySignal)
                stop->raise();
            else
                child.Close();
        }
    });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "the limit's grace ended it";
    EXPECT_EQ(result.ending, Ending::Stopped) << result.describe();
    if (c.exitCode >= 0)
        EXPECT_EQ(result.exitCode, c.exitCode);
    else
        EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.output, c.output);
    EXPECT_NE(result.describe().find("ended as its owner stops"), std::string::npos);
    EXPECT_EQ(Shell("printf ran", child).ending, Ending::NotStarted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildProcessStop,
    ::testing::Values(
        StopCase{"CloseEndsAProgramThatEndsOnSigterm", false, "printf ready; exec sleep 30", -1, SIGTERM, "ready"},
        StopCase{"CloseKillsOneThatStays", false, "trap '' TERM; printf ready; sleep 30; printf never", -1, SIGKILL,
                 "ready"},
        StopCase{"TheStopSignalLetsOneFinishItsWork",
                 true, "trap 'printf \" rolled-back\"; exit 143' TERM; printf ready; while :; do sleep 0.05; done",
                 143, 0, "ready rolled-back"},
        StopCase{"TheStopSignalKillsOneThatStays", true, "trap '' TERM; printf ready; sleep 30; printf never", -1,
                 SIGKILL, "ready"}),
    [](const auto& info) { return std::string(info.param.name); });

// A daemon waits for SIGTERM with the signal blocked in every thread and may ignore
// others; its children start with nothing blocked or ignored, in a group of their own.
TEST(ChildProcess, TheProgramStartsWithNoSignalBlockedOrIgnoredInItsOwnGroup)
{
    sigset_t term, previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &previous), 0);
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, &old);

    const auto result = Shell("grep -E '^Sig(Blk|Ign)' /proc/$$/status | tr -d ' \\t'; "
                              "test \"$(ps -o pgid= -p $$ | tr -d ' ')\" = $$ && echo own-group");

    ::sigaction(SIGHUP, &old, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The standard signals 1 to 31 (the C library keeps two of its own above them).
    const auto standard = [&](const std::string& name) {
        const auto at = result.output.find(name + ":");
        return at == std::string::npos ? ~0ull : std::stoull(result.output.substr(at + name.size() + 1, 16), nullptr, 16) & 0x7FFFFFFFull;
    };
    EXPECT_EQ(standard("SigBlk"), 0u) << result.output;
    EXPECT_EQ(standard("SigIgn"), 0u) << result.output;
    EXPECT_NE(result.output.find("own-group"), std::string::npos) << result.output;
}

} // namespace
