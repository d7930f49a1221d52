// The history page's two sender threads.
#include "vlavclientqt/HistoryPageLogRemover.h"
#include "vlavclientqt/HistoryPageMessageSender.h"

#include "vlavclientqt/FileActionJobs.h"
#include "vlavclientintf/VLAVClientConnector.h"

#include <Poco/JSON/Object.h>

#include <QDebug>

#include <sstream>

namespace {
// The profile id of every on-access report begins with it.
const QString OnAccess = QStringLiteral("SOA");
// The GUI's scan engine choice of a disinfection (both engines).
constexpr int Engines = 2;
} // namespace

// The profile is shared, not copied, so run() reads its options as they are when it sends. It may
// be null.
HistoryPageMessageSender::HistoryPageMessageSender(std::shared_ptr<VELTRA::ScanProfileSetting> sodProfile,
                                                   QObject* parent, std::string socketPath)
    : QThread(parent), m_sodProfile(std::move(sodProfile)), m_socketPath(std::move(socketPath))
{
}

// Destroying a QThread that still runs ends the program, and run() uses the members, so this
// blocks until it is done. It returns at once if no run was started.
HistoryPageMessageSender::~HistoryPageMessageSender() { wait(); }

// Returns false and drops the files while an earlier run is going on. That check also keeps
// m_files from being replaced while run() reads it without a lock. True means that the thread was
// started, not that the daemon took the jobs.
bool HistoryPageMessageSender::fire(QList<HistoryFileJobStruct> files)
{
    if (isRunning())
        return false;
    m_files = std::move(files);
    start(QThread::NormalPriority);
    return true;
}

// Builds a job for each file and sends them as one list, so a lack of room concerns the whole
// list: 50 jobs with room for 45 give one signal_actions_refused(50, 45). An unreachable daemon
// gives one error signal per file instead, so that each row can be marked.
void HistoryPageMessageSender::run()
{
    std::vector<std::shared_ptr<VELTRA::ISettings>> jobs;
    for (const auto& file : m_files) {
        auto job = FileActionJobs::NewJob(file.jobType, file.fileName.toStdString());
        job->setString("VirusName", file.virusName.toStdString());
        job->setString("ProfileID", file.profileID.toStdString());
        // A disinfection scans with the options of the user's on-demand profile.
        if (m_sodProfile) {
            job->setBool("Heuristic", m_sodProfile->HeuristicEnabled());
            job->setBool("CheckArchives", m_sodProfile->CheckArchivesEnabled());
            job->setEnum("FileTypes", static_cast<int>(m_sodProfile->FileTypes()));
            job->setBool("CheckSystemArea", m_sodProfile->CheckSystemAreaEnabled());
        }
        job->setEnum("Engines", Engines);
        jobs.push_back(job);
    }
    const auto outcome = FileActionJobs::Send(m_socketPath, jobs);
    if (outcome.result == FileActionJobs::Result::BeyondRoom)
        emit signal_actions_refused(static_cast<int>(jobs.size()), outcome.room);
    else if (outcome.result == FileActionJobs::Result::Unreachable)
        for (const auto& file : m_files)
            emit signal_message_send_error(file.fileName);
}

HistoryPageLogRemover::HistoryPageLogRemover(QObject* parent, std::string socketPath)
    : QThread(parent), m_socketPath(std::move(socketPath))
{
}

HistoryPageLogRemover::~HistoryPageLogRemover() { wait(); }

bool HistoryPageLogRemover::fire(QList<HistoryFileJobStruct> files)
{
    if (isRunning())
        return false;
    m_files = std::move(files);
    start(QThread::NormalPriority);
    return true;
}

// Any id that begins with SOA is cut to SOA, so SOA-12 and SOA-3 address the same history, while
// SOD-1 stays as it is. Poco orders the keys by name and writes no line breaks without an indent.
std::string HistoryPageLogRemover::RequestText(const HistoryFileJobStruct& entry)
{
    const QString profile = entry.profileID.startsWith(OnAccess) ? OnAccess : entry.profileID;
    Poco::JSON::Object object;
    object.set("FileName", entry.fileName.toStdString());
    object.set("ProfileID", profile.toStdString());
    std::ostringstream text;
    object.stringify(text);
    return text.str();
}

void HistoryPageLogRemover::run()
{
    for (const auto& entry : m_files) {
        // One connection per entry: the daemon takes one command per connection.
        VELTRA::VLAVClientConnector connector(m_socketPath);
        // A failure is logged and the loop goes on, so one entry that fails does not hold back the
        // later ones. No signal tells the page about it.
        if (!connector.DeleteReport(RequestText(entry)))
            qWarning().noquote() << "HistoryPagLogRemover::run() error by remove report log file with profileid "
                                 << entry.profileID;
    }
}
