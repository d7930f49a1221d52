/*
 * Drives an on-demand scan from a three-page stack: choosing, progress and repeating the last job.
 * StartScan settles the target, announces the job and starts a counting and a scanning thread over
 * the same targets and exclusions. Their signals feed the page's counters, which the progress bar,
 * the result line and the messages to the daemon are all computed from. The scan thread's job-done
 * signal, not the counter's end, closes a job. The counters must be reset before each job, and the
 * job id must exist before any report is sent.
 */
#include "vlavclientqt/ScanPage.h"

#include "ScanPageForm.h"

#include "qtcommon/FileChooserTab.h"
#include "qtcommon/VELTRAMessageBoxYesNo.h"
#include "vlavclientdb/SqliteReportIndexReader.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavclientqt/FullDiskAccessCheck.h"
#include "vlavclientqt/ScanOptionDisplayTab.h"
#include "vlavclientqt/ScanOptionPictures.h"
#include "vlavclientqt/ScanOptionTab.h"

#include <Poco/UUIDGenerator.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Indices into the form's stackedWidget, so the values have to follow the order of the pages
// there.
enum Page { ChoosePage = 0, ProgressPage = 1, RepeatPage = 2 };

const QString Loading = QStringLiteral(":/images/loading.svg");
const QString Green = QStringLiteral(":/images/Green.png");
const QString Orange = QStringLiteral(":/images/Orange.png");
const QString Red = QStringLiteral(":/images/Red.png");

// Context, text and disambiguation together pick the translation. If one of them differs from the
// entry in the translation file, Qt returns the English text unchanged.
QString Text(const char* text, const char* disambiguation)
{
    return QCoreApplication::translate("ScanPage", text, disambiguation);
}

// The job-done codes of the scan thread that mean the scan could not run at all.
bool ScanFailed(const QString& code)
{
    // Stopped is left out on purpose: an aborted job may have scanned files and found something,
    // so setResultText goes on to judge it by its counters.
    return code == ScanThread::Code(ScanThread::Result::ProfileFailed) ||
           code == ScanThread::Code(ScanThread::Result::NoEngine);
}

// Turns a job-done code into the first half of the result line. It is called again on a language
// change, which is why the page keeps the code and not just the text.
QString ResultPrefix(const QString& code)
{
    if (code == ScanThread::Code(ScanThread::Result::Stopped))
        return Text("Scan aborted. ", "Scan result");
    if (code == ScanThread::Code(ScanThread::Result::ProfileFailed))
        return Text("Socket error. ", "Scan result");
    if (code == ScanThread::Code(ScanThread::Result::NoEngine))
        return Text("No running engines. ", "Scan result");
    // Every code without a branch above reads as a normal finish. A new failure code needs a
    // branch here and a place in ScanFailed, or it is shown as a completed scan.
    return Text("Scan finished. ", "Scan result");
}

} // namespace

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares an external function and
// does not work inside a namespace.
static void InitScanPagePictures()
{
    // The static initialiser registers the resource once, however many pages are created.
    static const bool done = [] {
        Q_INIT_RESOURCE(ScanPageImages);
        return true;
    }();
    (void)done;
}

