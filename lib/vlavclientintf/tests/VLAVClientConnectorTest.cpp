/*
 * Runs the connector against a fake daemon on a socket in a temporary directory and checks both
 * the bytes sent and the result returned. A table covers the operations one by one: each opens a
 * connection, sends one framed message and closes again. The daemon is given one scripted exchange
 * per expected connection, and finish() hands back what it received on each. The remaining tests
 * cover framing, waiting for the close, empty payloads, exact confirmations, a missing daemon and
 * time-outs.
 */
#include "vlavclientintf/VLAVClientConnector.h"

#include "FakeDaemon.h"
#include "testing/TempRoot.h"
#include "vlavclientintf/SocketPaths.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

using VELTRA::VLAVClientConnector;
using VeltraSettingsTest::Exchange;
using VeltraSettingsTest::FakeDaemon;

namespace {

using Result = std::variant<std::string, bool>;

// One row of the table. Without a reply the daemon ends the connection unanswered. `expected`
// holds a string for calls that return the reply and a bool for those that report success, and the
// comparison also fails if the kind differs.
struct Operation {
    const char* name;
    std::function<Result(VLAVClientConnector&)> call;
    std::string sent;                 // the message's payload on the wire
    std::optional<std::string> reply; // what the daemon answers
    Result expected;
};

void PrintTo(const Operation& o, std::ostream* os) { *os << o.name; }

// #Op turns the method name into the test name, so the two cannot differ. The expected value is
// wrapped in std::string so that the variant surely holds a string.
#define QUERY(Op, Word) Operation{#Op, [](VLAVClientConnector& c) -> Result { return c.Op(); }, Word, "reply", std::string("reply")}
// Word "42" joins two literals at compile time, so Word must be a string literal and not a
// variable.
#define QUERY_WITH(Op, Word) Operation{#Op, [](VLAVClientConnector& c) -> Result { return c.Op("42"); }, Word "42", "reply", std::string("reply")}
// The daemon sends nothing back, yet true is expected: the result tells that the message was
// delivered, not that the daemon agreed with it.
#define NOTIFY(Op, Word) Operation{#Op, [](VLAVClientConnector& c) -> Result { return c.Op("abc"); }, Word "abc", std::nullopt, true}
// Here delivery is not enough; true depends on the reply "OK".
#define CONFIRM(Op, Word) Operation{#Op, [](VLAVClientConnector& c) -> Result { return c.Op("abc"); }, Word "abc", "OK", true}
#define TRIGGER(Op, Word) Operation{#Op, [](VLAVClientConnector& c) -> Result { return c.Op(); }, Word, std::nullopt, true}

// SendConfig and SyncConfig send the same command word and differ only in that the second returns
// the daemon's reply. A new connector method needs a row here to be covered, with the macro that
// matches its kind of result.
const Operation kOperations[] = {
    QUERY(GetConfig, "GETCONFIG\n"),
    QUERY(GetSOAConfig, "GETSOACONFIG\n"),
    QUERY(GetSODConfig, "GETSODCONFIG\n"),
    QUERY_WITH(GetReport, "GETREPORT\n"),
    QUERY(GetTask, "GETTASK\n"),
    QUERY(GetSigUpdateSetting, "GETSIGUPDATESETTING\n"),
    QUERY(GetPgmUpdateSetting, "GETPGMUPDATESETTING\n"),
    QUERY(GetHQSConfig, "GETHQSCONFIG\n"),
    QUERY(GetHQSSOAConfig, "GETHQSSOACONFIG\n"),
    QUERY(GetHQSTask, "GETHQSTASK\n"),
    NOTIFY(SendConfig, "CONFIG\n"),
    QUERY_WITH(SyncConfig, "CONFIG\n"),
    NOTIFY(SendHQSConfig, "HQSCONFIG\n"),
    NOTIFY(SendHQSSOAConfig, "HQSSOACONFIG\n"),
    NOTIFY(Report, "REPORT\n"),
    NOTIFY(FullReport, "FULLREPORT\n"),
    NOTIFY(SendHQSSigUpdateConfig, "HQSSIGUPDATESETTING\n"),
    NOTIFY(SendHQSSigUpdateStatus, "HQSSIGUPDATESTATUS\n"),
    NOTIFY(SendSigUpdateConfig, "SIGUPDATESETTING\n"),
    NOTIFY(SendPgmUpdateConfig, "PGMUPDATESETTING\n"),
    CONFIRM(SendSOAConfig, "SOACONFIG\n"),
    CONFIRM(SendSODConfig, "SODCONFIG\n"),
    QUERY(GetStatus, "GETSTATUS\n"),
    TRIGGER(SigUpdate, "SIGUPDATE\n"),
    TRIGGER(SigUpdateHQS, "SIGUPDATEHQS\n"),
    NOTIFY(JobTask, "JOBTASK\n"),
    NOTIFY(JobStart, "JOBSTART\n"),
    NOTIFY(JobDone, "JOBDONE\n"),
    NOTIFY(JobStatus, "JOBSTATUS\n"),
    NOTIFY(SendTotalFileCount, "TOTALFILECOUNT\n"),
    NOTIFY(SendScanFileCount, "SCANFILECOUNT\n"),
    QUERY(SystemInfo, "SYSTEMINFO\n"),
    NOTIFY(DeleteReport, "DELETEREPORT\n"),
    NOTIFY(ChangeHQS, "CHANGEHQS\n"),
    Operation{"SendLogLevel",
              [](VLAVClientConnector& c) -> Result {
                  // The method has two results, a bool and the level it writes through the
                  // reference. They are folded into one: the level on true, and false otherwise.
                  std::string level;
                  return c.SendLogLevel("Debug", level) ? Result(level) : Result(false);
              },
              "LOGLEVEL\nDebug", "debug", std::string("debug")},
    // A refusal has no reply.
    Operation{"SendLogLevelRefused",
              [](VLAVClientConnector& c) -> Result {
                  // The expected result is an empty string and not false: the call still returns
                  // true when the daemon closes without a reply, and the old text in `level` is
                  // cleared. A caller recognizes the refusal by the empty level.
                  std::string level = "stale";
                  return c.SendLogLevel("none", level) ? Result(level) : Result(false);
              },
              "LOGLEVEL\nnone", std::nullopt, std::string()},
    QUERY(GetSigUpdateStatus, "GETSIGUPDATESTATUS\n"),
    QUERY(GetPGMUpdateStatus, "GETPGMUPDATESTATUS\n"),
    QUERY(GetHQSSigUpdateSetting, "GETHQSSIGUPDATESETTING\n"),
    NOTIFY(SendStatus, "STATUS\n"),
    QUERY(GetModuleVersion, "GETMODULEVERSION\n"),
    QUERY(GetLogLevel, "GETLOGLEVEL\n"),
    TRIGGER(PgmUpdate, "PGMUPDATE\n"),
    TRIGGER(B2BPgmUpdateDone, "B2BPGMUPDATEDONE\n"),
    NOTIFY(JobTaskList, "JOBTASKLIST\n"),
    NOTIFY(ReportList, "REPORTLIST\n"),
    NOTIFY(SetUninstallUrl, "SETUNINSTALLURL\n"),
    QUERY(GetUninstallUrl, "GETUNINSTALLURL\n"),
    QUERY_WITH(GetJobReport, "GETJOBREPORT\n"),
};

class ConnectorOperation : public ::testing::TestWithParam<Operation> {};

TEST_P(ConnectorOperation, SendsOneFramedMessageAndReturnsTheReply)
{
    const Operation& op = GetParam();
    VeltraTesting::TempDir dir;
    const std::string path = dir / "avclient";
    // The daemon is set up before the call so that there is a socket to connect to; its single
    // exchange stands for the one connection an operation may make.
    FakeDaemon daemon(path, {Exchange{op.reply}});
    VLAVClientConnector connector(path);
    EXPECT_EQ(op.call(connector), op.expected);
    const auto& received = daemon.finish();
    ASSERT_EQ(received.size(), 1u);
    // The whole message is compared, length header included, so additional or missing bytes fail
    // as well.
    EXPECT_EQ(received[0], FakeDaemon::frame(op.sent));
    EXPECT_EQ(connector.FileDescriptor(), -1); // closed before returning
}

INSTANTIATE_TEST_SUITE_P(Every, ConnectorOperation, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) { return info.param.name; });

