#pragma once
// The daemon's requests to the scan server, each on a connection of its own: a scan of
// one file with the on-access profile ("SOA#scan:"), a change of that profile
// ("SOA#set:") and the engine information ("coreinfo"); and what a scan answer asks the
// daemon to do.
#include <Poco/Logger.h>
#include <Poco/Timespan.h>

#include <initializer_list>
#include <map>
#include <string>

namespace Veltra {
namespace AVScan {

class Scan {
public:
    enum class FileAction : unsigned {
        Allow = 0,  // allow the open
        Cache = 1,  // let the platform remember the answer
        Report = 2, // report the detection to the client daemon
    };

    // `timeout` bounds each send and receive; it must outlive this object.
    Scan(const std::string& socketPath, const Poco::Timespan& timeout);

    std::string ScanFile(const std::string& path);
    std::string CoreInfo();
    // "SOA#set:" and the entries as key=value joined by "|", in key order.
    std::string SetScanProfile(std::map<std::string, std::string> values);
    // One connection, one request, one answer; empty on any failure.
    std::string SendReceiveMessage(const std::string& request);

    // The actions a scan answer asks for, as bits (1 << action): "OK" allow and cache,
    // "CURED" allow and report, "INFECTED" and "SUSPICIOUS" cache and report (so deny),
    // anything else only allow. The word must open the answer.
    static unsigned ParseResult(const std::string& answer);
    static unsigned FileActionBits(std::initializer_list<FileAction> actions);
    static bool Has(unsigned bits, FileAction action) { return (bits & FileActionBits({action})) != 0; }

private:
    Poco::Logger& m_logger;
    std::string m_socketPath;
    const Poco::Timespan& m_timeout;
};

} // namespace AVScan
} // namespace Veltra