ScanPage::ScanPage(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<VELTRA::ScanProfileSetting> sodProfile,
                   std::shared_ptr<MessageWorker> worker, QWidget* parent, ScanPageOptions options)
    : TranslationWidget(parent)
    , m_ui(std::make_unique<ScanPageForm>())
    , m_config(std::move(config))
    , m_profile(std::move(sodProfile))
    , m_worker(std::move(worker))
    , m_options(std::move(options))
{
    // Qt can only queue a signal to another thread if its argument types are registered, so this
    // precedes any scan; slot_generate_report receives such a pointer.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<VELTRA::ObjectContainer::TPtr>("VELTRA::ObjectContainer::TPtr");
    // Both picture sets must be registered before the first icon is set below.
    InitScanPagePictures();
    InitScanOptionPictures();
    setObjectName(QStringLiteral("ScanPage"));
    m_scanThread = new ScanThread(m_profile, this, m_options.scanThread);
    m_counterThread = new FileCounterThread(this);
    m_ui->setupUi(this);
    m_chooser = new FileChooserTab(FileChooserTab::HomesRoot(), this);
    m_optionTab = new ScanOptionTab(m_config, m_profile, this);
    m_displayTab = new ScanOptionDisplayTab(m_config, m_profile, this);

    m_ui->scanButton->setText(Text("Start scan", "Button text"));
    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->setValue(0);
    for (QPushButton* button : {m_ui->page_scopepushButton, m_ui->page2_scopepushButton, m_ui->page3_scopepushButton})
        button->setEnabled(false);
    for (QPushButton* button : {m_ui->page_scopepushButton, m_ui->page2_scopepushButton, m_ui->page3_scopepushButton,
                                m_ui->page_optionspushButton, m_ui->page2_optionspushButton})
        button->setIcon(ScanOptionPicture(false));
    // Fills an empty group box of the form with a tab and leaves it hidden; the box appears when
    // its button is toggled on.
    const auto embed = [](QGroupBox* box, QWidget* tab) {
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tab);
        box->hide();
    };
    embed(m_ui->page_scopegroupBox, m_chooser);
    embed(m_ui->page_optionsgroupBox, m_optionTab);
    embed(m_ui->page2_optionsgroupBox, m_displayTab);
    m_ui->scanbootradioButton->hide();
    loadTranslation();
    // Connected before the lock state is applied, so that unchecking a button there also runs the
    // slot that closes its panel.
    ConnectSignalSlot();
    slot_lock_changed_received();
}

ScanPage::~ScanPage()
{
    // The threads are children of the page; they end before the form they report to goes.
    m_counterThread->Stop();
    // Both threads are told to stop before either is waited for, so they wind down side by side.
    // The waits are required: Qt aborts the program when a QThread object is destroyed while still
    // running.
    m_scanThread->Stop();
    m_counterThread->wait();
    m_scanThread->wait();
}

// Wires form, threads and worker to the page. With Qt's automatic connections, a signal emitted in
// another thread is queued to the page's thread, so the slots can change the counters without a
// lock.
void ScanPage::ConnectSignalSlot()
{
    connect(m_ui->stackedWidget, &QStackedWidget::currentChanged, this, &ScanPage::slot_stackedWidget_Changed);
    connect(m_ui->page_scopepushButton, &QAbstractButton::toggled, this, &ScanPage::slot_scopepushButton_toggled);
    connect(m_ui->page_optionspushButton, &QAbstractButton::toggled, this, &ScanPage::slot_optionspushButton_toggled);
    connect(m_ui->page2_optionspushButton, &QAbstractButton::toggled, this, &ScanPage::slot_optionspushButton_toggled);
    connect(m_ui->scanButton, &QAbstractButton::clicked, this, &ScanPage::slot_scanButton_clicked);
    connect(m_ui->abortButton, &QAbstractButton::clicked, this, &ScanPage::slot_abortButton_clicked);
    connect(m_ui->pauseButton, &QAbstractButton::clicked, this, &ScanPage::slot_pauseButton_clicked);
    connect(m_ui->customscanradioButton, &QAbstractButton::toggled, this, &ScanPage::slot_customscanradioButton_toggled);
    connect(m_scanThread, &ScanThread::signal_scanFileChanged, this, &ScanPage::slot_setFileName);
    connect(m_scanThread, &ScanThread::signal_scanjobDone, this, &ScanPage::slot_scanjobdone_received);
    connect(m_scanThread, &ScanThread::signal_receiveJobReport, this, &ScanPage::slot_generate_report);
    connect(m_scanThread, &ScanThread::signal_scanError, this, &ScanPage::slot_scan_error);
    connect(m_counterThread, &FileCounterThread::signal_updateFileCount, this, &ScanPage::UpdateFileCount);
    // Interim and final counts take the same path, since each carries a total that simply replaces
    // the previous one.
    connect(m_counterThread, &FileCounterThread::signal_countFinished, this, &ScanPage::UpdateFileCount);
    connect(m_ui->cdstartpushButton, &QAbstractButton::clicked, this, &ScanPage::slot_start_lastscan_now);
    connect(m_ui->cdcancelpushButton, &QAbstractButton::clicked, this, &ScanPage::slot_cancel_lastscan_now);
    // The worker may be null. Option changes then go no further than this page, and no
    // configuration arrives from the daemon.
    if (m_worker) {
        connect(m_optionTab, &ScanOptionTab::signal_setting_changed, m_worker.get(), &MessageWorker::slot_setting_changed);
        connect(m_worker.get(), &MessageWorker::signal_configuration_received, this,
                &ScanPage::slot_sod_config_received);
    }
    // Kept outside the worker check, so that the scan thread learns of changed options in either
    // case.
    connect(m_optionTab, &ScanOptionTab::signal_setting_changed, this, &ScanPage::slot_sod_profile_changed);
}

