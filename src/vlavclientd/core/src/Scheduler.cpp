#include "vlavclientd/Scheduler.h"

#include "FiringPool.h"

#include "vlutil/MonotonicSeconds.h"

#include <Poco/Format.h>

#include <algorithm>
#include <ctime>

namespace VELTRA {

namespace {

// Ascending fire time, equal times by ascending id; an empty pointer first.
bool sort_task_compare(const std::shared_ptr<BaseTask>& a, const std::shared_ptr<BaseTask>& b)
{
    if (!a || !b)
        return !a && b;
    if (a->nextFireTime != b->nextFireTime)
        return a->nextFireTime < b->nextFireTime;
    return a->taskId < b->taskId;
}

unsigned long followingId(unsigned long id)
{
    return id >= Scheduler::kHighestTaskId ? 1 : id + 1;
}

} // namespace

// ---------------------------------------------------------------- tasks

BaseTask::BaseTask(IScheduledItem* item, std::string name, const SchedulerClock* clock)
    : scheduledItem(item), taskName(std::move(name)), m_clock(clock)
{
}

long BaseTask::next(long*)
{
    return 0;
}

long BaseTask::currentTime() const
{
    return m_clock ? m_clock->now() : static_cast<long>(std::time(nullptr));
}

long BaseTask::steadyTime() const
{
    return m_clock ? m_clock->steadyNow() : static_cast<long>(Veltra::MonotonicSeconds());
}

onetime_task::onetime_task(long time, IScheduledItem* item, std::string name, const SchedulerClock* clock)
    : BaseTask(item, std::move(name), clock)
{
    nextFireTime = time;
}

long onetime_task::next(long*)
{
    nextFireTime = 0;
    return 0;
}

periodic_task::periodic_task(int seconds, IScheduledItem* item, std::string name, const SchedulerClock* clock)
    : BaseTask(item, std::move(name), clock), intervalSeconds(seconds), m_dueSteady(steadyTime())
{
    nextFireTime = currentTime();
}

long periodic_task::next(long*)
{
    const long steady = steadyTime();
    long due = m_dueSteady + intervalSeconds;
    if (due < steady)
        due = steady + intervalSeconds;
    m_dueSteady = due;
    nextFireTime = currentTime() + (due - steady);
    return nextFireTime;
}

void periodic_task::followClock()
{
    if (nextFireTime != 0)
        nextFireTime = currentTime() + (m_dueSteady - steadyTime());
}

// ---------------------------------------------------------------- exectask

exectask::exectask(std::shared_ptr<BaseTask> task)
    : m_task(std::move(task)), m_logger(Poco::Logger::get("Core.Scheduler.exectask"))
{
}

void exectask::runTask()
{
    if (m_task->scheduledItem) {
        try {
            m_task->scheduledItem->Invoke(std::string(m_task->taskName));
        } catch (const std::exception& e) {
            m_logger.error(Poco::format("Error starting scheduled item %s: %s", m_task->taskName,
                                        std::string(e.what())));
        } catch (...) {
            // Anything else is caught too: the running mark must be cleared, or the
            // task would never fire again and could never be removed.
            m_logger.error(Poco::format("Error starting scheduled item %s: %s", m_task->taskName,
                                        std::string("unknown exception")));
        }
    }
    m_task->isRunning = false;
}

// ---------------------------------------------------------------- Scheduler

Scheduler::Scheduler() : Scheduler(std::make_shared<SystemSchedulerClock>())
{
}

Scheduler::Scheduler(std::shared_ptr<SchedulerClock> clock, int maxFiringThreads, long idleWaitMilliseconds,
                     long busyWaitMilliseconds)
    : m_clock(std::move(clock)),
      m_idleWaitMilliseconds(idleWaitMilliseconds),
      m_busyWaitMilliseconds(busyWaitMilliseconds),
      // An ending firing wakes the loop, so a due task held back by busy threads
      // or a spent one-time task waiting for removal is seen at once.
      firingPool(std::make_unique<FiringPool>(maxFiringThreads, [this] { m_clock->wake(); })),
      m_logger(Poco::Logger::get("Core.Scheduler")),
      loopActivity(this, &Scheduler::runQueueLoop)
{
}

Scheduler::~Scheduler()
{
    try {
        stop();
    } catch (...) {
    }
}

void Scheduler::start()
{
    loopActivity.start(Poco::ThreadPool::defaultPool());
}

void Scheduler::stop()
{
    if (loopActivity.isRunning()) {
        loopActivity.stop();
        m_clock->wake();
        loopActivity.wait();
    }
    // A running Invoke is not interrupted: this returns when the last one has.
    firingPool->joinAll();
}

unsigned long Scheduler::addItem(int seconds, IScheduledItem* item, const std::string& name)
{
    return addItemSorted(std::make_shared<periodic_task>(seconds, item, name, m_clock.get()));
}

unsigned long Scheduler::addItem(const ScheduleTimeSpecification& spec, IScheduledItem* item,
                                 const std::string& name)
{
    return addItemSorted(std::make_shared<pattern_task>(spec, item, name, m_clock.get()));
}

unsigned long Scheduler::addSingleCall(long time, IScheduledItem* item, const std::string& name)
{
    return addItemSorted(std::make_shared<onetime_task>(time, item, name, m_clock.get()));
}

bool Scheduler::isSchedulerIdFree(unsigned long id) const
{
    return std::none_of(tasks.begin(), tasks.end(),
                        [id](const std::shared_ptr<BaseTask>& task) { return task && task->taskId == id; });
}

unsigned long Scheduler::addItemSorted(const std::shared_ptr<BaseTask>& task)
{
    unsigned long id;
    {
        Poco::FastMutex::ScopedLock lock(listLock);
        id = idCounter;
        // Once the ids have wrapped, the counter can land on an id that a
        // long-lived task still holds; two tasks must never share an id.
        while (!isSchedulerIdFree(id))
            id = followingId(id);
        task->taskId = id;
        tasks.push_back(task);
        unsigned long following = followingId(id);
        while (!isSchedulerIdFree(following))
            following = followingId(following);
        idCounter = following + 1;
        sortTasks();
    }
    m_clock->wake();
    return id;
}

bool Scheduler::isItemAvailable(unsigned long id)
{
    Poco::FastMutex::ScopedLock lock(listLock);
    return !isSchedulerIdFree(id);
}

bool Scheduler::removeItem(unsigned long id)
{
    Poco::FastMutex::ScopedLock lock(listLock);
    auto it = std::find_if(tasks.begin(), tasks.end(),
                           [id](const std::shared_ptr<BaseTask>& task) { return task && task->taskId == id; });
    if (it == tasks.end())
        return true;
    if ((*it)->isRunning)
        return false;
    tasks.erase(it);
    return true;
}

bool Scheduler::callImmediate(unsigned long id)
{
    Poco::FastMutex::ScopedLock lock(listLock);
    auto it = std::find_if(tasks.begin(), tasks.end(),
                           [id](const std::shared_ptr<BaseTask>& task) { return task && task->taskId == id; });
    if (it == tasks.end())
        return false;
    if ((*it)->isRunning)
        return true;
    if (firingPoolFull())
        return false;
    try {
        startFiring(*it);
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("Cannot start scheduled item %s: %s", (*it)->taskName, std::string(e.what())));
        return false;
    }
    return true;
}

