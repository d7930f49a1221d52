#pragma once
// ScanPage: the on-demand scan page. The main window starts and repeats scans through
// it and asks it whether a scan runs; the page tells the window when a scan starts and
// ends, when the user declines the repeat question and when a finished job's reports
// should be shown.
//
// This is the page's place in the window: its operations keep the window's contract
// (no scan ever runs here, so IsScanning() is false) and do nothing else until the page
// itself is built here.
#include "qtcommon/TranslationWidget.h"
#include "qtcommon/MessageWorker.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ScanProfileSetting.h"

#include <QString>

#include <memory>

class ScanPage : public TranslationWidget {
    Q_OBJECT

public:
    ScanPage(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<VELTRA::ScanProfileSetting> sodProfile, std::shared_ptr<MessageWorker> worker, QWidget* parent);

    // True while a scan (its counting or its scanning) runs.
    bool IsScanning() const { return false; }
    // Brings the progress of the running scan forward.
    void StartScan() {}
    // Asks whether to repeat the previous scan.
    void StartLastScan() {}

public slots:
    void slot_start_lastscan_now() {}
    void slot_cancel_lastscan_now() {}
    void slot_lock_changed_received() {}
    void slot_sod_config_received(MessageWorker::SettingChangedType) {}

signals:
    void signal_scanButton_clicked(bool running);
    void signal_scanpage_to_lastpage();
    void signal_scanDone_to_historyPage(QString jobId);

protected:
    void retranslateUi() override {}
};
