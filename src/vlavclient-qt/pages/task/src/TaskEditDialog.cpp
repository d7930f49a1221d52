#include "vlavclientqt/TaskEditDialog.h"

#include "TaskEditDialogForm.h"

#include "qtcommon/FileChooserTab.h"
#include "qtcommon/JobSettingParser.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavclientqt/ScopeChooser.h"

#include <QDebug>
#include <QPushButton>

namespace {

// Schedule pages and the "IntervalMode" each one writes (page + 1).
enum SchedulePage { Hourly = 0, Daily = 1, Weekly = 2, Monthly = 3, SystemStartup = 4 };
constexpr int IntervalModeOfStartup = 5;

constexpr int Disinfect = 1;
constexpr unsigned PeriodicJob = 2;
constexpr unsigned FileSystemScan = 0;

// "JobTargetType" values.
constexpr int LocalDrives = 0;
constexpr int MemoryAndAutostart = 1;
constexpr int ChosenFolders = 2;

// Engine items and their "Engines" values: A only, B only, both (optimised).
constexpr int EngineValues[] = {0, 1, 3};

const char* const DayKeys[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// The date the time controls carry.
const QDate TimeEditDate(2000, 1, 1);

// Reads "yyyy-MM-ddTHH:mm:ss" as wall-clock fields; false when it is no valid date and time.
bool ParseDateTime(const QString& text, QDate& date, QTime& time)
{
    const QStringList parts = text.split(QLatin1Char('T'));
    if (parts.size() != 2)
        return false;
    date = QDate::fromString(parts[0], QStringLiteral("yyyy-MM-dd"));
    time = QTime::fromString(parts[1], QStringLiteral("HH:mm:ss"));
    return date.isValid() && time.isValid();
}

QString Text(VELTRA::ISettings& job, const char* key) { return QString::fromStdString(job.getString(key, "")); }

void SetIndex(QComboBox* box, unsigned value)
{
    if (value < static_cast<unsigned>(box->count()))
        box->setCurrentIndex(static_cast<int>(value));
}

} // namespace

QString TaskEditDialog::DateTimeText(const QDate& date, const QTime& time)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + time.toString(QStringLiteral("HH:mm:ss"));
}

TaskEditDialog::TaskEditDialog(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<JobSetting> jobs,
                               QWidget* parent, std::string socketPath)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TaskEditDialogClass>())
    , m_config(std::move(config))
    , m_jobs(std::move(jobs))
    , m_socketPath(std::move(socketPath))
{
    m_ui->setupUi(this);
    m_ui->dateEdit->setEnabled(false);
    m_ui->scrollArea->setEnabled(false);
    m_scope = new ScopeChooser(FileChooserTab::HomesRoot(), this);
    m_ui->scrollArea->setWidget(m_scope);
    retranslateUi();

    m_okButton = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    m_okButton->setEnabled(false);
    connect(m_okButton, &QPushButton::clicked, this, &TaskEditDialog::slot_pOkButton_clicked);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(m_ui->hourlyradioButton, &QRadioButton::toggled, this, &TaskEditDialog::setCurrentIndexToHourly);
    connect(m_ui->dailyradioButton, &QRadioButton::toggled, this, &TaskEditDialog::setCurrentIndexToDaily);
    connect(m_ui->weeklyradioButton, &QRadioButton::toggled, this, &TaskEditDialog::setCurrentIndexToWeekly);
    connect(m_ui->monthlyradioButton, &QRadioButton::toggled, this, &TaskEditDialog::setCurrentIndexToMonthly);
    connect(m_ui->onsystemstartupradioButton, &QRadioButton::toggled, this,
            &TaskEditDialog::setCurrentIndexToSystemStartup);
    connect(m_ui->usestartdatecheckBox, &QCheckBox::toggled, m_ui->dateEdit, &QWidget::setEnabled);
    connect(m_ui->checkuserdefinedradioButton, &QRadioButton::toggled, m_ui->scrollArea, &QWidget::setEnabled);
    connect(m_ui->infectedfilecomboBox, &QComboBox::activated, this,
            &TaskEditDialog::slot_infectedfilecomboBox_changed);
    connect(m_ui->infectedarchivescomboBox, &QComboBox::activated, this,
            &TaskEditDialog::slot_infectedarchivescomboBox_changed);

    m_ui->hourlyradioButton->setChecked(true);
    slot_infectedfilecomboBox_changed(0);
    slot_infectedarchivescomboBox_changed(0);
    m_ui->dateEdit->setDate(QDate::currentDate());
    // The box asks whether the user is told, so a new job tells him (stored as
    // "NoUserNotification" false).
    m_ui->donotnotifyusercheckBox->setChecked(true);
}

