#pragma once
// HistoryPage: the scan history over the report database, the job list and each job's
// reports. The main window has it re-read the database when it is shown and opens a
// finished scan's reports in it.
//
// This is the page's place in the window: its operations keep the window's contract and
// do nothing else until the page itself is built here.
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ScanProfileSetting.h"

#include <QString>

#include <memory>

class HistoryPage : public TranslationWidget {
    Q_OBJECT

public:
    HistoryPage(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<VELTRA::ScanProfileSetting> soaProfile, std::shared_ptr<VELTRA::ScanProfileSetting> sodProfile, QWidget* parent);

public slots:
    // Re-reads the view that is shown.
    void slot_refreshpushButton_clicked() {}
    // Toggles between the job list and the selected job's reports.
    void slot_refreshlistpushButton_clicked() {}
    // Shows the reports of one job.
    void slot_displayReport(QString) {}
    void slot_history_show_notify(QString) {}

protected:
    void retranslateUi() override {}
};
