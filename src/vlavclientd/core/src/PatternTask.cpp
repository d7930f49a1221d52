/*
 * Computes when a scheduled item fires next, by moving a candidate time forward until it meets the
 * rule. The candidate is a set of local calendar fields; one range check per field, a weekday
 * check and a real-date check each test it and can advance it. The checks are linked: an overflow
 * part takes the carry into the next larger field, and a reset part puts the smaller fields back
 * to their lowest. pattern_task::next builds and links them anew for each search, repeats passes
 * over them, and turns the result into a timestamp. A carry out of the year ends the search with
 * an exception.
 */
#include "vlavclientd/Scheduler.h"

#include <cstdio>
#include <ctime>

namespace VELTRA {

namespace {

// These positions must match the order in which candidate_t fills its fields.
enum FieldIndex { Year = 0, Month = 1, Day = 2, Hour = 3, Minute = 4, Second = 5 };

// Century years count only when divisible by 400: 2000 is a leap year, 2100 is not.
bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

// ---------------------------------------------------------------- candidate_t

pattern_task::candidate_t::candidate_t(long timestamp)
{
    std::time_t t = static_cast<std::time_t>(timestamp);
    std::tm local{};
    localtime_r(&t, &local);
    // The tm structure counts years from 1900 and months from 0; the fields hold calendar numbers,
    // which the rule's ranges and the weekday formula expect. to_timestamp undoes both shifts.
    fields = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

long pattern_task::candidate_t::to_timestamp() const
{
    std::tm local{};
    local.tm_year = fields[Year] - 1900;
    local.tm_mon = fields[Month] - 1;
    local.tm_mday = fields[Day];
    local.tm_hour = fields[Hour];
    local.tm_min = fields[Minute];
    local.tm_sec = fields[Second];
    local.tm_isdst = -1; // the system knows whether daylight-saving time applies
    return static_cast<long>(std::mktime(&local));
}

std::string pattern_task::candidate_t::to_string() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d", fields[Year], fields[Month], fields[Day],
                  fields[Hour], fields[Minute], fields[Second]);
    return text;
}

// ---------------------------------------------------------------- checks

bool pattern_task::Check::reset(candidate_t&)
{
    return false;
}

// Starts with the whole range of the field, which a step rule keeps; a single value or a range
// narrows it. The year's lower bound is the reference year, so a rule for 2020 searched from 2024
// throws unsatisfiable here.
pattern_task::InRange::InRange(const ScheduleTimeSpecification::TimeEntry& entry, int fieldLowest,
                               int fieldHighest, int index)
    : lowest(fieldLowest), highest(fieldHighest), stepWidth(1), fieldIndex(index)
{
    using Entry = ScheduleTimeSpecification::TimeEntry;
    switch (entry.entryKind) {
    case Entry::EveryStep:
        // A step below 1 has no values (and 0 would divide by zero).
        if (entry.stepWidth < 1)
            throw Scheduler::invalid_rule();
        stepWidth = entry.stepWidth;
        return;
    case Entry::OneValue:
        lowest = highest = entry.singleValue;
        break;
    case Entry::ValueRange:
        lowest = entry.rangeFrom;
        highest = entry.rangeTo;
        if (highest < lowest)
            throw Scheduler::invalid_rule();
        break;
    default:
        return;
    }
    if (lowest < fieldLowest || highest > fieldHighest)
        throw Scheduler::unsatisfiable();
}

bool pattern_task::InRange::valid(const candidate_t& candidate) const
{
    const std::int32_t v = candidate[fieldIndex];
    // Steps are counted from zero, not from the lowest value: a step of 15 gives minutes 0, 15, 30
    // and 45, and a step of 10 gives days 10, 20 and 30.
    return v >= lowest && v <= highest && v % stepWidth == 0;
}

// Moves by one, not by the step; next() repeats the call until valid() holds. A value below the
// range jumps to its start without a carry. One at or past the end wraps and carries: with hours 8
// to 17, 20 becomes 8 on the following day.
bool pattern_task::InRange::incr(candidate_t& candidate)
{
    std::int32_t& v = candidate.fields[fieldIndex];
    if (v < lowest) {
        v = lowest;
    } else if (v + 1 > highest) {
        v = lowest;
        if (overflowPart)
            overflowPart->incr(candidate);
        else
            m_exhausted = true;
    } else {
        ++v;
    }
    // Once this field has moved on, the smaller ones must restart at their lowest values, or
    // earlier matches within the new period would be skipped.
    if (resetPart)
        resetPart->reset(candidate);
    return true;
}

bool pattern_task::InRange::reset(candidate_t& candidate)
{
    candidate[fieldIndex] = lowest;
    if (resetPart)
        resetPart->reset(candidate);
    return true;
}

std::string pattern_task::InRange::to_string() const
{
    return std::to_string(fieldIndex) + " in range " + std::to_string(lowest) + " - " + std::to_string(highest) +
           " - " + std::to_string(stepWidth);
}

pattern_task::WeekDay::WeekDay(const std::bitset<7>& days)
{
    for (std::size_t i = 0; i < dayFlags.size(); ++i)
        dayFlags[i] = days.test(i);
}

// Gives 0 for Sunday up to 6 for Saturday, the order dayFlags is indexed in. For 1 March 2024 the
// sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 is 5, a Friday.
int pattern_task::WeekDay::dayOfWeek(const candidate_t& candidate)
{
    // Sakamoto's method over the Gregorian calendar.
    static const int monthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int year = candidate[Year];
    const int month = candidate[Month];
    // January and February count with the year before, so that a leap day comes at the end of the
    // counted year.
    if (month < 3)
        --year;
    const int day = year + year / 4 - year / 100 + year / 400 + monthOffset[(month - 1) % 12] + candidate[Day];
    return day % 7;
}

bool pattern_task::WeekDay::valid(const candidate_t& candidate) const
{
    return dayFlags[dayOfWeek(candidate)];
}

// Has no field of its own, so it moves the day on, which also resets the time of day. The false
// result tells next() to start another pass, as fields already checked have changed.
bool pattern_task::WeekDay::incr(candidate_t& candidate)
{
    if (overflowPart)
        overflowPart->incr(candidate);
    return false;
}

std::string pattern_task::WeekDay::to_string() const
{
    return "Week of day";
}

// Tests the upper end alone; the day's range check keeps it at 1 or more.
bool pattern_task::ValidDate::valid(const candidate_t& candidate) const
{
    const int day = candidate[Day];
    switch (candidate[Month]) {
    case 2:
        return day <= (isLeapYear(candidate[Year]) ? 29 : 28);
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return day <= 31;
    default:
        return day <= 30;
    }
}

// Steps the day as the weekday check does: 30 February becomes 31, and the next pass wraps it to 1
// March.
bool pattern_task::ValidDate::incr(candidate_t& candidate)
{
    if (overflowPart)
        overflowPart->incr(candidate);
    return false;
}

std::string pattern_task::ValidDate::to_string() const
{
    return "Valid date (leap years, 30 or 31 months...)";
}

// ---------------------------------------------------------------- pattern_task

pattern_task::pattern_task(const ScheduleTimeSpecification& spec, IScheduledItem* item, std::string name,
                           const SchedulerClock* clock)
    : BaseTask(item, std::move(name), clock), m_spec(spec)
{
    // Sets the first fire time, so a rule that is invalid or has no moment left throws out of the
    // constructor.
    next(nullptr);
}

// With seconds fixed at 0 and a minute step of 15, a reference of 10:07:30 first becomes 10:08:00,
// then the minute check walks it to 10:15:00. A reference of exactly 10:15:00 gives 10:30:00.
long pattern_task::next(long* reference)
{
    const long referenceTime = reference ? *reference : currentTime();
    candidate_t candidate(referenceTime);

    InRange second(m_spec.secondEntry, 0, 59, Second);
    InRange minute(m_spec.minuteEntry, 0, 59, Minute);
    InRange hour(m_spec.hourEntry, 0, 23, Hour);
    InRange day(m_spec.dayEntry, 1, 31, Day);
    InRange month(m_spec.monthEntry, 1, 12, Month);
    InRange year(m_spec.yearEntry, candidate[Year], kLastYear, Year);
    WeekDay weekDay(m_spec.weekDays);
    ValidDate validDate;

    second.set_overflow_part(&minute);
    minute.set_overflow_part(&hour);
    hour.set_overflow_part(&day);
    day.set_overflow_part(&month);
    month.set_overflow_part(&year);
    minute.set_reset_part(&second);
    hour.set_reset_part(&minute);
    day.set_reset_part(&hour);
    month.set_reset_part(&day);
    year.set_reset_part(&month);
    weekDay.set_overflow_part(&day);
    validDate.set_overflow_part(&day);

    Check* const checks[] = {&second, &minute, &hour, &day, &month, &year, &weekDay, &validDate};

    // A carry out of the year means no allowed moment is left before the year
    // bound; the candidate would wrap back before the reference time (and a rule
    // with no matching value at all would otherwise be searched for ever).
    second.incr(candidate); // strictly after the reference
    if (year.exhausted())
        throw Scheduler::unsatisfiable();
    for (;;) {
        bool ok = true;
        for (Check* check : checks) {
            while (!check->valid(candidate)) {
                if (!check->incr(candidate))
                    ok = false;
                if (year.exhausted())
                    throw Scheduler::unsatisfiable();
                // Leaves the inner loop alone; the remaining checks still run before the next pass
                // begins.
                if (!ok)
                    break;
            }
        }
        if (candidate[Year] > kSearchEndYear)
            break;
        if (!ok)
            continue;
        // A carry in a later field resets the earlier ones to their lowest value,
        // which a step rule may not allow (the 1st for every 10th day): such a
        // candidate needs another pass.
        bool allValid = true;
        for (const Check* check : checks)
            allValid = allValid && check->valid(candidate);
        if (allValid)
            break;
    }
    nextFireTime = candidate.to_timestamp();
    return nextFireTime;
}

} // namespace VELTRA