TEST(VLAVClientConnector, ExactBytesOfOneRequest)
{
    VeltraTesting::TempDir dir;
    FakeDaemon daemon(dir / "s", {Exchange{}});
    VLAVClientConnector connector(dir / "s");
    EXPECT_TRUE(connector.JobStart("abc"));
    // The header is the payload's length in four bytes, high byte first: "JOBSTART\n" has 9 bytes
    // and "abc" 3, which makes 12 or 0x0c, and 16 bytes in all. The length is passed to
    // std::string because the text starts with zero bytes and would otherwise end there.
    EXPECT_EQ(daemon.finish()[0], std::string("\0\0\0\x0c" "JOBSTART\nabc", 16));
}

// A scan run's start and end are handled in the order they were sent only when each send
// waits for the daemon to end its connection, which it does once it has handled it.
TEST(VLAVClientConnector, ARunsStartAndEndReturnOnlyWhenTheDaemonHasEndedTheConnection)
{
    VeltraTesting::TempDir dir;
    Exchange slow;
    // A delay long enough that a send which does not wait would return clearly before the close.
    slow.closeAfterMs = 300;
    FakeDaemon daemon(dir / "s", {slow, slow, Exchange{}});
    VLAVClientConnector connector(dir / "s");
    EXPECT_TRUE(connector.JobStart("SOD-1\n/a"));
    // Taken right after the call returns, before anything else can add time.
    const auto startReturned = std::chrono::steady_clock::now();
    EXPECT_TRUE(connector.JobDone("0\nSOD-1\n1\n0\n0"));
    const auto doneReturned = std::chrono::steady_clock::now();
    // Other notices do not wait.
    EXPECT_TRUE(connector.Report("SOD-1\t/a\tOK"));
    // The closing times are read only after finish(), when the daemon is through with all three
    // connections.
    ASSERT_EQ(daemon.finish().size(), 3u);
    // Comparing moments instead of measuring a duration keeps the test independent of how busy the
    // machine is.
    EXPECT_GE(startReturned, daemon.closedAt[0]);
    EXPECT_GE(doneReturned, daemon.closedAt[1]);
}

