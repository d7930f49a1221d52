/*
 * Shows the scan jobs in a tree, grouped into those of the management server and those of this
 * machine, and lets the user start, stop, add, edit and delete them. When a task list arrives,
 * slot_task_received asks IsJobListChanged to compare it with the remembered values, and rebuild
 * redraws the tree only on a difference. Redrawing drops the selection, so the job buttons stay
 * disabled until a row is clicked. The actions find their job again through the id in column 0,
 * and status changes are sent to the service as the complete job.
 */
#include "vlavclientqt/TaskPage.h"

#include "TaskPageForm.h"

#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavclientqt/TaskEditDialog.h"

#include <Poco/UUIDGenerator.h>

#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QStandardItemModel>

namespace {

// "JobStatus" values.
enum Status : int {
    // The numeric order matters: the button code treats 0 to 7 as states that can be started or
    // stopped and refuses whatever lies above Stopped. Pending also serves as the default in
    // StatusOf.
    Pending = 0,
    Finished = 1,
    Error = 2,
    Executed = 3,
    RunNow = 4,
    Cancelled = 5,
    Running = 6,
    Stopped = 7,
    Removing = 8,
};

// Must match the number of headers and of cells per job in rebuild, which fits this many columns
// to their contents.
constexpr int ColumnCount = 8;

// The order decides which job selectedJob returns if an id occurs in more than one list: the first
// match wins.
const JobMap_Type Lists[] = {JobMap_HQS, JobMap_Local, JobMap_FileAction};

QString Text(VELTRA::ISettings& job, const char* key) { return QString::fromStdString(job.getString(key, "")); }

int StatusOf(VELTRA::ISettings& job) { return static_cast<int>(job.getEnum("JobStatus", Pending)); }

// What the page compares for a change of a job's definition: the management server's
// hash, or, for a job of this machine (which carries none), the definition itself, so
// that an edited job shows its new name and schedule. The definition is its members
// without the settings' bookkeeping: the time stamp changes with every parse of the
// answer, so it would make every answer a change.
std::string DefinitionOf(VELTRA::ISettings& job)
{
    std::string hash = job.getString("JobHash", "");
    if (!hash.empty())
        return hash;
    const auto definition = job.getSettingByPos(0);
    // Without a definition the result is an empty text. Such a job still counts as changed once,
    // because its id is not yet known to IsJobListChanged.
    if (!definition)
        return {};
    std::string text;
    for (const std::string& key : definition->getFilledElemNames()) {
        if (key == VELTRA::MapSetting::TimestampKey || key == VELTRA::MapSetting::RemoveListKey)
            continue;
        // Lengths first, so that no value can pass for a neighbour's key.
        const std::string value = definition->getString(key, "");
        // A member JobName with the value x adds "7:JobName1:x".
        text += std::to_string(key.size()) + ':' + key + std::to_string(value.size()) + ':' + value;
    }
    return text;
}

// Free function that borrows TaskPage::tr so that the texts are looked up in the page's
// translation context. Modes above 5 are shown as unknown.
QString IntervalText(unsigned mode)
{
    switch (mode) {
    case 0: return TaskPage::tr("Once", "Scan info");
    case 1: return TaskPage::tr("Hourly", "Scan info");
    case 2: return TaskPage::tr("Daily", "Scan info");
    case 3: return TaskPage::tr("Weekly", "Scan info");
    case 4: return TaskPage::tr("Monthly", "Scan info");
    case 5: return TaskPage::tr("System startup", "Scan info");
    default: return TaskPage::tr("Unknown", "Scan info");
    }
}

} // namespace

