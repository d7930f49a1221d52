/*
 * Turns the last known configuration, update status and newest scan job into lights, texts and
 * enabled widgets. A report runs slot_config_received(), which starts from a fresh Status, lets
 * the monitor row assign the state first, lets the update and scan rows only worsen it, and then
 * shows the verdict. A lock change takes a shorter path that touches nothing but the enabled
 * widgets. Clicks leave the page as signals. The setting objects are shared with the code that
 * fills them, and the page writes back to one of them: a running monitor resets the stored disable
 * type.
 */
#include "vlavclientqt/StatusPage.h"

#include "ui_StatusPage.h"

#include "vlavclientdb/SqliteReportIndexReader.h"
#include "vlavclientintf/VLDateTimeParser.h"
#include "vlavclientqt/FullDiskAccessCheck.h"
#include "vlavclientqt/StatusLights.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/Timestamp.h>

#include <QAbstractItemView>
#include <QDebug>
#include <QLocale>
#include <QWheelEvent>

using VELTRA::SqliteReportIndex::ScanReportIndex;

namespace {

// The monitor's timed-disable minutes by the combo box entry that shows them.
constexpr std::pair<unsigned, int> MinutesToIndex[] = {{5, 3}, {10, 4}, {15, 5}, {30, 6}, {60, 7}, {120, 8}, {240, 9}};

// The running state of the on-access monitor as the daemon reports it.
constexpr int MonitorRunning = 3;
// The update status of a signature update that finished successfully.
constexpr int UpdateSucceeded = 2;

// Fills in whichever source the caller left empty, each on its own, so a caller can replace one
// and keep the other. The defaults are only stored here and run when called, so building the page
// touches neither the report index nor the access check.
StatusPageSources WithDefaults(StatusPageSources sources)
{
    if (!sources.lastScan)
        sources.lastScan = [] {
            VELTRA::SqliteReportIndexReader* reader = VELTRA::SqliteReportIndexReader::instance();
            // The daemon may have made the database only after the GUI started.
            reader->InitTableCheck();
            return reader->ReportLastIndex("");
        };
    if (!sources.fullDiskAccess)
        sources.fullDiskAccess = [] { return FullDiskAccessCheck::CheckStatus(); };
    return sources;
}

// Turns a protected state into at risk and leaves the other states alone. A failed update makes 2
// out of 0, but with the monitor off until restart the state is 1 and stays 1, so the verdict is
// orange and not red.
void Worsen(StatusPage::Status& status)
{
    if (status.state == 0)
        status.state = 2;
}

// Reads the light's name back from the label's dynamic property, for the log line. A label without
// that property gives an empty string.
QString LightOf(QLabel* label) { return label->property("light").toString(); }

} // namespace

