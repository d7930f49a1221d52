#pragma once
// The format of the job-list files ("/var/log/veltra/job.lst" for the management
// server's jobs, "/var/log/veltra/local_job.lst" for the local ones): one record per job,
// each the Base64 text (CR LF after every 72 characters) of the job's settings text,
// followed by the byte 0x18. No header, no trailer; an empty file holds no job.
#include "vlavclientintf/ISettings.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace JobListFile {

constexpr char Terminator = '\x18';

// An empty job: the job keys, the scan-profile keys and the job-status keys.
std::shared_ptr<VELTRA::ISettings> NewJob();

// The file content for the jobs, in the order given. Only scan jobs are kept (type 1 or
// 2; file actions run once and are never stored), and no job marked for deletion.
std::string Encode(const std::list<std::shared_ptr<VELTRA::ISettings>>& jobs);

// The jobs of a file content, in file order. A record that does not decode, does not
// parse or has no job id is skipped; a job stored while working is open again, so that
// it runs anew.
std::vector<std::shared_ptr<VELTRA::ISettings>> Decode(const std::string& content);

} // namespace JobListFile
