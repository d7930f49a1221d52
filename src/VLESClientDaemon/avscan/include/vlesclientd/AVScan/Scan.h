#pragma once
// The daemon's requests to the scan server, each on a connection of its own: a scan of
// one file with the on-access profile ("SOA#scan:"), a change of that profile
// ("SOA#set:") and the engine information ("coreinfo"); and what a scan answer asks the
// daemon to do. A scan may hand the server the file itself (an open descriptor of it):
// the server then reads that very file, and needs not open the path again.
#include <Poco/Logger.h>
#include <Poco/Timespan.h>

#include <initializer_list>
#include <map>
#include <string>

struct sockaddr_un;

namespace Veltra {
namespace AVScan {

class Scan {
public:
    enum class FileAction : unsigned {
        Allow = 0,  // allow the open
        Cache = 1,  // let the platform remember the answer
        Report = 2, // report the detection to the client daemon
    };

    // `timeout` bounds the connection and each wait to send or receive; it must outlive
    // this object. `stopSignal` (a StopSignal's descriptor, or -1) ends a wait early.
    Scan(const std::string& socketPath, const Poco::Timespan& timeout, int stopSignal = -1);

    // `descriptor`: the file itself, read-only, when not negative (the caller keeps it).
    std::string ScanFile(const std::string& path, int descriptor = -1);
    std::string CoreInfo();
    // "SOA#set:" and the entries as key=value joined by "|", in key order.
    std::string SetScanProfile(std::map<std::string, std::string> values);
    // One connection, one request (with the descriptor, when not negative), one answer;
    // empty on any failure.
    std::string SendReceiveMessage(const std::string& request, int descriptor = -1);

    // The actions a scan answer asks for, as bits (1 << action): "OK" allow and cache,
    // "CURED" allow and report, "INFECTED" and "SUSPICIOUS" cache and report (so deny),
    // anything else only allow. The word must open the answer.
    static unsigned ParseResult(const std::string& answer);
    static unsigned FileActionBits(std::initializer_list<FileAction> actions);
    static bool Has(unsigned bits, FileAction action) { return (bits & FileActionBits({action})) != 0; }

private:
    bool Connect(int socket, const sockaddr_un& address) const;

    Poco::Logger& m_logger;
    std::string m_socketPath;
    const Poco::Timespan& m_timeout;
    int m_stopSignal;
};

} // namespace AVScan
} // namespace Veltra
