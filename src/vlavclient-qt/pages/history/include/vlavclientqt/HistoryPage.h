#pragma once
// HistoryPage: the scan history over the local report database, in two views: the job
// overview (one row per job of the report index, with its counts and times) and the
// report list of one job (one row per reported file, newest report of each file, 50
// reports a page). In the list the user picks a reaction per file (disinfect, move to the
// quarantine, remove) and applies them, or deletes stored reports; in the overview he
// deletes a whole job's reports.
//
// The page reads the database directly and changes nothing in it: reactions go to the
// client daemon as one "JOBTASKLIST" (HistoryPageMessageSender), deletions as one
// "DELETEREPORT" per entry (HistoryPageLogRemover), both from threads of the page and
// without reply; their outcome shows at the next refresh. While either thread runs, a
// new request of it is refused.
#include "qtcommon/TranslationWidget.h"
#include "vlavclientdb/ScanReport.h"
#include "vlavclientdb/ScanReportIndex.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ScanProfileSetting.h"
#include "vlavclientqt/HistoryPageLogRemover.h"
#include "vlavclientqt/HistoryPageMessageSender.h"

#include <QList>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;

namespace Ui {
class HistoryPageClass;
}

// Where the page reads and sends; the defaults are the product's.
struct HistoryPageSources {
    // Every row of the report index, in the database's order.
    std::function<std::vector<VELTRA::SqliteReportIndex::ScanReportIndex>()> jobs;
    // The number of reports of a job (an id beginning with "SOA": every on-access report).
    std::function<int(const std::string& profileId)> reportCount;
    // One page of a job's reports, newest first.
    std::function<std::vector<VELTRA::SqliteReport::ScanReport>(const std::string& profileId, int offset, int limit)>
        reports;
    // The daemon's command socket; empty: the default one.
    std::string socketPath;
};

class HistoryPage : public TranslationWidget {
    Q_OBJECT

public:
    static constexpr int PageSize = 50;

    // Reaction entries and the file actions they send.
    enum Reaction { NoAction = 0, Disinfect = 1, MoveToQuarantine = 2, Remove = 3 };
    static constexpr int DisinfectJob = 4;
    static constexpr int QuarantineJob = 5;
    static constexpr int RemoveJob = 6;

    HistoryPage(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<VELTRA::ScanProfileSetting> soaProfile,
                std::shared_ptr<VELTRA::ScanProfileSetting> sodProfile, QWidget* parent,
                HistoryPageSources sources = {});
    ~HistoryPage() override;

    // Opens the report list of one job.
    void slot_displayReport(QString profileID);
    // The reactions chosen in the list; disables every reaction box on the way.
    QList<HistoryFileJobStruct> clickedFileList();
    // A reaction box may be used for a report in this state.
    static bool ReactionAllowed(int state);

    // For tests.
    HistoryPageMessageSender* messageSender() { return &m_sender; }
    HistoryPageLogRemover* logRemover() { return &m_remover; }
    const QString& currentProfileID() const { return m_currentProfileID; }
    const QList<HistoryFileJobStruct>& deleteList() const { return m_deleteList; }

public slots:
    void slot_ReportIndextableViewitem_clicked(QModelIndex index);
    void slot_ReportIndextableViewitem_doubleClicked(QModelIndex index);
    void slot_refresh_select_db();
    void slot_refreshlist_select_db();
    void slot_tabcombobox_activated(int entry);
    void slot_actionsapplypushButton_clicked();
    void slot_time_to_display();
    void slot_VirustableWidget_clicked();
    void slot_actioncomboBox_activated(uint32_t entry);
    void slot_deletelogfilepushButton_clicked();
    void slot_paginationNextpushButton_clicked();
    void slot_paginationBackpushButton_clicked();
    void slot_msg_shooter_started();
    void slot_msg_shooter_finished();
    void slot_log_remover_started();
    void slot_log_remover_finished();
    void slot_actionCtrlAPressed();
    void slot_history_show_notify(QString report);
    void slot_message_send_error(QString fileName);
    void slot_refreshpushButton_clicked();
    void slot_refreshlistpushButton_clicked();

protected:
    void retranslateUi() override;

private:
    void showOverview(bool overview);
    void page(int step);
    QString overviewText() const;
    QString listText() const;
    QStringList reactionTexts() const;

    std::unique_ptr<Ui::HistoryPageClass> m_ui;
    HistoryPageSources m_sources;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    std::shared_ptr<VELTRA::ScanProfileSetting> m_soaProfile;
    HistoryPageMessageSender m_sender;
    HistoryPageLogRemover m_remover;
    QStandardItemModel m_model;
    QStringList m_overviewHeader;
    QStringList m_listHeader;
    QString m_currentProfileID;
    // The job the report list shows (the reactions' and deletions' job).
    QString m_listProfileID;
    int m_pageOffset = 0;
    int m_pageSize = PageSize;
    bool m_actionsChanged = false;
    std::map<std::string, VELTRA::SqliteReport::ScanReport> m_reportMap;
    QList<HistoryFileJobStruct> m_deleteList;
    QAction* m_selectAll = nullptr;
};
