#pragma once
// The calendar rule of a periodic job: which seconds, minutes, hours, days of the
// month, months, years and week days a job may fire at. The job settings fill it;
// the scheduler's pattern tasks read it.
#include <bitset>
#include <cstdint>

namespace VELTRA {

struct ScheduleTimeSpecification {
    struct TimeEntry {
        enum Kind : std::int32_t {
            AnyValue = 0,   // every value of the field
            OneValue = 1,   // only singleValue
            ValueRange = 2, // rangeFrom to rangeTo, both included
            EveryStep = 3,  // every value of the field divisible by stepWidth
        };

        std::int32_t entryKind = AnyValue; // any other number acts like AnyValue
        std::int32_t singleValue = 0;
        std::int32_t rangeFrom = 0;
        std::int32_t rangeTo = 0;
        std::int32_t stepWidth = 0;

        static TimeEntry any() { return TimeEntry{}; }
        static TimeEntry one(std::int32_t value) { return TimeEntry{OneValue, value, 0, 0, 0}; }
        static TimeEntry range(std::int32_t from, std::int32_t to) { return TimeEntry{ValueRange, 0, from, to, 0}; }
        static TimeEntry step(std::int32_t width) { return TimeEntry{EveryStep, 0, 0, 0, width}; }
    };

    TimeEntry secondEntry;
    TimeEntry minuteEntry;
    TimeEntry hourEntry;
    TimeEntry dayEntry;   // day of the month
    TimeEntry monthEntry; // 1 to 12
    TimeEntry yearEntry;  // four digits
    std::bitset<7> weekDays{0x7F}; // bit 0 Sunday ... bit 6 Saturday
};

} // namespace VELTRA
