#pragma once
// The process in which a scan job of a user other than root runs: the client daemon's own
// program, started again by UserScanRun with the single argument Argument. Before it does
// anything else it becomes that user for good (his group and supplementary groups, then
// his user id, all three of real, effective and saved), so every folder of the walk is
// read, and every "scan:" request reaches the scan server, with his rights alone. It then
// runs the job's file counter and scan task as the daemon would (they report to the
// daemon's command socket), writes its log and the job's end to its standard output
// (UserScanJob) and ends.
//
// SIGTERM (or SIGINT, SIGHUP) cancels the scan: the job ends as cancelled, as a stop
// asked of an in-process scan ends it.
#include <string>

#include <sys/types.h>

class UserScanChild {
public:
    static const std::string Argument; // "--user-scan-job"

    enum Exit {
        Done = 0,
        NoJob = 2,      // the environment held no job
        NoUser = 3,     // the job's user is root, unknown, or could not be taken on
        NotStarted = 4, // the tasks could not be started
    };

    // Runs the job of this process's environment; the process's exit code.
    static int Main();
    // Becomes `user` for good: false (and the process unchanged or unusable) when the user
    // is root or has no account, or a step failed.
    static bool BecomeUser(uid_t user);
    // Closes every descriptor but standard input, output and error.
    static void CloseInheritedDescriptors();
};
