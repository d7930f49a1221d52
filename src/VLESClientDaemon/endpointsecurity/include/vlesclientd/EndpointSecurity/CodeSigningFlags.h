#pragma once
// The code-signing state of a process as a set of flags. Two of them stand for a group
// of bits (AllowedMachO, EntitlementFlags); a flag is in the set when any bit of its
// mask is set in the platform's word.
#include <cstdint>
#include <set>

namespace VELTRA {
namespace EndpointSecurity {

enum class CodeSigningFlags : uint32_t {
    Valid = 0,                     // 0x1
    AdHoc = 1,                     // 0x2
    GetTaskAllow = 2,              // 0x4
    Installer = 3,                 // 0x8
    ForcedLibraryValidation = 4,   // 0x10
    InvalidAllowed = 5,            // 0x20
    Hard = 6,                      // 0x100
    Kill = 7,                      // 0x200
    CheckExpiration = 8,           // 0x400
    Restrict = 9,                  // 0x800
    Enforcement = 10,              // 0x1000
    RequireLibraryValidation = 11, // 0x2000
    EntitlementsValidated = 12,    // 0x4000
    NvramUnrestricted = 13,        // 0x8000
    Runtime = 14,                  // 0x10000
    AllowedMachO = 15,             // 0x13f02
    ExecSetHard = 16,              // 0x100000
    ExecSetKill = 17,              // 0x200000
    ExecSetEnforcement = 18,       // 0x400000
    ExecInheritSip = 19,           // 0x800000
    Killed = 20,                   // 0x1000000
    DyldPlatform = 21,             // 0x2000000
    PlatformBinary = 22,           // 0x4000000
    PlatformPath = 23,             // 0x8000000
    Debugged = 24,                 // 0x10000000
    Signed = 25,                   // 0x20000000
    DevCode = 26,                  // 0x40000000
    DataVaultController = 27,      // 0x80000000
    EntitlementFlags = 28,         // 0x8000800c
};

class CodeSigningFlagsConverter {
public:
    static constexpr uint32_t Count = 29;
    static uint32_t Mask(CodeSigningFlags flag);
    static std::set<CodeSigningFlags> ToLocal(uint32_t platformFlags);
};

} // namespace EndpointSecurity
} // namespace VELTRA
