/*
 * Checks which moment a calendar rule picks next. Two tables pair a rule with a reference time:
 * one lists the moment expected, the other the exception expected when no such moment exists. A
 * test sets the time zone, puts the reference into a fake clock, makes a pattern_task and reads
 * the time it chose while being constructed. Two further tests feed reference times to next()
 * themselves, to follow a rule through several firings and across clock changes. The zone has to
 * be set before any text is turned into a time.
 */
#include "vlavclientd/Scheduler.h"

#include "vlavclientdtest/FakeSchedulerClock.h"
#include "vlavclientdtest/LocalTime.h"

#include <gtest/gtest.h>

using namespace VELTRA;
using namespace VeltraTesting;
using Entry = ScheduleTimeSpecification::TimeEntry;

namespace {

// Fluent construction of a rule for the tables below.
struct Rule {
    // Entries a rule leaves alone keep the specification's defaults. The fifteen-minute cases set
    // no hour or day and still expect a match in the same or the next hour.
    ScheduleTimeSpecification spec;
    Rule& second(Entry e) { spec.secondEntry = e; return *this; }
    Rule& minute(Entry e) { spec.minuteEntry = e; return *this; }
    Rule& hour(Entry e) { spec.hourEntry = e; return *this; }
    Rule& day(Entry e) { spec.dayEntry = e; return *this; }
    Rule& month(Entry e) { spec.monthEntry = e; return *this; }
    Rule& year(Entry e) { spec.yearEntry = e; return *this; }
    // Bit 0 is Sunday and bit 6 Saturday; higher bits are dropped by the bitset.
    Rule& weekDays(unsigned long bits) { spec.weekDays = std::bitset<7>(bits); return *this; }
    // Day, month, year and week days are untouched, so a later call in the chain can still narrow
    // the rule.
    Rule& at(int h, int m, int s) { return hour(Entry::one(h)).minute(Entry::one(m)).second(Entry::one(s)); }
};

// The shift counts days from Sunday: 2028-01-03, a Monday, matches bit 1.
constexpr unsigned long kMonday = 1u << 1;
constexpr unsigned long kFriday = 1u << 5;

Rule daily(int h, int m, int s) { return Rule{}.at(h, m, s); }
Rule hourlyAt(int m) { return Rule{}.hour(Entry::step(1)).minute(Entry::one(m)).second(Entry::one(0)); }

// Times stay text until the test body converts them, because the table is built before the fixture
// sets the zone.
struct NextTimeCase {
    const char* name;
    Rule rule;
    const char* reference;
    const char* expected; // local time; a shorter text is a prefix (the year cap)
};

// A step matches values divisible by it and does not count on from the reference: day step 10
// means the 10th, 20th and 30th, so 20 February leads to 10 March, and month step 3 leads from
// December to March. A day missing from a month is skipped, not moved to a neighbouring one. With
// an open year, a rule that matches no date ends at the 2099 cap instead of throwing.
const NextTimeCase kNextTimeCases[] = {
    {"DailyAtItsOwnMomentGoesToNextDay", daily(10, 0, 0), "2026-03-10 10:00:00", "2026-03-11 10:00:00"},
    {"DailyBeforeItsTimeSameDay", daily(10, 0, 0), "2026-03-10 08:30:00", "2026-03-10 10:00:00"},
    {"DailyOneSecondBefore", daily(10, 0, 0), "2026-03-10 09:59:59", "2026-03-10 10:00:00"},
    {"HourlyAcrossMidnight", hourlyAt(30), "2026-03-10 23:30:00", "2026-03-11 00:30:00"},
    {"HourlyAcrossThirtyDayMonthEnd", hourlyAt(30), "2026-04-30 23:30:00", "2026-05-01 00:30:00"},
    {"HourlyAcrossFebruaryEnd", hourlyAt(30), "2026-02-28 23:30:00", "2026-03-01 00:30:00"},
    {"HourlyIntoLeapDay", hourlyAt(30), "2028-02-28 23:30:00", "2028-02-29 00:30:00"},
    {"HourlyOutOfLeapDay", hourlyAt(30), "2028-02-29 23:30:00", "2028-03-01 00:30:00"},
    {"HourlyAcrossYearEnd", hourlyAt(30), "2026-12-31 23:30:00", "2027-01-01 00:30:00"},
    {"Day31SkipsThirtyDayMonths", daily(0, 0, 0).day(Entry::one(31)), "2026-04-01 00:00:00", "2026-05-31 00:00:00"},
    {"Day31FromTheThirtyFirst", daily(0, 0, 0).day(Entry::one(31)), "2026-05-31 00:00:00", "2026-07-31 00:00:00"},
    {"Day31SkipsFebruary", daily(0, 0, 0).day(Entry::one(31)), "2026-01-31 12:00:00", "2026-03-31 00:00:00"},
    {"February29OnlyInLeapYears", daily(12, 0, 0).day(Entry::one(29)).month(Entry::one(2)), "2026-03-01 00:00:00",
     "2028-02-29 12:00:00"},
    {"WeeklyMondayLaterThatMonday", daily(18, 0, 0).weekDays(kMonday), "2028-01-03 10:00:00", "2028-01-03 18:00:00"},
    {"WeeklyMondayAtItsMoment", daily(18, 0, 0).weekDays(kMonday), "2028-01-03 18:00:00", "2028-01-10 18:00:00"},
    {"WeeklyMondayFromSunday", daily(18, 0, 0).weekDays(kMonday), "2028-01-02 20:00:00", "2028-01-03 18:00:00"},
    {"WeeklyFridayAcrossLeapFebruary", daily(9, 0, 0).weekDays(kFriday), "2028-02-26 12:00:00",
     "2028-03-03 09:00:00"},
    {"WeeklyFridayAcrossYearEnd", daily(9, 0, 0).weekDays(kFriday), "2026-12-26 12:00:00", "2027-01-01 09:00:00"},
    {"MinuteStep15", Rule{}.minute(Entry::step(15)).second(Entry::one(0)), "2026-03-10 10:07:00",
     "2026-03-10 10:15:00"},
    {"MinuteStep15IntoNextHour", Rule{}.minute(Entry::step(15)).second(Entry::one(0)), "2026-03-10 10:45:00",
     "2026-03-10 11:00:00"},
    {"DayStep10SameMonth", daily(0, 0, 0).day(Entry::step(10)), "2026-01-20 12:00:00", "2026-01-30 00:00:00"},
    {"DayStep10NoThirtiethInFebruary", daily(0, 0, 0).day(Entry::step(10)), "2026-02-20 00:00:00",
     "2026-03-10 00:00:00"},
    {"DayStep10InALaterMonth", daily(0, 0, 0).day(Entry::step(10)).month(Entry::one(6)), "2026-01-15 00:00:00",
     "2026-06-10 00:00:00"},
    {"QuarterlyAcrossYearEnd", daily(0, 0, 0).day(Entry::one(1)).month(Entry::step(3)), "2026-12-15 00:00:00",
     "2027-03-01 00:00:00"},
    {"HourRangeNextMorning", Rule{}.hour(Entry::range(8, 17)).minute(Entry::one(0)).second(Entry::one(0)),
     "2026-03-10 17:00:00", "2026-03-11 08:00:00"},
    {"FixedYearInTheFuture", daily(6, 0, 0).day(Entry::one(1)).month(Entry::one(1)).year(Entry::one(2030)),
     "2026-03-10 00:00:00", "2030-01-01 06:00:00"},
    {"EmptyWeekDaysEndAtTheYearCap", Rule{}.weekDays(0), "2026-03-10 10:00:00", "2099-01-01 00:00:00"},
    {"NonexistentDateEndsAtTheYearCap", daily(0, 0, 0).day(Entry::one(30)).month(Entry::one(2)),
     "2026-03-10 10:00:00", "2099"},
};

// GoogleTest finds this by argument type and shows the case's name in its messages, where it would
// otherwise dump the struct's bytes.
void PrintTo(const NextTimeCase& c, std::ostream* os)
{
    *os << c.name;
}

class NextTime : public testing::TestWithParam<NextTimeCase> {
protected:
    // A member, so that the zone is in force before the test body converts its first time. UTC has
    // no clock changes, which keeps the expected times plain calendar arithmetic.
    ScopedTimeZone utc{"UTC0"};
};

TEST_P(NextTime, IsTheFirstMatchingMomentAfterTheReference)
{
    const NextTimeCase& c = GetParam();
    FakeSchedulerClock clock(localTime(c.reference));
    // The constructor already computes nextFireTime from the clock, so the clock must be set first
    // and no call of next() is needed.
    pattern_task task(c.rule.spec, nullptr, "job", &clock);

    const std::string expected = c.expected;
    const std::string actual = showLocal(task.nextFireTime);
    // An expected "2099" is compared with the first four characters of the result only;
    // full-length texts must match exactly.
    if (expected.size() < actual.size())
        EXPECT_EQ(expected, actual.substr(0, expected.size())) << actual;
    else
        EXPECT_EQ(expected, actual);
    // Strictly later: a result equal to the reference would make a rule due again at the very
    // moment it fired.
    EXPECT_GT(task.nextFireTime, localTime(c.reference));

    // An explicit reference gives the same answer as the clock.
    long reference = localTime(c.reference);
    EXPECT_EQ(task.nextFireTime, task.next(&reference));
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Calendar, NextTime, testing::ValuesIn(kNextTimeCases),
                         [](const testing::TestParamInfo<NextTimeCase>& info) { return info.param.name; });

// InvalidRule is for an entry that contradicts itself, such as a range from 10 to 5; Unsatisfiable
// is for a well-formed one that no coming moment can match, such as minute 60.
enum class Failure { InvalidRule, Unsatisfiable };

struct RuleErrorCase {
    const char* name;
    Rule rule;
    const char* reference;
    Failure failure;
};

// A range reaching outside its field is refused as a whole: hours 20 to 24 throw although 20 to 23
// exist. 30 February throws here because the year is fixed; with an open year the same date runs
// to the cap. A year step of 1000 fails since 2000 is past and 3000 lies beyond the cap.
const RuleErrorCase kRuleErrorCases[] = {
    {"RangeEndBeforeStart", Rule{}.minute(Entry::range(10, 5)), "2026-03-10 10:00:00", Failure::InvalidRule},
    {"StepOfZero", Rule{}.minute(Entry::step(0)), "2026-03-10 10:00:00", Failure::InvalidRule},
    {"MinuteSixty", Rule{}.minute(Entry::one(60)), "2026-03-10 10:00:00", Failure::Unsatisfiable},
    {"HourRangePastMidnight", Rule{}.hour(Entry::range(20, 24)), "2026-03-10 10:00:00", Failure::Unsatisfiable},
    {"DayZero", Rule{}.day(Entry::one(0)), "2026-03-10 10:00:00", Failure::Unsatisfiable},
    {"LastYear", Rule{}.year(Entry::one(2025)), "2026-03-10 10:00:00", Failure::Unsatisfiable},
    {"YearAfterTheCap", Rule{}.year(Entry::one(2101)), "2026-03-10 10:00:00", Failure::Unsatisfiable},
    // Rules that can no longer match: the search must end, not wrap back or run for ever.
    {"YearsLastMomentPassed", daily(10, 0, 0).day(Entry::one(1)).month(Entry::one(1)).year(Entry::one(2026)),
     "2026-03-10 10:00:00", Failure::Unsatisfiable},
    {"NonexistentDateInAFixedYear", Rule{}.day(Entry::one(30)).month(Entry::one(2)).year(Entry::one(2026)),
     "2026-01-10 10:00:00", Failure::Unsatisfiable},
    {"NoDayDivisibleByStep", Rule{}.day(Entry::step(40)), "2026-03-10 10:00:00", Failure::Unsatisfiable},
    {"NoYearDivisibleByStep", Rule{}.year(Entry::step(1000)), "2026-03-10 10:00:00", Failure::Unsatisfiable},
};

void PrintTo(const RuleErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class RuleError : public testing::TestWithParam<RuleErrorCase> {
protected:
    ScopedTimeZone utc{"UTC0"};
};

// The error has to come from the constructor, so that no task with an unusable rule ever exists to
// be scheduled.
TEST_P(RuleError, IsThrownWhenTheTaskIsMade)
{
    const RuleErrorCase& c = GetParam();
    FakeSchedulerClock clock(localTime(c.reference));
    // EXPECT_THROW needs the exception type at compile time, hence a branch for each value of the
    // enum.
    if (c.failure == Failure::InvalidRule)
        EXPECT_THROW(pattern_task(c.rule.spec, nullptr, "job", &clock), Scheduler::invalid_rule);
    else
        EXPECT_THROW(pattern_task(c.rule.spec, nullptr, "job", &clock), Scheduler::unsatisfiable);
}

INSTANTIATE_TEST_SUITE_P(Calendar, RuleError, testing::ValuesIn(kRuleErrorCases),
                         [](const testing::TestParamInfo<RuleErrorCase>& info) { return info.param.name; });

// The clock stays at 10:50 throughout, so only the reference passed to next() can move the result:
// 11:00 from the constructor, then 11:15 from 11:00, and so on.
TEST(CalendarRule, SuccessiveFiringsWalkTheRule)
{
    ScopedTimeZone utc("UTC0");
    FakeSchedulerClock clock(localTime("2026-03-10 10:50:00"));
    pattern_task task(Rule{}.minute(Entry::step(15)).second(Entry::one(0)).spec, nullptr, "job", &clock);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        seen.push_back(showLocal(task.nextFireTime));
        // A copy, because next() stores its result in nextFireTime, which the following pass
        // reads; the reference should not change under it.
        long firing = task.nextFireTime;
        task.next(&firing);
    }
    EXPECT_EQ((std::vector<std::string>{"2026-03-10 11:00:00", "2026-03-10 11:15:00", "2026-03-10 11:30:00",
                                        "2026-03-10 11:45:00"}),
              seen);
}

TEST(CalendarRule, DailyTimeHoldsAcrossDaylightSavingChanges)
{
    ScopedTimeZone zone(kCentralEurope);
    struct {
        const char* reference;
        const char* expected;
        // Real hours between the two local times, which differ from 24 on the day the clocks
        // change.
        long hours;
    } cases[] = {
        {"2026-03-28 10:00:00", "2026-03-29 10:00:00", 23}, // clocks go forward
        {"2026-10-24 10:00:00", "2026-10-25 10:00:00", 25}, // clocks go back
    };
    for (const auto& c : cases) {
        long reference = localTime(c.reference);
        // No clock is passed, and the time chosen at construction is not looked at; the checks use
        // only the answer to the explicit reference.
        pattern_task task(daily(10, 0, 0).spec, nullptr, "job");
        const long next = task.next(&reference);
        EXPECT_EQ(c.expected, showLocal(next)) << c.reference;
        // Adding a flat 24 hours would land on 11:00 in March and 09:00 in October. Keeping 10:00
        // local takes 23 * 3600 = 82800 seconds in March and 90000 in October.
        EXPECT_EQ(c.hours * 3600, next - reference) << c.reference;
    }
}

} // namespace
