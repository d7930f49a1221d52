#pragma once
// One platform client of the file-event interface. Creating it is also the test whether
// the daemon may watch files at all (its failures are the exceptions below); destroying it
// unsubscribes everything and ends the platform client, after which no delivery runs.
//
// Every delivered message goes, as a Message object, to each registered callback in
// registration order, on the platform's delivery thread. A callback stays registered
// exactly as long as the handle returned for it is kept. Register before subscribing.
#include "vlesclientd/EndpointSecurity/EventTypes.h"
#include "vlesclientd/EndpointSecurity/Message.h"

#include "endpointsecurity/EndpointSecurityPort.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VELTRA {
namespace EndpointSecurity {

class Client {
public:
    using Callback = std::function<void(std::shared_ptr<Message>)>;

    // Throws NotEntitledException, NotPermittedException, NotPrivilegedException,
    // TooManyClientsException, InvalidArgumentException or InternalErrorException.
    explicit Client(std::shared_ptr<ESPort::IPort> port = ESPort::PlatformEndpointSecurityPort());
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The delivery routine.
    void MessageHandlerBlock(const std::shared_ptr<ESPort::IClient>& client, const ESPort::PlatformMessage* message);

    // True exactly when the platform call succeeded.
    bool SubscribeEvent(EventTypes type);
    bool SubscribeEvents(const std::vector<EventTypes>& types);
    bool UnsubscribeEvent(EventTypes type);
    bool UnsubscribeEvents(const std::vector<EventTypes>& types);
    bool UnsubscribeAll();
    // Empty when the platform reports an error.
    std::vector<EventTypes> Subscriptions() const;

    bool MuteProcess(const ESPort::AuditToken* token);
    bool UnmuteProcess(const ESPort::AuditToken* token);
    std::vector<ESPort::AuditToken> MutedProcesses() const;
    bool MutePathLiteral(const std::string& path);
    bool MutePathPrefix(const std::string& path);
    bool UnmuteAllPaths();

    // A throttled or failed clear is not reported; an unknown result throws
    // InvalidClearCacheResultTypeException.
    void ClearCache() const;

    std::shared_ptr<void> RegisterMessageHandlerCallback(Callback callback);
    void UnregisterMessageHandlerCallback(std::shared_ptr<void>& handle) const;
    void CleanupMessageHandlerCallbacks();
    // Registry entries, expired ones included until the next clean-up.
    size_t RegisteredCallbacks() const;

private:
    std::shared_ptr<ESPort::IPort> m_port;
    std::shared_ptr<ESPort::IClient> m_client;
    mutable std::mutex m_callbacksMutex;
    std::vector<std::weak_ptr<Callback>> m_callbacks;
};

} // namespace EndpointSecurity
} // namespace VELTRA
