#pragma once
// The client daemon's job timer: one loop thread keeps the scheduled tasks sorted
// by their next fire time and starts each task that falls due on a small firing
// pool of its own. A firing calls IScheduledItem::Invoke with the task's name.
#include "vlavclientd/ScheduleTime.h"
#include "vlavclientd/SchedulerClock.h"

#include <Poco/Activity.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <array>
#include <atomic>
#include <bitset>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace VELTRA {

class IScheduledItem {
public:
    virtual ~IScheduledItem() = default;
    // Called on a firing thread with the name under which the task was added.
    virtual void Invoke(std::string name) = 0;
};

// One scheduled task. The scheduler keeps a plain pointer to the item and never
// owns it; the item's owner keeps it alive until it has removed its tasks.
class BaseTask {
public:
    // `clock` gives the current time to next(); without one the wall clock is read.
    BaseTask(IScheduledItem* item, std::string name, const SchedulerClock* clock = nullptr);
    virtual ~BaseTask() = default;

    // Computes the fire time after a firing, stores it in nextFireTime and returns it.
    // The base task fires no more: it returns 0 and changes nothing.
    virtual long next(long* now);
    // Brings nextFireTime in line with the date after the wall clock was set, where the
    // task's time is an interval rather than a date. A date stays as it is.
    virtual void followClock() {}

    long nextFireTime = 0; // seconds since the epoch; 0: fires no more
    IScheduledItem* scheduledItem;
    std::atomic<bool> isRunning{false};
    unsigned long taskId = 0;
    std::string taskName;

protected:
    long currentTime() const;
    // SchedulerClock::steadyNow, or the monotonic clock without a clock.
    long steadyTime() const;

private:
    const SchedulerClock* m_clock;
};

class onetime_task : public BaseTask {
public:
    onetime_task(long time, IScheduledItem* item, std::string name, const SchedulerClock* clock = nullptr);
    long next(long* now) override;
};

class periodic_task : public BaseTask {
public:
    periodic_task(int seconds, IScheduledItem* item, std::string name, const SchedulerClock* clock = nullptr);
    // Keeps the rhythm (previous time + interval) unless that time has already
    // passed; then the current time + interval. The interval is measured on the steady
    // clock: a step of the date neither holds a task back nor fires it early.
    long next(long* now) override;
    void followClock() override;

    std::int32_t intervalSeconds;

private:
    long m_dueSteady; // the next firing on steadyTime()
};

// Fires at the moments a calendar rule allows, in local time.
class pattern_task : public BaseTask {
public:
    // Year bound of every search: the search ends once a pass leaves the
    // candidate after kSearchEndYear.
    static constexpr int kLastYear = 2100;
    static constexpr int kSearchEndYear = 2098;

    // Throws Scheduler::invalid_rule or Scheduler::unsatisfiable for a rule
    // that cannot be used.
    pattern_task(const ScheduleTimeSpecification& spec, IScheduledItem* item, std::string name,
                 const SchedulerClock* clock = nullptr);

    // The first moment strictly after *reference (the current time when null)
    // that the rule allows.
    long next(long* reference) override;

    // A local date and time: year, month, day, hour, minute, second.
    struct candidate_t {
        std::array<std::int32_t, 6> fields{};

        candidate_t() = default;
        explicit candidate_t(long timestamp);
        std::int32_t& operator[](int index) { return fields[index]; }
        std::int32_t operator[](int index) const { return fields[index]; }
        long to_timestamp() const;
        std::string to_string() const;
    };

    class Check {
    public:
        virtual ~Check() = default;
        virtual bool valid(const candidate_t& candidate) const = 0;
        // Moves the candidate on; false when the search needs another pass.
        virtual bool incr(candidate_t& candidate) = 0;
        virtual bool reset(candidate_t& candidate);
        virtual std::string to_string() const = 0;

        void set_overflow_part(Check* part) { overflowPart = part; }
        void set_reset_part(Check* part) { resetPart = part; }

    protected:
        Check* overflowPart = nullptr;
        Check* resetPart = nullptr;
    };

    class InRange : public Check {
    public:
        InRange(const ScheduleTimeSpecification::TimeEntry& entry, int fieldLowest, int fieldHighest,
                int fieldIndex);
        bool valid(const candidate_t& candidate) const override;
        bool incr(candidate_t& candidate) override;
        bool reset(candidate_t& candidate) override;
        std::string to_string() const override;

