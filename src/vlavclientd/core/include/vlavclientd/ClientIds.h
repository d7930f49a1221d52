#pragma once
// Four-character identifiers of the client daemon: module types, the command tasks'
// sender id and the settings groups (FourCharId.h tells how the letters are packed).
#include "clientmodule/FourCharId.h"

#include <cstdint>
#include <string>

namespace VELTRA {

namespace ModuleId {
inline constexpr unsigned int RPRT = FourCharId("RPRT"); // report module (command socket)
inline constexpr unsigned int PUPD = FourCharId("PUPD"); // program update
inline constexpr unsigned int SUPD = FourCharId("SUPD"); // signature update
inline constexpr unsigned int SCOS = FourCharId("SCOS"); // scan pack (on-demand scanning)
inline constexpr unsigned int SCOA = FourCharId("SCOA"); // on-access protection
inline constexpr unsigned int UICN = FourCharId("UICN"); // sender id of the command tasks; no module has it
} // namespace ModuleId

namespace GroupId {
inline constexpr unsigned int CAVC = FourCharId("CAVC"); // daemon configuration file
inline constexpr unsigned int CB2B = FourCharId("CB2B"); // management-server connection file
inline constexpr unsigned int CSSR = FourCharId("CSSR"); // scan-server configuration file
inline constexpr unsigned int CNET = FourCharId("CNET"); // system information file
inline constexpr unsigned int CSUS = FourCharId("CSUS"); // signature-update status
inline constexpr unsigned int CPUS = FourCharId("CPUS"); // program-update status
inline constexpr unsigned int CSOA = FourCharId("CSOA"); // on-access profile, local layer
inline constexpr unsigned int CSOD = FourCharId("CSOD"); // on-demand profile
inline constexpr unsigned int CSMB = FourCharId("CSMB"); // network-share profile
inline constexpr unsigned int CSUP = FourCharId("CSUP"); // signature-update settings, local layer
inline constexpr unsigned int CPUP = FourCharId("CPUP"); // program-update settings
inline constexpr unsigned int CSCF = FourCharId("CSCF"); // client configuration, local layer
inline constexpr unsigned int CSTA = FourCharId("CSTA"); // client status
inline constexpr unsigned int SSOA = FourCharId("SSOA"); // on-access profile, management-server layer
inline constexpr unsigned int SSCF = FourCharId("SSCF"); // client configuration, management-server layer
inline constexpr unsigned int SSUP = FourCharId("SSUP"); // signature-update settings, management-server layer
inline constexpr unsigned int SSUS = FourCharId("SSUS"); // signature-update status known to the management server
} // namespace GroupId

static_assert(GroupId::CSCF == 0x46435343u);
static_assert(GroupId::CPUP == 0x50555043u);
static_assert(ModuleId::UICN == 0x4E434955u);

} // namespace VELTRA