// The counter counts as scanning too: after a scan that ended early, no new job starts until the
// counter has also finished.
bool ScanPage::IsScanning() const { return m_scanThread->isRunning() || m_counterThread->isRunning(); }

QString ScanPage::StatusText() const { return m_ui->scanstatuslabel->text(); }

bool ScanPage::ask(const QString& title, const QString& text)
{
    if (m_options.ask)
        return m_options.ask(title, text);
    // exec() runs its own event loop, so queued thread signals are still handled and the counters
    // can move while the question is open.
    VELTRAMessageBoxYesNo box(VELTRAMessageBoxYesNo::DialogTypeStandard, title, text, this);
    return box.exec() == QDialog::Accepted;
}

void ScanPage::slot_lock_changed_received()
{
    const bool allowed = m_config->UserChangeAllowed();
    if (!allowed) {
        // Unchecking fires the toggled slots, which hide the open panels; disabling a button alone
        // would leave its panel showing.
        m_ui->page_optionspushButton->setChecked(false);
        m_ui->page_scopepushButton->setChecked(false);
    }
    m_ui->page_optionspushButton->setEnabled(allowed);
    // The scope button follows the custom-scan choice and not the lock: a user who may not edit
    // options can still pick what to scan.
    m_ui->page_scopepushButton->setEnabled(m_ui->customscanradioButton->isChecked());
}

void ScanPage::slot_customscanradioButton_toggled(bool checked)
{
    qWarning() << "ScanPage::slot_customscanradioButton_toggled " << checked;
    m_ui->page_scopepushButton->setEnabled(checked);
    // Disabling does not uncheck, so the chooser is closed explicitly when the user goes back to
    // another kind of scan.
    if (!checked && m_ui->page_scopepushButton->isChecked())
        m_ui->page_scopepushButton->setChecked(false);
}

void ScanPage::slot_scopepushButton_toggled(bool open)
{
    m_ui->showScope(open);
    m_ui->page_scopepushButton->setIcon(ScanOptionPicture(open));
    if (!open)
        return;
    slot_selectfileButton_clicked();
    // With automatic closing on, opening one panel closes the other. This cannot bounce back and
    // forth, because a slot called with open == false closes nothing further.
    if (m_config->TabCloseAuto())
        m_ui->page_optionspushButton->setChecked(false);
}

void ScanPage::slot_optionspushButton_toggled(bool open)
{
    // Two buttons share this slot, and sender() tells them apart. The progress page's button opens
    // the display tab; anything else is treated as the choosing page's button.
    if (sender() == m_ui->page2_optionspushButton) {
        m_ui->page2_optionsgroupBox->setVisible(open);
        m_ui->page2_optionspushButton->setIcon(ScanOptionPicture(open));
        if (open) {
            m_displayTab->read_config();
            if (m_config->TabCloseAuto())
                m_ui->page2_scopepushButton->setChecked(false);
        }
        return;
    }
    m_ui->page_optionsgroupBox->setVisible(open);
    m_ui->page_optionspushButton->setIcon(ScanOptionPicture(open));
    if (open) {
        // Read on each opening, so the controls start from the current profile and not from what
        // they showed last time.
        m_optionTab->ReadConfig();
        if (m_config->TabCloseAuto())
            m_ui->page_scopepushButton->setChecked(false);
    }
}

