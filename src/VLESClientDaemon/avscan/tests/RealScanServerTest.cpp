/*
 * Runs the scan subsystem end to end: files are written, their opens and a close are posted as
 * events, and the answers and infection reports are compared with what the scan server found. The
 * socket path goes into the configuration before the subsystem is initialised, and the events
 * follow after that. Answers are waited for first, then the reports.
 */
#include "EventPoster.h"

#include "vlesclientd/AVScan/Subsystem.h"

#include "testing/TempRoot.h"
#include "vlavscantest/ScanServerTest.h"

#include <Poco/Util/Application.h>

#include <gtest/gtest.h>

namespace {

// The scan queues against the real scan server with its stand-in engines.
class RealScanServerTest : public ScanTest::ScanServerTest {
protected:
    void prepare() override { root.writeFile("/etc/veltra/SOA.profile", ""); }

    Poco::AutoPtr<Poco::Util::Application> app{new Poco::Util::Application};
    AVScanTest::EventPoster events;
};

} // namespace

TEST_F(RealScanServerTest, AnInfectedFileIsDeniedAndReportedAndACleanOneAllowedAndRemembered)
{
    const std::string clean = write("clean.txt", "nothing to see");
    const std::string eicar = write("eicar.com", VeltraTesting::EicarString());
    app->config().setString("AVScan.ScanServerSocketPath", server->SocketPath());
    Veltra::AVScan::Subsystem subsystem;
    subsystem.initialize(*app);
    const uint64_t cleanOpen = events.Post(clean);
    const uint64_t eicarOpen = events.Post(eicar);
    const uint64_t eicarClose = events.Post(eicar, false);
    // Both opens answered and the close released.
    ASSERT_TRUE(events.port->WaitForAnswers(3, std::chrono::seconds(20)));
    EXPECT_TRUE(events.port->AnswerFor(cleanOpen)->allowed);
    EXPECT_TRUE(events.port->AnswerFor(cleanOpen)->cache);
    ASSERT_TRUE(events.port->AnswerFor(eicarOpen));
    EXPECT_FALSE(events.port->AnswerFor(eicarOpen)->allowed);
    ASSERT_TRUE(events.port->AnswerFor(eicarClose));
    EXPECT_FALSE(events.port->AnswerFor(eicarClose)->cache) << "an infected written file left to the kernel";
    // Two reports, because the open and the close of the infected file each announce the
    // detection; a detection is not remembered to spare the second scan.
    const auto reports = events.Infected(2);
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(report.rfind(eicar + "|INFECTED\t", 0), 0u) << report;
        EXPECT_NE(report.find("EICAR"), std::string::npos) << report;
        EXPECT_EQ(report.substr(report.rfind('|')), "|501");
    }
    subsystem.uninitialize();
}
