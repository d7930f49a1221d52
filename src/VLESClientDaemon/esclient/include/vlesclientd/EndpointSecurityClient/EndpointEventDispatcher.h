#pragma once
// Owns the platform client while real-time protection runs: creates it, subscribes to
// open authorisations and close notifications, and decides for every delivered message,
// on the platform's delivery thread, whether it is answered at once (trusted process,
// excluded path, no path) or copied and handed to the event queue for scanning. The
// client daemon connected to the control socket (ControlPeer) is muted at the platform
// for as long as it is connected: its opens are let through unscanned and unremembered.
#include "vlesclientd/EndpointSecurityClient/EventExcludeHelper.h"
#include "vlesclientd/Notification/ClearEndpointSecurityCache.h"
#include "vlesclientd/Notification/ControlPeerChanged.h"

#include "vlesclientd/EndpointSecurity/Client.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>

#include <memory>
#include <mutex>
#include <optional>

namespace Veltra {
namespace EndpointSecurityClient {

class EndpointEventDispatcher {
public:
    EndpointEventDispatcher();
    ~EndpointEventDispatcher();
    EndpointEventDispatcher(const EndpointEventDispatcher&) = delete;
    EndpointEventDispatcher& operator=(const EndpointEventDispatcher&) = delete;

    // Loads the exclusion records and registers the client; true when subscribed.
    bool Initialize();
    bool RegisterEndpointSecurityClient();
    bool SubscribeEvents();
    void MessageCallback(std::shared_ptr<VELTRA::EndpointSecurity::Message> message);
    void MuteProcess(std::shared_ptr<VELTRA::EndpointSecurity::Message> message);
    void OnClearEndpointSecurityCache(const Poco::AutoPtr<Notification::ClearEndpointSecurityCache>& notification);
    void OnControlPeerChanged(const Poco::AutoPtr<Notification::ControlPeerChanged>& notification);

private:
    // Mutes the connected client daemon and unmutes the one muted before; m_mutex is held.
    void FollowControlPeer();

    Poco::Logger& m_logger;
    std::unique_ptr<VELTRA::EndpointSecurity::Client> m_client;
    std::shared_ptr<void> m_callbackHandle;
    std::optional<VELTRA::ESPort::AuditToken> m_mutedPeer; // the client daemon muted
    std::mutex m_mutex; // the client, the handle and the muted client daemon
    EventExcludeHelper m_exclusions;
};

} // namespace EndpointSecurityClient
} // namespace Veltra
