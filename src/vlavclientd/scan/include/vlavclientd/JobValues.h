#pragma once
// The numbers that travel in a scan job's keys "JobType", "JobStatus" and "IntervalMode"
// (stored as decimal text).
namespace JobValues {

// "JobType": 1 and 2 are scans (0, a job without a type, scans too); 3 to 8 are actions
// on one file named by "JobFolders" (or on its quarantine entry, "QuarantinePath").
enum Type : unsigned {
    TypeNone = 0,
    Once = 1,
    Periodic = 2,
    RestoreFromQuarantine = 3,
    CureFile = 4,
    MoveToQuarantine = 5,
    DeleteFile = 6,
    DeleteQuarantined = 7,
    CureAndRestore = 8,
};

// Any type above Periodic (compared as an unsigned number, so -1 too) is a file action.
inline bool IsFileAction(unsigned type) { return type > Periodic; }

// "JobStatus".
enum Status : int {
    Open = 0,
    Finished = 1,
    Error = 2,
    Executed = 3,
    ExecuteNow = 4,
    Cancelled = 5,
    Working = 6,
    StopRequested = 7,
    DeleteRequested = 8,
};

// "IntervalMode" of a periodic job.
enum Interval : unsigned {
    IntervalOnce = 0,
    Hourly = 1,
    Daily = 2,
    Weekly = 3,
    Monthly = 4,
    AtStartUp = 5,
};

} // namespace JobValues
