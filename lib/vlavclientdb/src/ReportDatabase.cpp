/*
 * Supplies the default report database path, UTC time text, and number parsing that leaves zero
 * behind when the text is unusable.
 */
#include "vlavclientdb/ReportDatabase.h"
#include "vlavclientdb/TryParse.h"

#include "vlutil/SystemPath.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

namespace VELTRA {

namespace ReportDatabase {

std::string DefaultPath() { return Veltra::SystemPath("/usr/local/share/ScanReport.db"); }

// Fixed-width fields with the year first make these texts sort in time order.
std::string DateText(const Poco::Timestamp& time) { return Poco::DateTimeFormatter::format(time, "%Y-%m-%dT%H:%M:%SZ"); }

std::string DateNow(std::string* error)
{
    try {
        return DateText(Poco::Timestamp());
    } catch (const Poco::Exception& e) {
        if (error)
            *error = e.displayText();
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
    }
    return {};
}

} // namespace ReportDatabase

namespace {
bool parse64(const char* text, Poco::Int64& value)
{
    value = 0;
    // The comma is accepted as a thousands separator: "1,234" gives 1234.
    if (text && Poco::NumberParser::tryParse64(text, value, ','))
        return true;
    // Cleared again because a failed parse may already have written to value, and both callers
    // cast it regardless.
    value = 0;
    return false;
}
} // namespace

bool tryParse(const char* text, int32_t& value)
{
    Poco::Int64 wide = 0;
    const bool parsed = parse64(text, wide);
    value = static_cast<int32_t>(wide);
    return parsed;
}

bool tryParse(const char* text, uint32_t& value)
{
    Poco::Int64 wide = 0;
    const bool parsed = parse64(text, wide);
    value = static_cast<uint32_t>(wide);
    return parsed;
}

} // namespace VELTRA