TEST(VLAVClientConnector, EmptyPayloadsSendNothing)
{
    VeltraTesting::TempDir dir;
    // Four exchanges for four calls, as even a call with an empty payload opens a connection. The
    // prepared reply "never" must not turn up in a result.
    FakeDaemon daemon(dir / "s", {Exchange{"never"}, Exchange{"never"}, Exchange{"never"}, Exchange{"never"}});
    VLAVClientConnector connector(dir / "s");
    EXPECT_FALSE(connector.SendConfig(""));
    EXPECT_EQ(connector.SyncConfig(""), "");
    EXPECT_EQ(connector.GetReport(""), "");
    EXPECT_FALSE(connector.SendSOAConfig(""));
    for (const auto& bytes : daemon.finish())
        EXPECT_EQ(bytes, ""); // each connection ended without a message
}

struct Confirmation {
    const char* name;
    Exchange answer;
    bool confirmed;
};
void PrintTo(const Confirmation& c, std::ostream* os) { *os << c.name; }

class ConnectorConfirmation : public ::testing::TestWithParam<Confirmation> {};

TEST_P(ConnectorConfirmation, OnlyExactlyOkConfirms)
{
    VeltraTesting::TempDir dir;
    FakeDaemon daemon(dir / "s", {GetParam().answer});
    // Only the silent daemon's exchange ends by the time-out; every other ends at the reply
    // or the close, so its bound is generous (300 ms missed the reply at load 58).
    const Poco::Timespan timeout = GetParam().answer.hold ? Poco::Timespan(0, 300000) : Poco::Timespan(20, 0);
    VLAVClientConnector connector(dir / "s", timeout);
    EXPECT_EQ(connector.SendSODConfig("profile"), GetParam().confirmed);
}

