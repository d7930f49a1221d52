#pragma once
// The time of day of a daily update (signatures and program), as both update modules
// read it from their settings' "UpdateTimeStamp".
#include "vlavclientd/Scheduler.h"

#include <optional>
#include <string>

struct DailyUpdateTime {
    int hour = 0;
    int minute = 0;
    int second = 0;

    // Four characters: hour and minute (a part that is no number counts as 0), second 0;
    // empty when the hour or the minute is out of range. Any other text: the local time one
    // hour after `now` (seconds since the epoch).
    static std::optional<DailyUpdateTime> FromSetting(const std::string& text, long now);

    // A calendar rule that fires every day at this time.
    VELTRA::ScheduleTimeSpecification rule() const;
};
