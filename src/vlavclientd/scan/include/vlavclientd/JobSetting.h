#pragma once
// JobSetting: a short-lived reader of one scan job (a settings object over the job keys,
// the scan-profile keys and the job-status keys). It tells the scan module what the job
// is and when it runs: its id and type, how the scheduler is to fire it (one call at a
// start time, or by a calendar rule), whether it must start at once, and it writes the
// job status back into the shared job. It copies nothing but the values it derives.
//
// Dates ("Periodic", "StartDate") are written "%Y-%m-%dT%H:%M:%S" and are wall-clock
// time of the machine's time zone (a text with a "Z" is UTC). A one-time job starts at
// its "Periodic" time, but never before its "StartDate"; the calendar rule of a periodic
// job holds the written hour, minute and second, which the scheduler matches in local
// time.
#include "vlavclientd/ScheduleTime.h"

#include "vlavclientintf/ISettings.h"

#include <Poco/Logger.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class JobSetting {
public:
    // How the scheduler fires the job.
    enum Kind : int {
        NotScheduled = 0,
        SingleCall = 1, // once, at startTime()
        Calendar = 2,   // whenever calendar() allows
    };

    // Seconds since the epoch; empty means the system clock.
    using Clock = std::function<long()>;

    static const std::string DateFormat; // "%Y-%m-%dT%H:%M:%S"

    // Parses the job at once; throws Poco::SyntaxException when the "Periodic" text of a
    // one-time or periodic job is not a date (the job cannot be scheduled then).
    explicit JobSetting(std::shared_ptr<VELTRA::ISettings> job, Clock clock = {});

    // Fills id, type, kind, start time and calendar rule from the job.
    void ParseJobParam();
    // Whether the job must be started at once, whatever its schedule says: a job asked to
    // execute now, a one-time job whose "StartDate" has passed (or that has none), a
    // start-up job that has run before.
    bool should_start_now();
    // Writes "JobStatus"; "working" (6) also sets the three file counts back to 0.
    void set_job_status(int status);
    // Through JobStatusChange: a deletion asked for stays; `allowed` as there. False when
    // the status was kept.
    static bool SetStatus(const std::shared_ptr<VELTRA::ISettings>& job, int status,
                          const std::function<bool(int)>& allowed = {});

    const std::string& jobId() const { return m_jobId; }
    unsigned jobType() const { return m_jobType; }
    Kind kind() const { return m_kind; }
    // Seconds since the epoch; meaningful for SingleCall.
    long startTime() const { return m_startTime; }
    const VELTRA::ScheduleTimeSpecification& calendar() const { return m_calendar; }
    bool isStartUpJob() const;

    // A date text in DateFormat as seconds since the epoch (local time unless the text
    // holds a "Z"); empty when the text is not such a date.
    static std::optional<long> ParseDate(const std::string& text);

private:
    long now() const;

    std::shared_ptr<VELTRA::ISettings> m_job;
    Clock m_clock;
    long m_startTime = 0;
    VELTRA::ScheduleTimeSpecification m_calendar;
    Kind m_kind = NotScheduled;
    std::string m_jobId;
    unsigned m_jobType = 0;
    Poco::Logger& m_logger;
};
