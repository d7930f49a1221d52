// The report commands run as command tasks on a real connection.
#include "vlavclientdtest/BareHost.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/CommandTask.h"
#include "vlavclientd/IReportIntake.h"
#include "vlavclientd/SettingsManager.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/FastBase64.h"
#include "vlsocket/ServerSocket.h"

#include <gtest/gtest.h>

using namespace VELTRA;

namespace {

// A report module that turns every line into a report naming the line as its file.
class LineIntake : public IClientModule, public IReportIntake {
public:
    void init(IHost*) override {}
    void stop() override {}
    unsigned int get_type_id() override { return ModuleId::RPRT; }
    void settings_changed(unsigned int, REASON_ENUM, void*) override {}
    std::shared_ptr<ISettings> fromReportStr(const std::string& line, std::optional<uid_t> peer,
                                             const std::function<bool()>&) override
    {
        peers.push_back(peer);
        if (line == "bad")
            return nullptr;
        auto report = std::make_shared<MapSetting>(ReportKeys);
        report->setString("FileName", line);
        return report;
    }
    std::vector<std::optional<uid_t>> peers;
};

class ReportHost : public BareHost {
public:
    using BareHost::BareHost;
    std::shared_ptr<IClientModule> get_module_from_id(unsigned int id) override
    {
        // With no intake set, the host has no report module to offer, which is how a test gets a
        // daemon without one.
        return intake && id == ModuleId::RPRT ? intake : nullptr;
    }
    std::shared_ptr<LineIntake> intake;
};

class ReportCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_shared<SettingsManager>(3600 * 1000);
        settings->Init();
        host = std::make_unique<ReportHost>(settings);
        ASSERT_EQ(server.Bind(path, true), 0);
        ASSERT_EQ(server.Listen(8), 0);
    }
    void TearDown() override { settings->Stop(); }

    // Runs one command from this (root) process; the reply, or "no reply".
    std::string Run(VLAVCLIENTCOMMAND_ENUM command, const std::string& payload, bool closeFirst = false)
    {
        // Connect returns before Accept is called because the listening socket's backlog holds the
        // connection, so one thread can play both ends.
        auto client = std::make_shared<Socket>();
        EXPECT_EQ(client->Connect(path), 0);
        auto accepted = server.Accept();
        // A client that is gone before the task runs makes the sending of the reply fail.
        if (closeFirst)
            client->Close();
        CommandTask task(accepted, payload, command, host.get());
        // Run gives up its own reference to the accepted socket, so that it cannot hold the
        // connection open while the client waits for a reply.
        accepted.reset();
        task.runTask();
        if (closeFirst)
            return "closed";
        std::string reply;
        client->SetReceiveTimeout(Poco::Timespan(20, 0));
        // A connection closed without data, a failed read and twenty seconds of silence all come
        // out as "no reply".
        return client->Read(reply) > 0 ? reply : "no reply";
    }

    void queueFor(int uid, int count, const std::string& prefix = "/f")
    {
        for (int i = 0; i < count; ++i) {
            auto report = std::make_shared<MapSetting>(ReportKeys);
            report->setString("FileName", prefix + std::to_string(i));
            settings->GuiReportQueue(uid)->push(report);
        }
    }

    // The files of a GETREPORT reply, and the number of 0x18 bytes in it.
    static std::pair<std::vector<std::string>, std::size_t> Decode(const std::string& reply)
    {
        std::vector<std::string> files;
        std::size_t separators = 0;
        std::size_t start = 0;
        // Two records with one 0x18 between them give two files and one separator. A reply that
        // ends in a separator, such as one record and 0x18, gives one of each: start then equals
        // the size and the loop ends without adding an empty record.
        while (start < reply.size()) {
            std::size_t end = reply.find('\x18', start);
            const std::string record = reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
            MapSetting report(ReportKeys);
            // A record that fails to parse still takes a place in the list, so that it shows in
            // the count and in the names compared.
            files.push_back(report.fromString(FastBase64::Decode(record)) ? report.getString("FileName", "")
                                                                            : "undecodable");
            if (end == std::string::npos)
                break;
            ++separators;
            start = end + 1;
        }
        return {files, separators};
    }

    // Members are built in this order and destroyed in reverse: path needs root to exist already,
    // and the host goes before the settings it was made with.
    VeltraTesting::TempRoot root;
    std::string path = root("/var/run/veltra/test.sock");
    ServerSocket server;
    std::shared_ptr<SettingsManager> settings;
    std::unique_ptr<ReportHost> host;
};

