/*
 * Carries the ids, signing details and executable of one process in members filled at
 * construction. It has no setters, so an object goes on describing the process as the event
 * reported it.
 */
#pragma once
// The process behind an event, as a value.
#include "vlesclientd/EndpointSecurity/CodeSigningFlags.h"
#include "vlesclientd/EndpointSecurity/File.h"

#include "endpointsecurity/PlatformTypes.h"

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace VELTRA {
namespace EndpointSecurity {

class Process {
public:
    // Throws NoProcessException for a null process.
    explicit Process(const ESPort::ProcessInfo* process);

    ESPort::AuditToken AuditToken() const { return m_auditToken; }
    // Has no field of its own, and neither do the user and group ids below; the audit token is
    // what carries them.
    pid_t ProcessId() const;
    pid_t ParentProcessId() const { return m_ppid; }
    pid_t OriginalParentProcessId() const { return m_originalPpid; }
    pid_t GroupId() const { return m_groupId; }
    pid_t SessionId() const { return m_sessionId; }
    uid_t RealUserId() const;
    uid_t EffectiveUserId() const;
    gid_t RealGroupId() const;
    gid_t EffectiveGroupId() const;
    // The qualified type is needed because inside the class the plain name means this method. The
    // set is copied on each call, so keep one result when iterating.
    std::set<EndpointSecurity::CodeSigningFlags> CodeSigningFlags() const { return m_codeSigningFlags; }
    bool IsPlatformBinary() const { return m_isPlatformBinary; }
    bool IsEndpointSecurityClient() const { return m_isEsClient; }
    std::vector<uint8_t> CodeDirectoryHash() const { return m_cdHash; }
    std::string SigningId() const { return m_signingId; }
    std::string TeamId() const { return m_teamId; }
    File Executable() const { return m_executable; }

private:
    ESPort::AuditToken m_auditToken;
    // The plain fields have no initialisers, so the constructor must set each of them, including
    // one added later.
    pid_t m_ppid;
    pid_t m_originalPpid;
    pid_t m_groupId;
    pid_t m_sessionId;
    std::set<EndpointSecurity::CodeSigningFlags> m_codeSigningFlags;
    bool m_isPlatformBinary;
    bool m_isEsClient;
    std::vector<uint8_t> m_cdHash;
    std::string m_signingId;
    std::string m_teamId;
    File m_executable;
};

} // namespace EndpointSecurity
} // namespace VELTRA
