#pragma once
// FileActionJobs: the file actions the history and quarantine pages ask of the client
// daemon. Each file becomes one job element (the scan-job object: job, scan-profile and
// status parts) with a fresh time-based id; all elements of one request travel as one
// "JOBTASKLIST" without reply, and the daemon runs one file-action job per element.
#include "vlavclientintf/ISettings.h"

#include <memory>
#include <string>
#include <vector>

class FileActionJobs {
public:
    // "JobID" (a new version-1 UUID), "JobType", "JobStatus" 0, "JobFolders" = file,
    // "IsLocalJob" true; nothing else.
    static std::shared_ptr<VELTRA::ISettings> NewJob(int jobType, const std::string& file);
    // The request's payload: the elements' list text, unencoded; empty for no element.
    static std::string Payload(const std::vector<std::shared_ptr<VELTRA::ISettings>>& jobs);
    // Sends the request on `socketPath` (empty: the daemon's command socket). False when
    // there is nothing to send or the daemon could not be reached.
    static bool Send(const std::string& socketPath, const std::vector<std::shared_ptr<VELTRA::ISettings>>& jobs);
};