TEST_F(ReportCommandsTest, GetReportHandsOutAtMostFiftyOneReportsWithTheirSeparators)
{
    // Of the 60 reports the first reply takes /f0 to /f50, 51 records with separators only between
    // them. The other 9, /f51 to /f59, come with 9 separators, so there the last record is
    // followed by one too.
    queueFor(4242, 60);
    auto [first, firstSeparators] = Decode(Run(CMD_GETREPORT, "4242"));
    ASSERT_EQ(first.size(), 51u);
    EXPECT_EQ(firstSeparators, 50u);
    EXPECT_EQ(first.front(), "/f0");
    EXPECT_EQ(first.back(), "/f50");
    // The comma does not end the number: this reaches the queue of user 4242 again.
    auto [rest, restSeparators] = Decode(Run(CMD_GETREPORT, "4,242"));
    ASSERT_EQ(rest.size(), 9u);
    EXPECT_EQ(restSeparators, 9u);
    EXPECT_EQ(rest.back(), "/f59");
    // Nothing left, and a user who never had reports: no reply.
    EXPECT_EQ(Run(CMD_GETREPORT, "4242"), "no reply");
    EXPECT_EQ(Run(CMD_GETREPORT, "777"), "no reply");
    // A payload that is no number means user 0.
    queueFor(0, 1, "/root");
    EXPECT_EQ(Decode(Run(CMD_GETREPORT, "abc")).first, (std::vector<std::string>{"/root0"}));
}

TEST_F(ReportCommandsTest, AReplyThatCannotBeSentKeepsItsReportsInOrder)
{
    queueFor(5, 3);
    VeltraTesting::LogCapture log("AVClient.Core.CommandTask");
    Run(CMD_GETREPORT, "5", true);
    EXPECT_TRUE(log.contains("GETREPORT reply could not be sent; 3 reports kept"));
    // The new report is pushed after the failed send and must come out last, behind the three kept
    // ones in their first order.
    queueFor(5, 1, "/later");
    EXPECT_EQ(Decode(Run(CMD_GETREPORT, "5")).first, (std::vector<std::string>{"/f0", "/f1", "/f2", "/later0"}));
}

TEST_F(ReportCommandsTest, ReportQueuesWhatTheReportModuleMakesOfTheLine)
{
    host->intake = std::make_shared<LineIntake>();
    EXPECT_EQ(Run(CMD_REPORT, "SOD\t/a\tINFECTED"), "no reply");
    std::shared_ptr<ISettings> report;
    ASSERT_TRUE(settings->ReportQueue()->try_pop(report));
    EXPECT_EQ(report->getString("FileName", ""), "SOD\t/a\tINFECTED");
    ASSERT_EQ(host->intake->peers.size(), 1u);
    // The peer is the uid of this very process, so the expected 0 holds only when the test runs as
    // root.
    EXPECT_EQ(host->intake->peers[0], std::optional<uid_t>(0));

    VeltraTesting::LogCapture log("AVClient.Core.CommandTask");
    Run(CMD_REPORT, "bad");
    EXPECT_EQ(settings->ReportQueue()->size(), 0u);
    EXPECT_TRUE(log.contains("failed to parse report bad"));
    // Without a report module nothing is queued; a peer's line reaches the log bounded, and
    // as it came: the logging set-up escapes it, once (the daemon's end-to-end tests read it so).
    host->intake.reset();
    // The text before the run of y is 14 bytes long, so the line has 1014: the figure logged is
    // the full length, not that of the part shown.
    Run(CMD_REPORT, "x\nforged line\t" + std::string(1000, 'y'));
    EXPECT_EQ(settings->ReportQueue()->size(), 0u);
    EXPECT_TRUE(log.containsPart("failed to parse report x\nforged line\tyyy"));
    EXPECT_TRUE(log.containsPart("...(1014 bytes)"));
}

} // namespace
