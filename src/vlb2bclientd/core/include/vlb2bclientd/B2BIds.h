#pragma once
// Four-character identifiers of the management agent: its module types and its settings
// groups (FourCharId.h tells how the letters are packed).
#include "clientmodule/FourCharId.h"

namespace B2B {

using VELTRA::FourCharId;

namespace ModuleId {
inline constexpr unsigned int RPRT = FourCharId("RPRT"); // report upload
inline constexpr unsigned int PUPD = FourCharId("PUPD"); // program update
inline constexpr unsigned int AVCC = FourCharId("AVCC"); // relay to the client daemon
inline constexpr unsigned int LIAG = FourCharId("LIAG"); // light-agent role
inline constexpr unsigned int HQSC = FourCharId("HQSC"); // management-server connection
inline constexpr unsigned int RSSR = FourCharId("RSSR"); // remote-scan-server role
inline constexpr unsigned int AMVS = FourCharId("AMVS"); // Amavis plug-in settings
inline constexpr unsigned int SMB = FourCharId("SMB ");  // Samba plug-in settings (the fourth letter a blank)
inline constexpr unsigned int SQID = FourCharId("SQID"); // Squid/ICAP plug-in settings
inline constexpr unsigned int SCOA = FourCharId("SCOA"); // the client daemon's on-access module; no agent module
} // namespace ModuleId

namespace GroupId {
// The agent's files.
inline constexpr unsigned int CHQS = FourCharId("CHQS"); // connection file "hqs.cfg" (writable)
inline constexpr unsigned int CAVC = FourCharId("CAVC"); // the client daemon's "avclient.properties"
inline constexpr unsigned int CB2B = FourCharId("CB2B"); // the agent's "b2bclient.ini"
inline constexpr unsigned int CSSR = FourCharId("CSSR"); // the scan profile file "vlav.ini"
inline constexpr unsigned int CNET = FourCharId("CNET"); // the system information file
// What the management server sent.
inline constexpr unsigned int SSOA = FourCharId("SSOA"); // on-access scan profile
inline constexpr unsigned int SSMB = FourCharId("SSMB"); // Samba scan profile
inline constexpr unsigned int SSUS = FourCharId("SSUS"); // signature-update status, one element per engine
inline constexpr unsigned int MMVS = FourCharId("MMVS"); // module versions
inline constexpr unsigned int SSUP = FourCharId("SSUP"); // signature-update settings
inline constexpr unsigned int SPUP = FourCharId("SPUP"); // program-update settings
inline constexpr unsigned int SSCF = FourCharId("SSCF"); // client configuration
// What the client daemon reports, and the agent's own status.
inline constexpr unsigned int CSTA = FourCharId("CSTA"); // the agent's status
inline constexpr unsigned int CSUS = FourCharId("CSUS"); // signature-update status
inline constexpr unsigned int CSUP = FourCharId("CSUP"); // signature-update settings
inline constexpr unsigned int CPUS = FourCharId("CPUS"); // the agent's program-update status
inline constexpr unsigned int CMVS = FourCharId("CMVS"); // module versions
inline constexpr unsigned int CSCF = FourCharId("CSCF"); // client configuration
} // namespace GroupId

static_assert(ModuleId::SMB == 0x20424D53u);
static_assert(ModuleId::HQSC == 0x43535148u);

} // namespace B2B