TaskEditDialog::~TaskEditDialog() = default;

void TaskEditDialog::retranslateUi()
{
    m_ui->retranslateUi(this);
    m_scope->retranslateUi();
    // Qt's own texts of the standard buttons come from catalogues the program does not load.
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK", "Button text"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel", "Button text"));
}

bool TaskEditDialog::set_task(QString id, bool editable)
{
    if (id.isEmpty())
        return false;
    m_jobId = id;
    qWarning().noquote() << "TaskEditDialog::set_task " + id;
    if (editable) {
        m_okButton->setEnabled(true);
        m_ui->jobnamelineEdit->setText(id);
        m_list = JobMap_Local;
    } else {
        m_okButton->setEnabled(false);
        m_list = JobMap_HQS;
    }
    showGroup(QString());
    if (auto job = findJob())
        loadJob(*job);
    return true;
}

void TaskEditDialog::showGroup(const QString& group)
{
    // A job of this machine belongs to no group: the row is left out rather than empty.
    m_ui->grouptextlabel->setText(group);
    m_ui->label_2->setVisible(!group.isEmpty());
    m_ui->grouptextlabel->setVisible(!group.isEmpty());
}

std::shared_ptr<VELTRA::ISettings> TaskEditDialog::findJob()
{
    if (m_jobId.isEmpty() || !m_jobs)
        return nullptr;
    const JobSetting::JobList list = m_jobs->JobMap(m_list);
    const auto found = list.find(m_jobId.toStdString());
    return found == list.end() ? nullptr : found->second;
}

void TaskEditDialog::loadJob(VELTRA::ISettings& job)
{
    showGroup(Text(job, "GroupID"));
    m_ui->jobnamelineEdit->setText(Text(job, "JobName"));

    switch (job.getEnum("IntervalMode", 0)) {
    case Hourly + 1:
        m_ui->hourlyradioButton->setChecked(true);
        // Already checked from the start: no toggle, so load the page here.
        loadSchedulePage(Hourly);
        break;
    case Daily + 1: m_ui->dailyradioButton->setChecked(true); break;
    case Weekly + 1: m_ui->weeklyradioButton->setChecked(true); break;
    case Monthly + 1: m_ui->monthlyradioButton->setChecked(true); break;
    case IntervalModeOfStartup: m_ui->onsystemstartupradioButton->setChecked(true); break;
    default: break;
    }

    const QString start = Text(job, "StartDate");
    if (!start.isEmpty()) {
        m_ui->usestartdatecheckBox->setChecked(true);
        QDate date;
        QTime time;
        m_ui->dateEdit->setDate(ParseDateTime(start, date, time) ? date : QDate::currentDate());
    }

    m_ui->usermaycanceljobcheckBox->setChecked(job.getBool("UserCanCancel", false));
    m_ui->donotnotifyusercheckBox->setChecked(!job.getBool("NoUserNotification", false));
    m_ui->reportprogresscheckBox->setChecked(!job.getBool("NoProgressReport", true));
    m_ui->shutdownwhenreadycheckBox->setChecked(job.getBool("ShutDownAfterJob", false));

    const unsigned engines = job.getEnum("Engines", 0);
    m_ui->useenginescomboBox->setCurrentIndex(engines >= 2 ? 2 : static_cast<int>(engines));
    const unsigned fileAction = job.getEnum("FileAction", 0);
    SetIndex(m_ui->infectedfilecomboBox, fileAction);
    slot_infectedfilecomboBox_changed(static_cast<int>(fileAction));
    if (fileAction == Disinfect)
        SetIndex(m_ui->fileactionfailedcomboBox, job.getEnum("FileFailAction", 0));
    const unsigned archiveAction = job.getEnum("ArchiveAction", 0);
    SetIndex(m_ui->infectedarchivescomboBox, archiveAction);
    slot_infectedarchivescomboBox_changed(static_cast<int>(archiveAction));
    if (archiveAction == Disinfect)
        SetIndex(m_ui->archiveactionfailedcomboBox, job.getEnum("ArchiveFailAction", 0));
    SetIndex(m_ui->filetypecomboBox, job.getEnum("FileTypes", 0));

    m_ui->heuristiccheckBox->setChecked(job.getBool("Heuristic", false));
    m_ui->archivescheckBox->setChecked(job.getBool("CheckArchives", false));
    m_ui->emailcheckBox->setChecked(!job.getBool("NoEmailArchive", true));
    m_ui->systemcheckBox->setChecked(job.getBool("ScanMBR", false));
    m_ui->checkmarewarecheckBox->setChecked(job.getBool("DetectPUP", false));
    m_ui->checkrootkitscheckBox->setChecked(!job.getBool("NoRootKit", true));
    SetIndex(m_ui->prioritycomboBox, job.getEnum("JobPriority", 0));
    m_ui->useallcpuscheckBox->setChecked(job.getBool("UseAllCPU", false));

    switch (job.getEnum("JobTargetType", LocalDrives)) {
    case LocalDrives: m_ui->checklocalharddriversradioButton->setChecked(true); break;
    case MemoryAndAutostart: m_ui->checkmemoryandautostartradioButton->setChecked(true); break;
    case ChosenFolders:
        m_ui->checkuserdefinedradioButton->setChecked(true);
        m_scope->setSearchList(Text(job, "JobFolders").split(QLatin1Char('|'), Qt::SkipEmptyParts));
        break;
    default: break;
    }
}

