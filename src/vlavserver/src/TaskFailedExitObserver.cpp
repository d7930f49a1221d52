/*
 * Ends the process with a fixed exit status as soon as a task-failed notification arrives, through
 * the given exit function or, without one, ::_exit.
 */
#include "vlavserver/TaskFailedExitObserver.h"

#include <unistd.h>

namespace VELTRA {

TaskFailedExitObserver::TaskFailedExitObserver(ExitFunction exitFunction)
    : m_exit(exitFunction ? exitFunction : &::_exit)
{
}

TaskFailedExitObserver::~TaskFailedExitObserver() = default;

void TaskFailedExitObserver::HandleTaskFailed(Poco::TaskFailedNotification* notification)
{
    if (notification)
        notification->release();
    m_exit(ExitStatus);
}

} // namespace VELTRA
