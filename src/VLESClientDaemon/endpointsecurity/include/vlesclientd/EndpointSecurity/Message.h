#pragma once
// One delivered platform message. During delivery the object wraps the platform's message
// without copying it (valid only while the handler runs); Clone() and copies own a
// platform copy that stays valid until they are destroyed and may be answered from any
// thread. Every accessor throws NoMessageException when there is no message.
//
// A message keeps the platform client it came through alive, so an answer through a copy
// that outlives the client goes to the (ended) client, which reports it as not found:
// it never reaches a client that was freed.
#include "vlesclientd/EndpointSecurity/EventTypes.h"
#include "vlesclientd/EndpointSecurity/Process.h"
#include "vlesclientd/EndpointSecurity/RespondResultTypes.h"

#include "endpointsecurity/EndpointSecurityPort.h"

#include <ctime>
#include <memory>

namespace VELTRA {
namespace EndpointSecurity {

class Message {
public:
    // A new wrapping object of the class the message's event type calls for:
    // Messages::AuthOpen, NotifyOpen, NotifyClose, NotifyWrite, else Messages::Generic.
    static std::shared_ptr<Message> Factory(std::shared_ptr<ESPort::IClient> client,
                                            const ESPort::PlatformMessage* message);

    virtual ~Message();
    virtual std::shared_ptr<Message> Clone() const = 0;
    // True exactly when this object owns a platform copy and wraps no message.
    virtual bool IsCopy() const;
    // The owned copy for a copy, else the wrapped message (null in an empty copy).
    virtual const ESPort::PlatformMessage* PlainMessage() const;
    virtual std::shared_ptr<ESPort::IClient> Client() const;
    virtual RespondResultTypes RespondAuthorization(bool allow, bool cache) const;
    virtual RespondResultTypes RespondAuthorizationWithFlags(uint32_t flags, bool cache) const;
    // A new read-only descriptor of the file the event is about (an open still waiting for
    // its answer, a kept close notification), for the caller to close; -1 when the
    // platform has none at hand or there is no message.
    int DuplicateFile() const;

    uint32_t Version() const;
    struct timespec Time() const;
    // When the platform created the event, in mach time units.
    uint64_t MachTime() const;
    uint64_t Deadline() const;
    // 0 for messages of version 1.
    uint64_t SequenceNumber() const;
    ActionTypes ActionType() const;
    EventTypes EventType() const;
    EndpointSecurity::Process Process() const;

protected:
    Message(std::shared_ptr<ESPort::IClient> client, const ESPort::PlatformMessage* message);
    Message(const Message& other);
    Message& operator=(const Message& other);

    const ESPort::PlatformMessage& Checked() const;

private:
    void Release();

    const ESPort::PlatformMessage* m_plain = nullptr;
    ESPort::PlatformMessage* m_copied = nullptr;
    std::shared_ptr<ESPort::IClient> m_client;
};

} // namespace EndpointSecurity
} // namespace VELTRA