void TaskEditDialog::loadSchedulePage(int page)
{
    m_ui->scheduleStackedWidget->setCurrentIndex(page);
    auto job = findJob();
    if (!job)
        return;
    if (page == Weekly) {
        // The last day that is set; Monday when none is.
        int day = 0;
        for (int i = 0; i < 7; ++i)
            if (job->getBool(DayKeys[i], false))
                day = i;
        m_ui->weekdaycomboBox->setCurrentIndex(day);
    }
    const QString periodic = Text(*job, "Periodic");
    QDate date;
    QTime time;
    if (!ParseDateTime(periodic, date, time)) {
        qDebug().noquote() << "TaskEditDialog: Periodic not readable: " + periodic;
        return;
    }
    switch (page) {
    case Hourly: m_ui->hourlytimeEdit->setTime(QTime(0, time.minute())); break;
    case Daily: m_ui->dailytimeEdit->setTime(QTime(time.hour(), time.minute())); break;
    case Weekly: m_ui->weeklytimeEdit->setTime(QTime(time.hour(), time.minute())); break;
    case Monthly:
        m_ui->monthlytimeEdit->setTime(QTime(time.hour(), time.minute()));
        m_ui->monthlydateEdit->setDate(date);
        break;
    default: break;
    }
}

// Each slot runs for the button that lost its check too; the one that got it runs last,
// so the stack ends on the checked button's page.
void TaskEditDialog::setCurrentIndexToHourly() { loadSchedulePage(Hourly); }
void TaskEditDialog::setCurrentIndexToDaily() { loadSchedulePage(Daily); }
void TaskEditDialog::setCurrentIndexToWeekly() { loadSchedulePage(Weekly); }
void TaskEditDialog::setCurrentIndexToMonthly() { loadSchedulePage(Monthly); }
void TaskEditDialog::setCurrentIndexToSystemStartup() { m_ui->scheduleStackedWidget->setCurrentIndex(SystemStartup); }

void TaskEditDialog::slot_infectedfilecomboBox_changed(int index)
{
    m_ui->label->setVisible(index == Disinfect);
    m_ui->fileactionfailedcomboBox->setVisible(index == Disinfect);
}

void TaskEditDialog::slot_infectedarchivescomboBox_changed(int index)
{
    m_ui->label_10->setVisible(index == Disinfect);
    m_ui->archiveactionfailedcomboBox->setVisible(index == Disinfect);
}

