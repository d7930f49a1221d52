#pragma once
// VLAVDialog: the one window of the GUI. It owns the shared value objects the pages show
// (client configuration, job lists, update settings and status, the on-access and
// on-demand scan profiles), the message worker that keeps them in step with the client
// daemon and the reader that polls the tray application's socket. It stacks the nine
// pages and switches between them through a tool bar of checkable actions; below the
// pages stand the lock (changes need the options password when one is set) and the logo
// button, which opens the tray application's menu.
//
// It turns the daemon's configuration into the visibility of the tool-bar buttons, routes
// the pages' requests to each other, handles the start arguments and the tray's page
// requests, refuses to close while a scan runs, asks for a restart after a program update,
// applies the interface options' fonts and installs the translations.
//
// Where the pages plug in: each page is built in one place (buildPages) with its own
// copies of the value objects, and every connection between the window, the pages and
// the worker is made in ConnectSignalSlot; a page calls nothing of another page directly.
//
// Every slot runs in the GUI thread: the worker and the tray reader reach the window
// through queued connections.
#include "qtcommon/JobSetting.h"
#include "qtcommon/MessageWorker.h"
#include "qtcommon/NotifierMessageReader.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ScanProfileSetting.h"
#include "vlavclientintf/UpdateSetting.h"
#include "vlavclientintf/UpdateStatusSetting.h"
#include "vlavclientqt/HistoryPage.h"
#include "vlavclientqt/StatusPage.h"

#include <QActionGroup>
#include <QFont>
#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QTranslator>

#include <memory>
#include <optional>

class MonitorPage;
class QuarantinePage;
class ScanPage;
class SettingPage;
class TaskPage;
class UIOptionPage;
class UpdatePage;
class ISystemOpener;
class QScreen;
class QScrollArea;

namespace Ui {
class VLAVDialogClass;
}

// What tests change in a window; the defaults are the product's.
struct VLAVDialogOptions {
    MessageWorker::Options worker;
    int trayPollIntervalMs = NotifierMessageReader::PollIntervalMs;
    int trayExchangeTimeoutMs = NotifierMessageReader::ExchangeTimeoutMs;
    StatusPageSources statusSources;
    HistoryPageSources historySources;
    // Empty: the platform's.
    std::shared_ptr<ISystemOpener> opener;
};

class VLAVDialog : public QMainWindow {
    Q_OBJECT

public:
    using Options = VLAVDialogOptions;

    static constexpr int ToolBarHeight = 60;
    static constexpr int DefaultNotifyTimeoutMs = 10000;
    static constexpr int DefaultFontSize = 14;
    // From this many earlier clicks on the logo on, a click shows every tool-bar button.
    static constexpr int ShowAllClicks = 6;
    // The size the pages are made for: the window's size, and its smallest, where the
    // screen holds it (fitToScreen).
    static QSize PreferredSize() { return {710, 850}; }

    // The window of the process, built on the first call.
    static VLAVDialog* getInstance();
    // Stops the threads of the process's window and destroys it (before the application
    // object goes); nothing when there is none.
    static void destroyInstance();

    explicit VLAVDialog(Options options = Options());
    ~VLAVDialog() override;

    // Ends the message worker's and the tray reader's threads and waits for them.
    void StopThreads();

    // Sizes and places the window: `preferred` (the size the pages are made for) where the
    // screen's available area holds it with the window's frame, else that area, which is
    // then also the smallest size; centred in the area. Again whenever the area changes,
    // and once the window manager has framed the window. A page scrolls where it needs
    // more height than the window leaves it; a page that fits is shown whole, its tables
    // giving up the height they can spare.
    void fitToScreen(QSize preferred);
    // What the program does with its window at start: no maximise button, fitted to the
    // screen, then showDialog with the start arguments.
    void start(const QStringList& arguments);
    // True when the window's frame lies inside its screen's available area.
    bool onScreen() const;

    // The restart question after a program update; false without asking while a scan runs.
    bool notifyUpgradeAndExit();
    // True while no scan runs.
    bool IsIdle();

    bool eventFilter(QObject* watched, QEvent* event) override;