TaskPage::TaskPage(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<JobSetting> jobs, QWidget* parent,
                   std::string socketPath)
    : TranslationWidget(parent)
    , m_ui(std::make_unique<Ui::TaskPageClass>())
    , m_config(std::move(config))
    , m_jobs(std::move(jobs))
    , m_socketPath(std::move(socketPath))
{
    setObjectName(QStringLiteral("TaskPage"));
    m_ui->setupUi(this);
    // The view does not get this model until the first rebuild. Until then the view's model
    // differs from m_model, which retranslateUi uses to tell that no table has been drawn yet.
    m_model = new QStandardItemModel(2, ColumnCount, this);
    connect(m_ui->taskTreeView, &QTreeView::clicked, this, &TaskPage::slot_tasktreeViewitemClicked);
    connect(m_ui->startstoptaskButton, &QPushButton::clicked, this, &TaskPage::slot_startstoptaskButton_clicked);
    connect(m_ui->addtaskButton, &QPushButton::clicked, this, &TaskPage::slot_addtaskButton_clicked);
    connect(m_ui->deletetaskButton, &QPushButton::clicked, this, &TaskPage::slot_deletetaskButton_clicked);
    connect(m_ui->modifytaskButton, &QPushButton::clicked, this, &TaskPage::slot_modifytaskButton_clicked);
    // Nothing is selected yet; a click on a job row enables the buttons that suit it.
    setJobButtonsEnabled(false);
}

// Defined here because deleting m_ui needs the complete form class, which this file includes.
TaskPage::~TaskPage() = default;

void TaskPage::retranslateUi()
{
    m_ui->retranslateUi(this);
    // The table shown is drawn anew at once in the new language (headers, groups, types,
    // states and dates), not only at the next answer, which comes only while the page is
    // the one shown; that answer rebuilds it once more.
    m_hqsCount = -1;
    // No list can have the size -1, so both counts are sure to differ. The next answer stops at
    // the first list and the one after it at the local list, as each call to IsJobListChanged
    // returns at the first differing count.
    m_localCount = -1;
    if (m_ui->taskTreeView->model() == m_model)
        rebuild();
}

void TaskPage::setJobButtonsEnabled(bool enabled)
{
    m_ui->startstoptaskButton->setEnabled(enabled);
    m_ui->deletetaskButton->setEnabled(enabled);
    m_ui->modifytaskButton->setEnabled(enabled);
}

QString TaskPage::NewJobId()
{
    // Poco's generator makes version-1 (time-based) UUIDs.
    return QStringLiteral("SOS-") + QString::fromStdString(Poco::UUIDGenerator::defaultGenerator().create().toString());
}

QString TaskPage::StatusText(VELTRA::ISettings& job)
{
    const int status = StatusOf(job);
    switch (status) {
    case Pending: return tr("pending", "Scan status");
    case Finished: return tr("finished", "Scan status");
    case Error: return tr("error", "Scan status");
    case Executed: return tr("executed", "Scan status");
    case RunNow: return tr("run it now", "Scan status");
    case Cancelled: return tr("cancelled", "Scan status");
    case Stopped: return tr("stopped", "Scan status");
    case Removing: return tr("removing", "Scan status");
    case Running: {
        QString text = tr("running", "Scan status");
        const std::uint64_t total = job.getUInt64("TotalFileCount", 0);
        // The total can be zero, for instance when the field is absent; the division is then
        // skipped and no percentage shown. Multiplying first keeps the integer division useful: 50
        // of 200 files gives 5000 / 200 = 25, whereas 50 / 200 would already be 0.
        if (total != 0)
            text += QStringLiteral(" %1%").arg(job.getUInt64("ScannedFileCount", 0) * 100 / total);
        return text;
    }
    default:
        // A state this page does not know is shown by its number.
        return QString::number(status);
    }
}

