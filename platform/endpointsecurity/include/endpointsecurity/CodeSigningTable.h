#pragma once
// Code-signing facts of executables, for systems that have no code signing: one line per
// executable, fields separated by tabs:
//   <executable path> <signing id> <team id> [<flags word>] [platform]
// The flags word is hexadecimal ("0x...") or decimal and defaults to 0x1 (valid); the
// word "platform" marks a platform binary. "#" starts a comment line. The table decides
// which processes the daemon trusts, so a file that a user other than root owns or may
// write is not used at all, and an entry counts only while its executable is owned by
// root and writable by nobody else (otherwise its flags lose the valid bit).
#include "endpointsecurity/PlatformTypes.h"

#include <map>
#include <string>

namespace VELTRA {
namespace ESPort {

class CodeSigningTable {
public:
    static constexpr uint32_t ValidFlag = 0x1;

    struct Entry {
        std::string signingId;
        std::string teamId;
        uint32_t flags = ValidFlag;
        bool platformBinary = false;
    };

    CodeSigningTable() = default;
    // Loads the file; a missing file gives an empty table, an unsafe or unreadable one an
    // empty table and a logged error. Malformed lines are skipped with a warning.
    static CodeSigningTable Load(const std::string& path);
    static CodeSigningTable Parse(const std::string& text);

    // Fills the signing facts of a process from its executable (path and stat).
    void Apply(ProcessInfo& process) const;
    size_t size() const { return m_entries.size(); }

private:
    std::map<std::string, Entry> m_entries;
};

} // namespace ESPort
} // namespace VELTRA
