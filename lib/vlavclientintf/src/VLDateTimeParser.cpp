#include "vlavclientintf/VLDateTimeParser.h"

#include <Poco/DateTimeParser.h>
#include <Poco/Timezone.h>

#include <algorithm>
#include <cctype>
#include <utility>

VLDateTimeParser::VLDateTimeParser(std::string format) : m_format(std::move(format)) {}

Poco::DateTime VLDateTimeParser::parse(const std::string& text) const
{
    Poco::DateTime result;
    // POCO's parser skips what it cannot read and would turn a text without
    // any number ("never", "N/A") into the year 0; such a text names no date.
    if (std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return result;
    try {
        int differential = 0;
        Poco::DateTime parsed = Poco::DateTimeParser::parse(m_format, text, differential);
        if (text.find('Z') == std::string::npos)
            parsed.makeUTC(Poco::Timezone::tzd());
        result = parsed;
    } catch (...) {
        // The current time stands for a text that does not match.
    }
    return result;
}
