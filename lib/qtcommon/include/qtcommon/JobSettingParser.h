#pragma once
// JobSettingParser: reads the daemon's job list ("GETTASK" answer) into a JobSetting and
// writes the local jobs back in the same list format: entries separated by the byte
// 0x18, each the Base64 of one job's settings text.
#include "qtcommon/JobSetting.h"

#include <memory>
#include <string>

class JobSettingParser {
public:
    // Separates the entries of a job list.
    static constexpr char EntrySeparator = '\x18';

    explicit JobSettingParser(std::shared_ptr<JobSetting> jobs);

    // A new job object: a CombinedSetting over the job, scan-profile and job-status
    // key tables, in this order.
    static std::shared_ptr<VELTRA::ISettings> CreateJob();

    // Adds the jobs of an answer to the lists (local ones, "IsLocalJob" true, to
    // JobMap_Local, the others to JobMap_HQS); an entry that does not decode, does not
    // parse or has no "JobID" is skipped. Does not empty the lists first. False for an
    // empty answer or without a JobSetting.
    bool ParseTask(const std::string& answer);
    // The local jobs in ascending id order, 0x18 between entries; empty without any.
    std::string JobsToString();

private:
    std::shared_ptr<JobSetting> m_jobs;
};
