/*
 * Keeps muted processes and muted program paths, and decides whether a process falls under either.
 * Processes are matched by identity, programs by exact path or by leading text. Covers joins both
 * checks, and one match is enough. No lock is taken here, so callers sharing a list between
 * threads must serialize access.
 */
#include "endpointsecurity/MuteList.h"

#include <algorithm>

namespace VELTRA {
namespace ESPort {

namespace {

bool SameProcess(const AuditToken& a, const AuditToken& b)
{
    // The pid alone could match a later process that was given the same number; the version tells
    // them apart.
    return AuditTokenToPid(a) == AuditTokenToPid(b) && AuditTokenToPidVersion(a) == AuditTokenToPidVersion(b);
}

} // namespace

uint32_t MuteList::MuteProcess(const AuditToken& token)
{
    if (std::none_of(m_processes.begin(), m_processes.end(),
                     [&](const AuditToken& muted) { return SameProcess(muted, token); }))
        m_processes.push_back(token);
    return ReturnCode::Success;
}

uint32_t MuteList::UnmuteProcess(const AuditToken& token)
{
    auto it = std::find_if(m_processes.begin(), m_processes.end(),
                           [&](const AuditToken& muted) { return SameProcess(muted, token); });
    if (it == m_processes.end())
        return ReturnCode::Error;
    // Erasing one entry is enough, because MuteProcess never adds a second for the same process.
    m_processes.erase(it);
    return ReturnCode::Success;
}

uint32_t MuteList::MutePathPrefix(const std::string& path)
{
    // An empty prefix would match every non-empty path in CoversProgram.
    if (path.empty())
        return ReturnCode::Error;
    m_prefixes.insert(path);
    return ReturnCode::Success;
}

uint32_t MuteList::MutePathLiteral(const std::string& path)
{
    if (path.empty())
        return ReturnCode::Error;
    m_literals.insert(path);
    return ReturnCode::Success;
}

void MuteList::UnmuteAllPaths()
{
    m_prefixes.clear();
    m_literals.clear();
}

bool MuteList::Covers(const ProcessInfo& process) const
{
    // A process without a known executable yields an empty path, which CoversProgram rejects, so
    // it can be muted only by token.
    return CoversProcess(process.auditToken) ||
           CoversProgram(process.executable ? process.executable->path : std::string());
}

bool MuteList::CoversProcess(const AuditToken& token) const
{
    return std::any_of(m_processes.begin(), m_processes.end(),
                       [&](const AuditToken& muted) { return SameProcess(muted, token); });
}

bool MuteList::CoversProgram(const std::string& executable) const
{
    if (executable.empty())
        return false;
    if (m_literals.count(executable))
        return true;
    return std::any_of(m_prefixes.begin(), m_prefixes.end(), [&](const std::string& prefix) {
        // This compares plain text, not folders: "/opt/app" covers "/opt/app/run" and also
        // "/opt/apple". A path shorter than the prefix never matches.
        return executable.compare(0, prefix.size(), prefix) == 0;
    });
}

} // namespace ESPort
} // namespace VELTRA
