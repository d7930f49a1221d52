/*
 * Checks how finished requests are summed up per request type and how the sums travel as JSON.
 * Elements go in through add2Statistics, which creates the bucket of their type when needed; the
 * text comes out of StatisticsAsJson and can be read into another monitor with fromJson. Most
 * tests use a monitor of their own, so no counts leak between them. Time stamps differ from run to
 * run and are masked before texts are compared.
 */
#include "vlavserver/StatisticsMonitor.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using VELTRA::StatisticsElement;
using VELTRA::StatisticsMonitor;

namespace {

// Builds an element without recording it; nothing is counted until it is passed to add2Statistics.
StatisticsElement element(const std::string& type, int32_t state, int64_t micros, int64_t size, bool clientHit = false,
                          bool remoteHit = false)
{
    StatisticsElement e;
    e.requestType = type;
    e.resultState = state;
    e.processingTimeMicroSec = micros;
    e.fileSizeBytes = size;
    e.clientCacheHit = clientHit;
    e.remoteCacheHit = remoteHit;
    return e;
}

// Replaces every time stamp value by "T" so the rest can be compared exactly.
std::string withoutTimes(const std::string& json)
{
    // Only digits after the two exact key names are replaced, so durations such as
    // TotalReqTimeMicroSec stay in the text and are still compared.
    static const std::regex times("\"(StartTimeMicroSec|EndTimeMicroSec)\":[0-9]+");
    return std::regex_replace(json, times, "\"$1\":T");
}

} // namespace

TEST(StatisticsElement, StartsAsANonScanRequestWithEverythingZero)
{
    StatisticsElement e;
    EXPECT_EQ(e.requestType, "NonScanRequests");
    EXPECT_FALSE(e.clientCacheHit);
    EXPECT_FALSE(e.remoteCacheHit);
    EXPECT_EQ(e.resultState, 0);
    EXPECT_EQ(e.statisticType, 0);
    EXPECT_EQ(e.processingTimeMicroSec, 0);
    EXPECT_EQ(e.fileSizeBytes, 0);
}

TEST(StatisticsMonitor, EmptyStoreHasOnlyTheTwoTimes)
{
    StatisticsMonitor monitor;
    const std::string json = monitor.StatisticsAsJson("");
    EXPECT_EQ(withoutTimes(json), R"({"StartTimeMicroSec":T,"EndTimeMicroSec":T})");
    // The pattern spans the whole text and keeps only its first number, so the reported start must
    // equal the monitor's own start time to the microsecond.
    EXPECT_EQ(std::to_string(monitor.StartTime().epochMicroseconds()),
              std::regex_replace(json, std::regex(R"(^\{"StartTimeMicroSec":([0-9]+),.*$)"), "$1"));
}

TEST(StatisticsMonitor, RendersEveryBucketWithItsKeysInExactOrder)
{
    StatisticsMonitor monitor;
    // The local scans add up to 300 + 100 + 2 = 402 microseconds and 4000 bytes; over three files
    // the integer averages are 134 and 1333. States 2 and 3 give one infected and one suspicious
    // file. The five remote scans, with states 4 and 101 to 104, give one skip, one connection
    // error, one file read error and two key errors, and their 2 bytes over 5 files average to 0.
    std::vector<StatisticsElement> elements = {
        element("ScanFileLocalIO", 0, 300, 1000, true),
        element("ScanFileLocalIO", 2, 100, 3000),
        element("ScanFileLocalIO", 3, 2, 0),
        element("RemoteScan", 4, 0, 1, false, true),
        element("RemoteScan", 101, 0, 1),
        element("RemoteScan", 102, 0, 0),
        element("RemoteScan", 103, 0, 0),
        element("RemoteScan", 104, 0, 0),
        element("NonScanRequests", 100, 50, 0),
        element("NonScanRequests", 0, 10, 0),
    };
    for (auto& e : elements)
        monitor.add2Statistics(e);

    // Buckets come in order of their names, not of recording, and the keys inside them in byte
    // order, which puts the lower-case "avgProcessingTimeMicroSec" last. Non-scan requests have
    // CountRequest and no file, size or cache counts. NodeName closes the text and lists the
    // buckets.
    EXPECT_EQ(withoutTimes(monitor.StatisticsAsJson("")),
              "{\"StartTimeMicroSec\":T,\"EndTimeMicroSec\":T,"
              "\"NonScanRequests\":{\"CountConnectionError\":0,\"CountError\":1,\"CountFileReadError\":0,"
              "\"CountKeyError\":0,\"CountRequest\":2,\"CountSkip\":0,\"EndTimeMicroSec\":T,"
              "\"StartTimeMicroSec\":T,\"TotalReqTimeMicroSec\":60,\"avgProcessingTimeMicroSec\":30},"
              "\"RemoteScan\":{\"AvgFileSize\":0,\"CountClientCacheHit\":0,\"CountConnectionError\":1,"
              "\"CountError\":0,\"CountFileReadError\":1,\"CountFilesInfected\":0,\"CountFilesScanned\":5,"
              "\"CountFilesSuspicious\":0,\"CountKeyError\":2,\"CountRemoteCacheHit\":1,\"CountSkip\":1,"
              "\"EndTimeMicroSec\":T,\"StartTimeMicroSec\":T,\"TotalFileSizeScannedBytes\":2,"
              "\"TotalReqTimeMicroSec\":0,\"avgProcessingTimeMicroSec\":0},"
              "\"ScanFileLocalIO\":{\"AvgFileSize\":1333,\"CountClientCacheHit\":1,\"CountConnectionError\":0,"
              "\"CountError\":0,\"CountFileReadError\":0,\"CountFilesInfected\":1,\"CountFilesScanned\":3,"
              "\"CountFilesSuspicious\":1,\"CountKeyError\":0,\"CountRemoteCacheHit\":0,\"CountSkip\":0,"
              "\"EndTimeMicroSec\":T,\"StartTimeMicroSec\":T,\"TotalFileSizeScannedBytes\":4000,"
              "\"TotalReqTimeMicroSec\":402,\"avgProcessingTimeMicroSec\":134},"
              "\"NodeName\":[\"NonScanRequests\",\"RemoteScan\",\"ScanFileLocalIO\"]}");

    // A filter renders one bucket; an unknown type only the times.
    EXPECT_NE(monitor.StatisticsAsJson("RemoteScan").find("\"NodeName\":[\"RemoteScan\"]}"), std::string::npos);
    EXPECT_EQ(monitor.StatisticsAsJson("RemoteScan").find("ScanFileLocalIO"), std::string::npos);
    EXPECT_EQ(withoutTimes(monitor.StatisticsAsJson("Nothing")), R"({"StartTimeMicroSec":T,"EndTimeMicroSec":T})");
}

