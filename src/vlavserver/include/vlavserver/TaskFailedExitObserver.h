#pragma once
// Ends the scan server at once when one of its long-running tasks fails.
#include <Poco/TaskNotification.h>

namespace VELTRA {

class TaskFailedExitObserver {
public:
    using ExitFunction = void (*)(int);

    // `exitFunction` ends the process; the C library's _exit unless a test replaces it.
    explicit TaskFailedExitObserver(ExitFunction exitFunction = nullptr);
    virtual ~TaskFailedExitObserver();

    // Releases the notification and ends the process with status 1, without exit
    // handlers or destructors. Runs on the thread of the failed task.
    virtual void HandleTaskFailed(Poco::TaskFailedNotification* notification);

    static constexpr int ExitStatus = 1;

private:
    ExitFunction m_exit;
};

} // namespace VELTRA