void ScanPage::slot_selectfileButton_clicked()
{
    slot_clearfileButton_clicked();
    m_chooser->setSearchList(m_chooser->searchList());
    m_chooser->show();
}

// Resets counters, bar and buttons for a new job. Despite its name it leaves the chooser's paths
// and m_targetText alone, which slot_start_lastscan_now relies on to scan the recalled target.
void ScanPage::slot_clearfileButton_clicked()
{
    m_ended = false;
    m_total = m_scanned = 0;
    m_virusCount = m_suspiciousCount = m_errorCount = 0;
    m_ui->scanstatuslabel->clear();
    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->setValue(0);
    // The previous job's end disabled Pause and renamed Abort to Finish; both are undone here.
    m_ui->abortButton->setEnabled(true);
    m_ui->abortButton->setText(Text("Abort", "Button text"));
    m_ui->pauseButton->setEnabled(true);
    m_resultPrefix.clear();
    retranslateUi();
}

void ScanPage::slot_scanButton_clicked()
{
    // Asked before anything is reset, so a refusal leaves the page as it was.
    const bool granted = m_options.fullDiskAccess ? m_options.fullDiskAccess() : FullDiskAccessCheck::CheckStatus();
    if (!granted)
        return;
    slot_clearfileButton_clicked();
    m_ui->page_scopepushButton->setChecked(false);
    m_ui->page_optionspushButton->setChecked(false);
    const QList<QString> paths = m_chooser->searchList();
    qWarning() << "ScanPage::slot_scanButton_clicked" << paths;
    // Two chosen folders become "/home/a|/srv/b". An empty list gives an empty text, which
    // StartScan turns away unless the whole system is selected.
    m_targetText = QStringList(paths).join(QLatin1Char('|'));
    StartScan();
}

// Expects m_targetText to be set by the caller, except for a system scan. Does nothing but show
// the progress page if a job is still running.
void ScanPage::StartScan()
{
    if (IsScanning()) {
        m_ui->stackedWidget->setCurrentIndex(ProgressPage);
        return;
    }
    m_total = 0;
    m_virusCount = m_suspiciousCount = m_errorCount = 0;
    if (m_ui->scansystemradioButton->isChecked())
        m_targetText = QStringLiteral("/");
    if (m_targetText.isEmpty())
        return;
    // Changing the page runs slot_stackedWidget_Changed, which copies m_targetText into the
    // labels, so the target has to be final by now.
    m_ui->stackedWidget->setCurrentIndex(ProgressPage);
    m_scanned = 0;
    m_paused = false;
    // Must be cleared before the threads report, as showProgress leaves the bar alone while it is
    // set.
    m_ended = false;
    m_ui->progressBar->setValue(0);
    const QStringList targets = m_targetText.split(QLatin1Char('|'));
    // Creates the new m_jobId and announces it before the threads start, so the daemon hears of
    // the job ahead of its detections.
    SendStartTime();

    // The counter leaves out what the scan leaves out.
    const std::optional<bool>& btrfs = m_options.scanThread.rootOnBtrfs;
    // A value given in the options replaces the check of the root file system; otherwise that
    // check is made at each start.
    const QStringList excluded = ScanThread::ProfileExclusions({}, *m_profile, btrfs ? *btrfs : ScanThread::RootOnBtrfs());
    setStatus(Loading, Text("Preparing for the scan...", "Scan info"));
    // Both threads get the same setting. If only one of them entered network drives, the total and
    // the scanned count would describe different sets of files.
    const bool network = m_profile->ScanNetworkDrives();
    m_counterThread->ScanNetworkDrives(network);
    m_scanThread->ScanNetworkDrives(network);
    m_counterThread->Start(targets, excluded);
    m_scanThread->Start(targets, excluded);
    // Stays true until slot_scanjobdone_received clears it, also after the user has confirmed an
    // abort.
    m_config->IsScanning(true);
    emit signal_scanButton_clicked(true);
}

void ScanPage::setStatus(const QString& picture, const QString& text)
{
    m_ui->scanstatusIndicator->setPixmap(QPixmap(picture));
    m_ui->scanstatuslabel->setText(text);
}

