// Reloading an engine through a scripted scan server: stop, start, and the running-engines
// check when the engine could not be stopped.
#include "vlavupdate/QORUpdate.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "testing/TestScanServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Answer = VeltraTesting::TestScanServer::Answer;

// One scripted answer of the scan server, used up by one request. With Answer::Close the table
// leaves the reply empty.
struct Step {
    Answer answer;
    std::string reply;
};

// One run of EngineRestart: the answers the server gives in order, then the return value, the
// requests it must have received in that order, and the log text to look for.
struct Case {
    const char* title;
    std::string engine;
    std::vector<Step> steps;
    int result;
    std::vector<std::string> requests;
    std::string logged; // part of an error line
};

TEST(EngineRestart, StopStartAndTheRunningEnginesCheck)
{
    // The results fall into three groups: 0 when the engine is loaded or still running, 1 when the
    // server answered but the engine is neither, -1 when an answer is missing or empty. A refused
    // stop leads to "engines" instead of "start", and the engine name is searched in that reply:
    // "MyEngineA2" contains "EngineA" and gives 0, "EngineB" does not and gives 1.
    const std::vector<Case> cases = {
        {"reloaded",
         "EngineA",
         {{Answer::Reply, "OK\nEngine(s) unloaded.\n"}, {Answer::Reply, "OK\nEngine(s) loaded and initialized.\n"}},
         0,
         {"stop:EngineA", "start:EngineA"},
         ""},
        {"start refused",
         "EngineB",
         {{Answer::Reply, "OK\nEngine(s) unloaded.\n"}, {Answer::Reply, "ERROR\nWhile initializing engines!\n"}},
         1,
         {"stop:EngineB", "start:EngineB"},
         "Failed to restart scan engine EngineB. Scan server responded: ERROR\nWhile initializing engines!\n"},
        {"start unanswered",
         "EngineB",
         {{Answer::Reply, "OK\nEngine(s) unloaded.\n"}, {Answer::Close, ""}},
         -1,
         {"stop:EngineB", "start:EngineB"},
         "No response received from scan server on restart command for engine EngineB."},
        {"not stopped but still running",
         "EngineA",
         {{Answer::Reply, "ERROR\nEngine(s) can not be unloaded.\n"}, {Answer::Reply, "EngineA\nEngineB\n"}},
         0,
         {"stop:EngineA", "engines"},
         ""},
        {"running check is a plain substring search",
         "EngineA",
         {{Answer::Reply, "ERROR\nEngine(s) can not be unloaded.\n"}, {Answer::Reply, "MyEngineA2\n"}},
         0,
         {"stop:EngineA", "engines"},
         ""},
        {"not stopped and not running",
         "EngineA",
         {{Answer::Reply, "ERROR\nEngine(s) can not be unloaded.\n"}, {Answer::Reply, "EngineB\n"}},
         1,
         {"stop:EngineA", "engines"},
         ""},
        {"not stopped and no engine at all",
         "EngineA",
         {{Answer::Reply, "ERROR\nEngine(s) can not be unloaded.\n"}, {Answer::Reply, ""}},
         -1,
         {"stop:EngineA", "engines"},
         "No running engine(s) returned by scan server."},
        {"stop unanswered", "EngineA", {{Answer::Close, ""}}, -1, {"stop:EngineA"},
         "No response received from scan server on stop command for engine EngineA."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case gets its own folder and socket, so no scripted answer or recorded request
        // carries over to the next one.
        VeltraTesting::TempDir dir;
        VeltraTesting::TestScanServer scanServer(dir / "avsock");
        for (const Step& step : c.steps)
            scanServer.script(step.answer, step.reply);
        // The application framework gives every logger its console channel when the tool
        // is made: the capture comes after.
        QORUpdate tool;
        VeltraTesting::LogCapture log("qorupdate");
        tool.setScanServer(scanServer.path(), Poco::Timespan(0));
        EXPECT_EQ(tool.EngineRestart(c.engine, false), c.result);
        std::vector<std::string> requests;
        for (const auto& exchange : scanServer.exchanges(c.requests.size()))
            requests.push_back(exchange.request);
        // Compares order as well as content: the stop request has to come before the start or the
        // engines check.
        EXPECT_EQ(requests, c.requests);
        // An empty text means the log is not checked for this case, not that nothing may be
        // logged.
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.contains(c.logged, Poco::Message::PRIO_ERROR)) << testing::PrintToString(log.texts());
        }
    }
}

// Without a server the result matches the "stop unanswered" case above: -1 and the same message.
// The whole log is compared here, so a second message, such as one from a start attempted after
// the failed stop, would fail the test.
TEST(EngineRestart, NoScanServerIsNoAnswer)
{
    VeltraTesting::TempDir dir;
    QORUpdate tool;
    VeltraTesting::LogCapture log("qorupdate");
    // Nothing listens at this path: the folder is new and no TestScanServer is created in it.
    tool.setScanServer(dir / "avsock", Poco::Timespan(0));
    EXPECT_EQ(tool.EngineRestart("EngineA", true), -1);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"No response received from scan server on stop command for engine EngineA."});
}

} // namespace
