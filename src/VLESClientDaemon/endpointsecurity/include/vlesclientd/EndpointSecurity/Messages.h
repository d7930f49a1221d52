#pragma once
// The message classes: one per event type the daemon handles, and Generic for the rest.
// Each builds its event object at construction (from its own copy when it is one) and
// refuses a message of another event type with InvalidEventTypeException.
#include "vlesclientd/EndpointSecurity/Events.h"
#include "vlesclientd/EndpointSecurity/Exceptions.h"
#include "vlesclientd/EndpointSecurity/Message.h"

#include <memory>

namespace VELTRA {
namespace EndpointSecurity {
namespace Messages {

// The shared shape of the four event-carrying classes.
template <typename EventT, EventTypes Required>
class TypedMessage : public Message {
public:
    // A copy of the event object; NoEventException when there is none.
    EventT Event() const
    {
        if (!m_event)
            throw NoEventException();
        return *m_event;
    }

protected:
    TypedMessage(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message)
        : Message(std::move(client), message)
    {
        if (EventType() != Required)
            throw InvalidEventTypeException();
        BuildEvent();
    }
    TypedMessage(const TypedMessage& other) : Message(other) { BuildEvent(); }
    TypedMessage& operator=(const TypedMessage& other)
    {
        if (this != &other) {
            m_event.reset();
            Message::operator=(other);
            BuildEvent();
        }
        return *this;
    }

private:
    void BuildEvent()
    {
        const ESPort::PlatformMessage* message = PlainMessage();
        m_event = message ? std::make_unique<EventT>(EventT::Member(message->event)) : nullptr;
    }

    std::unique_ptr<EventT> m_event;
};

class AuthOpen : public TypedMessage<Events::Open, EventTypes::AuthOpen> {
public:
    AuthOpen(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message);
    AuthOpen(const AuthOpen& other) = default;
    AuthOpen& operator=(const AuthOpen& other) = default;
    ~AuthOpen() override;
    std::shared_ptr<Message> Clone() const override;

    // Allow grants every open flag, deny none.
    RespondResultTypes Authorize(bool allow, bool cache) const;
};

class NotifyOpen : public TypedMessage<Events::Open, EventTypes::NotifyOpen> {
public:
    NotifyOpen(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message);
    NotifyOpen(const NotifyOpen& other) = default;
    NotifyOpen& operator=(const NotifyOpen& other) = default;
    ~NotifyOpen() override;
    std::shared_ptr<Message> Clone() const override;
};

class NotifyClose : public TypedMessage<Events::Close, EventTypes::NotifyClose> {
public:
    NotifyClose(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message);
    NotifyClose(const NotifyClose& other) = default;
    NotifyClose& operator=(const NotifyClose& other) = default;
    ~NotifyClose() override;
    std::shared_ptr<Message> Clone() const override;

    bool Modified() const { return Event().Modified(); }
    // Ends the handling of the close once (IClient::ReleaseClosedFile): with
    // `rememberAllowed` the platform lets the file's next opens through until it changes.
    RespondResultTypes Release(bool rememberAllowed) const;
};

class NotifyWrite : public TypedMessage<Events::Write, EventTypes::NotifyWrite> {
public:
    NotifyWrite(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message);
    NotifyWrite(const NotifyWrite& other) = default;
    NotifyWrite& operator=(const NotifyWrite& other) = default;
    ~NotifyWrite() override;
    std::shared_ptr<Message> Clone() const override;
};

// Any other event type; its event is the platform's own record.
class Generic : public Message {
public:
    Generic(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message);
    Generic(const Generic& other) = default;
    Generic& operator=(const Generic& other) = default;
    ~Generic() override;
    std::shared_ptr<Message> Clone() const override;

    const ESPort::EventData* Event() const;
};

} // namespace Messages
} // namespace EndpointSecurity
} // namespace VELTRA
