/*
 * Packs process identities into audit tokens and holds the one port the process uses to reach file
 * events. The port is made on first use unless one was set before. The free time functions ask
 * whichever port is current, so replacing it also changes their clock.
 */
#include "endpointsecurity/EndpointSecurityPort.h"

#ifdef __linux__
#include "endpointsecurity/FanotifyPort.h"
#endif

#include <Poco/Util/MapConfiguration.h>

#include <mutex>

namespace VELTRA {
namespace ESPort {

namespace {
// Word order of the macOS audit_token_t. MakeAuditToken and the readers below share these indexes.
enum TokenWord { Auid = 0, Euid = 1, Egid = 2, Ruid = 3, Rgid = 4, Pid = 5, Asid = 6, PidVersion = 7 };

std::mutex g_portMutex;
std::shared_ptr<IPort> g_port;
} // namespace

AuditToken MakeAuditToken(int32_t pid, uint32_t ruid, uint32_t euid, uint32_t rgid, uint32_t egid, uint32_t auid,
                          uint32_t asid, uint32_t pidVersion)
{
    AuditToken token;
    token.val[Auid] = auid;
    token.val[Euid] = euid;
    token.val[Egid] = egid;
    token.val[Ruid] = ruid;
    token.val[Rgid] = rgid;
    // A negative pid survives the round trip: -1 is stored as 0xFFFFFFFF and AuditTokenToPid gives
    // -1 back.
    token.val[Pid] = static_cast<uint32_t>(pid);
    token.val[Asid] = asid;
    token.val[PidVersion] = pidVersion;
    return token;
}

int32_t AuditTokenToPid(const AuditToken& token) { return static_cast<int32_t>(token.val[Pid]); }
uint32_t AuditTokenToRuid(const AuditToken& token) { return token.val[Ruid]; }
uint32_t AuditTokenToEuid(const AuditToken& token) { return token.val[Euid]; }
uint32_t AuditTokenToRgid(const AuditToken& token) { return token.val[Rgid]; }
uint32_t AuditTokenToEgid(const AuditToken& token) { return token.val[Egid]; }
uint32_t AuditTokenToPidVersion(const AuditToken& token) { return token.val[PidVersion]; }

uint64_t MonotonicNanoseconds()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 2 s and 5 ns give 2000000005.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t NoEndpointSecurityPort::MachAbsoluteTime()
{
    return MonotonicNanoseconds();
}

std::shared_ptr<IPort> PlatformEndpointSecurityPort()
{
    std::lock_guard<std::mutex> lock(g_portMutex);
    if (!g_port) {
#ifdef __linux__
        Poco::AutoPtr<Poco::Util::MapConfiguration> none(new Poco::Util::MapConfiguration);
        // An empty configuration yields the defaults. No fanotify group is opened here, only in
        // NewClient.
        g_port = std::make_shared<FanotifyPort>(FanotifySettings::FromConfiguration(*none));
#else
        g_port = std::make_shared<NoEndpointSecurityPort>();
#endif
    }
    // The caller shares ownership, so a port replaced meanwhile lives on until its users let go.
    return g_port;
}

void SetPlatformEndpointSecurityPort(std::shared_ptr<IPort> port)
{
    std::lock_guard<std::mutex> lock(g_portMutex);
    // Setting null makes the next PlatformEndpointSecurityPort call create the default port again.
    g_port = std::move(port);
}

uint64_t MachAbsoluteTime()
{
    return PlatformEndpointSecurityPort()->MachAbsoluteTime();
}

MachTimebase MachTimebaseInfo()
{
    return PlatformEndpointSecurityPort()->Timebase();
}

} // namespace ESPort
} // namespace VELTRA