// config must not be null, because the body already reads it through slot_lock_changed_received().
// updateStatus is first read when a report is shown.
StatusPage::StatusPage(std::shared_ptr<VELTRA::ConfigSetting> config,
                       std::shared_ptr<VELTRA::UpdateSetting> updateSetting,
                       std::shared_ptr<VELTRA::UpdateStatusSetting> updateStatus, QWidget* parent,
                       StatusPageSources sources)
    : TranslationWidget(parent)
    , m_ui(std::make_unique<Ui::StatusPageClass>())
    , m_config(std::move(config))
    , m_updateSetting(std::move(updateSetting))
    , m_updateStatus(std::move(updateStatus))
    , m_sources(WithDefaults(std::move(sources)))
{
    // Has to come first: the widgets used below exist only after this call.
    m_ui->setupUi(this);
    // Nothing is known before the first report, so the page starts out red and promises no
    // protection.
    for (QLabel* light : {m_ui->totalstatuslabel, m_ui->monitorstatuslabel, m_ui->scanstatuslabel,
                          m_ui->updatestatuslabel})
        StatusLights::Show(light, StatusLights::Red);
    m_ui->monitorcomboBox->installEventFilter(this);

    // The tool button and the title button of a row share one slot, so a click on either does the
    // same.
    connect(m_ui->monitortoolButton, &QToolButton::clicked, this, &StatusPage::slot_monitortoolButton_clicked);
    connect(m_ui->monitortitelpushButton, &QPushButton::clicked, this, &StatusPage::slot_monitortoolButton_clicked);
    connect(m_ui->latestscantoolButton, &QToolButton::clicked, this, &StatusPage::slot_latestscantoolButton_clicked);
    connect(m_ui->latestscantitelpushButton, &QPushButton::clicked, this,
            &StatusPage::slot_latestscantoolButton_clicked);
    connect(m_ui->latestupdatetoolButton, &QToolButton::clicked, this,
            &StatusPage::slot_latestupdatetoolButton_clicked);
    connect(m_ui->latestupdatetitelpushButton, &QPushButton::clicked, this,
            &StatusPage::slot_latestupdatetoolButton_clicked);
    connect(m_ui->rsnpushButton, &QPushButton::clicked, this, &StatusPage::slot_repeatscannowpushButton_clicked);
    connect(m_ui->unpushButton, &QPushButton::clicked, this, &StatusPage::slot_updatenowpushButton_clicked);
    // activated fires for a choice by the user and not for setCurrentIndex(). ParseMonitorStatus()
    // can therefore move the entry to match the daemon without sending it back as a new choice.
    connect(m_ui->monitorcomboBox, &QComboBox::activated, this, &StatusPage::slot_monitorcomboBox_changed);
    connect(&m_monitorTimer, &QTimer::timeout, this, &StatusPage::slot_monitor_timer_timeout);
    m_monitorTimer.setSingleShot(false);
    // Runs before the monitor's state is known; the first report of a running monitor stops it.
    m_monitorTimer.start(MonitorTimerMs);

    // Applies the current permissions at once, so the widgets don't wait for the first report.
    slot_lock_changed_received();
    setFocusPolicy(Qt::StrongFocus);
}

// Defined here because the header only forward-declares Ui::StatusPageClass, and the unique_ptr
// needs the complete type to delete it.
StatusPage::~StatusPage() = default;

// Works for the combo box because the constructor installed this page as its event filter.
// Returning true ends the wheel event before the box sees it; other events go on to the base
// class.
bool StatusPage::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel never changes the monitor: only a deliberate choice does.
    if (watched == m_ui->monitorcomboBox && event->type() == QEvent::Wheel)
        return true;
    return TranslationWidget::eventFilter(watched, event);
}

void StatusPage::retranslateUi()
{
    m_ui->retranslateUi(this);
    loadTranslation();
    // Measured after the texts have changed, since the entries' widths differ between languages.
    m_ui->monitorcomboBox->view()->setMinimumWidth(m_ui->monitorcomboBox->minimumSizeHint().width() + 10);
    // The form's texts stand for "nothing known yet": once the daemon has reported, the
    // page shows its state again, in the new language (the next report may be long off).
    if (m_reported)
        slot_config_received(MessageWorker::SettingChangedStatus);
}

// The permission flag counts only where IsHQSClient() is true; elsewhere the answer is yes even
// with the flag off. The lock, UserChangeAllowed(), is not part of the answer, so a caller that
// needs it must add it.
bool StatusPage::monitorAllowed() const
{
    return !m_config->IsHQSClient() || m_config->UserMonitorOptionAllowed();
}

bool StatusPage::scanAllowed() const { return !m_config->IsHQSClient() || m_config->UserScanAllowed(); }

bool StatusPage::updateAllowed() const { return !m_config->IsHQSClient() || m_config->UserUpdateAllowed(); }

