#pragma once
// What the agent's two scan-server roles (light agent, remote scan server) share: the
// pass phrase of the client-key database, the local scan server's statistics, and the
// scan-server requests, behind one small interface so tests can play the scan server.
#include <Poco/Logger.h>

#include <cstdint>
#include <memory>
#include <string>

namespace B2B {

// The requests the roles send to the local scan server. Each answer is empty when the
// scan server cannot be reached.
class IScanServerLink {
public:
    virtual ~IScanServerLink() = default;
    virtual std::string RemoteServerIpPort() = 0;
    virtual std::string RemoteScanFail() = 0;
    virtual std::string Statistics() = 0;
    virtual void ClearStatistics() = 0;
    virtual std::string keyListChanged() = 0;
    virtual std::string reload(const std::string& profileFile) = 0;
};

// The scan server's socket below the installation root, one connection a request.
std::shared_ptr<IScanServerLink> LocalScanServer();

// The key of the scan profile file that holds the client-key database's pass phrase; the
// scan server reads the same key, so both encrypt and decrypt alike.
inline const std::string PassPhraseKey = "RemoteServer.ClientKeyPassword";
// The pass phrase from "/etc/veltra/vlav.ini", or the built-in one when it sets none.
std::string KeyDatabasePassPhrase();

// The local scan server's statistics as the roles report them.
struct ScanStatistics {
    int64_t from = 0; // seconds since 1970
    int64_t to = 0;
    uint64_t scanned = 0;
    uint64_t infected = 0;
};

// Loads a "statistics" answer into the process-wide statistics monitor and reads back
// the start and end times and the counts of `requestType` (all types when empty). False,
// with `out` unchanged, when the answer is no statistics text; a missing bucket leaves
// the counts as they were.
bool ReadStatistics(const std::string& answer, const std::string& requestType, ScanStatistics& out,
                    Poco::Logger& logger);

} // namespace B2B