void Scheduler::sortTasks()
{
    std::sort(tasks.begin(), tasks.end(), sort_task_compare);
}

bool Scheduler::firingPoolFull() const
{
    return firingPool->running() >= firingPool->capacity();
}

void Scheduler::startFiring(const std::shared_ptr<BaseTask>& task)
{
    task->isRunning = true;
    try {
        firingPool->start([firing = exectask(task)]() mutable { firing.runTask(); });
    } catch (...) {
        task->isRunning = false;
        throw;
    }
}

void Scheduler::rescheduleTask(std::shared_ptr<BaseTask> task)
{
    if (task->nextFireTime == 0 && !task->isRunning)
        tasks.erase(std::remove(tasks.begin(), tasks.end(), task), tasks.end());
    sortTasks();
}

std::shared_ptr<BaseTask> Scheduler::firstScheduledTask()
{
    tasks.erase(std::remove_if(tasks.begin(), tasks.end(),
                               [](const std::shared_ptr<BaseTask>& task) {
                                   return !task || (task->nextFireTime == 0 && !task->isRunning);
                               }),
                tasks.end());
    // A spent one-time task whose firing still runs stays in the list (it cannot
    // be removed while it runs) but must not hold back the tasks behind it.
    for (const auto& task : tasks)
        if (task->nextFireTime != 0)
            return task;
    return nullptr;
}

void Scheduler::runQueueLoop()
{
    while (!loopActivity.isStopped()) {
        long waitMilliseconds = -1; // start over at once
        {
            Poco::FastMutex::ScopedLock lock(listLock);
            // The wall clock may have been set since the last look: the intervals follow.
            for (const auto& each : tasks)
                if (each)
                    each->followClock();
            sortTasks();
            std::shared_ptr<BaseTask> task = firstScheduledTask();
            const long now = m_clock->now();
            if (!task) {
                waitMilliseconds = m_idleWaitMilliseconds;
            } else if (task->nextFireTime > now) {
                waitMilliseconds = static_cast<long>(std::difftime(task->nextFireTime, now) * 1000);
            } else if (!task->isRunning && firingPoolFull()) {
                // The task stays first and starts as soon as a thread is free.
                waitMilliseconds = m_busyWaitMilliseconds;
            } else {
                try {
                    // A task still running when it falls due again is not started a
                    // second time; that firing is skipped and its time moves on.
                    if (!task->isRunning)
                        startFiring(task);
                    task->next(nullptr);
                } catch (const std::exception& e) {
                    // One task's failure must not end the loop for all others.
                    m_logger.error(Poco::format("Scheduled item %s dropped: %s", task->taskName,
                                                std::string(e.what())));
                    task->nextFireTime = 0;
                } catch (...) {
                    m_logger.error(Poco::format("Scheduled item %s dropped: %s", task->taskName,
                                                std::string("unknown exception")));
                    task->nextFireTime = 0;
                }
                rescheduleTask(task);
            }
        }
        if (waitMilliseconds >= 0 && !loopActivity.isStopped())
            m_clock->waitFor(waitMilliseconds);
    }
}

} // namespace VELTRA
