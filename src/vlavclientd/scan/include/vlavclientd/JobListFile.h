#pragma once
// The format of the job-list files ("/var/log/veltra/job.lst" for the management
// server's jobs, "/var/log/veltra/local_job.lst" for the local ones, and
// "/var/log/veltra/file_action_job.lst" for the local file actions waiting to run): one
// record per job, each the Base64 text (CR LF after every 72 characters) of the job's
// settings text, followed by the byte 0x18. No header, no trailer; an empty file holds no
// job. A scan list is written with its scan jobs and its file actions (the management
// server's, which run at a pass and keep their outcome's status there), the file-action
// list with file actions only.
#include "vlavclientintf/ISettings.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace JobListFile {

constexpr char Terminator = '\x18';

// An empty job: the job keys, the scan-profile keys and the job-status keys.
std::shared_ptr<VELTRA::ISettings> NewJob();

// What a list holds: the jobs of a scan list (types 1 to 8) or queued file actions (types
// 3 to 8).
enum class Kind { Scans, FileActions };

// The file content for the jobs of the kind, in the order given; no job marked for
// deletion.
std::string Encode(const std::list<std::shared_ptr<VELTRA::ISettings>>& jobs, Kind kind = Kind::Scans);

// The jobs of a file content, in file order. A record that does not decode, does not
// parse or has no job id is skipped, and so is a scan job in the file-action list; a job
// stored while working is open again, so that it runs anew.
std::vector<std::shared_ptr<VELTRA::ISettings>> Decode(const std::string& content, Kind kind = Kind::Scans);

} // namespace JobListFile
