/*
 * Turns the daemon's task answer into job settings and the local jobs back into text. Both
 * directions use the same form: Base64 pieces joined by EntrySeparator, one piece for each job.
 * ParseTask only adds to the shared JobSetting, so a caller that wants a fresh list clears it
 * first.
 */
#include "qtcommon/JobSettingParser.h"

#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/FastBase64.h"

using VELTRA::FastBase64;

namespace {
const std::string& kJobID = VELTRA::JobSettingKeys.at(0);
const std::string& kIsLocalJob = VELTRA::JobSettingKeys.at(33);
} // namespace

JobSettingParser::JobSettingParser(std::shared_ptr<JobSetting> jobs)
    : m_jobs(std::move(jobs))
{
}

std::shared_ptr<VELTRA::ISettings> JobSettingParser::CreateJob()
{
    return std::make_shared<VELTRA::CombinedSetting>(std::vector<std::vector<std::string>>{
        VELTRA::JobSettingKeys, VELTRA::ScanProfileSettingKeys, VELTRA::JobStatusSettingKeys});
}

bool JobSettingParser::ParseTask(const std::string& answer)
{
    if (answer.empty() || !m_jobs)
        return false;
    std::size_t begin = 0;
    // With ten characters and a separator at index 4, the pieces are 0-3 and 5-9, and begin then
    // becomes 11 and ends the loop. Empty pieces, as between two separators, are skipped.
    while (begin <= answer.size()) {
        std::size_t end = answer.find(EntrySeparator, begin);
        if (end == std::string::npos)
            end = answer.size();
        if (end > begin) {
            auto job = CreateJob();
            // A piece that does not decode or parse leaves the job empty, without an id.
            job->fromString(FastBase64::Decode(answer.substr(begin, end - begin)));
            if (!job->getString(kJobID, "").empty())
                m_jobs->AddJob(job->getBool(kIsLocalJob, false) ? JobMap_Local : JobMap_HQS, job);
        }
        begin = end + 1;
    }
    return true;
}

std::string JobSettingParser::JobsToString()
{
    if (!m_jobs)
        return {};
    std::string out;
    // JobMap returns a copy made under its lock, so the lock is not held while the jobs are
    // written out.
    for (const auto& [id, job] : m_jobs->JobMap(JobMap_Local)) {
        if (!out.empty())
            out += EntrySeparator;
        out += FastBase64::Encode(job->toString());
    }
    return out;
}
