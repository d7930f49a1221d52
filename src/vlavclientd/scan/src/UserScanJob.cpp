/*
 * Carries a scan job from the daemon to the process that scans as the job's user. UserScanRun puts
 * the Encode text into that process's environment, and UserScanChild::Main turns it back with
 * Decode before it gives up root. Both directions spell the JSON keys out for themselves, so a key
 * changed in one must be changed in the other. Decode yields either a whole job or nothing.
 */
#include "vlavclientd/UserScanJob.h"

#include "vlavcommon/FastBase64.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <algorithm>
#include <sstream>

const char* const UserScanJob::VariableName = "VELTRA_USER_SCAN_JOB";

namespace {

Poco::JSON::Array::Ptr ToArray(const std::set<std::string>& texts)
{
    Poco::JSON::Array::Ptr array = new Poco::JSON::Array;
    for (const std::string& text : texts)
        array->add(text);
    return array;
}

// A null array, which getArray gives for a key that is absent or holds no array, becomes an empty
// set, so missing path lists do not make Decode fail.
std::set<std::string> FromArray(const Poco::JSON::Array::Ptr& array)
{
    std::set<std::string> texts;
    if (array) {
        for (std::size_t i = 0; i < array->size(); ++i)
            texts.insert(array->getElement<std::string>(static_cast<unsigned>(i)));
    }
    return texts;
}

} // namespace

std::string UserScanJob::Encode() const
{
    Poco::JSON::Object root;
    root.set("User", static_cast<Poco::UInt64>(user));
    root.set("JobID", jobId);
    root.set("ScanPaths", ToArray(scanPaths));
    root.set("ExcludePaths", ToArray(excludePaths));
    Poco::JSON::Object::Ptr values = new Poco::JSON::Object;
    for (const auto& [key, value] : options)
        values->set(key, value);
    root.set("Options", values);
    root.set("ScanServerSocket", scanServerSocket);
    root.set("CommandSocket", commandSocketPath);
    // Durations travel as whole microseconds: a pause of 250 ms is written as 250000.
    root.set("PausePollMicroseconds", static_cast<Poco::Int64>(pausePoll.totalMicroseconds()));
    root.set("ConnectFailurePauseMicroseconds", static_cast<Poco::Int64>(connectFailurePause.totalMicroseconds()));
    root.set("CheckLimitMicroseconds", static_cast<Poco::Int64>(checkLimit.totalMicroseconds()));
    root.set("LogLevel", static_cast<int>(logLevel));
    root.set("ProfileMade", profileMade);
    std::ostringstream text;
    root.stringify(text);
    std::string encoded = VELTRA::FastBase64::Encode(text.str());
    // Line breaks in the Base64 text are dropped, which leaves the environment value as one
    // unbroken line.
    encoded.erase(std::remove_if(encoded.begin(), encoded.end(), [](char c) { return c == '\r' || c == '\n'; }),
                  encoded.end());
    return encoded;
}

// Fields read with getValue are required: a missing one throws, and the handlers below turn that
// into an empty result, which Main answers with NoJob. Those read with optValue fall back to their
// default.
std::optional<UserScanJob> UserScanJob::Decode(const std::string& text)
{
    const std::string json = VELTRA::FastBase64::Decode(text);
    if (json.empty())
        return std::nullopt;
    try {
        auto root = Poco::JSON::Parser().parse(json).extract<Poco::JSON::Object::Ptr>();
        if (!root)
            return std::nullopt;
        UserScanJob job;
        job.user = static_cast<uid_t>(root->getValue<Poco::UInt64>("User"));
        job.jobId = root->getValue<std::string>("JobID");
        job.scanPaths = FromArray(root->getArray("ScanPaths"));
        job.excludePaths = FromArray(root->getArray("ExcludePaths"));
        if (auto values = root->getObject("Options")) {
            // Converted rather than extracted, so a number or boolean is taken as its text too.
            for (const auto& [key, value] : *values)
                job.options[key] = value.convert<std::string>();
        }
        job.scanServerSocket = root->getValue<std::string>("ScanServerSocket");
        job.commandSocketPath = root->getValue<std::string>("CommandSocket");
        job.pausePoll = Poco::Timespan(root->getValue<Poco::Int64>("PausePollMicroseconds"));
        job.connectFailurePause = Poco::Timespan(root->getValue<Poco::Int64>("ConnectFailurePauseMicroseconds"));
        job.checkLimit = Poco::Timespan(root->optValue<Poco::Int64>("CheckLimitMicroseconds", 0));
        const int level = root->getValue<int>("LogLevel");
        job.profileMade = root->optValue<bool>("ProfileMade", false);
        // Kept within Poco's priorities, 1 to 8: a level of 0 becomes 1, and 12 becomes 8.
        job.logLevel = static_cast<Poco::Message::Priority>(
            std::clamp(level, static_cast<int>(Poco::Message::PRIO_FATAL), static_cast<int>(Poco::Message::PRIO_TRACE)));
        return job;
    } catch (const Poco::Exception&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
