#include "vlavclientqt/FileActionJobs.h"

#include "qtcommon/JobSettingParser.h"
#include "vlavclientintf/DuplicatedSetting.h"
#include "vlavclientintf/VLAVClientConnector.h"

#include <Poco/UUIDGenerator.h>

#include <QCoreApplication>
#include <QMessageBox>

#include <algorithm>

#include <unistd.h>

namespace {
const std::string JobID = "JobID";
const std::string JobType = "JobType";
const std::string JobStatus = "JobStatus";
const std::string JobFolders = "JobFolders";
const std::string IsLocalJob = "IsLocalJob";
const std::string UserID = "UserID";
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

int FileActionJobs::Room(const std::string& socketPath)
{
    const uid_t uid = ::geteuid();
    if (uid == 0)
        return Unbounded;
    // GETTASK lists the scan jobs of every user (deleted ones until the daemon removes them,
    // as it counts them); the local ones of this user are held by him.
    auto jobs = std::make_shared<JobSetting>();
    JobSettingParser(jobs).ParseTask(VELTRA::VLAVClientConnector(socketPath).GetTask());
    int held = 0;
    for (const auto& [id, job] : jobs->JobMap(JobMap_Local))
        if (job->getInt32(UserID, -1) == static_cast<int>(uid))
            ++held;
    return std::max(0, UserJobBound - held);
}

FileActionJobs::Outcome FileActionJobs::Send(const std::string& socketPath,
                                             const std::vector<std::shared_ptr<VELTRA::ISettings>>& jobs)
{
    if (jobs.empty())
        return {};
    const int room = Room(socketPath);
    if (room != Unbounded && jobs.size() > static_cast<std::size_t>(room))
        return {Result::BeyondRoom, room};
    VELTRA::VLAVClientConnector connector(socketPath);
    if (!connector.JobTaskList(Payload(jobs)))
        return {};
    return {Result::Sent, room};
}

void FileActionJobs::TellRefused(QWidget* parent, int files, int room)
{
    const QString text = QCoreApplication::translate(
                             "FileActionJobs",
                             "The actions were not applied: %1 files were chosen, but only %2 more can be handled "
                             "now (at most %3 jobs of yours at once, your scan jobs included). Choose at most %2 "
                             "files and apply the actions again.",
                             "Message box text")
                             .arg(files)
                             .arg(room)
                             .arg(UserJobBound);
    QMessageBox message(QMessageBox::Warning,
                        QCoreApplication::translate("FileActionJobs", "Actions not applied", "Message box title"), text,
                        QMessageBox::Ok, parent);
    message.setObjectName(QStringLiteral("FileActionsRefused"));
    message.exec();
}