void ScanPage::showProgress()
{
    // An ended job's bar stays full: the counter may still report a large tree after a
    // scan that ended early.
    if (m_ended)
        return;
    // With 50 files taken up and 200 counted the bar shows 25. While the counter is behind, say 40
    // counted against 50, it shows 0, so the value cannot pass 100 and a zero total is never
    // divided by.
    const std::uint64_t percent = m_total > 0 && m_total >= m_scanned ? m_scanned * 100 / m_total : 0;
    m_ui->progressBar->setValue(static_cast<int>(percent));
}

void ScanPage::slot_setFileName(QString filename)
{
    m_currentFile = filename;
    setStatus(Loading, Text("Scanning", "Scan info") + QStringLiteral(": ") + filename);
    // Each name adds one file whatever becomes of it. Files that fail are counted again in
    // m_errorCount, and the results subtract them.
    ++m_scanned;
    showProgress();
}

void ScanPage::UpdateFileCount(qulonglong fileCount)
{
    m_total = fileCount;
    showProgress();
}

// Passes a result on to the daemon and adds it to the totals. A null result is dropped without
// either.
void ScanPage::slot_generate_report(VELTRA::ObjectContainer::TPtr scanresult)
{
    if (!scanresult)
        return;
    // Three fields separated by tabs: job id, file path and the result's own text form.
    const std::string line =
        m_jobId.toStdString() + "\t" + scanresult->filePath() + "\t" + scanresult->toString();
    qDebug() << "ScanPage::slot_generate_report " << QString::fromStdString(line);
    VELTRA::VLAVClientConnector(std::string()).Report(line);
    // Other states are reported as well but raise neither counter.
    if (scanresult->state() == VELTRA::ObjectContainer::ScanResult::INFECTED)
        ++m_virusCount;
    else if (scanresult->state() == VELTRA::ObjectContainer::ScanResult::SUSPICIOUS)
        ++m_suspiciousCount;
}

void ScanPage::slot_scan_error(QString path, QString reason)
{
    qWarning() << "ScanPage: not scanned" << path << reason;
    ++m_errorCount;
}

// Ends the job on the page, whether it finished, failed or was stopped. Everything shown
// afterwards depends on the code stored here.
void ScanPage::slot_scanjobdone_received(QString input)
{
    qWarning() << "ScanPage::slot_scanjobdone_received " << input;
    // Sent while the counters still hold this job's figures; the next start sets them to zero.
    SendEndTime(false);
    m_config->IsScanServerRunning(input == ScanThread::Code(ScanThread::Result::ProfileFailed)
                                      ? VELTRA::ConfigSetting::STATUS_NO
                                      : VELTRA::ConfigSetting::STATUS_YES);
    m_resultPrefix = ResultPrefix(input);
    // Must be stored before setResultText, which reads it to tell a failed scan from a completed
    // one.
    m_lastJobDoneCode = input;
    m_ended = true;
    setResultText();
    m_ui->progressBar->setRange(0, 100);
    // Set directly and not through showProgress, which would show 0 or a part if the counter had
    // not caught up. From here on, late counts only change m_total.
    m_ui->progressBar->setValue(100);
    m_config->IsScanning(false);
    m_ui->pauseButton->setEnabled(false);
    m_ui->abortButton->setEnabled(true);
    m_ui->abortButton->setText(Text("Finish", "Button text"));
    emit signal_scanButton_clicked(false);
}