// Builds the text for display and leaves the job untouched. Target type 1 takes precedence over
// the folders, and an empty scope is shown as the root.
QString TaskPage::ScopeText(VELTRA::ISettings& job)
{
    QString scope = Text(job, "JobFolders");
    if (job.getEnum("JobTargetType", 0) == 1)
        scope = QStringLiteral("/boot");
    if (scope.isEmpty())
        scope = QStringLiteral("/");
    QStringList parts = scope.split(QLatin1Char('|'));
    // Looks for a part that equals the placeholder exactly, not for a substring: "/etc|%users%"
    // becomes "/etc|/Users", while "/data/%users%" stays as it is.
    const int users = parts.indexOf(QStringLiteral("%users%"));
    if (users >= 0)
        parts[users] = QStringLiteral("/Users");
    return parts.join(QLatin1Char('|'));
}

// Besides answering, it stores each difference it finds, so a second call with the same data may
// give another result. It stops early and can leave further differences for later calls: if two
// jobs of one list change their status, this call records the first and the next call the second.
// The table is still right after the first, since rebuild reads every job afresh.
bool TaskPage::IsJobListChanged()
{
    bool changed = false;
    for (JobMap_Type type : Lists) {
        const JobSetting::JobList list = m_jobs->JobMap(type);
        const auto count = static_cast<std::int64_t>(list.size());
        if (type == JobMap_HQS || type == JobMap_Local) {
            std::int64_t& remembered = type == JobMap_HQS ? m_hqsCount : m_localCount;
            // Catches added and removed jobs. If one job replaces another and the count stays
            // equal, the new id is missing from m_hashes and is noticed below.
            if (count != remembered) {
                remembered = count;
                qWarning() << "TaskPage::IsJobListChanged job count of list" << type << "is now" << count;
                return true;
            }
        }
        for (const auto& [key, job] : list) {
            if (!job)
                continue;
            const std::string id = job->getString("JobID", "");
            const std::string hash = DefinitionOf(*job);
            const std::string notify = job->getString("NoUserNotification", "");
            const auto knownHash = m_hashes.find(id);
            if (knownHash == m_hashes.end() || knownHash->second != hash) {
                m_hashes[id] = hash;
                changed = true;
                // Leaves the loop over this list only; the remaining lists are still compared.
                break;
            }
            const int status = StatusOf(*job);
            qWarning().noquote() << QStringLiteral("TaskPage::IsJobListChanged %1 status %2")
                                        .arg(QString::fromStdString(id))
                                        .arg(status);
            const auto knownStatus = m_statuses.find(id);
            if (knownStatus == m_statuses.end() || knownStatus->second != status) {
                m_statuses[id] = status;
                changed = true;
                break;
            }
            // The scanned count matters only for a running job, where it feeds the percentage in
            // the status column.
            if (status == Running) {
                const std::uint64_t scanned = job->getUInt64("ScannedFileCount", 0);
                const auto knownScanned = m_scanned.find(id);
                if (knownScanned == m_scanned.end() || knownScanned->second != scanned) {
                    m_scanned[id] = scanned;
                    changed = true;
                    break;
                }
            }
            const auto knownNotify = m_notify.find(id);
            if (knownNotify == m_notify.end() || knownNotify->second != notify) {
                m_notify[id] = notify;
                changed = true;
                break;
            }
        }
    }
    return changed;
}

void TaskPage::slot_task_received(MessageWorker::SettingChangedType changed)
{
    // The kind of change is tested first, so that other messages do not touch the remembered
    // values.
    if (changed != MessageWorker::SettingChangedTaskList || !IsJobListChanged())
        return;
    // The rebuild discards the selected row, and the buttons must not stay enabled without a job
    // behind them.
    setJobButtonsEnabled(false);
    qWarning() << "TaskPage::slot_task_received management-server jobs" << m_hqsCount;
    qWarning() << "TaskPage::slot_task_received local jobs" << m_localCount;
    rebuild();
}

