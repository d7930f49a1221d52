/*
 * Sends one list of file jobs from a thread of its own, so the page does not block meanwhile.
 * fire() stores the list and starts the thread, and run() builds the jobs and reports failure by
 * signal; success is silent.
 */
#include "vlavclientqt/QuarantinePageMessageSender.h"

#include "vlavclientqt/FileActionJobs.h"

#include <QDebug>

QuarantinePageMessageSender::QuarantinePageMessageSender(QObject* parent, std::string socketPath)
    : QThread(parent), m_socketPath(std::move(socketPath))
{
}

QuarantinePageMessageSender::~QuarantinePageMessageSender() { wait(); }

// The members are written only while no thread runs, so run() reads them without a lock. False
// means that nothing was stored or started.
bool QuarantinePageMessageSender::fire(int jobType, QList<QuarantinePage::QuarantineFileQFileStatusStruct> files)
{
    if (isRunning())
        return false;
    m_jobType = jobType;
    m_files = std::move(files);
    start(QThread::NormalPriority);
    return true;
}

void QuarantinePageMessageSender::run()
{
    std::vector<std::shared_ptr<VELTRA::ISettings>> jobs;
    for (const auto& file : m_files) {
        qWarning().noquote() << "MessageShooter::run: " << file.fileName;
        auto job = FileActionJobs::NewJob(m_jobType, file.fileName.toStdString());
        job->setString("QuarantinePath", file.qFileName.toStdString());
        jobs.push_back(job);
    }
    const auto outcome = FileActionJobs::Send(m_socketPath, jobs);
    // A refusal concerns the whole list and is told once; an unreachable daemon is told per file,
    // so that each row can be marked.
    if (outcome.result == FileActionJobs::Result::BeyondRoom)
        emit signal_actions_refused(static_cast<int>(jobs.size()), outcome.room);
    else if (outcome.result == FileActionJobs::Result::Unreachable)
        for (const auto& file : m_files)
            emit signal_message_send_error(file.fileName);
}
