#pragma once
// Turns a date and time text of one fixed format into a moment in UTC. It
// never fails: a text that does not match (including any text without a
// digit, which names no date) gives the current time.
#include <Poco/DateTime.h>

#include <string>

class VLDateTimeParser {
public:
    // `format` in Poco::DateTimeFormatter notation, e.g. "%Y-%m-%dT%H:%M:%S"
    // or Poco::DateTimeFormat::ISO8601_FORMAT.
    explicit VLDateTimeParser(std::string format);

    // A text without a "Z" anywhere is wall-clock time of the machine's time
    // zone and is converted to UTC with the current differential (a
    // differential written in the text is not applied); a text with a "Z" is
    // taken as UTC. Safe to call from several threads.
    Poco::DateTime parse(const std::string& text) const;

private:
    const std::string m_format;
};
