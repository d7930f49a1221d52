#pragma once
// Request statistics of the scan server: every answered request is recorded as one
// StatisticsElement into the bucket of its request type; "statistics" renders the whole
// store as one compact JSON object, "clearstatistics" empties it.
#include <Poco/JSON/Object.h>
#include <Poco/Logger.h>
#include <Poco/Timestamp.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRA {

// The record of one request.
struct StatisticsElement {
    std::string requestType = "NonScanRequests";
    bool clientCacheHit = false;
    bool remoteCacheHit = false;
    int32_t resultState = 0;   // ObjectContainer::ScanResult::State
    int32_t statisticType = 0; // 0 or 1: a file-scan type; 2: any other request
    int64_t processingTimeMicroSec = 0;
    int64_t fileSizeBytes = 0;
};

// The counters of one request type.
class StatisticsBucket {
public:
    StatisticsBucket();
    virtual ~StatisticsBucket();

    void reset();
    void add2Bucket(StatisticsElement& element);
    // Keys come out in byte-wise sorted order.
    Poco::JSON::Object::Ptr getJson();
    // Reads back only "CountFilesScanned" and "CountFilesInfected".
    void fromJson(std::string text);

    int64_t ScannedFileCount();
    int64_t VirusFileCount();
    int32_t StatisticType();

private:
    std::mutex bucketLock;
    int64_t totalProcessingTime = 0;
    int64_t totalFileSize = 0;
    int64_t requests = 0;
    int64_t infected = 0;
    int64_t suspicious = 0;
    int64_t clientCacheHits = 0;
    int64_t remoteCacheHits = 0;
    int64_t errors = 0;
    int64_t connectionErrors = 0;
    int64_t skipped = 0;
    int64_t keyErrors = 0;
    int64_t fileReadErrors = 0;
    int32_t statisticType = 0;
    Poco::Timestamp endTime;
    Poco::Timestamp startTime;
    Poco::Logger& logger;
};

class StatisticsMonitor {
public:
    // The process-wide monitor, created on first use.
    static StatisticsMonitor& instance();

    // Programs use instance(); a separate monitor is for isolated use.
    StatisticsMonitor();
    virtual ~StatisticsMonitor();
    StatisticsMonitor(const StatisticsMonitor&) = delete;
    StatisticsMonitor& operator=(const StatisticsMonitor&) = delete;

    void add2Statistics(StatisticsElement& element);
    void Clear();
    // Every bucket for an empty type, else only the bucket of exactly that name.
    std::string StatisticsAsJson(std::string requestType);
    // Replaces the buckets with those of a text of StatisticsAsJson.
    void fromJson(std::string text);
    std::shared_ptr<StatisticsBucket> RequestElem(std::string requestType);
    int TotalFilesScanned();
    int TotalVirusCount();

    Poco::Timestamp StartTime();
    Poco::Timestamp EndTime();

private:
    Poco::Timestamp startTime;
    Poco::Timestamp endTime;
    std::mutex monitorLock;
    std::map<std::string, std::shared_ptr<StatisticsBucket>> buckets;
    Poco::Logger& logger;
};

} // namespace VELTRA