    // For tests and the start-up code.
    std::shared_ptr<VELTRA::ConfigSetting> config() const { return m_config; }
    std::shared_ptr<MessageWorker> worker() const { return m_worker; }
    int notifyTimeoutMs() const { return m_notifyTimeoutMs; }

public slots:
    void showDialog(QStringList inArguments);
    void slot_changePage(bool in);
    void slot_scanButton_clicked(bool running);
    void slot_lastscanButton_available(bool);
    void slot_lockpushButton_toggled(bool in);

private slots:
    void slot_VELTRApushButton_clicked();
    void slot_notifytimeout_changed(int milliseconds);
    void slot_back_to_lastpage();
    void slot_switch_to_historypage(QString jobId);
    void slot_fontsize_changed(int size);
    void slot_font_changed(QFont font);
    void slot_config_received(MessageWorker::SettingChangedType changed);
    void slot_ReportNotificationClicked(QString inMessage);

signals:
    void signal_quarantine_show_notify(QString);
    void signal_history_show_notify(QString);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildPages(const Options& options);
    // Only the page shown counts for the height the page stack needs.
    void fitPageHeight();
    void ConnectSignalSlot();
    void change_page_to(QObject* action);
    void createStatusBar();
    void loadTranslation();
    void retranslateUi();
    void setToolBarActionsVisible(std::initializer_list<QAction*> actions, bool visible);
    // Locks or unlocks the settings without asking: the button, ConfigSetting::
    // UserChangeAllowed, and, when that changes the lock's state, its label and picture
    // and the pages.
    void applyLock(bool unlocked);
    // The lock's label and picture for its state (nothing before the first one).
    void showLockState();
    // Asks for the stored options password (one prompt at a time); true when it was given.
    bool askPassword();
    // A scan runs, or the update page is sending a signature-update request.
    bool busy();

    std::unique_ptr<Ui::VLAVDialogClass> m_ui;
    std::shared_ptr<MessageWorker> m_worker;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    std::shared_ptr<JobSetting> m_jobs;
    std::shared_ptr<VELTRA::UpdateSetting> m_updateSetting;
    std::shared_ptr<VELTRA::UpdateStatusSetting> m_updateStatus;
    std::shared_ptr<VELTRA::ScanProfileSetting> m_sodProfile;
    std::shared_ptr<VELTRA::ScanProfileSetting> m_soaProfile;
    QTranslator m_appTranslator;
    QTranslator m_libraryTranslator;

    ScanPage* m_scanPage = nullptr;
    MonitorPage* m_monitorPage = nullptr;
    UpdatePage* m_updatePage = nullptr;
    TaskPage* m_taskPage = nullptr;
    StatusPage* m_statusPage = nullptr;
    HistoryPage* m_historyPage = nullptr;
    QuarantinePage* m_quarantinePage = nullptr;
    SettingPage* m_settingPage = nullptr;
    UIOptionPage* m_uiOptionPage = nullptr;

    QActionGroup* m_actionGroup = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
    int m_notifyTimeoutMs = DefaultNotifyTimeoutMs;
    QWidget* m_lastPage = nullptr;
    QString m_styleSheet;
    bool m_showAll = false;
    int m_fontSize = DefaultFontSize;
    QString m_fontFamily = QStringLiteral("Source Sans Pro");
    bool m_lockOnPassword = true;
    // The lock's state last shown to the pages: unlocked, whether the configuration
    // permits changes at all (the button is disabled where it does not), and the
    // management server's permissions the pages follow with the lock (a managed machine's
    // scan, update, monitor and quarantine).
    struct LockState {
        bool unlocked = false;
        bool permitted = false;
        bool managed = false;
        bool scan = false, update = false, monitor = false, quarantine = false;
        bool operator==(const LockState&) const = default;
    };
    std::optional<LockState> m_lockState;
    bool m_passwordPromptOpen = false;
    int m_logoClicks = 0;
    NotifierMessageReader m_reader;
    QScrollArea* m_pageArea = nullptr;
    QSize m_preferredSize;
    QScreen* m_screen = nullptr;
    // False while the window is being made: the first page is chosen then without
    // showing the window (see change_page_to).
    bool m_made = false;
};
