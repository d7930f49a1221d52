/*
 * Turns the stored daily time, a text of four digits such as "0730", into hour, minute and second,
 * and those into a schedule rule.
 */
#include "vlavclientd/DailyUpdateTime.h"

#include <Poco/LocalDateTime.h>
#include <Poco/NumberParser.h>
#include <Poco/Timestamp.h>

namespace {

int TimePart(const std::string& text)
{
    int value = 0;
    // Text that is no number counts as 0: "ab30" becomes 00:30.
    return Poco::NumberParser::tryParse(text, value) ? value : 0;
}

} // namespace

std::optional<DailyUpdateTime> DailyUpdateTime::FromSetting(const std::string& text, long now)
{
    DailyUpdateTime time;
    if (text.size() == 4) {
        time.hour = TimePart(text.substr(0, 2));
        time.minute = TimePart(text.substr(2));
        // "2460" gives hour 24 and so no time at all.
        if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59)
            return std::nullopt;
        return time;
    }
    // Any other length, the empty text included, means an hour from now: 14:05:09 becomes
    // 15:05:09.
    const Poco::LocalDateTime later(Poco::Timestamp::fromEpochTime(now + 3600));
    time.hour = later.hour();
    time.minute = later.minute();
    time.second = later.second();
    return time;
}

VELTRA::ScheduleTimeSpecification DailyUpdateTime::rule() const
{
    VELTRA::ScheduleTimeSpecification rule;
    rule.secondEntry = VELTRA::ScheduleTimeSpecification::TimeEntry::one(second);
    rule.minuteEntry = VELTRA::ScheduleTimeSpecification::TimeEntry::one(minute);
    rule.hourEntry = VELTRA::ScheduleTimeSpecification::TimeEntry::one(hour);
    return rule;
}