std::shared_ptr<VELTRA::ISettings> TaskEditDialog::BuildJob()
{
    auto job = JobSettingParser::CreateJob();
    job->setString("JobID", m_jobId.toStdString());
    job->setString("JobName", m_ui->jobnamelineEdit->text().toStdString());

    const int page = m_ui->scheduleStackedWidget->currentIndex();
    QString periodic;
    switch (page) {
    case Hourly: periodic = DateTimeText(TimeEditDate, m_ui->hourlytimeEdit->time()); break;
    case Daily: periodic = DateTimeText(TimeEditDate, m_ui->dailytimeEdit->time()); break;
    case Weekly:
        periodic = DateTimeText(TimeEditDate, m_ui->weeklytimeEdit->time());
        job->setBool(DayKeys[qBound(0, m_ui->weekdaycomboBox->currentIndex(), 6)], true);
        break;
    case Monthly: periodic = DateTimeText(m_ui->monthlydateEdit->date(), m_ui->monthlytimeEdit->time()); break;
    default: break;
    }
    if (m_ui->usestartdatecheckBox->isChecked())
        job->setString("StartDate", DateTimeText(m_ui->dateEdit->date(), QTime(0, 0)).toStdString());
    qWarning().noquote() << "TaskEditDialog::slot_pOkButton_clicked Periodic >" + periodic + "<";
    job->setEnum("IntervalMode", page + 1);
    job->setString("Periodic", periodic.toStdString());

    job->setBool("UserCanCancel", m_ui->usermaycanceljobcheckBox->isChecked());
    job->setBool("NoUserNotification", !m_ui->donotnotifyusercheckBox->isChecked());
    job->setBool("NoProgressReport", !m_ui->reportprogresscheckBox->isChecked());
    job->setBool("ShutDownAfterJob", m_ui->shutdownwhenreadycheckBox->isChecked());
    job->setEnum("Engines", EngineValues[qBound(0, m_ui->useenginescomboBox->currentIndex(), 2)]);
    const int fileAction = m_ui->infectedfilecomboBox->currentIndex();
    job->setEnum("FileAction", fileAction);
    if (fileAction == Disinfect)
        job->setEnum("FileFailAction", m_ui->fileactionfailedcomboBox->currentIndex());
    const int archiveAction = m_ui->infectedarchivescomboBox->currentIndex();
    job->setEnum("ArchiveAction", archiveAction);
    if (archiveAction == Disinfect)
        job->setEnum("ArchiveFailAction", m_ui->archiveactionfailedcomboBox->currentIndex());
    job->setEnum("FileTypes", m_ui->filetypecomboBox->currentIndex());
    job->setBool("Heuristic", m_ui->heuristiccheckBox->isChecked());
    job->setBool("CheckArchives", m_ui->archivescheckBox->isChecked());
    job->setBool("NoEmailArchive", !m_ui->emailcheckBox->isChecked());
    job->setBool("ScanMBR", m_ui->systemcheckBox->isChecked());
    job->setBool("DetectPUP", m_ui->checkmarewarecheckBox->isChecked());
    job->setBool("NoRootKit", !m_ui->checkrootkitscheckBox->isChecked());
    job->setEnum("JobPriority", m_ui->prioritycomboBox->currentIndex());
    job->setBool("UseAllCPU", m_ui->useallcpuscheckBox->isChecked());

    int target = LocalDrives;
    QString folders;
    if (m_ui->checklocalharddriversradioButton->isChecked()) {
        target = LocalDrives;
    } else if (m_ui->checkuserdefinedradioButton->isChecked()) {
        target = ChosenFolders;
        folders = m_scope->searchList().join(QLatin1Char('|'));
    } else if (m_ui->checkmemoryandautostartradioButton->isChecked()) {
        target = MemoryAndAutostart;
    }
    qWarning() << "TaskEditDialog::slot_pOkButton_clicked JobTargetType" << target;
    job->setEnum("JobTargetType", target);
    job->setString("JobFolders", folders.toStdString());

    job->setEnum("JobType", PeriodicJob);
    job->setEnum("JobTaskType", FileSystemScan);
    job->setBool("IsLocalJob", true);
    return job;
}

void TaskEditDialog::slot_pOkButton_clicked()
{
    qWarning() << "TaskEditDialog::slot_pOkButton_clicked";
    // OK is enabled only for jobs of this machine; a read-only job is never sent.
    if (!m_okButton->isEnabled() || m_jobId.isEmpty())
        return;
    const auto job = BuildJob();
    // A daemon out of reach loses the job silently, as the dialog has no way to retry.
    if (!VELTRA::VLAVClientConnector(m_socketPath).JobTask(job->toString()))
        qWarning() << "TaskEditDialog::slot_pOkButton_clicked JOBTASK could not be sent";
}
