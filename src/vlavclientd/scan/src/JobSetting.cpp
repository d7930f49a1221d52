#include "vlavclientd/JobSetting.h"

#include "vlavclientd/JobStatusChange.h"
#include "vlavclientd/JobValues.h"

#include "JobKeys.h"

#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <algorithm>
#include <ctime>
#include <regex>

using VELTRA::ScheduleTimeSpecification;

const std::string JobSetting::DateFormat = "%Y-%m-%dT%H:%M:%S";

JobSetting::JobSetting(std::shared_ptr<VELTRA::ISettings> job, Clock clock)
    : m_job(std::move(job)), m_clock(std::move(clock)), m_logger(Poco::Logger::get("AVClient.Scan.JobSetting"))
{
    ParseJobParam();
}

long JobSetting::now() const
{
    return m_clock ? m_clock() : static_cast<long>(std::time(nullptr));
}

namespace {

// A date as written: "%Y-%m-%dT%H:%M:%S", optionally followed by "Z" (UTC).
struct WrittenDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool utc = false;
};

std::optional<WrittenDate> ReadDate(const std::string& text)
{
    // Strict: the framework's own parser takes almost any text for some date.
    static const std::regex form(R"(^(\d{4})-(\d{1,2})-(\d{1,2})T(\d{1,2}):(\d{1,2}):(\d{1,2})(Z?)$)");
    std::smatch match;
    if (!std::regex_match(text, match, form))
        return std::nullopt;
    WrittenDate date;
    date.year = std::stoi(match[1]);
    date.month = std::stoi(match[2]);
    date.day = std::stoi(match[3]);
    date.hour = std::stoi(match[4]);
    date.minute = std::stoi(match[5]);
    date.second = std::stoi(match[6]);
    date.utc = match[7].length() > 0;
    if (!Poco::DateTime::isValid(date.year, date.month, date.day, date.hour, date.minute, date.second))
        return std::nullopt;
    return date;
}

std::optional<long> ToSeconds(const WrittenDate& date)
{
    std::tm fields{};
    fields.tm_year = date.year - 1900;
    fields.tm_mon = date.month - 1;
    fields.tm_mday = date.day;
    fields.tm_hour = date.hour;
    fields.tm_min = date.minute;
    fields.tm_sec = date.second;
    // The offset of that very date, not today's: a date on the other side of a daylight
    // saving change still names the wall-clock time written.
    fields.tm_isdst = -1;
    const std::time_t seconds = date.utc ? ::timegm(&fields) : std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<long>(seconds);
}

// The local wall-clock fields of a moment.
WrittenDate LocalDate(long seconds)
{
    const std::time_t t = seconds;
    std::tm local{};
    localtime_r(&t, &local);
    WrittenDate date;
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.hour = local.tm_hour;
    date.minute = local.tm_min;
    date.second = local.tm_sec;
    return date;
}

} // namespace

std::optional<long> JobSetting::ParseDate(const std::string& text)
{
    const auto date = ReadDate(text);
    return date ? ToSeconds(*date) : std::nullopt;
}

bool JobSetting::isStartUpJob() const
{
    return m_job && m_jobType == JobValues::Periodic &&
           m_job->getEnum(JobKeys::IntervalMode(), JobValues::IntervalOnce) == JobValues::AtStartUp;
}