// Whatever changed, the whole page is refreshed, so the argument is not looked at. retranslateUi()
// relies on this when it passes a fixed kind.
void StatusPage::slot_config_received(MessageWorker::SettingChangedType)
{
    qDebug() << "StatusPage::slot_config_received()";
    m_reported = true;
    // A new Status for each refresh, so a risk found last time does not linger once its cause is
    // gone.
    Status status;
    const bool monitorLoaded = m_config->SOAModuleLoaded();
    for (QWidget* widget : std::initializer_list<QWidget*>{m_ui->monitortoolButton, m_ui->monitortitelpushButton,
                                                           m_ui->monitorstatuslabel, m_ui->monitorcomboBox})
        widget->setVisible(monitorLoaded);
    // Must run before the update and scan rows: it assigns the state, so a running monitor would
    // wipe out a 2 they had set. Without the module it is skipped, the state stays 0 and
    // signal_monitor_status_changed is not sent.
    if (monitorLoaded)
        ParseMonitorStatus(status);

    const bool monitorUsable =
        !m_config->IsHQSClient() || (m_config->UserMonitorOptionAllowed() && m_config->UserChangeAllowed());
    for (QWidget* widget : std::initializer_list<QWidget*>{m_ui->monitortoolButton, m_ui->monitortitelpushButton,
                                                           m_ui->monitorstatuslabel})
        widget->setEnabled(monitorUsable);
    // The choice itself follows the lock on every machine: a choice the lock keeps from
    // the daemon would only jump back at the next refresh.
    m_ui->monitorcomboBox->setEnabled(monitorUsable && m_config->UserChangeAllowed());

    ParseUpdateStatus(status);
    ParseScanHistory(status);
    showVerdict(status.state);

    for (QWidget* widget : std::initializer_list<QWidget*>{m_ui->latestscantoolButton,
                                                           m_ui->latestscantitelpushButton, m_ui->rsnpushButton})
        widget->setEnabled(scanAllowed());
    for (QWidget* widget : std::initializer_list<QWidget*>{m_ui->latestupdatetoolButton,
                                                           m_ui->latestupdatetitelpushButton, m_ui->unpushButton})
        widget->setEnabled(updateAllowed());

    // The word "hidden" replaces the monitor light when the row is not shown, because the label
    // may still hold the light of an earlier report.
    qDebug().noquote() << QStringLiteral("StatusPage::slot_config_received() verdict %1 monitor %2 update %3 scan %4")
                              .arg(status.state)
                              .arg(monitorLoaded ? LightOf(m_ui->monitorstatuslabel) : QStringLiteral("hidden"),
                                   LightOf(m_ui->updatestatuslabel), LightOf(m_ui->scanstatuslabel));
}

// States 1 and 2 share one sentence and differ only in the light. Another value would leave the
// previous verdict standing.
void StatusPage::showVerdict(int state)
{
    switch (state) {
    case 0:
        StatusLights::Show(m_ui->totalstatuslabel, StatusLights::Green);
        m_ui->totalstatustxtlabel->setText(tr("Your computer is being protected", "Protection status"));
        break;
    case 1:
        StatusLights::Show(m_ui->totalstatuslabel, StatusLights::Orange);
        m_ui->totalstatustxtlabel->setText(tr("Your computer is at risk", "Protection status"));
        break;
    case 2:
        StatusLights::Show(m_ui->totalstatuslabel, StatusLights::Red);
        m_ui->totalstatustxtlabel->setText(tr("Your computer is at risk", "Protection status"));
        break;
    default:
        break;
    }
}

