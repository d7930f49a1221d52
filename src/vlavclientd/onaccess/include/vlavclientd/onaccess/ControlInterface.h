#pragma once
// The client daemon's interface to its on-access back end: the on-access daemon over its
// control socket, or the file-system kernel extension on macOS before 10.15. The message
// handler owns the client and is its only user; the client serialises calls that come
// from several of the handler's threads.
#include "vlavclientd/onaccess/ControlFailures.h"
#include "vlavclientd/onaccess/VirusInfo.h"
#include "vlavclientintf/SettingValueEnums.h"

#include <set>
#include <string>

namespace VELTRA::RealTimeProtection {

class ControlInterface {
public:
    // What ReceiveMessage read.
    enum BackendMessage : int {
        StatusChanged = 0, // the new state is available through Status()
        Detection = 1,     // the VirusInfo argument was filled
        ShuttingDown = 2,  // the back end announced its end
        Unreadable = 3,    // a message arrived whole but could not be read: logged and
                           // dropped, the connection stays
    };

    virtual ~ControlInterface() = default;
    // Opens the connection; ConnectFailedException when it cannot. Nothing happens when
    // already connected.
    virtual void Connect() = 0;
    // Closes it; never raises. A receive waiting in another thread returns.
    virtual void Disconnect() = 0;
    // Waits at most `timeoutSeconds` for one message. ReceiveTimeoutException after the
    // time-out, ReceiveFailedException for a missing or broken connection,
    // InvalidMessageException for a message the client daemon does not take.
    virtual int ReceiveMessage(VirusInfo& info, int timeoutSeconds) = 0;
    // Replaces the back end's exclusion paths. The sending operations raise
    // SendFailedException.
    virtual void SetExcludeDirs(const std::set<std::string>& paths) = 0;
    virtual void ExcludePid(int pid) = 0;
    virtual void ClearExcludePids() = 0;
    virtual void EnableOnAccessScanning() = 0;
    virtual void DisableOnAccessScanning() = 0;
    virtual ScanOnAccessStatus Status() = 0;
    // Drops the back end's cache of files found clean.
    virtual void ClearCache() = 0;
    virtual bool IsRtpRunning() = 0;
};

} // namespace VELTRA::RealTimeProtection
