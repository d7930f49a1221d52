/*
 * Connects to the platform through a port and hands each delivered message to the registered
 * callbacks. The constructor passes the port a lambda that leads to MessageHandlerBlock, which
 * wraps the message and calls the callbacks still alive. The registry holds weak pointers under
 * m_callbacksMutex, while the handles given to callers own the callbacks. The remaining methods
 * mainly translate event types to numbers and result codes to bool.
 */
#include "vlesclientd/EndpointSecurity/Client.h"

#include "vlesclientd/EndpointSecurity/Exceptions.h"

#include <algorithm>
#include <iostream>

namespace VELTRA {
namespace EndpointSecurity {

namespace {

// The default branch also takes Success, which arrives here when the port reported success but
// supplied no client.
[[noreturn]] void ThrowCreationFailure(uint32_t result)
{
    switch (result) {
    case ESPort::NewClientResult::InvalidArgument: throw InvalidArgumentException();
    case ESPort::NewClientResult::NotEntitled: throw NotEntitledException();
    case ESPort::NewClientResult::NotPermitted: throw NotPermittedException();
    case ESPort::NewClientResult::NotPrivileged: throw NotPrivilegedException();
    case ESPort::NewClientResult::TooManyClients: throw TooManyClientsException();
    default: throw InternalErrorException();
    }
}

std::vector<uint32_t> Numbers(const std::vector<EventTypes>& types)
{
    std::vector<uint32_t> numbers;
    numbers.reserve(types.size());
    for (EventTypes type : types)
        numbers.push_back(static_cast<uint32_t>(type));
    return numbers;
}

bool Succeeded(uint32_t result)
{
    return result == ESPort::ReturnCode::Success;
}

} // namespace

Client::Client(std::shared_ptr<ESPort::IPort> port) : m_port(port ? std::move(port) : ESPort::PlatformEndpointSecurityPort())
{
    std::shared_ptr<ESPort::IClient> created;
    const uint32_t result = m_port->NewClient(
        [this](const std::shared_ptr<ESPort::IClient>& client, const ESPort::PlatformMessage* message) {
            MessageHandlerBlock(client, message);
        },
        created);
    if (result != ESPort::NewClientResult::Success || !created)
        ThrowCreationFailure(result);
    m_client = std::move(created);
}

Client::~Client()
{
    if (!m_client)
        return;
    m_client->UnsubscribeAll();
    // Delete is called explicitly because messages may share ownership of the platform client, so
    // dropping this reference alone might not end it.
    if (Succeeded(m_client->Delete()))
        m_client.reset();
}

void Client::MessageHandlerBlock(const std::shared_ptr<ESPort::IClient>& client, const ESPort::PlatformMessage* message)
{
    CleanupMessageHandlerCallbacks();
    try {
        std::shared_ptr<Message> delivered = Message::Factory(client, message);
        std::vector<std::weak_ptr<Callback>> snapshot;
        {
            // Only the copy is made under the lock. The mutex is not recursive, so a callback that
            // registers another one would deadlock if it were called with the lock held. A
            // callback added during a delivery gets its first message with the next one.
            std::lock_guard<std::mutex> lock(m_callbacksMutex);
            snapshot = m_callbacks;
        }
        for (const auto& entry : snapshot) {
            // The strong pointer keeps the callback alive during its call even if its handle is
            // dropped meanwhile. If A and B are registered and A drops B's handle, B is skipped
            // for this message.
            auto callback = entry.lock();
            if (callback && *callback)
                (*callback)(delivered);
        }
    } catch (const NoMessageException& e) {
        std::cerr << "Exception while creating new message: " << e.what() << std::endl;
    } catch (const InvalidEventTypeException& e) {
        std::cerr << "Exception while creating new message: " << e.what() << std::endl;
    }
}

bool Client::SubscribeEvent(EventTypes type)
{
    return SubscribeEvents({type});
}

bool Client::SubscribeEvents(const std::vector<EventTypes>& types)
{
    return Succeeded(m_client->Subscribe(Numbers(types)));
}

bool Client::UnsubscribeEvent(EventTypes type)
{
    return UnsubscribeEvents({type});
}

bool Client::UnsubscribeEvents(const std::vector<EventTypes>& types)
{
    return Succeeded(m_client->Unsubscribe(Numbers(types)));
}

bool Client::UnsubscribeAll()
{
    return Succeeded(m_client->UnsubscribeAll());
}

std::vector<EventTypes> Client::Subscriptions() const
{
    std::vector<uint32_t> numbers;
    std::vector<EventTypes> types;
    if (!Succeeded(m_client->Subscriptions(numbers)))
        return types;
    for (uint32_t number : numbers)
        types.push_back(static_cast<EventTypes>(number));
    return types;
}

bool Client::MuteProcess(const ESPort::AuditToken* token)
{
    // A null token gives false without a platform call.
    return token && Succeeded(m_client->MuteProcess(*token));
}

bool Client::UnmuteProcess(const ESPort::AuditToken* token)
{
    return token && Succeeded(m_client->UnmuteProcess(*token));
}

std::vector<ESPort::AuditToken> Client::MutedProcesses() const
{
    std::vector<ESPort::AuditToken> tokens;
    if (!Succeeded(m_client->MutedProcesses(tokens)))
        tokens.clear();
    return tokens;
}

bool Client::MutePathLiteral(const std::string& path)
{
    return Succeeded(m_client->MutePathLiteral(path));
}

bool Client::MutePathPrefix(const std::string& path)
{
    return Succeeded(m_client->MutePathPrefix(path));
}

bool Client::UnmuteAllPaths()
{
    return Succeeded(m_client->UnmuteAllPaths());
}

void Client::ClearCache() const
{
    const uint32_t result = m_client->ClearCache();
    // Relies on Throttle being the highest known result; lower values return silently.
    if (result > ESPort::ClearCacheResult::Throttle)
        throw InvalidClearCacheResultTypeException();
}

std::shared_ptr<void> Client::RegisterMessageHandlerCallback(Callback callback)
{
    auto handle = std::make_shared<Callback>(std::move(callback));
    std::lock_guard<std::mutex> lock(m_callbacksMutex);
    // Only a weak pointer is stored, so a caller that ignores the returned handle loses the
    // callback at once.
    m_callbacks.push_back(handle);
    return handle;
}

void Client::UnregisterMessageHandlerCallback(std::shared_ptr<void>& handle) const
{
    // Leaves the registry alone and therefore needs no lock. Another copy of the handle keeps the
    // callback registered. With two callbacks and one dropped, RegisteredCallbacks still says 2
    // until the next clean-up makes it 1.
    handle.reset();
}

void Client::CleanupMessageHandlerCallbacks()
{
    // Takes the mutex itself, so callers must not already hold it.
    std::lock_guard<std::mutex> lock(m_callbacksMutex);
    m_callbacks.erase(std::remove_if(m_callbacks.begin(), m_callbacks.end(),
                                     [](const std::weak_ptr<Callback>& entry) { return entry.expired(); }),
                      m_callbacks.end());
}

size_t Client::RegisteredCallbacks() const
{
    std::lock_guard<std::mutex> lock(m_callbacksMutex);
    return m_callbacks.size();
}

} // namespace EndpointSecurity
} // namespace VELTRA
