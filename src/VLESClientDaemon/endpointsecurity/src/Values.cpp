// The value classes and converters of the Endpoint Security layer.
#include "vlesclientd/EndpointSecurity/CodeSigningFlags.h"
#include "vlesclientd/EndpointSecurity/EventTypes.h"
#include "vlesclientd/EndpointSecurity/Events.h"
#include "vlesclientd/EndpointSecurity/Exceptions.h"
#include "vlesclientd/EndpointSecurity/File.h"
#include "vlesclientd/EndpointSecurity/Process.h"
#include "vlesclientd/EndpointSecurity/RespondResultTypes.h"

#include <array>

namespace VELTRA {
namespace EndpointSecurity {

namespace {

// The index of a mask is the numeric value of its CodeSigningFlags entry, so the order must match
// the enum. A missing entry would compile and become a zero mask that never matches. Entries 15
// (0x13f02) and 28 (0x8000800c) combine several bits and overlap single-bit ones.
constexpr std::array<uint32_t, CodeSigningFlagsConverter::Count> CodeSigningMasks = {
    0x1,      0x2,       0x4,       0x8,       0x10,       0x20,       0x100,      0x200,
    0x400,    0x800,     0x1000,    0x2000,    0x4000,     0x8000,     0x10000,    0x13f02,
    0x100000, 0x200000,  0x400000,  0x800000,  0x1000000,  0x2000000,  0x4000000,  0x8000000,
    0x10000000, 0x20000000, 0x40000000, 0x80000000, 0x8000800c,
};

} // namespace

// Checks only the upper bound. Numbers within it that have no named enumerator are cast as they
// are, so 84 passes and 85 throws.
EventTypes EventTypesConverter::ToLocal(uint32_t platformEventType)
{
    if (platformEventType > static_cast<uint32_t>(EventTypes::Last))
        throw InvalidEventTypeException();
    return static_cast<EventTypes>(platformEventType);
}

// The two sides number their results differently, so each one is mapped by name; a plain cast
// would mix them up. A number outside the list, such as 6, throws instead of passing for a known
// result.
RespondResultTypes RespondResultTypesConverter::ToLocal(uint32_t platformResult)
{
    switch (platformResult) {
    case ESPort::RespondResult::Success: return RespondResultTypes::Success;
    case ESPort::RespondResult::DuplicateResponse: return RespondResultTypes::DuplicateResponse;
    case ESPort::RespondResult::Internal: return RespondResultTypes::InternalError;
    case ESPort::RespondResult::InvalidArgument: return RespondResultTypes::InvalidArgument;
    case ESPort::RespondResult::NotFound: return RespondResultTypes::MessageNotFound;
    case ESPort::RespondResult::EventType: return RespondResultTypes::WrongEventType;
    default: throw InvalidRespondResultTypeException();
    }
}

uint32_t CodeSigningFlagsConverter::Mask(CodeSigningFlags flag)
{
    // at() throws std::out_of_range for a value past the table.
    return CodeSigningMasks.at(static_cast<uint32_t>(flag));
}

std::set<CodeSigningFlags> CodeSigningFlagsConverter::ToLocal(uint32_t platformFlags)
{
    std::set<CodeSigningFlags> flags;
    // One shared bit is enough to set a flag, so a word can yield more flags than it has bits:
    // 0x800 matches its own mask and also 0x13f02, giving two. A bit in no mask, such as 0x20000,
    // gives nothing.
    for (uint32_t local = 0; local < Count; ++local)
        if (platformFlags & CodeSigningMasks[local])
            flags.insert(static_cast<CodeSigningFlags>(local));
    return flags;
}

File::File(const ESPort::FileInfo* file)
{
    // A null file is allowed and leaves the members at their defaults, with an empty path.
    if (!file)
        return;
    m_path = file->path;
    m_pathTruncated = file->pathTruncated;
    m_stat = file->stat;
}

std::ostream& operator<<(std::ostream& out, const File& file)
{
    return out << file.Path();
}

namespace {
const ESPort::ProcessInfo& NonNull(const ESPort::ProcessInfo* process)
{
    if (!process)
        throw NoProcessException();
    return *process;
}
} // namespace

// NonNull() guards only the first initialiser; the others use the pointer directly. Members are
// initialised in the order of their declaration, so m_auditToken has to stay declared first. An
// absent executable becomes a File with an empty path.
Process::Process(const ESPort::ProcessInfo* process)
    : m_auditToken(NonNull(process).auditToken)
    , m_ppid(process->ppid)
    , m_originalPpid(process->originalPpid)
    , m_groupId(process->groupId)
    , m_sessionId(process->sessionId)
    , m_codeSigningFlags(CodeSigningFlagsConverter::ToLocal(process->codeSigningFlags))
    , m_isPlatformBinary(process->isPlatformBinary)
    , m_isEsClient(process->isEsClient)
    , m_cdHash(process->cdHash.begin(), process->cdHash.end())
    , m_signingId(process->signingId)
    , m_teamId(process->teamId)
    , m_executable(process->executable ? &*process->executable : nullptr)
{
}

// These ids are decoded from the stored audit token on each call, so they describe the process as
// the message recorded it.
pid_t Process::ProcessId() const { return ESPort::AuditTokenToPid(m_auditToken); }
uid_t Process::RealUserId() const { return ESPort::AuditTokenToRuid(m_auditToken); }
uid_t Process::EffectiveUserId() const { return ESPort::AuditTokenToEuid(m_auditToken); }
gid_t Process::RealGroupId() const { return ESPort::AuditTokenToRgid(m_auditToken); }
gid_t Process::EffectiveGroupId() const { return ESPort::AuditTokenToEgid(m_auditToken); }

namespace Events {

namespace {
template <typename T>
const T& NonNull(const T* event)
{
    if (!event)
        throw NoEventException();
    return *event;
}
// An absent file becomes null, which File accepts. The pointer leads into the event and is used up
// within the constructor call.
const ESPort::FileInfo* FileOf(const std::optional<ESPort::FileInfo>& file)
{
    return file ? &*file : nullptr;
}
} // namespace

// The null check sits in the initialiser of m_file, so m_file has to be declared before m_flags,
// which reads the event unchecked.
Open::Open(const ESPort::OpenEvent* event) : m_file(FileOf(NonNull(event).file)), m_flags(event->fflag) {}

Close::Close(const ESPort::CloseEvent* event) : m_target(FileOf(NonNull(event).target)), m_modified(event->modified)
{
}

Write::Write(const ESPort::WriteEvent* event) : m_target(FileOf(NonNull(event).target)) {}

} // namespace Events

} // namespace EndpointSecurity
} // namespace VELTRA