// Chooses picture and text by severity: a scan that could not run, then findings, then unscanned
// files, and only then the all-clear. The order matters, because a job with one virus and three
// unreadable files must appear as a finding.
void ScanPage::setResultText()
{
    if (m_resultPrefix.isEmpty())
        return;
    const QString tab = QStringLiteral("\t");
    if (ScanFailed(m_lastJobDoneCode)) {
        // Nothing was scanned: that is no all-clear.
        setStatus(Red, m_resultPrefix + tab + Text("No file was scanned.", "Scan result"));
    } else if (m_virusCount != 0 || m_suspiciousCount != 0) {
        // The total leaves out files that failed: 5 taken up with 3 errors reads as "total scanned
        // 2".
        setStatus(Red, m_resultPrefix + tab +
                           Text("Suspicious discovery %1, virus %2, total scanned %3", "Scan result")
                               .arg(m_suspiciousCount)
                               .arg(m_virusCount)
                               .arg(ScannedFiles() - m_errorCount));
    } else if (m_errorCount != 0) {
        // Here the second number is every file taken up, so the same job without findings reads "3
        // of 5 files".
        setStatus(Orange, m_resultPrefix + tab +
                              Text("No virus found, but %1 of %2 files could not be scanned.", "Scan result")
                                  .arg(m_errorCount)
                                  .arg(m_scanned));
    } else {
        setStatus(Green, m_resultPrefix + tab + Text("No virus found. ", "Scan result"));
    }
}

// Holds only the scan thread; the counter keeps counting. Abort is disabled until the user
// resumes.
void ScanPage::slot_pauseButton_clicked()
{
    if (!m_paused) {
        m_scanThread->Pause();
        m_ui->pauseButton->setText(Text("Resume", "Button text"));
        m_paused = true;
        m_ui->abortButton->setEnabled(false);
    } else {
        m_scanThread->Resume();
        m_ui->pauseButton->setText(Text("Pause", "Button text"));
        m_paused = false;
        m_ui->abortButton->setEnabled(true);
    }
}

// One button with two roles: Abort while the scan thread runs, Finish afterwards. Both lead back
// to the choosing page.
void ScanPage::slot_abortButton_clicked()
{
    if (m_scanThread->isRunning()) {
        // Declining keeps the scan, its page and its counters as they are.
        if (!ask(Text("Abort", "Button text"), Text("Are you sure you want to abort the virus scan?", "Message text")))
            return;
        m_counterThread->Stop();
        m_scanThread->Stop();
        m_ui->abortButton->setText(Text("Finish", "Button text"));
        // Carries the counts as they stand at this moment; the job-done signal sends the closing
        // message later.
        SendEndTime(true);
    } else if (m_counterThread->isRunning()) {
        // The scan is over but the counter may still be walking a large tree, whose total no
        // longer matters.
        m_counterThread->Stop();
    }
    m_ui->stackedWidget->setCurrentIndex(ChoosePage);
    // Only a job with findings asks for the history page, where the id lets its entry be found.
    if (m_virusCount != 0 || m_suspiciousCount != 0)
        emit signal_scanDone_to_historyPage(m_jobId);
    emit signal_scanButton_clicked(false);
}

// Prepares the repeat page and starts nothing itself; slot_start_lastscan_now does that once the
// user agrees.
void ScanPage::StartLastScan()
{
    qWarning() << "ScanPage::start_lastscan()";
    if (m_ui->stackedWidget->currentIndex() == ProgressPage && (m_virusCount != 0 || m_suspiciousCount != 0) &&
        !ask(Text("Finish", "Button text"),
             Text("Are you sure you want to leave the virus without taking any actions?", "Message box text")))
        return;
    VELTRA::SqliteReportIndexReader* reader = VELTRA::SqliteReportIndexReader::instance();
    // Without a usable report database or an earlier "SOD" job, the target already held by the
    // page is kept, and "/" is the last resort.
    if (reader && reader->InitTableCheck()) {
        const auto rows = reader->ReportLastIndex("SOD");
        if (!rows.empty())
            m_targetText = QString::fromStdString(rows.front().Scope);
    }
    if (m_targetText.isEmpty())
        m_targetText = QStringLiteral("/");
    // StartScan replaces the target with "/" while the system scan is selected, so the custom scan
    // is selected to keep the recalled one.
    m_ui->customscanradioButton->setChecked(true);
    m_ui->stackedWidget->setCurrentIndex(RepeatPage);
    // Called directly because the stack sends no signal when the repeat page is already showing,
    // and its label would keep the old target.
    slot_stackedWidget_Changed(RepeatPage);
}

void ScanPage::slot_start_lastscan_now()
{
    m_ui->stackedWidget->setCurrentIndex(ProgressPage);
    slot_clearfileButton_clicked();
    // Fills the progress page's option panel with the current profile before the job starts.
    m_displayTab->read_config();
    StartScan();
}

