/*
 * Counts requests per request type and turns the counts into JSON and back. The monitor maps each
 * request type to a bucket, made when the first element of that type is added, and its export
 * writes one member per bucket plus a "NodeName" list, by which fromJson finds the members again.
 * Reading back restores only a bucket's scanned and infected counts, not its other counters.
 * Monitor and buckets have a lock each; where both are held, the monitor's is taken first, and
 * bucket methods never reach for it.
 */
#include "vlavserver/StatisticsMonitor.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/SingletonHolder.h>

#include <sstream>
#include <vector>

namespace VELTRA {

namespace {

const std::string NonScanRequests = "NonScanRequests";

// Poco errors are logged here rather than passed on, so one field that fails does not cost the
// caller the remaining fields.
void setJson(Poco::JSON::Object::Ptr& object, std::string key, long long value)
{
    try {
        if (object.isNull())
            throw Poco::NullPointerException("statistics object");
        object->set(key, static_cast<Poco::Int64>(value));
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("vlavcommon.statisticbucket")
            .error(Poco::format("Statistics::setJson exception -> %s", e.displayText()));
    }
}

// Integer average, 0 unless the total exceeds a positive count.
int64_t average(int64_t total, int64_t count)
{
    // 10 over 4 gives 2, while 3 over 5 and also 4 over 4 give 0. The count test also keeps an
    // empty bucket from dividing by zero.
    return (total > count && count > 0) ? total / count : 0;
}

} // namespace

StatisticsBucket::StatisticsBucket() : logger(Poco::Logger::get("vlavcommon.StatisticBucket")) {}

StatisticsBucket::~StatisticsBucket() = default;

// Zeroes the counters and starts a new time span of no length; statisticType keeps its last value.
void StatisticsBucket::reset()
{
    std::lock_guard<std::mutex> lock(bucketLock);
    startTime.update();
    endTime = startTime;
    totalProcessingTime = totalFileSize = requests = infected = suspicious = 0;
    clientCacheHits = remoteCacheHits = errors = connectionErrors = skipped = keyErrors = fileReadErrors = 0;
}

void StatisticsBucket::add2Bucket(StatisticsElement& element)
{
    std::lock_guard<std::mutex> lock(bucketLock);
    totalProcessingTime += element.processingTimeMicroSec;
    totalFileSize += element.fileSizeBytes;
    ++requests;
    // States without a case still count in `requests`, so the separate counters need not add up to
    // it. 102 and 103 share one counter.
    switch (element.resultState) {
    case 2: ++infected; break;
    case 3: ++suspicious; break;
    case 4: ++skipped; break;
    case 100: ++errors; break;
    case 101: ++connectionErrors; break;
    case 102:
    case 103: ++keyErrors; break;
    case 104: ++fileReadErrors; break;
    default: break;
    }
    if (element.clientCacheHit)
        ++clientCacheHits;
    if (element.remoteCacheHit)
        ++remoteCacheHits;
    // The latest element decides the type of the whole bucket. Type 2 sends getJson to its plain
    // "CountRequest" branch and keeps the bucket out of the monitor's totals, which add up type 0
    // only.
    statisticType = element.requestType == NonScanRequests ? 2 : element.statisticType;
    endTime.update();
}

Poco::JSON::Object::Ptr StatisticsBucket::getJson()
{
    Poco::JSON::Object::Ptr object = new Poco::JSON::Object(false);
    std::lock_guard<std::mutex> lock(bucketLock);
    try {
        setJson(object, "StartTimeMicroSec", startTime.epochMicroseconds());
        setJson(object, "EndTimeMicroSec", endTime.epochMicroseconds());
        setJson(object, "TotalReqTimeMicroSec", totalProcessingTime);
        setJson(object, "CountError", errors);
        setJson(object, "CountConnectionError", connectionErrors);
        setJson(object, "CountKeyError", keyErrors);
        setJson(object, "CountFileReadError", fileReadErrors);
        setJson(object, "CountSkip", skipped);
        // `requests` includes skipped, failed and cache-answered elements, so they weigh in this
        // average too.
        setJson(object, "avgProcessingTimeMicroSec", average(totalProcessingTime, requests));
        // fromJson looks for the field names of this branch; a bucket written by the other branch
        // brings back no counts.
        if (statisticType == 0 || statisticType == 1) {
            setJson(object, "CountFilesScanned", requests);
            setJson(object, "TotalFileSizeScannedBytes", totalFileSize);
            setJson(object, "CountFilesInfected", infected);
            setJson(object, "CountFilesSuspicious", suspicious);
            setJson(object, "CountClientCacheHit", clientCacheHits);
            setJson(object, "CountRemoteCacheHit", remoteCacheHits);
            setJson(object, "AvgFileSize", average(totalFileSize, requests));
        } else {
            setJson(object, "CountRequest", requests);
        }
    } catch (const Poco::Exception& e) {
        logger.error(Poco::format("Statistics::getJson caught exception -> %s", e.displayText()));
    }
    return object;
}

// Fields that are absent leave their counters as they are. Text that does not parse to a JSON
// object is logged and changes nothing, and the caller is not told.
void StatisticsBucket::fromJson(std::string text)
{
    try {
        Poco::JSON::Parser parser;
        Poco::JSON::Object::Ptr object = parser.parse(text).extract<Poco::JSON::Object::Ptr>();
        // Taken only after parsing, so a long text does not hold up add2Bucket.
        std::lock_guard<std::mutex> lock(bucketLock);
        if (object->has("CountFilesScanned"))
            requests = object->getValue<Poco::Int64>("CountFilesScanned");
        if (object->has("CountFilesInfected"))
            infected = object->getValue<Poco::Int64>("CountFilesInfected");
    } catch (const Poco::Exception& e) {
        logger.error(Poco::format("caught: %s", e.displayText()));
    }
}

// Returns every element added, whatever its result, not just files an engine has read.
int64_t StatisticsBucket::ScannedFileCount()
{
    std::lock_guard<std::mutex> lock(bucketLock);
    return requests;
}

int64_t StatisticsBucket::VirusFileCount()
{
    std::lock_guard<std::mutex> lock(bucketLock);
    return infected;
}

int32_t StatisticsBucket::StatisticType()
{
    std::lock_guard<std::mutex> lock(bucketLock);
    return statisticType;
}

StatisticsMonitor& StatisticsMonitor::instance()
{
    static Poco::SingletonHolder<StatisticsMonitor> holder;
    return *holder.get();
}

StatisticsMonitor::StatisticsMonitor() : logger(Poco::Logger::get("vlavcommon.StatisticsMonitor")) {}

StatisticsMonitor::~StatisticsMonitor() = default;

void StatisticsMonitor::add2Statistics(StatisticsElement& element)
{
    std::lock_guard<std::mutex> lock(monitorLock);
    // The lookup inserts a null pointer for a request type seen for the first time, hence the test
    // that follows.
    auto& bucket = buckets[element.requestType];
    if (!bucket)
        bucket = std::make_shared<StatisticsBucket>();
    bucket->add2Bucket(element);
    endTime.update();
}

// Start and end time stay. A bucket someone still holds from RequestElem lives on but is detached:
// later elements of that type go to a new one.
void StatisticsMonitor::Clear()
{
    std::lock_guard<std::mutex> lock(monitorLock);
    buckets.clear();
}

// An empty `requestType` exports every bucket; an unknown one yields the two times alone. On a
// Poco error the text written so far is returned, which may be empty.
std::string StatisticsMonitor::StatisticsAsJson(std::string requestType)
{
    std::ostringstream out;
    try {
        std::map<std::string, std::shared_ptr<StatisticsBucket>> copy;
        Poco::Timestamp start, end;
        {
            std::lock_guard<std::mutex> lock(monitorLock);
            // Copies the pointers, not the counts, so the JSON is built without the monitor lock.
            // Elements added meanwhile to these buckets can still show up in the output, even past
            // the end time noted here.
            copy = buckets;
            endTime.update();
            start = startTime;
            end = endTime;
        }
        // `true` keeps the order of insertion: the times first, then the buckets, "NodeName" last.
        Poco::JSON::Object root(true);
        root.set("StartTimeMicroSec", static_cast<Poco::Int64>(start.epochMicroseconds()));
        root.set("EndTimeMicroSec", static_cast<Poco::Int64>(end.epochMicroseconds()));
        Poco::JSON::Array::Ptr names = new Poco::JSON::Array;
        for (const auto& [name, bucket] : copy) {
            if (!requestType.empty() && name != requestType)
                continue;
            names->add(name);
            root.set(name, bucket->getJson());
        }
        if (names->size() > 0)
            root.set("NodeName", names);
        Poco::JSON::Stringifier::stringify(root, out, 0, -1);
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("vlavcommon.statisticbucket").error(Poco::format("Poco Exception: %s", std::string(e.what())));
    }
    return out.str();
}

// Times and buckets are applied in two separate steps under the lock. If a listed member is
// missing, the new times are already in place while the old buckets stay.
void StatisticsMonitor::fromJson(std::string text)
{
    try {
        Poco::JSON::Parser parser;
        Poco::Dynamic::Var parsed = parser.parse(text);
        Poco::JSON::Object::Ptr root = parsed.extract<Poco::JSON::Object::Ptr>();
        {
            std::lock_guard<std::mutex> lock(monitorLock);
            // A time that is absent or not an integer leaves the current one alone.
            if (root->has("StartTimeMicroSec") && root->get("StartTimeMicroSec").isInteger())
                startTime = Poco::Timestamp(root->getValue<Poco::Int64>("StartTimeMicroSec"));
            if (root->has("EndTimeMicroSec") && root->get("EndTimeMicroSec").isInteger())
                endTime = Poco::Timestamp(root->getValue<Poco::Int64>("EndTimeMicroSec"));
        }
        // Filled aside and swapped in at the end, so readers never meet a half-loaded map. Without
        // a "NodeName" array it stays empty, and the swap then drops all present buckets.
        std::map<std::string, std::shared_ptr<StatisticsBucket>> fresh;
        Poco::JSON::Array::Ptr names = root->getArray("NodeName");
        if (names) {
            for (std::size_t i = 0; i < names->size(); ++i) {
                const std::string name = names->getElement<std::string>(static_cast<unsigned int>(i));
                if (!root->has(name))
                    throw Poco::NotFoundException("statistics member", name);
                auto bucket = std::make_shared<StatisticsBucket>();
                std::ostringstream member;
                Poco::JSON::Stringifier::stringify(root->get(name), member, 0, -1);
                // The bucket catches Poco errors itself, so a member it cannot read does not stop
                // the load; its bucket is still entered.
                bucket->fromJson(member.str());
                fresh[name] = bucket;
            }
        }
        std::lock_guard<std::mutex> lock(monitorLock);
        // The old buckets move into `fresh`, which is destroyed after the lock, declared later,
        // has been released.
        buckets.swap(fresh);
    } catch (const Poco::Exception& e) {
        logger.error(Poco::format("Poco Exception: %s", e.displayText()));
    }
}

// The caller shares the live bucket, whose counts go on changing; null means nothing is recorded
// under that type.
std::shared_ptr<StatisticsBucket> StatisticsMonitor::RequestElem(std::string requestType)
{
    std::lock_guard<std::mutex> lock(monitorLock);
    auto found = buckets.find(requestType);
    return found == buckets.end() ? nullptr : found->second;
}

// Type 1 buckets are left out although getJson reports them as file scans.
int StatisticsMonitor::TotalFilesScanned()
{
    std::lock_guard<std::mutex> lock(monitorLock);
    int64_t total = 0;
    for (const auto& [name, bucket] : buckets)
        if (bucket->StatisticType() == 0)
            total += bucket->ScannedFileCount();
    // Keeps the low 32 bits: 3000000000 is returned as -1294967296, and a cast to uint32_t gives
    // it back. From 4294967296 on the count starts again at 0.
    return static_cast<int>(static_cast<uint32_t>(total));
}

// Selects buckets and narrows the sum just as TotalFilesScanned does, so the two results cover the
// same request types.
int StatisticsMonitor::TotalVirusCount()
{
    std::lock_guard<std::mutex> lock(monitorLock);
    int64_t total = 0;
    for (const auto& [name, bucket] : buckets)
        if (bucket->StatisticType() == 0)
            total += bucket->VirusFileCount();
    return static_cast<int>(static_cast<uint32_t>(total));
}

Poco::Timestamp StatisticsMonitor::StartTime()
{
    std::lock_guard<std::mutex> lock(monitorLock);
    return startTime;
}

// Moves forward with each added element and also with each export, so asking for the JSON changes
// it.
Poco::Timestamp StatisticsMonitor::EndTime()
{
    std::lock_guard<std::mutex> lock(monitorLock);
    return endTime;
}

} // namespace VELTRA
