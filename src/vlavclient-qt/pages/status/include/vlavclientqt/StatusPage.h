#pragma once
// StatusPage: the overview page and the first page of the main window. It shows one
// verdict (picture and sentence) and three rows with a status light each: the on-access
// monitor with its on/off choice, the latest scan with "Scan computer now", the latest
// signature update with "Update now".
//
// It computes nothing from the daemon itself: it reads the value objects the message
// worker keeps (configuration, update status) and the newest job of the report index.
// Its buttons only emit signals, which the main window routes to the monitor, scan and
// update pages; a monitor choice is carried out by the monitor page.
#include "qtcommon/MessageWorker.h"
#include "qtcommon/TranslationWidget.h"
#include "vlavclientdb/ScanReportIndex.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/UpdateSetting.h"
#include "vlavclientintf/UpdateStatusSetting.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class StatusPageClass;
}

// What the page asks outside the daemon's answers; the defaults are the product's.
struct StatusPageSources {
    // The newest job of the report index (at most one row).
    std::function<std::vector<VELTRA::SqliteReportIndex::ScanReportIndex>()> lastScan;
    // Whether a scan may start now (the Full Disk Access check, which may ask the user).
    std::function<bool()> fullDiskAccess;
};

class StatusPage : public TranslationWidget {
    Q_OBJECT

public:
    // Overall state of one evaluation.
    struct Status {
        int state = 0; // 0 protected, 1 partly protected, 2 at risk
    };

    static constexpr int MonitorTimerMs = 10000;

    StatusPage(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<VELTRA::UpdateSetting> updateSetting,
               std::shared_ptr<VELTRA::UpdateStatusSetting> updateStatus, QWidget* parent,
               StatusPageSources sources = {});
    ~StatusPage() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The date text of the page: "Today " or "Yesterday " and the time, else the whole
    // date and time, in local time and the default locale's long format.
    static QString ConvertIntoDummyFormat(const QDateTime& time);

public slots:
    void slot_config_received(MessageWorker::SettingChangedType changed);
    void slot_lock_changed_received();

signals:
    void signal_page_switch_to_monitor(bool);
    void signal_page_switch_to_lastscan(bool);
    void signal_page_switch_to_update(bool);
    void signal_scanpage_start_lastscan_now();
    void signal_updatepage_start_update_now();
    void monitorpage_monitorcomboBox_changed(int index);
    void signal_lastscanButton_available(bool);
    void signal_monitor_status_changed(bool running);

protected:
    void retranslateUi() override;

private slots:
    void slot_monitortoolButton_clicked(bool);
    void slot_latestscantoolButton_clicked(bool);
    void slot_latestupdatetoolButton_clicked(bool);
    void slot_repeatscannowpushButton_clicked(bool);
    void slot_updatenowpushButton_clicked(bool);
    void slot_monitorcomboBox_changed(int index);
    void slot_monitor_timer_timeout();

private:
    void ParseMonitorStatus(Status& status);
    void ParseUpdateStatus(Status& status);
    void ParseScanHistory(Status& status);
    void showVerdict(int state);
    // Whether the user may use the monitor, scan and update quick actions.
    bool monitorAllowed() const;
    bool scanAllowed() const;
    bool updateAllowed() const;

    std::unique_ptr<Ui::StatusPageClass> m_ui;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    std::shared_ptr<VELTRA::UpdateSetting> m_updateSetting;
    std::shared_ptr<VELTRA::UpdateStatusSetting> m_updateStatus;
    StatusPageSources m_sources;
    QTimer m_monitorTimer;
    // A configuration or status report has arrived.
    bool m_reported = false;
};