// The reply is compared as it stands: "OK" with a line feed is not trimmed and "ok" is not changed
// to upper case. In brokenHeader the daemon sends two bytes, half of a length header, so there is
// no complete reply to compare.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectorConfirmation,
                         ::testing::Values(Confirmation{"ok", Exchange{"OK"}, true},
                                           Confirmation{"okLineFeed", Exchange{"OK\n"}, false},
                                           Confirmation{"lowerCase", Exchange{"ok"}, false},
                                           Confirmation{"closedWithoutReply", Exchange{}, false},
                                           Confirmation{"silent", Exchange{std::nullopt, false, true, true}, false},
                                           Confirmation{"brokenHeader", Exchange{std::string("\0\0", 2), true}, false}),
                         [](const ::testing::TestParamInfo<Confirmation>& info) { return info.param.name; });

TEST(VLAVClientConnector, NoDaemon)
{
    VeltraTesting::TempDir dir;
    // Nothing listens at this path, so each call fails while connecting. Failure shows in the
    // return value alone, as an empty string or false, and no exception reaches the caller.
    VLAVClientConnector connector(dir / "nobody");
    EXPECT_EQ(connector.GetConfig(), "");
    EXPECT_FALSE(connector.SendConfig("abc"));
    EXPECT_FALSE(connector.SigUpdate());
    EXPECT_FALSE(connector.SendSOAConfig("abc"));
    // The level is emptied on failure too, so a caller cannot mistake an old value for an answer.
    std::string level = "stale";
    EXPECT_FALSE(connector.SendLogLevel("debug", level));
    EXPECT_EQ(level, "");
}

TEST(VLAVClientConnector, EmptyPathIsTheDaemonSocket)
{
    VeltraTesting::TempRoot root;
    // The default path lies below the installation root, while a given path is used unchanged.
    // Neither socket exists here, so creating a connector must not connect.
    EXPECT_EQ(VLAVClientConnector("").Path(), root("/var/run/veltra/avclient"));
    EXPECT_EQ(VLAVClientConnector("/x/y").Path(), "/x/y");
}

// A daemon that takes the request but never answers: the query gives up after the
// connector's time-out instead of waiting for ever.
TEST(VLAVClientConnector, SilentDaemonTimesOut)
{
    VeltraTesting::TempDir dir;
    FakeDaemon daemon(dir / "s", {Exchange{std::nullopt, false, true, true}, Exchange{std::nullopt, false, true, true}});
    // Timespan takes seconds and microseconds, so this is 0.2 s. It is passed for both waits that
    // the constructor accepts, so that neither falls back to its default.
    const Poco::Timespan shortWait(0, 200000);
    VLAVClientConnector connector(dir / "s", shortWait, shortWait);
    EXPECT_EQ(connector.GetStatus(), "");
    EXPECT_EQ(connector.SystemInfo(), "");
    // The second request arrived complete, so a timed-out query leaves the connector usable for
    // the next one.
    EXPECT_EQ(daemon.finish()[1], FakeDaemon::frame("SYSTEMINFO\n"));
}

// A notification that cannot be delivered (the daemon reads nothing and the message
// is larger than the socket's buffers) reports false.
TEST(VLAVClientConnector, UndeliveredNotificationFails)
{
    VeltraTesting::TempDir dir;
    FakeDaemon daemon(dir / "s", {Exchange{std::nullopt, false, false, true}});
    VLAVClientConnector connector(dir / "s", Poco::Timespan(0, 200000));
    // 16 MiB is far more than the socket buffers hold, so the send blocks until the 0.2 s run out.
    // A short message would fit into the buffers and count as sent even though nobody reads it.
    EXPECT_FALSE(connector.JobTaskList(std::string(16 * 1024 * 1024, 'j')));
}

} // namespace
