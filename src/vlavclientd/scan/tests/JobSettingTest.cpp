// What a job's keys make of it: its scheduling kind, start time and calendar rule, and
// whether it starts at once.
#include "vlavclientd/JobSetting.h"

#include "JobTestSupport.h"

#include "vlavclientd/Scheduler.h"
#include "vlavclientdtest/LocalTime.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

namespace {

using JobTest::MakeJob;
using JobTest::Values;
using VeltraTesting::localTime;
using VeltraTesting::ScopedTimeZone;
using VeltraTesting::showLocal;
using Entry = VELTRA::ScheduleTimeSpecification::TimeEntry;

// "kind value step" of a calendar entry.
std::string Show(const Entry& e)
{
    return std::to_string(e.entryKind) + " " + std::to_string(e.singleValue) + " " + std::to_string(e.stepWidth);
}

class JobSettingTest : public ::testing::Test {
protected:
    // The clock handed to the job reads the fixture's "now" at the time of the call, so a test can
    // move the time after the job has been made.
    JobSetting Read(const Values& values) { return JobSetting(MakeJob(values), [this] { return now; }); }

    // The zone has to be declared before "now", whose initializer converts a local time and needs
    // the zone to be in force.
    ScopedTimeZone zone{VeltraTesting::kCentralEurope};
    long now = localTime("2030-03-01 08:00:00");
};

TEST_F(JobSettingTest, OneTimeJobStartsAtItsLocalTimeButNeverBeforeItsStartDate)
{
    // The start is the later of the two times: 10:30 on 1 March gives way to a StartDate of 2
    // March 09:00, while 10:00 on 2 March stands against one of 1 March. With both empty it is the
    // current time, and a StartDate that is no date is ignored.
    const struct {
        std::string periodic;
        std::string startDate;
        std::string start; // local time
    } cases[] = {
        {"2030-03-01T10:30:00", "", "2030-03-01 10:30:00"},
        // Summer time: the offset of that date, not today's.
        {"2030-07-01T10:30:00", "", "2030-07-01 10:30:00"},
        {"2030-03-01T10:30:00", "2030-03-02T09:00:00", "2030-03-02 09:00:00"},
        {"2030-03-02T10:00:00", "2030-03-01T09:00:00", "2030-03-02 10:00:00"},
        {"", "", "2030-03-01 08:00:00"},
        {"", "2030-03-05T00:00:00", "2030-03-05 00:00:00"},
        {"2030-03-01T10:30:00", "no date", "2030-03-01 10:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.periodic + " / " + c.startDate);
        const JobSetting job = Read({{"JobID", "once"}, {"JobType", "1"}, {"Periodic", c.periodic},
                                     {"StartDate", c.startDate}});
        EXPECT_EQ(job.kind(), JobSetting::SingleCall);
        EXPECT_EQ(showLocal(job.startTime()), c.start);
        EXPECT_EQ(job.jobId(), "once");
        EXPECT_EQ(job.jobType(), 1u);
    }
    // A time written with "Z" is UTC.
    EXPECT_EQ(JobSetting::ParseDate("2030-03-01T10:30:00Z"), localTime("2030-03-01 11:30:00"));
    EXPECT_FALSE(JobSetting::ParseDate("2030-13-01T10:30:00"));
    EXPECT_FALSE(JobSetting::ParseDate(""));
}

TEST_F(JobSettingTest, PeriodicJobsGetACalendarRuleInLocalTime)
{
    // This is the day the zone changes to summer time, while "now" lies in winter time. Applying
    // today's offset to this date would put the hour off by one. The 31st also serves the monthly
    // rule below.
    const std::string at = "2030-03-31T10:15:20";
    const struct {
        Values keys;
        JobSetting::Kind kind;
        std::string second, minute, hour, day;
        unsigned long weekDays;
    } cases[] = {
        {{{"IntervalMode", "1"}}, JobSetting::Calendar, "1 20 0", "1 15 0", "3 0 1", "0 0 0", 0x7F},
        {{{"IntervalMode", "2"}}, JobSetting::Calendar, "1 20 0", "1 15 0", "1 10 0", "0 0 0", 0x7F},
        {{{"IntervalMode", "3"}, {"Monday", "TRUE"}, {"Friday", "TRUE"}, {"Sunday", "FALSE"}},
         JobSetting::Calendar, "1 20 0", "1 15 0", "1 10 0", "0 0 0", 0x22},
        {{{"IntervalMode", "3"}}, JobSetting::Calendar, "1 20 0", "1 15 0", "1 10 0", "0 0 0", 0x00},
        {{{"IntervalMode", "4"}}, JobSetting::Calendar, "1 20 0", "1 15 0", "1 10 0", "1 31 0", 0x7F},
        {{{"IntervalMode", "0"}}, JobSetting::NotScheduled, "0 0 0", "0 0 0", "0 0 0", "0 0 0", 0x7F},
        {{{"IntervalMode", "6"}}, JobSetting::NotScheduled, "0 0 0", "0 0 0", "0 0 0", "0 0 0", 0x7F},
    };
    for (const auto& c : cases) {
        Values keys = c.keys;
        keys.insert({{"JobID", "p"}, {"JobType", "2"}, {"Periodic", at}});
        SCOPED_TRACE(keys["IntervalMode"]);
        const JobSetting job = Read(keys);
        EXPECT_EQ(job.kind(), c.kind);
        const auto& rule = job.calendar();
        EXPECT_EQ(Show(rule.secondEntry), c.second);
        EXPECT_EQ(Show(rule.minuteEntry), c.minute);
        EXPECT_EQ(Show(rule.hourEntry), c.hour);
        EXPECT_EQ(Show(rule.dayEntry), c.day);
        // No interval mode restricts the month or the year; a monthly job differs from a daily one
        // in its day entry alone.
        EXPECT_EQ(Show(rule.monthEntry), "0 0 0");
        EXPECT_EQ(Show(rule.yearEntry), "0 0 0");
        // Bits count from Sunday as bit 0: Monday (0x02) and Friday (0x20) give 0x22, and a day
        // set to "FALSE" adds nothing. A weekly job that names no day keeps an empty mask but is
        // still a calendar job. The other modes leave all seven bits set, 0x7F.
        EXPECT_EQ(rule.weekDays.to_ulong(), c.weekDays);
    }

    // The written time is wall-clock time: a daily job fires at 10:15:20 local time, on
    // both sides of the change to summer time.
    const JobSetting daily = Read({{"JobID", "d"}, {"JobType", "2"}, {"IntervalMode", "2"}, {"Periodic", at}});
    VELTRA::pattern_task task(daily.calendar(), nullptr, "d");
    // From noon to 10:15:20 the next day is 22:15:20 on the clock but one hour less in elapsed
    // time, because the change to summer time lies between. Adding fixed seconds would miss the
    // wall-clock time.
    long reference = localTime("2030-03-30 12:00:00");
    EXPECT_EQ(showLocal(task.next(&reference)), "2030-03-31 10:15:20");
    // The reference is exactly a firing time, and the answer has to lie after it. If it returned
    // the reference itself, the job would fire again at once.
    reference = localTime("2030-03-31 10:15:20");
    EXPECT_EQ(showLocal(task.next(&reference)), "2030-04-01 10:15:20");
    // A monthly job of the 31st skips the months without one.
    const JobSetting monthly = Read({{"JobID", "m"}, {"JobType", "2"}, {"IntervalMode", "4"}, {"Periodic", at}});
    VELTRA::pattern_task monthlyTask(monthly.calendar(), nullptr, "m");
    // Noon is past that day's 10:15:20, and April has 30 days, so the next 31st is in May.
    reference = localTime("2030-03-31 12:00:00");
    EXPECT_EQ(showLocal(monthlyTask.next(&reference)), "2030-05-31 10:15:20");
}

TEST_F(JobSettingTest, StartUpFileActionAndUntypedJobsRunWhenFired)
{
    // These are types other than 1 and 2, including a negative one. They become a single call due
    // at the current time.
    for (const std::string type : {"0", "3", "4", "5", "6", "7", "8", "-1"}) {
        SCOPED_TRACE(type);
        // The start time of a file action is not read: a text that is no date does not matter.
        const JobSetting job = Read({{"JobID", "f"}, {"JobType", type}, {"Periodic", "whenever"}});
        EXPECT_EQ(job.kind(), JobSetting::SingleCall);
        EXPECT_EQ(job.startTime(), now);
    }
    // Interval mode 5 makes a type 2 job a single call where modes 1 to 4 give a calendar rule,
    // and it needs no Periodic.
    const JobSetting startUp = Read({{"JobID", "s"}, {"JobType", "2"}, {"IntervalMode", "5"}});
    EXPECT_EQ(startUp.kind(), JobSetting::SingleCall);
    EXPECT_EQ(startUp.startTime(), now);
    EXPECT_TRUE(startUp.isStartUpJob());
}

TEST_F(JobSettingTest, AScanJobWhoseStartTimeIsNoDateCannotBeRead)
{
    // Periodic is treated more strictly than StartDate: an unreadable StartDate is ignored, but
    // here the constructor throws, so no job with a made-up start time comes into being.
    for (const std::string type : {"1", "2"})
        EXPECT_THROW(Read({{"JobID", "x"}, {"JobType", type}, {"IntervalMode", "2"}, {"Periodic", "tomorrow"}}),
                     Poco::SyntaxException)
            << type;
}

TEST_F(JobSettingTest, ShouldStartNowFollowsStatusTypeAndStartDate)
{
    const std::string pending = JobTest::DateText(now + 60);
    const std::string passed = JobTest::DateText(now - 60);
    // Status 4 starts types 1 and 2 even before their StartDate, but not types 0 and 3. Otherwise
    // type 1 waits for a pending StartDate, and one that is empty or unreadable does not hold it
    // back. With interval 5, status 0 answers no while 3 and 6 answer yes. Type 2 jobs with
    // intervals 1 and 2 are left to their calendar unless the status is 4.
    const struct {
        std::string status, type, interval, startDate;
        bool answer;
    } cases[] = {
        {"4", "1", "0", pending, true},   {"4", "2", "2", "", true},      {"4", "0", "0", "", false},
        {"4", "3", "0", "", false},       {"0", "1", "0", pending, false}, {"2", "1", "0", pending, false},
        {"0", "1", "0", passed, true},    {"0", "1", "0", "", true},       {"3", "1", "0", "", true},
        {"0", "1", "5", "", false},       {"0", "2", "5", "", false},      {"3", "1", "5", passed, true},
        {"3", "2", "5", pending, true},   {"6", "2", "5", "", true},       {"0", "2", "2", passed, false},
        {"3", "2", "1", "", false},       {"0", "3", "0", "", false},      {"0", "8", "0", passed, false},
        {"0", "1", "0", "garbage", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("status " + c.status + " type " + c.type + " interval " + c.interval + " start " + c.startDate);
        JobSetting job = Read({{"JobID", "j"}, {"JobStatus", c.status}, {"JobType", c.type},
                               {"IntervalMode", c.interval}, {"StartDate", c.startDate}});
        EXPECT_EQ(job.should_start_now(), c.answer);
    }
    // A start date one minute ahead is reached once that minute has passed.
    JobSetting once = Read({{"JobID", "j"}, {"JobType", "1"}, {"StartDate", pending}});
    EXPECT_FALSE(once.should_start_now());
    now += 59;
    EXPECT_FALSE(once.should_start_now());
    // After 59 + 1 seconds the clock equals the start date, and that already counts as reached.
    now += 1;
    EXPECT_TRUE(once.should_start_now());
}

TEST_F(JobSettingTest, WorkingStatusZeroesTheCounts)
{
    auto job = MakeJob({{"JobID", "j"}, {"ScannedFileCount", "5"}, {"TotalFileCount", "9"},
                        {"InfectedFileCount", "1"}});
    // The setting works on the shared job itself, so its changes are read back through "job".
    JobSetting setting(job);
    // Status 3 leaves the counts alone, which shows that the zeroing below belongs to status 6 and
    // not to any change of status.
    setting.set_job_status(3);
    EXPECT_EQ(job->getString("JobStatus", ""), "3");
    EXPECT_EQ(job->getString("ScannedFileCount", ""), "5");
    setting.set_job_status(6);
    EXPECT_EQ(job->getString("JobStatus", ""), "6");
    // All three counts had other values before (5, 9 and 1), so a zero here can only come from the
    // change to status 6.
    for (const char* key : {"ScannedFileCount", "TotalFileCount", "InfectedFileCount"})
        EXPECT_EQ(job->getString(key, ""), "0") << key;
}

} // namespace
