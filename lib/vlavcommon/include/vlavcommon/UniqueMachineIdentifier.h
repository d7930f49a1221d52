#pragma once
// Identifiers of this machine as the update and management servers know it:
// the hardware serial number, the hardware UUID, the client id made of both,
// a 32-bit computer id mixed from the serial number, and the product code.
//
// On macOS the hardware values come from "system_profiler". On other systems
// they are read from "/sys/class/dmi/id" (Veltra::KernelPath: a test root may stand in) when
// readable, and otherwise from the same "system_profiler" pipeline found on
// PATH. Every call asks afresh; callers compute the values once and keep them.
#include <cstdint>
#include <string>

class UniqueMachineIdentifier {
public:
    static std::string MachineSerialNumber();
    static std::string MachinePlatformUUID();
    // Serial number, "-", UUID; empty unless both are known.
    static std::string ClientID();
    // MagicNumber of the serial number, as int.
    static int ComputerID();
    // The computer id of `text`. An empty text is replaced by the built-in
    // placeholder text (so the string passed in may change).
    static std::uint32_t MagicNumber(std::string& text);
    // The fixed product code of this edition.
    static std::string B2CProductName();
};

// The value after ":" of the "system_profiler SPHardwareDataType" lines that
// contain `field`, all blanks removed; empty when the command fails or no
// line matches.
std::string DarwinHardwareData(const std::string& field);

// Exported for outside callers; the text results are arrays allocated with
// new[] that the caller releases with delete[].
extern "C" {
__attribute__((visibility("default"))) int vlutil_update_computer_id();
__attribute__((visibility("default"))) char* vlutil_update_client_id();
__attribute__((visibility("default"))) char* vlutil_update_b2c_product_name();
__attribute__((visibility("default"))) char* vlutil_update_machine_platform_uuid();
__attribute__((visibility("default"))) char* vlutil_update_machine_serial_number();
}