void StatusPage::ParseMonitorStatus(Status& status)
{
    qDebug() << "StatusPage::ParseMonitorStatus";
    const bool running = m_config->MonitorStatus() == MonitorRunning;
    if (running) {
        m_ui->monitorcomboBox->setCurrentIndex(0);
        StatusLights::Show(m_ui->monitorstatuslabel, StatusLights::Green);
        status.state = 0;
        // Clears a stored timed or until-restart choice. If the monitor is later reported as
        // stopped with no new choice stored, the row shows entry 1 and red instead of the old
        // choice.
        m_config->MonitorDisableType(VELTRA::DISABLE_UNTIL_ENABLED);
        m_monitorTimer.stop();
    } else {
        switch (m_config->MonitorDisableType()) {
        case VELTRA::DISABLE_FOR_MINUTES: {
            const unsigned minutes = m_config->MonitorDisableMinute();
            // 30 minutes select entry 6. A duration missing from the table, such as 45, matches
            // nothing and leaves the current entry in place, while the light still turns orange
            // and the state becomes 1.
            for (const auto& [known, index] : MinutesToIndex)
                if (known == minutes)
                    m_ui->monitorcomboBox->setCurrentIndex(index);
            StatusLights::Show(m_ui->monitorstatuslabel, StatusLights::Orange);
            status.state = 1;
            m_monitorTimer.start(MonitorTimerMs);
            // Called directly so the first reading comes now and not after a full timer interval.
            slot_monitor_timer_timeout();
            qDebug() << "StatusPage::ParseMonitorStatus soa_disable_minute " << minutes;
            break;
        }
        case VELTRA::DISABLE_UNTIL_RESTART:
            m_ui->monitorcomboBox->setCurrentIndex(2);
            StatusLights::Show(m_ui->monitorstatuslabel, StatusLights::Orange);
            status.state = 1;
            break;
        case VELTRA::DISABLE_UNTIL_ENABLED:
            m_ui->monitorcomboBox->setCurrentIndex(1);
            StatusLights::Show(m_ui->monitorstatuslabel, StatusLights::Red);
            status.state = 2;
            break;
        default:
            break;
        }
    }
    // Sent on each evaluation, also when the running state is the same as before, so receivers
    // must cope with repeats.
    emit signal_monitor_status_changed(running);
}

// The date and the light are judged separately: a date can be shown beside a red light when the
// status is anything but UpdateSucceeded.
void StatusPage::ParseUpdateStatus(Status& status)
{
    const std::string last = m_updateStatus->LastUpdateDB();
    QDateTime date;
    if (!last.empty())
        date = QDateTime::fromString(QString::fromStdString(last), Qt::ISODate);
    qDebug().noquote() << "StatusPage::slot_config_received() " + QDateTime::currentDateTime().toString(Qt::ISODate);
    // An empty or unreadable text leaves the date invalid. It must not reach
    // ConvertIntoDummyFormat(), because QDate::daysTo() returns 0 for an invalid date and the row
    // would read "Today ".
    m_ui->latestupdatelabel->setText(date.isValid() ? ConvertIntoDummyFormat(date)
                                                    : tr("Not yet done.", "Update status"));
    if (m_updateStatus->StatusUpdateDB() == UpdateSucceeded) {
        StatusLights::Show(m_ui->updatestatuslabel, StatusLights::Green);
    } else {
        StatusLights::Show(m_ui->updatestatuslabel, StatusLights::Red);
        Worsen(status);
    }
}

void StatusPage::ParseScanHistory(Status& status)
{
    qDebug() << "StatusPage::ParseScanHistory() starts";
    const std::vector<ScanReportIndex> rows = m_sources.lastScan();
    if (!rows.empty()) {
        const ScanReportIndex& row = rows.front();
        const QString start = QString::fromStdString(row.StartDate);
        qDebug().noquote() << "StatusPage::ParseScanHistory() Last SOA/SOS scan time = " + start;
        const QString date = ConvertIntoDummyFormat(QDateTime::fromString(start, Qt::ISODate));
        QString result;
        // One finding of either kind is enough for red; a suspicious count of 2 with no virus is
        // treated like a virus.
        if (row.VirusCount > 0 || row.SuspiousCount > 0) {
            StatusLights::Show(m_ui->scanstatuslabel, StatusLights::Red);
            Worsen(status);
            result = tr("Suspicious discovery %1, virus %2", "Scan result").arg(row.SuspiousCount).arg(row.VirusCount);
        } else {
            StatusLights::Show(m_ui->scanstatuslabel, StatusLights::Green);
            result = tr("No virus found.", "Scan result");
        }
        m_ui->latestscanlabel->setText(date + QStringLiteral(" -- ") + result);
    } else {
        StatusLights::Show(m_ui->scanstatuslabel, StatusLights::Red);
        Worsen(status);
        m_ui->latestscanlabel->setText(tr("Not yet done.", "Scan stauts"));
    }
    // Sent whether or not a job was found.
    emit signal_lastscanButton_available(true);
}

