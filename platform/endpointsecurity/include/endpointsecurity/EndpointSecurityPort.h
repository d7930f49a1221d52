#pragma once
// The operating system's file-event interface as the on-access daemon uses it: create a
// client that receives file-open authorisations and file-close notifications, choose
// the event types, mute processes, answer authorisations (optionally letting the system
// remember the answer), forget remembered answers, delete the client. Results are the
// numbers of PlatformTypes.h.
//
// Implementations: StandInPort (tests drive it), FanotifyPort (Linux) and
// NoEndpointSecurityPort (systems without such an interface).
#include "endpointsecurity/PlatformTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VELTRA {
namespace ESPort {

class IClient;

// Called for every delivered message, one at a time per client, on the port's delivery
// thread. The message is valid only while the handler runs; a receiver that keeps it
// copies it with IClient::CopyMessage.
using MessageHandler = std::function<void(const std::shared_ptr<IClient>&, const PlatformMessage*)>;

struct MachTimebase {
    uint32_t numer = 1;
    uint32_t denom = 1;
};

class IClient {
public:
    virtual ~IClient() = default;

    virtual uint32_t Subscribe(const std::vector<uint32_t>& eventTypes) = 0;
    virtual uint32_t Unsubscribe(const std::vector<uint32_t>& eventTypes) = 0;
    virtual uint32_t UnsubscribeAll() = 0;
    virtual uint32_t Subscriptions(std::vector<uint32_t>& eventTypes) = 0;

    // A muted process's events are not delivered (authorisations are allowed at once).
    virtual uint32_t MuteProcess(const AuditToken& token) = 0;
    virtual uint32_t UnmuteProcess(const AuditToken& token) = 0;
    virtual uint32_t MutedProcesses(std::vector<AuditToken>& tokens) = 0;
    // Mutes every process whose executable path begins with (or equals) the path.
    virtual uint32_t MutePathPrefix(const std::string& path) = 0;
    virtual uint32_t MutePathLiteral(const std::string& path) = 0;
    virtual uint32_t UnmuteAllPaths() = 0;

    // Forgets every remembered answer; a ClearCacheResult number.
    virtual uint32_t ClearCache() = 0;

    // Answer an authorisation message (or a copy of it) once; a RespondResult number.
    // May be called from any thread, also after the handler returned.
    virtual uint32_t RespondAuthResult(const PlatformMessage& message, uint32_t authResult, bool cache) = 0;
    virtual uint32_t RespondFlagsResult(const PlatformMessage& message, uint32_t authorizedFlags, bool cache) = 0;

    // Ends the handling of a notification of a file closed after writing (or a copy of
    // it), once. With `rememberAllowed` (its file was found clean) the system answers the
    // file's next opens itself, allowed, until the file changes: as after an allowed and
    // remembered answer to an open of it. A platform keeps such a file at hand only for a
    // while after the event (and not at all when it cannot); later it reports NotFound and
    // nothing is remembered. Without that ability: NotFound.
    virtual uint32_t ReleaseClosedFile(const PlatformMessage& message, bool rememberAllowed)
    {
        (void)message;
        (void)rememberAllowed;
        return RespondResult::NotFound;
    }

    // A new read-only descriptor of the file an open authorisation (still unanswered) or a
    // kept close notification is about, for the caller to close: the very file the event
    // saw, whatever its path names by now. -1 when the platform has none at hand.
    virtual int DuplicateEventFile(const PlatformMessage& message)
    {
        (void)message;
        return -1;
    }

    // Ends the client: no delivery runs or starts after it returns (unless called from
    // the delivery thread itself, where the running delivery finishes), and every
    // authorisation still open is allowed. Answers through copies then report NotFound.
    virtual uint32_t Delete() = 0;

    // A copy of a message that stays valid after the delivery; freed with FreeMessage.
    virtual PlatformMessage* CopyMessage(const PlatformMessage& message) { return new PlatformMessage(message); }
    virtual void FreeMessage(PlatformMessage* message) { delete message; }
};

class IPort {
public:
    virtual ~IPort() = default;
    // A NewClientResult number; on success `client` is set.
    virtual uint32_t NewClient(MessageHandler handler, std::shared_ptr<IClient>& client) = 0;
    // The clock of PlatformMessage::machTime and deadline, and its unit.
    virtual uint64_t MachAbsoluteTime() = 0;
    virtual MachTimebase Timebase() = 0;
};

// A system without a file-event interface: no client can be created.
class NoEndpointSecurityPort : public IPort {
public:
    uint32_t NewClient(MessageHandler, std::shared_ptr<IClient>&) override { return NewClientResult::NotEntitled; }
    uint64_t MachAbsoluteTime() override;
    MachTimebase Timebase() override { return {}; }
};

// CLOCK_MONOTONIC in nanoseconds (a time base of 1/1).
uint64_t MonotonicNanoseconds();

// The process-wide port: the one set last, else (made on first use) fanotify on Linux
// with the default settings and NoEndpointSecurityPort elsewhere. The daemon sets it from
// its configuration at start-up; tests set a stand-in.
std::shared_ptr<IPort> PlatformEndpointSecurityPort();
void SetPlatformEndpointSecurityPort(std::shared_ptr<IPort> port);

// The process-wide port's clock.
uint64_t MachAbsoluteTime();
MachTimebase MachTimebaseInfo();

} // namespace ESPort
} // namespace VELTRA
