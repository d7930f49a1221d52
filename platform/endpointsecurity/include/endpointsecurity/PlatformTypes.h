#pragma once
// The data the on-access daemon receives from the operating system's file-event
// interface, in the shape the daemon's Endpoint Security layer expects: one message
// per event with the acting process, the file and the event's own fields. Every
// implementation of the port (the stand-in tests drive, fanotify on Linux) fills these
// records; the numbers (event types, action types, result codes) are the values the
// daemon's layer maps, so a port must use exactly these.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace VELTRA {
namespace ESPort {

// Event type numbers 0 to 84 exist; the daemon handles these four.
namespace EventType {
constexpr uint32_t AuthOpen = 1;
constexpr uint32_t NotifyOpen = 10;
constexpr uint32_t NotifyClose = 12;
constexpr uint32_t NotifyWrite = 33;
constexpr uint32_t Count = 85;
} // namespace EventType

namespace ActionType {
constexpr uint32_t Auth = 0;
constexpr uint32_t Notify = 1;
} // namespace ActionType

// Results of creating a client.
namespace NewClientResult {
constexpr uint32_t Success = 0;
constexpr uint32_t InvalidArgument = 1;
constexpr uint32_t Internal = 2;
constexpr uint32_t NotEntitled = 3;
constexpr uint32_t NotPermitted = 4;
constexpr uint32_t NotPrivileged = 5;
constexpr uint32_t TooManyClients = 6;
} // namespace NewClientResult

// Results of subscribing, muting and deleting.
namespace ReturnCode {
constexpr uint32_t Success = 0;
constexpr uint32_t Error = 1;
} // namespace ReturnCode

// Results of answering an authorisation.
namespace RespondResult {
constexpr uint32_t Success = 0;
constexpr uint32_t InvalidArgument = 1;
constexpr uint32_t Internal = 2;
constexpr uint32_t NotFound = 3;
constexpr uint32_t DuplicateResponse = 4;
constexpr uint32_t EventType = 5;
} // namespace RespondResult

// Results of clearing the answer cache.
namespace ClearCacheResult {
constexpr uint32_t Success = 0;
constexpr uint32_t Internal = 1;
constexpr uint32_t Throttle = 2;
} // namespace ClearCacheResult

namespace AuthResult {
constexpr uint32_t Allow = 0;
constexpr uint32_t Deny = 1;
} // namespace AuthResult

// Open-flag bits of an open event.
namespace OpenFlag {
constexpr uint32_t Read = 0x1;
constexpr uint32_t Write = 0x2;
} // namespace OpenFlag

// Who did it: eight 32-bit words, in this order: audit user id, effective user id,
// effective group id, real user id, real group id, process id, audit session id and
// the process's version (tells a reused process id from the process it replaced).
struct AuditToken {
    std::array<uint32_t, 8> val{};
    bool operator==(const AuditToken&) const = default;
};

AuditToken MakeAuditToken(int32_t pid, uint32_t ruid, uint32_t euid, uint32_t rgid, uint32_t egid, uint32_t auid = 0,
                          uint32_t asid = 0, uint32_t pidVersion = 0);
int32_t AuditTokenToPid(const AuditToken& token);
uint32_t AuditTokenToRuid(const AuditToken& token);
uint32_t AuditTokenToEuid(const AuditToken& token);
uint32_t AuditTokenToRgid(const AuditToken& token);
uint32_t AuditTokenToEgid(const AuditToken& token);
uint32_t AuditTokenToPidVersion(const AuditToken& token);

struct FileInfo {
    std::string path;
    bool pathTruncated = false;
    struct stat stat {};
};

struct ProcessInfo {
    AuditToken auditToken;
    int32_t ppid = 0;
    int32_t originalPpid = 0;
    int32_t groupId = 0;
    int32_t sessionId = 0;
    uint32_t codeSigningFlags = 0;
    bool isPlatformBinary = false;
    bool isEsClient = false;
    std::array<uint8_t, 20> cdHash{};
    std::string signingId;
    std::string teamId;
    std::optional<FileInfo> executable;
};

struct OpenEvent {
    std::optional<FileInfo> file;
    uint32_t fflag = 0;
};

struct CloseEvent {
    bool modified = false;
    std::optional<FileInfo> target;
};

struct WriteEvent {
    std::optional<FileInfo> target;
};

// The event member that belongs to the message's event type is the one that is filled.
struct EventData {
    OpenEvent open;
    CloseEvent close;
    WriteEvent write;
};

struct PlatformMessage {
    uint32_t version = 2;
    struct timespec time {};
    uint64_t machTime = 0; // when the event was created, in mach time units
    uint64_t deadline = 0; // mach time by which an authorisation must be answered
    std::optional<ProcessInfo> process;
    uint64_t seqNum = 0;
    uint32_t actionType = ActionType::Notify;
    uint32_t eventType = 0;
    EventData event;
    // The port's own handle of the event: the answer to an authorisation names it.
    uint64_t id = 0;
};

} // namespace ESPort
} // namespace VELTRA