        // True once the field has wrapped with no higher field to carry into:
        // the rule has no moment left.
        bool exhausted() const { return m_exhausted; }

    private:
        std::int32_t lowest;
        std::int32_t highest;
        std::int32_t stepWidth;
        std::int32_t fieldIndex;
        bool m_exhausted = false;
    };

    class WeekDay : public Check {
    public:
        explicit WeekDay(const std::bitset<7>& days);
        bool valid(const candidate_t& candidate) const override;
        bool incr(candidate_t& candidate) override;
        std::string to_string() const override;
        // 0 (Sunday) to 6 (Saturday), Gregorian calendar.
        static int dayOfWeek(const candidate_t& candidate);

    private:
        std::array<bool, 7> dayFlags{};
    };

    class ValidDate : public Check {
    public:
        bool valid(const candidate_t& candidate) const override;
        bool incr(candidate_t& candidate) override;
        std::string to_string() const override;
    };

    const ScheduleTimeSpecification& specification() const { return m_spec; }

private:
    ScheduleTimeSpecification m_spec;
};

class FiringPool;

// One firing of one task, run on a thread of the firing pool.
class exectask {
public:
    explicit exectask(std::shared_ptr<BaseTask> task);
    void runTask();

private:
    std::shared_ptr<BaseTask> m_task;
    Poco::Logger& m_logger;
};

class Scheduler {
public:
    // Thrown while a calendar rule is evaluated: a range whose end lies before
    // its start, or a step below 1 ...
    class invalid_rule : public std::exception {};
    // ... or a value outside its field's range, or a rule with no moment left.
    class unsatisfiable : public std::exception {};

    static constexpr int kMaxFiringThreads = 10;
    // How long the loop waits when no task is scheduled.
    static constexpr long kIdleWaitMilliseconds = 1000;
    // How long the loop waits at most when the first due task cannot start
    // because every firing thread is busy (an ending firing wakes it sooner).
    static constexpr long kBusyWaitMilliseconds = 1000;
    // Ids run from 0 up to this value, then start over at 1.
    static constexpr unsigned long kHighestTaskId = 1000000;

    Scheduler();
    explicit Scheduler(std::shared_ptr<SchedulerClock> clock, int maxFiringThreads = kMaxFiringThreads,
                       long idleWaitMilliseconds = kIdleWaitMilliseconds,
                       long busyWaitMilliseconds = kBusyWaitMilliseconds);
    virtual ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Starts the loop thread. Firings run on the scheduler's own pool.
    void start();
    // Ends the loop thread, then waits until every running firing has returned.
    void stop();

    // Fires `item` every `seconds` seconds, the first time at once.
    unsigned long addItem(int seconds, IScheduledItem* item, const std::string& name);
    // Fires `item` at the moments `spec` allows; throws invalid_rule or
    // unsatisfiable for a wrong rule and adds nothing then.
    unsigned long addItem(const ScheduleTimeSpecification& spec, IScheduledItem* item, const std::string& name);
    // Fires `item` once at `time` (seconds since the epoch); 0 never fires.
    unsigned long addSingleCall(long time, IScheduledItem* item, const std::string& name);

    // Fires the task now; its scheduled firing still follows. False for an unknown
    // id and when every firing thread is busy; true without a second run when the
    // task is running already.
    bool callImmediate(unsigned long id);
    // True when the task is gone (also for an unknown id); false while it runs.
    bool removeItem(unsigned long id);
    bool isItemAvailable(unsigned long id);
    // True when no task holds the id; for use with listLock held.
    bool isSchedulerIdFree(unsigned long id) const;

private:
    unsigned long addItemSorted(const std::shared_ptr<BaseTask>& task);
    void rescheduleTask(std::shared_ptr<BaseTask> task);
    void runQueueLoop();
    void sortTasks();
    bool firingPoolFull() const;
    void startFiring(const std::shared_ptr<BaseTask>& task);
    // The first task that still has a fire time; spent one-time tasks whose
    // firing has ended are removed on the way.
    std::shared_ptr<BaseTask> firstScheduledTask();

    std::shared_ptr<SchedulerClock> m_clock;
    long m_idleWaitMilliseconds;
    long m_busyWaitMilliseconds;
    Poco::FastMutex listLock;
    std::vector<std::shared_ptr<BaseTask>> tasks;
    std::unique_ptr<FiringPool> firingPool;
    Poco::Logger& m_logger;
    Poco::Activity<Scheduler> loopActivity;
    unsigned long idCounter = 0;
};

} // namespace VELTRA
