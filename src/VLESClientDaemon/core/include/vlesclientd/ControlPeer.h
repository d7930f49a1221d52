#pragma once
// The client daemon connected to the control socket, as the file-event interface names
// processes. Its opens are never held while its connection lasts: it opens the files of
// the detections this daemon reports to it (to quarantine or delete them), and holding
// those opens would have this daemon deny them. The process is the one that connected,
// named by its id and its start: never its program, which also runs as an ordinary
// user's scan process, nor a later process that takes over the id. Only root may connect
// (the socket server checks that first), and one connection is served at a time.
//
// Process-wide. Every change is announced with Notification::ControlPeerChanged,
// delivered on the thread that made it.
#include "endpointsecurity/PlatformTypes.h"

#include <mutex>
#include <optional>

namespace Veltra {

class ControlPeer {
public:
    static ControlPeer& Instance();

    // The connection of `peer` begins; it is the client daemon from now on.
    void Connected(const VELTRA::ESPort::AuditToken& peer);
    // The connection of `peer` has ended; nobody is the client daemon unless another
    // connection began meanwhile.
    void Disconnected(const VELTRA::ESPort::AuditToken& peer);
    std::optional<VELTRA::ESPort::AuditToken> Current() const;

private:
    void Post();

    mutable std::mutex m_mutex;
    std::optional<VELTRA::ESPort::AuditToken> m_peer;
};

} // namespace Veltra