QString StatusPage::ConvertIntoDummyFormat(const QDateTime& time)
{
    // Converted first, so that the day count below follows the user's calendar and not the one of
    // the time's own zone.
    const QDateTime local = time.toLocalTime();
    const QLocale locale;
    // Counts calendar days, not spans of 24 hours: 23:50 seen at 00:10 is already one day back and
    // reads "Yesterday ". A date in the future gives a negative count and is written whole.
    switch (local.date().daysTo(QDate::currentDate())) {
    case 0:
        return tr("Today ", "Scan info") + locale.toString(local.time(), QLocale::LongFormat);
    case 1:
        return tr("Yesterday ", "Scan info") + locale.toString(local.time(), QLocale::LongFormat);
    default:
        return locale.toString(local, QLocale::LongFormat);
    }
}

// Entries 0 to 2 have no end time, so the timer stops. Entries 3 to 9 are the timed ones of
// MinutesToIndex and keep it running.
void StatusPage::slot_monitorcomboBox_changed(int index)
{
    emit monitorpage_monitorcomboBox_changed(index);
    if (index <= 2)
        m_monitorTimer.stop();
    else
        m_monitorTimer.start(MonitorTimerMs);
}

void StatusPage::slot_monitor_timer_timeout()
{
    const std::string stamp = m_config->ReactivationTimeStamp();
    qDebug().noquote() << "StatusPage::slot_monitor_timer_timeout() " + QString::fromStdString(stamp);
    const Poco::Timestamp until = VLDateTimeParser(Poco::DateTimeFormat::ISO8601_FORMAT).parse(stamp).timestamp();
    const Poco::Timestamp::TimeDiff left = until - Poco::Timestamp();
    // Poco time differences count microseconds, so the resolution turns them into seconds. With
    // 5430 seconds left, the division gives 90 minutes and the remainder leaves 30, the minutes
    // within the hour.
    const long long minutes = (left / Poco::Timestamp::resolution() / 60) % 60;
    qDebug().noquote() << "StatusPage::slot_monitor_timer_timeout() " + QString::number(minutes);
}

void StatusPage::slot_monitortoolButton_clicked(bool)
{
    if (m_config->SOAModuleLoaded() && m_config->UserMonitorOptionAllowed())
        emit signal_page_switch_to_monitor(true);
}

void StatusPage::slot_latestscantoolButton_clicked(bool)
{
    // Without access the check has told the user why; the page stays.
    if (m_sources.fullDiskAccess())
        emit signal_page_switch_to_lastscan(true);
}

void StatusPage::slot_latestupdatetoolButton_clicked(bool) { emit signal_page_switch_to_update(true); }

void StatusPage::slot_repeatscannowpushButton_clicked(bool)
{
    // The switch goes out before the start request, so directly connected receivers have the scan
    // page in front when the scan is asked for.
    emit signal_page_switch_to_lastscan(true);
    emit signal_scanpage_start_lastscan_now();
}

void StatusPage::slot_updatenowpushButton_clicked(bool)
{
    emit signal_page_switch_to_update(true);
    emit signal_updatepage_start_update_now();
}

// Touches neither texts, lights nor verdict and does not query the report index, so it can run in
// the constructor before any report. Its conditions for the combo box, scan and update widgets
// must match those in slot_config_received(), or a widget would flip between a lock change and the
// next refresh.
void StatusPage::slot_lock_changed_received()
{
    const bool monitor = monitorAllowed() && m_config->UserChangeAllowed();
    m_ui->monitorcomboBox->setEnabled(m_config->SOAModuleLoaded() && monitor);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_ui->rsnpushButton, m_ui->latestscantoolButton,
                                                           m_ui->latestscantitelpushButton})
        widget->setEnabled(scanAllowed());
    for (QWidget* widget : std::initializer_list<QWidget*>{m_ui->unpushButton, m_ui->latestupdatetoolButton,
                                                           m_ui->latestupdatetitelpushButton})
        widget->setEnabled(updateAllowed());
}
