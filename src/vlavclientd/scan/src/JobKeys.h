/*
 * Ties key names to indexes in three tables, so that each index is written in one place.
 * JobListFile::NewJob builds a job over the same three tables, which is why one job object takes
 * job, profile and status keys alike. The order of the tables is a contract: an entry inserted
 * before a used place shifts the keys behind it, and the code still compiles while reading other
 * settings.
 */
#pragma once
// The keys of a scan job that the scan module reads and writes, named by their place in
// the key tables, and the numbers that travel in them.
#include "vlavclientintf/ISettings.h"
#include "vlavclientintf/KeyTables.h"

#include <string>

namespace JobKeys {

// A job needs a non-empty id: JobListFile::Decode drops a record without one, and
// FileActionJobRunner takes such a job off its queue without running it.
inline const std::string& JobID() { return VELTRA::JobSettingKeys.at(0); }
inline const std::string& IntervalMode() { return VELTRA::JobSettingKeys.at(10); }
inline const std::string& Monday() { return VELTRA::JobSettingKeys.at(11); }
inline const std::string& Tuesday() { return VELTRA::JobSettingKeys.at(12); }
inline const std::string& Wednesday() { return VELTRA::JobSettingKeys.at(13); }
inline const std::string& Thursday() { return VELTRA::JobSettingKeys.at(14); }
inline const std::string& Friday() { return VELTRA::JobSettingKeys.at(15); }
inline const std::string& Saturday() { return VELTRA::JobSettingKeys.at(16); }
inline const std::string& Sunday() { return VELTRA::JobSettingKeys.at(17); }
inline const std::string& Periodic() { return VELTRA::JobSettingKeys.at(19); }
inline const std::string& StartDate() { return VELTRA::JobSettingKeys.at(20); }
inline const std::string& JobType() { return VELTRA::JobSettingKeys.at(21); }
inline const std::string& JobFolders() { return VELTRA::JobSettingKeys.at(25); }
inline const std::string& TransactionID() { return VELTRA::JobSettingKeys.at(27); }
inline const std::string& VirusName() { return VELTRA::JobSettingKeys.at(29); }
inline const std::string& ProfileID() { return VELTRA::JobSettingKeys.at(30); }
inline const std::string& QuarantinePath() { return VELTRA::JobSettingKeys.at(31); }
inline const std::string& IsLocalJob() { return VELTRA::JobSettingKeys.at(33); }
inline const std::string& UserID() { return VELTRA::JobSettingKeys.at(34); }

// Places count anew in each table: 1 here belongs to the profile table and has nothing to do with
// place 1 of the job table.
inline const std::string& Engines() { return VELTRA::ScanProfileSettingKeys.at(1); }
inline const std::string& FileTypes() { return VELTRA::ScanProfileSettingKeys.at(2); }
inline const std::string& Heuristic() { return VELTRA::ScanProfileSettingKeys.at(7); }
inline const std::string& CheckArchives() { return VELTRA::ScanProfileSettingKeys.at(8); }
inline const std::string& MaxArchiveSize() { return VELTRA::ScanProfileSettingKeys.at(13); }
inline const std::string& MaxFileSize() { return VELTRA::ScanProfileSettingKeys.at(14); }
inline const std::string& ExcludePaths() { return VELTRA::ScanProfileSettingKeys.at(15); }
inline const std::string& DetectPUP() { return VELTRA::ScanProfileSettingKeys.at(18); }

inline const std::string& TotalFileCount() { return VELTRA::JobStatusSettingKeys.at(1); }
inline const std::string& ScannedFileCount() { return VELTRA::JobStatusSettingKeys.at(2); }
inline const std::string& InfectedFileCount() { return VELTRA::JobStatusSettingKeys.at(3); }
// JobListFile leaves out a job marked DeleteRequested when it writes a list and turns Working into
// Open when it reads one, so no job loads as still running.
inline const std::string& JobStatus() { return VELTRA::JobStatusSettingKeys.at(4); }

// "JobType" as an unsigned number: a negative type (-1) is far above the scan types.
inline unsigned TypeOf(VELTRA::ISettings& job)
{
    // A job without the key gives 0; -1 becomes 4294967295 where unsigned has 32 bits.
    return static_cast<unsigned>(job.getInt32(JobType(), 0));
}

} // namespace JobKeys
