// The report sender against a recording command socket: what it sends, what it drops.
#include "OnAccessTestSupport.h"

#include "vlavclientd/onaccess/SOAReportSender.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "testing/TestScanServer.h"

#include <gtest/gtest.h>

#include <Poco/Thread.h>

#include <fstream>

#include <unistd.h>

using namespace VELTRA::RealTimeProtection;

namespace {

const std::string Result = "INFECTED\tEngineA : /Users/a/x.zip : EICAR-Test-File\tMD5Sum : 44d88612fea8a8f36de82e1278abb02f";

TEST(SOAReport, TheRequestIsTheCommandWordAndThreeTabSeparatedFields)
{
    EXPECT_EQ(SOAReportSender::ReportRequest(VirusInfo(501, "/Users/a/x.zip", Result)),
              "REPORT\nSOA-501\t/Users/a/x.zip\t" + Result);
    // A TAB in a file name cannot move the scan result nor split its fields: the path
    // goes escaped, also where the result names it, and the intake undoes the escapes.
    // Bytes that are no UTF-8 travel as they are (the request is length-framed).
    const struct {
        std::string path;
        std::string sent;
    } cases[] = {
        {"/tmp/a\tOK\nb\r", "/tmp/a\\tOK\\nb\\r"},
        {"/tmp/c\\d", "/tmp/c\\\\d"},
        {"/tmp/bad\xff\xfe", "/tmp/bad\xff\xfe"},
    };
    for (const auto& c : cases) {
        const std::string result = "INFECTED\tEngineA : " + c.path + " : EICAR-Test-File\tPackLevel : 0";
        EXPECT_EQ(SOAReportSender::ReportRequest(VirusInfo(7, c.path, result)),
                  "REPORT\nSOA-7\t" + c.sent + "\tINFECTED\tEngineA : " + c.sent + " : EICAR-Test-File\tPackLevel : 0")
            << c.path;
    }
}

class ReportSender : public testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(dir / "mine") << "owned by root";
        thread.start(sender);
    }
    void TearDown() override
    {
        sender.Cancel();
        thread.join();
    }
    // Pushes a last detection of its own and waits until it was sent: everything pushed
    // before has been dealt with by then.
    std::vector<std::string> SentUntilMarker()
    {
        const std::string marker = "REPORT\nSOA-0\t" + (dir / "marker-" + std::to_string(sent)) + "\tINFECTED";
        sender.Push(VirusInfo(0, dir / "marker-" + std::to_string(sent), "INFECTED"));
        std::vector<std::string> requests;
        for (std::size_t count = sent + 1; requests.empty() || requests.back() != marker; ++count) {
            const auto exchanges = reports.exchanges(count);
            if (exchanges.size() < count) {
                ADD_FAILURE() << "the marker was not sent";
                return {};
            }
            requests.clear();
            for (const auto& exchange : exchanges)
                requests.push_back(exchange.request);
        }
        const std::vector<std::string> newOnes(requests.begin() + static_cast<long>(sent), requests.end() - 1);
        sent = requests.size();
        return newOnes;
    }

    VeltraTesting::TempDir dir;
    VeltraTesting::TestScanServer reports{dir / "avclient"};
    VELTRA::SOAInodeCache cache{std::chrono::milliseconds(60000)};
    VeltraTesting::LogCapture log{"MacOS.SOAReportSender"};
    SOAReportSender sender{dir / "avclient", &cache};
    Poco::Thread thread;
    std::size_t sent = 0;
};

TEST_F(ReportSender, RepeatsOfAFileForOneUserAreSentOnce)
{
    const std::string file = dir / "mine";
    sender.Push(VirusInfo(-1, file, Result)); // no user: dropped without a look
    sender.Push(VirusInfo(0, file, Result));
    sender.Push(VirusInfo(0, file, Result));
    // Another user: reported again, under that user.
    sender.Push(VirusInfo(1000, file, Result));
    sender.Push(VirusInfo(1000, file, Result));
    EXPECT_EQ(SentUntilMarker(), (std::vector<std::string>{"REPORT\nSOA-0\t" + file + "\t" + Result,
                                                           "REPORT\nSOA-1000\t" + file + "\t" + Result}));
    EXPECT_TRUE(log.contains("SOAReportSender::VirusReportValid - File UID 0 != 1000", Poco::Message::PRIO_INFORMATION));
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_INFORMATION, "ignoring the duplicate report of " + file));
}

TEST_F(ReportSender, AFileThatIsGoneIsReportedEveryTime)
{
    const std::string gone = dir / "gone";
    sender.Push(VirusInfo(0, gone, "INFECTED"));
    sender.Push(VirusInfo(0, gone, "INFECTED"));
    EXPECT_EQ(SentUntilMarker(),
              (std::vector<std::string>{"REPORT\nSOA-0\t" + gone + "\tINFECTED", "REPORT\nSOA-0\t" + gone + "\tINFECTED"}));
}

TEST(ReportSenderUnreachable, EachDetectionIsTriedOnItsOwnAndLogged)
{
    VeltraTesting::TempDir dir;
    VELTRA::SOAInodeCache cache;
    VeltraTesting::LogCapture log{"MacOS.SOAReportSender"};
    SOAReportSender sender(dir / "nobody-listens", &cache);
    sender.SendReport(VirusInfo(0, "/a", "INFECTED"));
    sender.SendReport(VirusInfo(0, "/b", "INFECTED"));
    EXPECT_TRUE(log.contains("SOAReportSender::SendReport - Failed to connect, cannot send report for /a",
                             Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(log.contains("SOAReportSender::SendReport - Failed to connect, cannot send report for /b",
                             Poco::Message::PRIO_ERROR));
}

TEST(ReportSenderCancel, DetectionsQueuedWhenCancelledAreNotSent)
{
    VeltraTesting::TempDir dir;
    VeltraTesting::TestScanServer reports(dir / "avclient");
    VELTRA::SOAInodeCache cache;
    SOAReportSender sender(dir / "avclient", &cache);
    sender.Push(VirusInfo(0, "/a", "INFECTED"));
    // Cancelled before its thread runs: the thread ends at once, nothing is sent.
    sender.Cancel();
    Poco::Thread thread;
    thread.start(sender);
    thread.join();
    EXPECT_EQ(reports.exchanges(0).size(), 0u);
}

} // namespace
