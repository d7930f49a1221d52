#include "ParallelScanServer.h"

#include "vlesclientd/AVScan/Scan.h"
#include "vlesclientd/AVScan/ScanServerReach.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

using AVScanTest::Frame;
using AVScanTest::ParallelScanServer;
using Veltra::AVScan::Scan;
using Veltra::AVScan::ScanServerReach;

namespace {

size_t Lines(const VeltraTesting::LogCapture& log, const std::string& part)
{
    size_t count = 0;
    for (const auto& text : log.texts())
        count += text.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// The scans of many opens find the scan server gone and back: one line each way.
TEST(ScanServerReach, AServerThatGoesAndComesBackIsLoggedOnceEachWay)
{
    VeltraTesting::TempDir folder;
    const std::string socket = folder / "avsock";
    const Poco::Timespan timeout(5, 0);
    {
        // A known start: answered once (other tests of this program share the record).
        ParallelScanServer server(socket, [](const std::string&) { return Frame("OK"); });
        EXPECT_EQ(Scan(socket, timeout).ScanFile("/a"), "OK");
    }
    ::unlink(socket.c_str());
    VeltraTesting::LogCapture log("AVScan.ScanServer");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Scan(socket, timeout).ScanFile("/gone"), "");
    EXPECT_TRUE(ScanServerReach::Instance().Lost());
    EXPECT_EQ(log.count(), 1u);
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_WARNING, ScanServerReach::StoppedText + " (" + socket + ": "));

    {
        ParallelScanServer server(socket, [](const std::string& request) {
            return request == "/late" ? std::string() : Frame("OK");
        });
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Scan(socket, timeout).ScanFile("/back"), "OK");
        // An answer that does not come is no change of protection (the request logs it).
        EXPECT_EQ(Scan(socket, timeout).SendReceiveMessage("/late"), "");
        EXPECT_EQ(Scan(socket, timeout).CoreInfo(), "OK");
    }
    EXPECT_FALSE(ScanServerReach::Instance().Lost());
    EXPECT_EQ(log.count(), 2u);
    EXPECT_TRUE(log.contains(ScanServerReach::BackText, Poco::Message::PRIO_NOTICE));
    EXPECT_EQ(Lines(log, ScanServerReach::StoppedText), 1u);
    ::unlink(socket.c_str());
}

} // namespace
