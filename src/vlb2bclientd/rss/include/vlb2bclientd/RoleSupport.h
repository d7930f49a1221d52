#pragma once
// What the agent's two scan-server roles (light agent, remote scan server) share: the
// pass phrase of the client-key database, the local scan server's statistics, and the
// scan-server requests, behind one small interface so tests can play the scan server.
#include "b2bconnect/IConnectorWrapper.h"
#include "clientmodule/IHost.h"
#include "clientmodule/ISettingsManager.h"
#include "vlsocket/AbortSignal.h"

#include <Poco/Logger.h>

#include <google/protobuf/message_lite.h>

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

// The scan server's socket below the installation root, one connection a request, each
// waiting at most `timeoutMilliseconds` (0: no bound) and ended at once by `stop`.
std::shared_ptr<IScanServerLink> LocalScanServer(std::shared_ptr<VELTRA::AbortSignal> stop = nullptr,
                                                 long timeoutMilliseconds = 0);

// The key of the scan profile file that held the client-key database's pass phrase
// before it moved to its root-only file; a value still found there is read.
inline const std::string PassPhraseKey = "RemoteServer.ClientKeyPassword";
// The pass phrase the scan server uses as well (VELTRA::RemoteScanKeyFile): from
// "/etc/veltra/remotescan.key", else from "/etc/veltra/vlav.ini" (with a warning), else
// the built-in one.
std::string KeyDatabasePassPhrase();

// The key of "b2bclient.ini" that replaces the roles' wait between passes (tests of the
// whole program), and its floor.
inline const std::string RoleWakeKey = "RoleWakeMilliSeconds";
inline constexpr long MinimumRoleWakeMilliseconds = 100;
// The wait between a role's passes: `wake`, or the agent configuration's RoleWakeKey.
long RoleWake(const std::shared_ptr<ISettingsManager>& settings, long wake);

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

// The connection of the module "HQSC"; empty, logged as "<who>::Connection() ..." on
// `logger`, when the host has no such module or it is no agent module.
std::shared_ptr<VELTRA::IConnectorWrapper> RoleConnection(IHost* host, Poco::Logger& logger, const std::string& who);

// Posts `message` to `path`: the HTTP status, or -1 when the post threw.
int PostMessage(VELTRA::IConnectorWrapper& connection, const char* path, const google::protobuf::MessageLite& message);

} // namespace B2B
