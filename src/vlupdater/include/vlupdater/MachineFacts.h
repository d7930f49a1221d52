#pragma once
// What the package selection compares a manifest's platform with: the operating system's
// name as the kernel reports it ("Darwin", "Linux"), its version and the machine's
// hardware name ("x86_64", "arm64").
//
// The version is the one a package's "os_min" and "os_max" speak of: on macOS the product
// version ("13.1"); on Linux the kernel release's leading dotted number ("6.1.0" of
// "6.1.0-18-amd64"), since the kernel is what the name "Linux" names. A version that
// cannot be learnt is empty, which no minimum admits: it is never compared as "N/A".
#include <string>

namespace VlUpdater {

struct MachineFacts {
    std::string os;
    std::string osVersion;
    std::string arch;

    static MachineFacts Current();
    // The leading run of digits and dots of a release text, without a trailing dot.
    static std::string LeadingVersion(const std::string& release);
};

} // namespace VlUpdater
