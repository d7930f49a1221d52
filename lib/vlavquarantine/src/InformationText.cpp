/*
 * Turns the text of information files into values and back. Summarise tries the properties form
 * first through ParseProperties and falls back to the plain lines of Lines and LegacyNumber, so an
 * unreadable text yields a default summary, not an exception.
 */
#include "InformationText.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

#include <sstream>

namespace VELTRA {

Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> ParseProperties(const std::string& text)
{
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> properties(new Poco::Util::PropertyFileConfiguration);
    std::istringstream stream(text);
    properties->load(stream);
    return properties;
}

std::string PropertiesText(const Poco::Util::PropertyFileConfiguration& properties)
{
    std::ostringstream stream;
    properties.save(stream);
    return stream.str();
}

std::vector<std::string> Lines(const std::string& text, bool skipEmpty)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Tested after the carriage return is gone, so a line holding only "\r" counts as empty.
        if (!(skipEmpty && line.empty()))
            lines.push_back(line);
    }
    return lines;
}

bool LegacyNumber(const std::string& text, uint32_t& value)
{
    unsigned parsed = 0;
    // "1,234" gives 1234; `value` stays untouched on failure.
    if (!Poco::NumberParser::tryParseUnsigned(text, parsed, ','))
        return false;
    value = parsed;
    return true;
}

InformationSummary Summarise(const std::string& text)
{
    // As the store loads an entry: a file without "FileName" is an older installation's.
    InformationSummary summary;
    try {
        const auto properties = ParseProperties(text);
        if (properties->has("FileName")) {
            summary.owner = properties->getUInt("UserID", 0);
            summary.profileId = properties->getString("ProfileID", "");
            return summary;
        }
    } catch (const Poco::Exception&) {
        // A UserID that is no number throws after FileName was found; the half-filled summary is
        // dropped.
        summary = InformationSummary();
    }
    const auto lines = Lines(text, true);
    // The third non-empty line is the owner, after path and mode.
    if (lines.size() > 2 && !LegacyNumber(lines[2], summary.owner))
        summary.owner = 0;
    return summary;
}

} // namespace VELTRA
