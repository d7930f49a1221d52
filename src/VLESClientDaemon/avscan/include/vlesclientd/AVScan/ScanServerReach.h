#pragma once
// Whether the scan server is there for the daemon's requests, as the requests themselves
// find it (the scans of opened files and the availability check's probes). While no
// connection to it can be made, opened files are allowed unscanned: on-access protection
// has stopped. The change is logged once each way, when a request first finds the scan
// server gone and when one is answered again, never once per open. (A server that is
// there but answers late or not at all is logged by each request.)
#include <Poco/Logger.h>

#include <mutex>
#include <string>

namespace Veltra {
namespace AVScan {

class ScanServerReach {
public:
    // The daemon's one record (every request of the process reports here).
    static ScanServerReach& Instance();

    ScanServerReach();

    // A request was answered. Logs that protection is back when it had stopped.
    void Answered();
    // No connection to the scan server at `socketPath` could be made (`why`). Logs that
    // protection stopped, unless it had already.
    void Failed(const std::string& socketPath, const std::string& why);
    bool Lost() const;

    // The two lines (tests look for them).
    static const std::string StoppedText; // "On-access protection stopped: ..."
    static const std::string BackText;    // "On-access protection is back: ..."

private:
    mutable std::mutex m_mutex;
    bool m_lost = false;
    Poco::Logger& m_logger;
};

} // namespace AVScan
} // namespace Veltra
