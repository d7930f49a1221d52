#include "vlavclientqt/FileActionJobs.h"

#include "qtcommon/JobSettingParser.h"
#include "vlavclientintf/DuplicatedSetting.h"
#include "vlavclientintf/VLAVClientConnector.h"

#include <Poco/UUIDGenerator.h>

namespace {
const std::string JobID = "JobID";
const std::string JobType = "JobType";
const std::string JobStatus = "JobStatus";
const std::string JobFolders = "JobFolders";
const std::string IsLocalJob = "IsLocalJob";
} // namespace

std::shared_ptr<VELTRA::ISettings> FileActionJobs::NewJob(int jobType, const std::string& file)
{
    auto job = JobSettingParser::CreateJob();
    // Time-based, so that two requests of one second never share an id.
    job->setString(JobID, Poco::UUIDGenerator::defaultGenerator().create().toString());
    job->setEnum(JobType, jobType);
    job->setEnum(JobStatus, 0);
    job->setString(JobFolders, file);
    job->setBool(IsLocalJob, true);
    return job;
}

std::string FileActionJobs::Payload(const std::vector<std::shared_ptr<VELTRA::ISettings>>& jobs)
{
    if (jobs.empty())
        return {};
    return VELTRA::DuplicatedSetting(jobs).toString();
}

bool FileActionJobs::Send(const std::string& socketPath, const std::vector<std::shared_ptr<VELTRA::ISettings>>& jobs)
{
    const std::string payload = Payload(jobs);
    if (payload.empty())
        return false;
    VELTRA::VLAVClientConnector connector(socketPath);
    return connector.JobTaskList(payload);
}