void ScanPage::slot_cancel_lastscan_now()
{
    // A result with findings stays on screen and is not swept away by a declined repeat.
    if (m_ui->stackedWidget->currentIndex() == ProgressPage && (m_virusCount != 0 || m_suspiciousCount != 0))
        return;
    m_ui->stackedWidget->setCurrentIndex(ChoosePage);
    emit signal_scanpage_to_lastpage();
}

void ScanPage::slot_stackedWidget_Changed(int index)
{
    if (index == ChoosePage) {
        m_ui->page_scopelabel->hide();
        m_ui->page_optionsgroupBox->setEnabled(true);
    } else {
        m_ui->page2_scopepushButton->setEnabled(false);
        // On the progress page the options can be looked at but not changed.
        m_ui->page2_optionsgroupBox->setEnabled(false);
        m_ui->page3_scopepushButton->setEnabled(false);
        m_ui->page2_scopelabel->show();
        m_ui->page2_scopelabel->setText(m_targetText);
        // Shows one target per line: "/home/a|/srv/b" becomes two lines.
        m_ui->page3_scopelabel->setText(m_targetText.split(QLatin1Char('|')).join(QLatin1Char('\n')));
    }
    qDebug() << "ScanPage::slot_stackedWidget_Changed() "
             << "m_ui.stackedWidget->height()= " << m_ui->stackedWidget->height();
    m_ui->scrollArea->verticalScrollBar()->setValue(0);
}

// The form resets every text to its default, so the texts that depend on the job's state are put
// back afterwards.
void ScanPage::retranslateUi()
{
    m_ui->retranslateUi(this);
    m_ui->scanButton->setText(Text("Start scan", "Button text"));
    // The buttons keep saying what they do now.
    m_ui->pauseButton->setText(m_paused ? Text("Resume", "Button text") : Text("Pause", "Button text"));
    // Worked out before m_resultPrefix is refilled below. After a reset the prefix is empty at
    // this point, and the button therefore says Abort.
    const bool ended = !m_resultPrefix.isEmpty() && !m_scanThread->isRunning();
    m_ui->abortButton->setText(ended ? Text("Finish", "Button text") : Text("Abort", "Button text"));
    m_resultPrefix = ResultPrefix(m_lastJobDoneCode);
    setResultText();
}

void ScanPage::slot_sod_profile_changed()
{
    // A running job keeps the options it has; a change made meanwhile is not pushed into its
    // thread.
    if (!m_scanThread->isRunning())
        m_scanThread->SetScanOptions();
}

void ScanPage::slot_sod_config_received(MessageWorker::SettingChangedType changedType)
{
    // The worker announces other kinds of changes through the same signal; only the on-demand
    // profile concerns this page.
    if (changedType == MessageWorker::SettingChangedSODConfig)
        m_optionTab->slot_config_received();
}

void ScanPage::closeEvent(QCloseEvent* event)
{
    if (!IsScanning())
        event->accept();
}

void ScanPage::SendStartTime()
{
    m_jobId = QStringLiteral("SOD-") + QString::fromStdString(Poco::UUIDGenerator::defaultGenerator().createOne().toString());
    // Job id on the first line, target text on the second, with "|" still between the targets.
    VELTRA::VLAVClientConnector(std::string()).JobStart(m_jobId.toStdString() + "\n" + m_targetText.toStdString());
}

// Sends five lines: flag, job id, scanned, infected, suspicious. A finished job with 5 files taken
// up, 3 errors and no findings sends 0, the id, 2, 0 and 0. The subtraction is unsigned, so each
// error must belong to a file already counted in m_scanned.
void ScanPage::SendEndTime(bool aborted)
{
    const std::string text = std::string(aborted ? "1" : "0") + "\n" + m_jobId.toStdString() + "\n" +
                             std::to_string(m_scanned - m_errorCount) + "\n" + std::to_string(m_virusCount) + "\n" +
                             std::to_string(m_suspiciousCount);
    VELTRA::VLAVClientConnector(std::string()).JobDone(text);
}