void TaskPage::rebuild()
{
    const QStringList headers{tr("ID", "Scan info"),       tr("Name", "Scan info"),
                              tr("Type", "Scan info"),     tr("Status", "Scan info"),
                              tr("Last execution", "Scan info"), tr("Interval", "Scan info"),
                              tr("Periodic", "Scan info"), tr("Scope", "Scan info")};
    // Deletes the items along with the headers, so the headers have to be set again afterwards.
    // Item pointers from an earlier build are invalid from here on.
    m_model->clear();
    m_model->setHorizontalHeaderLabels(headers);
    const bool managed = m_config && m_config->IsHQSClient();
    // Stays null on a client that is not managed; jobs that belong in this group are then left out
    // below.
    QStandardItem* hqsGroup = nullptr;
    if (managed) {
        hqsGroup = new QStandardItem(tr("HQS Task", "Scan info"));
        m_model->appendRow(hqsGroup);
    }
    auto* localGroup = new QStandardItem(tr("SOD Task", "Scan info"));
    m_model->appendRow(localGroup);

    for (JobMap_Type type : Lists) {
        for (const auto& [key, job] : m_jobs->JobMap(type)) {
            if (key.empty() || !job)
                continue;
            const unsigned jobType = job->getEnum("JobType", 0);
            // Only types 1 (one time) and 2 (periodic) are listed. A job without an id is skipped
            // because the buttons could not find it again.
            if (job->getString("JobID", "").empty() || (jobType != 1 && jobType != 2))
                continue;
            // The job's own flag decides the group, not the list it came from.
            QStandardItem* group = job->getBool("IsLocalJob", false) ? localGroup : hqsGroup;
            if (!group)
                continue;
            // A missing or unreadable date yields an invalid QDateTime, which leaves the cell
            // empty.
            const QDateTime last = QDateTime::fromString(Text(*job, "LastExecuteDate"), Qt::ISODate);
            // The cells follow the order of the headers. The id must stay in column 0, where
            // selectedId reads it.
            const QStringList cells{Text(*job, "JobID"),
                                    Text(*job, "JobName"),
                                    jobType == 1 ? tr("one time", "Scan info") : tr("periodic", "Scan info"),
                                    StatusText(*job),
                                    last.isValid() ? QLocale().toString(last.toLocalTime(), QLocale::LongFormat)
                                                   : QString(),
                                    IntervalText(job->getEnum("IntervalMode", 0)),
                                    Text(*job, "Periodic"),
                                    ScopeText(*job)};
            QList<QStandardItem*> row;
            for (const QString& cell : cells)
                row << new QStandardItem(cell);
            group->appendRow(row);
        }
    }
    // Takes effect at the first build; once the view has this model, setting it again changes
    // nothing.
    m_ui->taskTreeView->setModel(m_model);
    // Expanded first, so that the jobs' cells count when the columns are fitted: the
    // whole id, type and status of every job (wider tables scroll sideways).
    m_ui->taskTreeView->expandAll();
    for (int column = 0; column < ColumnCount; ++column)
        m_ui->taskTreeView->resizeColumnToContents(column);
}

QString TaskPage::selectedId() const
{
    // The view has no selection model until a model has been set, hence the null test.
    const QModelIndexList selected = m_ui->taskTreeView->selectionModel()
                                         ? m_ui->taskTreeView->selectionModel()->selectedIndexes()
                                         : QModelIndexList();
    if (selected.isEmpty())
        return {};
    const QModelIndex first = selected.first();
    // The selected index may lie in any column, so the id is taken from column 0 of the same row.
    // For a group row this is the group's caption, which selectedJob then looks up as if it were
    // an id.
    return first.sibling(first.row(), 0).data().toString();
}

// Also disables the job buttons when it finds nothing, so callers need only return on null. The
// lookup relies on the lists being keyed by the same id that the table shows.
std::shared_ptr<VELTRA::ISettings> TaskPage::selectedJob()
{
    const std::string id = selectedId().toStdString();
    if (!id.empty()) {
        for (JobMap_Type type : Lists) {
            const JobSetting::JobList list = m_jobs->JobMap(type);
            const auto found = list.find(id);
            if (found != list.end() && found->second)
                return found->second;
        }
    }
    setJobButtonsEnabled(false);
    return nullptr;
}