void JobSetting::ParseJobParam()
{
    if (!m_job)
        return;
    m_jobId = m_job->getString(JobKeys::JobID(), "");
    m_jobType = JobKeys::TypeOf(*m_job);
    m_kind = NotScheduled;
    m_calendar = ScheduleTimeSpecification();
    m_logger.debug(Poco::format("JobSetting::ParseJobParam() jobtype = %u", m_jobType));

    if (m_jobType != JobValues::Once && m_jobType != JobValues::Periodic) {
        // A file action (or a job without a type) runs as soon as it is fired.
        m_logger.debug("file action job!");
        m_startTime = now();
        m_kind = SingleCall;
        return;
    }

    const std::string periodic = m_job->getString(JobKeys::Periodic(), "");
    const unsigned interval = m_job->getEnum(JobKeys::IntervalMode(), JobValues::IntervalOnce);
    m_logger.debug(Poco::format("JobSetting::ParseJobParam() peroidic = >%s< interval = %u", periodic, interval));
    // The fields as written; without a text, the current local time.
    WrittenDate written = LocalDate(now());
    std::optional<long> periodicTime;
    if (!periodic.empty()) {
        const auto date = ReadDate(periodic);
        periodicTime = date ? ToSeconds(*date) : std::nullopt;
        if (!periodicTime)
            throw Poco::SyntaxException("job start time is not a date", periodic);
        written = *date;
    }

    if (m_jobType == JobValues::Once) {
        // The written time is local wall-clock time. A job never starts before its
        // "StartDate", whatever "Periodic" says.
        long start = periodicTime ? *periodicTime : now();
        const std::string startDate = m_job->getString(JobKeys::StartDate(), "");
        if (const auto notBefore = startDate.empty() ? std::nullopt : ParseDate(startDate))
            start = std::max(start, *notBefore);
        m_startTime = start;
        m_kind = SingleCall;
        return;
    }

    using Entry = ScheduleTimeSpecification::TimeEntry;
    switch (interval) {
    case JobValues::Hourly:
        m_calendar.secondEntry = Entry::one(written.second);
        m_calendar.minuteEntry = Entry::one(written.minute);
        m_calendar.hourEntry = Entry::step(1);
        m_kind = Calendar;
        break;
    case JobValues::Daily:
    case JobValues::Weekly:
    case JobValues::Monthly:
        m_calendar.secondEntry = Entry::one(written.second);
        m_calendar.minuteEntry = Entry::one(written.minute);
        m_calendar.hourEntry = Entry::one(written.hour);
        if (interval == JobValues::Weekly) {
            const std::string* days[] = {&JobKeys::Sunday(),   &JobKeys::Monday(), &JobKeys::Tuesday(),
                                         &JobKeys::Wednesday(), &JobKeys::Thursday(), &JobKeys::Friday(),
                                         &JobKeys::Saturday()};
            m_calendar.weekDays.reset();
            for (int day = 0; day < 7; ++day)
                m_calendar.weekDays[day] = m_job->getBool(*days[day], false);
        } else if (interval == JobValues::Monthly) {
            m_calendar.dayEntry = Entry::one(written.day);
        }
        m_kind = Calendar;
        break;
    case JobValues::AtStartUp:
        m_startTime = now();
        m_kind = SingleCall;
        break;
    default:
        m_kind = NotScheduled;
        break;
    }
}

bool JobSetting::should_start_now()
{
    if (!m_job)
        return false;
    const int status = static_cast<int>(m_job->getEnum(JobKeys::JobStatus(), JobValues::Open));
    const unsigned type = JobKeys::TypeOf(*m_job);
    const unsigned interval = m_job->getEnum(JobKeys::IntervalMode(), JobValues::IntervalOnce);
    const std::string startText = m_job->getString(JobKeys::StartDate(), "");
    bool pending = false;
    if (!startText.empty()) {
        // An unreadable date counts as now: the job is due.
        const long start = ParseDate(startText).value_or(now());
        pending = now() < start;
    }
    const bool scan = type == JobValues::Once || type == JobValues::Periodic;
    if (status == JobValues::ExecuteNow)
        return scan;
    const bool startUp = interval == JobValues::AtStartUp;
    if ((type == JobValues::Once && !pending) || (type == JobValues::Periodic && startUp))
        return !(startUp && status == JobValues::Open);
    return false;
}

void JobSetting::set_job_status(int status)
{
    SetStatus(m_job, status);
}

bool JobSetting::SetStatus(const std::shared_ptr<VELTRA::ISettings>& job, int status,
                           const std::function<bool(int)>& allowed)
{
    // A new run's counts start at 0 before the job reads as working: a client (or the
    // progress of the run itself) that sees it working must not find the last run's counts,
    // nor have its own overwritten afterwards.
    const auto resetCounts = [&] {
        job->setUInt64(JobKeys::ScannedFileCount(), 0);
        job->setUInt64(JobKeys::TotalFileCount(), 0);
        job->setUInt64(JobKeys::InfectedFileCount(), 0);
    };
    return JobStatusChange::Set(job, status, allowed,
                                status == JobValues::Working ? std::function<void()>(resetCounts) : nullptr);
}
