#pragma once
// The processes and programs a client was told to leave alone. A process is named by its
// audit token (its id and version, so a reused id is not muted); a program by its
// executable's path, whole or by prefix (the fanotify port applies those only to
// processes root runs). Not locked: its client guards it.
#include "endpointsecurity/PlatformTypes.h"

#include <set>
#include <string>
#include <vector>

namespace VELTRA {
namespace ESPort {

class MuteList {
public:
    // ReturnCode numbers.
    uint32_t MuteProcess(const AuditToken& token);
    uint32_t UnmuteProcess(const AuditToken& token);
    uint32_t MutePathPrefix(const std::string& path);
    uint32_t MutePathLiteral(const std::string& path);
    void UnmuteAllPaths();

    const std::vector<AuditToken>& Processes() const { return m_processes; }
    const std::set<std::string>& Prefixes() const { return m_prefixes; }
    const std::set<std::string>& Literals() const { return m_literals; }

    // By its token, or by its program's path.
    bool Covers(const ProcessInfo& process) const;
    bool CoversProcess(const AuditToken& token) const;
    bool CoversProgram(const std::string& executable) const;

private:
    std::vector<AuditToken> m_processes;
    std::set<std::string> m_prefixes;
    std::set<std::string> m_literals;
};

} // namespace ESPort
} // namespace VELTRA