void TaskPage::slot_tasktreeViewitemClicked(QModelIndex)
{
    auto job = selectedJob();
    if (!job)
        return;
    const int status = StatusOf(*job);
    // This rule holds for the management server's jobs: they can be stopped while running if the
    // job permits it, but not started. For a local job the branch below overrides it.
    m_ui->startstoptaskButton->setEnabled(status == Running && job->getBool("UserCanCancel", false));
    if (job->getBool("IsLocalJob", false)) {
        m_ui->deletetaskButton->setEnabled(true);
        m_ui->startstoptaskButton->setEnabled(true);
        m_ui->modifytaskButton->setEnabled(true);
    } else {
        m_ui->deletetaskButton->setEnabled(false);
        // A management-server job opens read-only.
        m_ui->modifytaskButton->setEnabled(true);
    }
    // While a job is being removed, or in a state unknown to this page, the caption stays as it
    // was.
    if (status == Running)
        m_ui->startstoptaskButton->setText(tr("Stop task", "Button text"));
    else if (status >= Pending && status <= Stopped)
        m_ui->startstoptaskButton->setText(tr("Start task", "Button text"));
}

void TaskPage::slot_startstoptaskButton_clicked()
{
    qWarning().noquote() << "TaskPage::slot_startstoptaskButton_clicked " + selectedId();
    auto job = selectedJob();
    if (!job)
        return;
    const int status = StatusOf(*job);
    // A job already asked to run is not asked again, and one that is being removed can be neither
    // started nor stopped.
    if (status == RunNow || status > Stopped)
        return;
    // A running job is stopped and any other is requested to run: Finished (1) becomes RunNow (4).
    // The status must be set before sending, because the command carries the job's own text.
    job->setEnum("JobStatus", status == Running ? Stopped : RunNow);
    send_jobstatus_command(job);
}

void TaskPage::slot_deletetaskButton_clicked()
{
    const QString id = selectedId();
    qWarning().noquote() << "TaskPage::slot_deletetaskButton_clicked " + id;
    // Searches the local list alone, so an id found only in another list ends at the test below.
    const JobSetting::JobList local = m_jobs->JobMap(JobMap_Local);
    const auto found = local.find(id.toStdString());
    if (found == local.end() || !found->second)
        return;
    auto job = found->second;
    // A running job has to be stopped before it can be deleted. The flag is tested as well,
    // although the job comes from the local list.
    if (StatusOf(*job) == Running || !job->getBool("IsLocalJob", false))
        return;
    // Deletion is requested through the status; the row stays in the table until a later rebuild.
    job->setEnum("JobStatus", Removing);
    qWarning().noquote() << "TaskPage::slot_deletetaskButton_clicked " + id + " status " + QString::number(Removing);
    send_jobstatus_command(job);
}

void TaskPage::slot_addtaskButton_clicked() { runEditor(NewJobId(), true); }

void TaskPage::slot_modifytaskButton_clicked()
{
    const QString id = selectedId();
    qWarning().noquote() << "TaskPage::slot_modifytaskButton_clicked " + id;
    if (id.isEmpty())
        return;
    if (auto job = selectedJob())
        runEditor(id, job->getBool("IsLocalJob", false));
}

// The dialog opens only if set_task accepts the job. exec blocks until it is closed, so the dialog
// can live on the stack; its result is not used here.
void TaskPage::runEditor(const QString& id, bool editable)
{
    TaskEditDialog dialog(m_config, m_jobs, this, m_socketPath);
    if (dialog.set_task(id, editable))
        dialog.exec();
}

// Creates a connector for this one command and sends the whole job, not just its status. A null
// job is ignored.
void TaskPage::send_jobstatus_command(std::shared_ptr<VELTRA::ISettings> job)
{
    if (job)
        VELTRA::VLAVClientConnector(m_socketPath).JobStatus(job->toString());
}