TEST(StatisticsMonitor, ClearDropsBucketsButKeepsTheStartTime)
{
    StatisticsMonitor monitor;
    auto e = element("ScanFilePath", 0, 1, 1);
    monitor.add2Statistics(e);
    const auto start = monitor.StartTime();
    // Makes sure there is a bucket to drop, as the check after Clear would otherwise pass without
    // proving anything.
    ASSERT_TRUE(monitor.RequestElem("ScanFilePath"));
    monitor.Clear();
    EXPECT_FALSE(monitor.RequestElem("ScanFilePath"));
    EXPECT_EQ(monitor.StartTime(), start);
    // Without buckets the NodeName list is left out altogether, not written as an empty array.
    EXPECT_EQ(monitor.StatisticsAsJson("").find("NodeName"), std::string::npos);
}

TEST(StatisticsMonitor, ReadsTotalsBackFromItsOwnText)
{
    StatisticsMonitor source;
    for (int i = 0; i < 5; ++i) {
        // Only the first of the five scans is infected, so the copy must report 5 files and 1
        // virus.
        auto e = element("RemoteScan", i == 0 ? 2 : 0, 10, 10);
        source.add2Statistics(e);
    }
    // These seven must stay out of the file total: 5 is expected, not 12.
    for (int i = 0; i < 7; ++i) {
        auto e = element("NonScanRequests", 0, 1, 0);
        source.add2Statistics(e);
    }
    StatisticsMonitor copy;
    // The start time is taken over from the text too, so the copy reports the source's period and
    // not its own.
    copy.fromJson(source.StatisticsAsJson(""));
    EXPECT_EQ(copy.TotalFilesScanned(), 5);
    EXPECT_EQ(copy.TotalVirusCount(), 1);
    EXPECT_EQ(copy.StartTime(), source.StartTime());
    ASSERT_TRUE(copy.RequestElem("NonScanRequests"));
    // The text of a non-scan bucket has no file count, so the rebuilt bucket has to report 0
    // files.
    EXPECT_EQ(copy.RequestElem("NonScanRequests")->ScannedFileCount(), 0);
    // Recorded (not rebuilt) buckets of other requests do not count as files.
    EXPECT_EQ(source.TotalFilesScanned(), 5);
}

TEST(StatisticsMonitor, ReadingBackBadTextsKeepsOrEmptiesTheBuckets)
{
    // The flag tells whether the bucket recorded before the call is still there afterwards.
    // Reading either replaces the whole set of buckets or leaves it alone; it does not merge.
    struct Case {
        const char* text;
        bool bucketsRemain;
    } cases[] = {
        {R"({"StartTimeMicroSec":1})", false},                        // no NodeName: empties
        {R"({"NodeName":["Missing"]})", true},                        // member missing: unchanged
        {"not json", true},                                           // unparsable: unchanged
        {R"({"NodeName":["X"],"X":5})", false},                       // not an object: zero bucket
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        StatisticsMonitor monitor;
        auto e = element("ScanFilePath", 0, 1, 1);
        monitor.add2Statistics(e);
        monitor.fromJson(c.text);
        EXPECT_EQ(static_cast<bool>(monitor.RequestElem("ScanFilePath")), c.bucketsRemain);
    }
    // The loop only showed that the old bucket went away; this shows that the listed name still
    // gets a bucket, with zero counts, although its value is a number.
    StatisticsMonitor monitor;
    monitor.fromJson(R"({"NodeName":["X"],"X":5})");
    ASSERT_TRUE(monitor.RequestElem("X"));
    EXPECT_EQ(monitor.RequestElem("X")->ScannedFileCount(), 0);
}

TEST(StatisticsMonitor, InstanceIsOneObject)
{
    EXPECT_EQ(&StatisticsMonitor::instance(), &StatisticsMonitor::instance());
}
