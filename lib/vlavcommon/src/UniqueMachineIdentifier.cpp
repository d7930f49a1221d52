/*
 * Derives machine identifiers from the hardware serial number and UUID. Outside the macOS layout
 * these come from the kernel's DMI attributes first, with system_profiler as the fallback; in the
 * macOS layout system_profiler is the only source. ClientID joins the two as text, while
 * ComputerID folds the serial into a number through MagicNumber. The extern "C" functions at the
 * end hand the same values to C callers.
 */
#include "vlavcommon/UniqueMachineIdentifier.h"

#include "vlavcommon/ProgramInfo.h"
#include "vlavcommon/UnixPipeCommands.h"
#include "vlutil/SystemPath.h"

#include <Poco/FileStream.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>

namespace {

// The mixing constants are shared by every program of the product: the
// servers see the ids that result, so they must never change.
constexpr std::array<std::uint8_t, 80> MixingTable = {
    0x51, 0xEE, 0x01, 0x62, 0x04, 0x35, 0x53, 0x9A, 0x72, 0x26, 0xEE, 0x51, 0xCE, 0xF1, 0xA0, 0x64,
    0xEB, 0x02, 0x4C, 0xF0, 0xAB, 0x85, 0x69, 0x2A, 0x1D, 0xDC, 0x30, 0xBA, 0x7A, 0x65, 0xF3, 0x2B,
    0x14, 0x13, 0x22, 0xF1, 0xB5, 0xF9, 0xA6, 0xA4, 0xD1, 0x6E, 0x22, 0xDF, 0xD3, 0xE2, 0x1F, 0x7A,
    0x05, 0x14, 0x5B, 0x48, 0xB4, 0x94, 0xB6, 0xA7, 0x87, 0x5A, 0x5E, 0x71, 0x09, 0x7D, 0xD8, 0x96,
    0x84, 0x34, 0x2A, 0xDF, 0x98, 0x6C, 0xEA, 0x85, 0x54, 0xE3, 0x38, 0xD2, 0x5B, 0xA1, 0x24, 0x75,
};
constexpr char PlaceholderText[] = "aM4qiT2c7rV0f"; // 13 characters
constexpr char MixingWord[] = "Sf8XdOt0pDjy";      // 12 characters
// MagicNumber indexes MixingWord modulo a literal 12, so a word of another length must not
// compile.
static_assert(sizeof PlaceholderText - 1 == 13 && sizeof MixingWord - 1 == 12);

constexpr const char* ProductCode = "REVUZU";
constexpr const char* SerialField = "Serial Number (system)";
constexpr const char* UuidField = "Hardware UUID";

std::string withoutBlanks(std::string text)
{
    // Taking the character as unsigned char matters, since isspace is undefined for negative
    // values. This also removes the newline that ends a DMI attribute.
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    return text;
}

// A DMI attribute of the kernel; empty when it cannot be read (most of them
// are readable by root only).
std::string dmiAttribute(const char* name)
{
    try {
        Poco::FileInputStream in(Veltra::KernelPath(std::string("/sys/class/dmi/id/") + name));
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return withoutBlanks(content);
    } catch (...) {
        return {};
    }
}

std::string hardwareValue(const char* dmiName, const char* profilerField)
{
    if (Veltra::ProgramInfo::CurrentLayout() != Veltra::ProgramInfo::Layout::MacOS) {
        std::string value = dmiAttribute(dmiName);
        if (!value.empty())
            return value;
    }
    // Reached in the macOS layout, or when the DMI attribute was empty or unreadable. If
    // system_profiler cannot run either, the result is empty.
    return DarwinHardwareData(profilerField);
}

char* newCString(const std::string& text)
{
    // The trailing parentheses zero the array, which supplies the terminator that memcpy does not
    // copy. The caller owns the memory and must release it with delete[].
    char* result = new char[text.size() + 1]();
    std::memcpy(result, text.data(), text.size());
    return result;
}

} // namespace

std::string DarwinHardwareData(const std::string& field)
{
    // grep picks the line, awk keeps what follows the colon and tr removes the blanks: "  Hardware
    // UUID: 12AB-34" becomes "12AB-34". An absent field makes grep fail, which yields an empty
    // string.
    const std::string output = VELTRA::UnixPipeCommands::Execute({{"system_profiler", "SPHardwareDataType"},
                                                                  {"grep", field},
                                                                  {"awk", "-F:", "{printf \"%s\", $2}"},
                                                                  {"tr", "-d", " "}},
                                                                 true);
    return output;
}

std::string UniqueMachineIdentifier::MachineSerialNumber() { return hardwareValue("product_serial", SerialField); }

std::string UniqueMachineIdentifier::MachinePlatformUUID() { return hardwareValue("product_uuid", UuidField); }

std::string UniqueMachineIdentifier::ClientID()
{
    const std::string serial = MachineSerialNumber();
    const std::string uuid = MachinePlatformUUID();
    // Half an identifier is never returned: both parts must be known.
    if (serial.empty() || uuid.empty())
        return {};
    return serial + "-" + uuid;
}

int UniqueMachineIdentifier::ComputerID()
{
    // A named copy is needed because MagicNumber takes a non-const reference and may overwrite the
    // text.
    std::string serial = MachineSerialNumber();
    return static_cast<int>(MagicNumber(serial));
}

std::uint32_t UniqueMachineIdentifier::MagicNumber(std::string& text)
{
    // The replacement also reaches the caller's string. It keeps n above zero for i % n below, and
    // makes an empty serial give a fixed number.
    if (text.empty())
        text = PlaceholderText;
    std::array<std::uint8_t, 80> bytes = MixingTable;
    const std::size_t n = text.size();
    // The text repeats over all 80 bytes: with 12 characters, byte 12 is mixed with the first
    // character again.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] ^= static_cast<std::uint8_t>(text[i % n]);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] ^= static_cast<std::uint8_t>(MixingWord[i % 12]);
    // Twenty words of at most 0xFFFFFF add up to no more than 335544300, so the sum cannot wrap
    // and stays positive when ComputerID casts it to int.
    std::uint32_t sum = 0;
    for (std::size_t word = 0; word < bytes.size() / 4; ++word) {
        // Bytes 01 02 03 FF contribute 0x030201; the fourth has no influence on the result.
        const std::uint8_t* b = &bytes[word * 4];
        // Little-endian 32-bit word, top byte dropped.
        sum += static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16;
    }
    return sum;
}

std::string UniqueMachineIdentifier::B2CProductName() { return ProductCode; }

extern "C" {

int vlutil_update_computer_id() { return UniqueMachineIdentifier::ComputerID(); }

// An unknown id comes back as an allocated empty string, not as null, and still has to be
// released.
char* vlutil_update_client_id() { return newCString(UniqueMachineIdentifier::ClientID()); }

char* vlutil_update_b2c_product_name() { return newCString(UniqueMachineIdentifier::B2CProductName()); }

char* vlutil_update_machine_platform_uuid() { return newCString(UniqueMachineIdentifier::MachinePlatformUUID()); }

char* vlutil_update_machine_serial_number() { return newCString(UniqueMachineIdentifier::MachineSerialNumber()); }
}
