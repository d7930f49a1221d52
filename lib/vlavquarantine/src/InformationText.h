#pragma once
// The text of a quarantine entry's information file: a properties file (POCO's syntax),
// or the plain lines older installations wrote (path, mode, owner, group, size,
// detection name, error state). Shared by the store, the folder's modes and the bound of
// a user's entries, which all read such files.
#include <Poco/AutoPtr.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VELTRA {

// Far above any information file; a bigger one is not read.
constexpr std::size_t InfoFileLimit = 1 << 20;

// Throws Poco::Exception for a text that does not parse.
Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> ParseProperties(const std::string& text);
std::string PropertiesText(const Poco::Util::PropertyFileConfiguration& properties);
// The lines, without a carriage return at their end; empty ones left out when asked.
std::vector<std::string> Lines(const std::string& text, bool skipEmpty);
// A decimal number of an old information file, "," accepted as thousands separator.
bool LegacyNumber(const std::string& text, uint32_t& value);

// What an information file says of its entry for the folder's upkeep: the former owner of
// the file (0, root, when the text names none or does not parse) and the profile or job
// id it was quarantined under (empty in older installations' files).
struct InformationSummary {
    uint32_t owner = 0;
    std::string profileId;
};
InformationSummary Summarise(const std::string& text);

} // namespace VELTRA
