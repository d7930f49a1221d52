#include "vlavclientd/JobListFile.h"

#include "vlavclientd/JobValues.h"

#include "JobKeys.h"

#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/FastBase64.h"

namespace JobListFile {

std::shared_ptr<VELTRA::ISettings> NewJob()
{
    return std::make_shared<VELTRA::CombinedSetting>(std::vector<std::vector<std::string>>{
        VELTRA::JobSettingKeys, VELTRA::ScanProfileSettingKeys, VELTRA::JobStatusSettingKeys});
}

namespace {
bool IsOfKind(VELTRA::ISettings& job, Kind kind)
{
    return JobValues::IsFileAction(JobKeys::TypeOf(job)) == (kind == Kind::FileActions);
}
} // namespace

std::string Encode(const std::list<std::shared_ptr<VELTRA::ISettings>>& jobs, Kind kind)
{
    std::string content;
    for (const auto& job : jobs) {
        if (!job)
            continue;
        const unsigned type = JobKeys::TypeOf(*job);
        // A job without a type is never stored in a scan list: it would not be scheduled.
        // A file action there (the management server's) is: it runs once, at a pass.
        if (kind == Kind::Scans ? type == JobValues::TypeNone : !IsOfKind(*job, kind))
            continue;
        if (static_cast<int>(job->getEnum(JobKeys::JobStatus(), JobValues::Open)) == JobValues::DeleteRequested)
            continue;
        const std::string record = VELTRA::FastBase64::Encode(job->toString());
        if (record.empty())
            continue;
        content += record;
        content += Terminator;
    }
    return content;
}

std::vector<std::shared_ptr<VELTRA::ISettings>> Decode(const std::string& content, Kind kind)
{
    std::vector<std::shared_ptr<VELTRA::ISettings>> jobs;
    std::size_t begin = 0;
    while (begin < content.size()) {
        std::size_t end = content.find(Terminator, begin);
        if (end == std::string::npos)
            end = content.size();
        const std::string piece = content.substr(begin, end - begin);
        begin = end + 1;
        if (piece.empty())
            continue;
        const std::string text = VELTRA::FastBase64::Decode(piece);
        if (text.empty())
            continue;
        auto job = NewJob();
        if (!job->fromString(text))
            continue;
        if (job->getString(JobKeys::JobID(), "").empty())
            continue;
        // A scan list's record of another kind is filed too (a management-server file
        // action there runs at the next pass); the file-action list holds nothing else.
        if (kind == Kind::FileActions && !IsOfKind(*job, kind))
            continue;
        if (static_cast<int>(job->getEnum(JobKeys::JobStatus(), JobValues::Open)) == JobValues::Working)
            job->setEnum(JobKeys::JobStatus(), JobValues::Open);
        jobs.push_back(job);
    }
    return jobs;
}

} // namespace JobListFile
