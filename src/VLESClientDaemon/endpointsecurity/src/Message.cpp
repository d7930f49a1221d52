/*
 * Wraps a platform message so that a handler can read its header, process and event, answer it,
 * and keep it beyond the delivery. Factory() picks the class by event type and builds a wrapper
 * that borrows the platform's pointer. Copying a wrapper takes a copy of the message through the
 * client, and that copy goes back the same way when the wrapper dies. Header reads and answers
 * pass through Checked(), which throws when there is no message, and the client's numeric results
 * are converted to the layer's own type.
 */
#include "vlesclientd/EndpointSecurity/Message.h"

#include "vlesclientd/EndpointSecurity/Exceptions.h"
#include "vlesclientd/EndpointSecurity/Messages.h"

namespace VELTRA {
namespace EndpointSecurity {

namespace {

// A null source gives a null copy, so copying an empty wrapper yields another empty one. The
// result has to be given back in the way it was made, through the client or by delete; Release()
// makes the same choice.
ESPort::PlatformMessage* CopyOf(const std::shared_ptr<ESPort::IClient>& client, const ESPort::PlatformMessage* source)
{
    if (!source)
        return nullptr;
    return client ? client->CopyMessage(*source) : new ESPort::PlatformMessage(*source);
}

} // namespace

// The returned object borrows the message, so the caller must keep the message alive for as long
// as that object is used, or take a Clone(). Type 2 has no class of its own here and becomes
// Generic; a number above EventTypes::Last throws inside ToLocal() before anything is built.
std::shared_ptr<Message> Message::Factory(std::shared_ptr<ESPort::IClient> client,
                                          const ESPort::PlatformMessage* message)
{
    // Has to come before the switch, which reads eventType through the pointer.
    if (!message)
        throw NoMessageException();
    switch (EventTypesConverter::ToLocal(message->eventType)) {
    case EventTypes::AuthOpen: return std::make_shared<Messages::AuthOpen>(std::move(client), message);
    case EventTypes::NotifyOpen: return std::make_shared<Messages::NotifyOpen>(std::move(client), message);
    case EventTypes::NotifyClose: return std::make_shared<Messages::NotifyClose>(std::move(client), message);
    case EventTypes::NotifyWrite: return std::make_shared<Messages::NotifyWrite>(std::move(client), message);
    default: return std::make_shared<Messages::Generic>(std::move(client), message);
    }
}

// Takes no copy and accepts null; a null message shows up later as NoMessageException from
// Checked().
Message::Message(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message)
    : m_plain(message), m_client(std::move(client))
{
}

Message::Message(const Message& other) : m_client(other.m_client)
{
    // The source may borrow or own its message; PlainMessage() gives whichever it has, so a copy
    // of a copy works like a copy of a delivered message.
    m_copied = CopyOf(m_client, other.PlainMessage());
}

Message& Message::operator=(const Message& other)
{
    // Keeps a borrowing object borrowing on self-assignment and spares a needless copy.
    if (this == &other)
        return *this;
    // Copied before anything is released, so this object is unchanged if making the copy throws.
    ESPort::PlatformMessage* copy = CopyOf(other.m_client, other.PlainMessage());
    // Must run while m_client is still the client that made the old copy, because the copy is
    // freed through it.
    Release();
    m_client = other.m_client;
    // A borrowed pointer left here would win over the new copy in PlainMessage().
    m_plain = nullptr;
    m_copied = copy;
    return *this;
}

Message::~Message()
{
    Release();
}

// Gives back an owned copy and leaves a borrowed message alone, since that belongs to the
// platform.
void Message::Release()
{
    if (!m_copied)
        return;
    // Mirrors CopyOf(): a copy made by the client is freed by the client, one made with new is
    // deleted.
    if (m_client)
        m_client->FreeMessage(m_copied);
    else
        delete m_copied;
    // Makes a second call harmless, for instance the destructor's call after an assignment from an
    // empty message.
    m_copied = nullptr;
}

// False for a borrowed message and also for an object without any message, so false does not mean
// that there is a message to read.
bool Message::IsCopy() const
{
    return m_copied != nullptr && m_plain == nullptr;
}

// Prefers the borrowed pointer when both are set and returns null when neither is. The pointer is
// valid no longer than the message behind it.
const ESPort::PlatformMessage* Message::PlainMessage() const
{
    return m_copied && !m_plain ? m_copied : m_plain;
}

std::shared_ptr<ESPort::IClient> Message::Client() const
{
    return m_client;
}

// The common gate for the accessors: turns a missing message into an exception, so that callers
// can use a reference.
const ESPort::PlatformMessage& Message::Checked() const
{
    const ESPort::PlatformMessage* message = PlainMessage();
    if (!message)
        throw NoMessageException();
    return *message;
}

// Without a message this throws, but with a message and no client it returns InvalidArgument. A
// result number unknown to the converter throws as well.
RespondResultTypes Message::RespondAuthorization(bool allow, bool cache) const
{
    const ESPort::PlatformMessage& message = Checked();
    if (!m_client)
        return RespondResultTypes::InvalidArgument;
    return RespondResultTypesConverter::ToLocal(m_client->RespondAuthResult(
        message, allow ? ESPort::AuthResult::Allow : ESPort::AuthResult::Deny, cache));
}

// Unlike the header accessors this does not throw on a missing message; a missing message or
// client gives -1.
int Message::DuplicateFile() const
{
    const ESPort::PlatformMessage* message = PlainMessage();
    return message && m_client ? m_client->DuplicateEventFile(*message) : -1;
}

RespondResultTypes Message::RespondAuthorizationWithFlags(uint32_t flags, bool cache) const
{
    const ESPort::PlatformMessage& message = Checked();
    if (!m_client)
        return RespondResultTypes::InvalidArgument;
    return RespondResultTypesConverter::ToLocal(m_client->RespondFlagsResult(message, flags, cache));
}

uint32_t Message::Version() const
{
    return Checked().version;
}

struct timespec Message::Time() const
{
    return Checked().time;
}

uint64_t Message::MachTime() const
{
    return Checked().machTime;
}

uint64_t Message::Deadline() const
{
    return Checked().deadline;
}

uint64_t Message::SequenceNumber() const
{
    const ESPort::PlatformMessage& message = Checked();
    // Version 1 messages report 0 whatever the field holds: seqNum 9 reads as 0 at version 1 and
    // as 9 at version 2.
    return message.version > 1 ? message.seqNum : 0;
}

ActionTypes Message::ActionType() const
{
    switch (Checked().actionType) {
    case ESPort::ActionType::Auth: return ActionTypes::Authorization;
    case ESPort::ActionType::Notify: return ActionTypes::Notification;
    // Checked when asked for and not at construction, so a message with an unknown action can
    // still be wrapped.
    default: throw InvalidActionTypeException();
    }
}

EventTypes Message::EventType() const
{
    return EventTypesConverter::ToLocal(Checked().eventType);
}

EndpointSecurity::Process Message::Process() const
{
    const ESPort::PlatformMessage& message = Checked();
    // The class name is qualified because the method of the same name hides it here. An absent
    // process is passed on as null, which makes the constructor throw NoProcessException.
    return EndpointSecurity::Process(message.process ? &*message.process : nullptr);
}

namespace Messages {

AuthOpen::AuthOpen(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message)
    : TypedMessage(std::move(client), message)
{
}
AuthOpen::~AuthOpen() = default;
// Goes through the copy constructor, so the result owns its message and keeps the concrete class,
// even when this object only borrows.
std::shared_ptr<Message> AuthOpen::Clone() const
{
    return std::make_shared<AuthOpen>(*this);
}

RespondResultTypes AuthOpen::Authorize(bool allow, bool cache) const
{
    // An open is answered with a flags word instead of allow or deny: allowing sets the low 31
    // bits, denying sets none.
    return RespondAuthorizationWithFlags(allow ? 0x7fffffffu : 0u, cache);
}

NotifyOpen::NotifyOpen(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message)
    : TypedMessage(std::move(client), message)
{
}
NotifyOpen::~NotifyOpen() = default;
std::shared_ptr<Message> NotifyOpen::Clone() const
{
    return std::make_shared<NotifyOpen>(*this);
}

NotifyClose::NotifyClose(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message)
    : TypedMessage(std::move(client), message)
{
}
NotifyClose::~NotifyClose() = default;
std::shared_ptr<Message> NotifyClose::Clone() const
{
    return std::make_shared<NotifyClose>(*this);
}

// Shares its name with Message::Release() but frees nothing here: it passes the closed file and
// the remember choice to the client.
RespondResultTypes NotifyClose::Release(bool rememberAllowed) const
{
    const ESPort::PlatformMessage& message = Checked();
    // The local pointer keeps the client alive until the call has returned.
    const std::shared_ptr<ESPort::IClient> client = Client();
    if (!client)
        return RespondResultTypes::InvalidArgument;
    return RespondResultTypesConverter::ToLocal(client->ReleaseClosedFile(message, rememberAllowed));
}

NotifyWrite::NotifyWrite(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message)
    : TypedMessage(std::move(client), message)
{
}
NotifyWrite::~NotifyWrite() = default;
std::shared_ptr<Message> NotifyWrite::Clone() const
{
    return std::make_shared<NotifyWrite>(*this);
}

// Accepts every type up to EventTypes::Last, including those with a class of their own. A null
// message also fails here, through Checked(), and not at first use.
Generic::Generic(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message)
    : Message(std::move(client), message)
{
    EventType(); // an event type above the range throws here, as for the other classes
}
Generic::~Generic() = default;
std::shared_ptr<Message> Generic::Clone() const
{
    return std::make_shared<Generic>(*this);
}

const ESPort::EventData* Generic::Event() const
{
    // Points into the message, so it must not be used after this object, or after the platform's
    // message if this object borrows it.
    return &Checked().event;
}

} // namespace Messages

} // namespace EndpointSecurity
} // namespace VELTRA
