#pragma once
// FileActionJobs: the file actions the history and quarantine pages ask of the client
// daemon. Each file becomes one job element (the scan-job object: job, scan-profile and
// status parts) with a fresh time-based id; all elements of one request travel as one
// "JOBTASKLIST" without reply, and the daemon runs one file-action job per element.
//
// The daemon bounds the jobs a user other than root holds at once, his scan jobs and his
// file actions until each has run, and refuses a list that would pass the bound whole,
// without a word. So a request of a user is sent only when it fits the room his scan
// jobs leave; one that does not is not sent at all, and the page says so.
#include "vlavclientintf/ISettings.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class QWidget;

class FileActionJobs {
public:
    // The daemon's bound of the jobs one user holds at once ("MaxLocalJobsPerUser"), as it
    // is set by default; the daemon's file is not the user's to read.
    static constexpr int UserJobBound = 100;
    // Room() of a process of root: no bound.
    static constexpr int Unbounded = -1;

    enum class Result {
        Sent,
        Unreachable, // nothing to send, or the daemon could not be reached
        BeyondRoom,  // not sent: the daemon would refuse the whole request
    };
    struct Outcome {
        Result result = Result::Unreachable;
        int room = Unbounded; // the room the request did not fit (BeyondRoom)
    };


    // "JobID" (a new version-1 UUID), "JobType", "JobStatus" 0, "JobFolders" = file,
    // "IsLocalJob" true; nothing else.
    static std::shared_ptr<VELTRA::ISettings> NewJob(int jobType, const std::string& file);
    // The request's payload: the elements' list text, unencoded; empty for no element.
    static std::string Payload(const std::vector<std::shared_ptr<VELTRA::ISettings>>& jobs);
    // The file actions one request of this process may carry: Unbounded for root, else the
    // bound less the scan jobs of this user that the daemon lists on `socketPath` ("GETTASK";
    // his file actions of earlier requests that have not run yet are not listed).
    static int Room(const std::string& socketPath);
    // Sends the request on `socketPath` (empty: the daemon's command socket) when it fits
    // Room().
    static Outcome Send(const std::string& socketPath, const std::vector<std::shared_ptr<VELTRA::ISettings>>& jobs);
    // Tells the user (a message box over `parent`, object name "FileActionsRefused") that
    // the actions on `files` files were not applied, and how many fit.
    static void TellRefused(QWidget* parent, int files, int room);
};
