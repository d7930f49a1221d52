/*
 * Builds the main window around one set of shared setting objects, hands them to the pages and the
 * worker, and decides which page is in front. Tool-bar clicks, start arguments and tray messages
 * meet in change_page_to, which recognises its target by comparing action pointers; returning from
 * a scan and opening a scan's report set the page stack directly. Construction has a fixed order:
 * value objects, worker, pages, scroll area, then connections and the first page. Sizing has two
 * halves: fitToScreen bounds the window by the screen, and fitPageHeight lets only the current
 * page demand height. Both threads are ended before the members are destroyed.
 */
#include "vlavclientqt/VLAVDialog.h"

#include "ui_VLAVDialog.h"

#include "qtcommon/SystemOpener.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientqt/HistoryPage.h"
#include "vlavclientqt/MonitorPage.h"
#include "vlavclientqt/QuarantinePage.h"
#include "vlavclientqt/ScanPage.h"
#include "vlavclientqt/SettingPage.h"
#include "vlavclientqt/TaskPage.h"
#include "vlavclientqt/UIOptionPage.h"
#include "vlavclientqt/UpdatePage.h"
#include "vlavcommon/ObjectContainer.h"

#include <QApplication>
#include <QDebug>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

// Set by getInstance only; a window built directly, as a test may do, is not recorded here. It is
// a plain pointer so that destroyInstance decides when the window goes, not the order in which
// static objects are destroyed.
VLAVDialog* s_instance = nullptr;

// Report states that mean the file went into the quarantine.
constexpr unsigned MovedToQuarantine = 6;
constexpr unsigned DisinfectedAndMovedToQuarantine = 7;

} // namespace

VLAVDialog* VLAVDialog::getInstance()
{
    if (!s_instance)
        s_instance = new VLAVDialog();
    return s_instance;
}

// The pointer is cleared at the end, so a second call does nothing and a later getInstance would
// build a new window. The destructor calls StopThreads again, which then meets threads that have
// already ended.
void VLAVDialog::destroyInstance()
{
    if (!s_instance)
        return;
    s_instance->StopThreads();
    delete s_instance;
    s_instance = nullptr;
}

// The tray reader is only constructed in the initialiser list; its thread starts in the body. The
// order of the body matters: buildPages passes on the value objects and the worker,
// ConnectSignalSlot dereferences the pages, and change_page_to uses the scroll area as well.
VLAVDialog::VLAVDialog(Options options)
    : QMainWindow(nullptr)
    , m_ui(std::make_unique<Ui::VLAVDialogClass>())
    , m_reader(this, options.trayPollIntervalMs, options.trayExchangeTimeoutMs)
{
    setAttribute(Qt::WA_MouseTracking);
    // A queued signal can carry this type only if it is registered, and under the spelling the
    // signal's signature uses.
    qRegisterMetaType<VELTRA::ObjectContainer::TPtr>("ObjectContainer::TPtr");

    m_ui->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VLAVDialogClass"));
    retranslateUi();

    m_config = std::make_shared<VELTRA::ConfigSetting>();
    m_jobs = std::make_shared<JobSetting>();
    m_updateSetting = std::make_shared<VELTRA::UpdateSetting>();
    m_updateStatus = std::make_shared<VELTRA::UpdateStatusSetting>();
    // Both profiles have the same type and differ only in this tag, so the compiler does not
    // notice a swap. The order of the arguments is not uniform: MessageWorker takes m_sodProfile
    // first, HistoryPage takes m_soaProfile first.
    m_soaProfile = std::make_shared<VELTRA::ScanProfileSetting>("SOA");
    m_sodProfile = std::make_shared<VELTRA::ScanProfileSetting>("SOD");

    // The worker gets the same shared objects as the pages, not copies of their contents. Its
    // change signal therefore needs to carry only the kind of setting that changed; the receivers
    // read the values from the objects they already hold.
    m_worker = std::make_shared<MessageWorker>(m_config, m_jobs, m_updateSetting, nullptr, m_updateStatus, nullptr,
                                               m_sodProfile, m_soaProfile, nullptr, options.worker);
    m_reader.start(QThread::LowPriority);

    // Comes before buildPages so that texts the pages create while being built can already be
    // translated.
    loadTranslation();
    buildPages(options);
    // The pages scroll where the screen leaves the window less room than they need.
    m_pageArea = new QScrollArea(m_ui->centralwidget);
    m_pageArea->setObjectName(QStringLiteral("pageScrollArea"));
    m_pageArea->setFrameShape(QFrame::NoFrame);
    // Lets the stack follow the size of the scroll area while there is room; otherwise it would
    // keep its own size and leave the rest of the area blank.
    m_pageArea->setWidgetResizable(true);
    // replaceWidget returns the layout item of the widget taken out, which now belongs to the
    // caller, hence the delete. The stack itself survives and becomes the scroll area's child in
    // the next line.
    delete m_ui->verticalLayout->replaceWidget(m_ui->stackedWidget, m_pageArea);
    m_pageArea->setWidget(m_ui->stackedWidget);

    m_styleSheet = QStringLiteral("QWidget {font: Source Sans Pro 14px; }");
    m_fontFamily = QStringLiteral("Source Sans Pro");
    m_fontSize = DefaultFontSize;
    setStyleSheet(m_styleSheet);

    createStatusBar();
    retranslateUi();

    m_ui->stackedWidget->setCurrentWidget(m_statusPage);
    // Gives slot_back_to_lastpage a valid target before the first tool-bar change has recorded
    // one.
    m_lastPage = m_scanPage;
    m_dragging = false;

    auto spacer = [this] {
        auto* widget = new QWidget(m_ui->toolBar);
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return widget;
    };
    // One expanding widget before the status action and one at the end share the spare width
    // equally, which centres the buttons between them.
    m_ui->toolBar->insertWidget(m_ui->actionStatus, spacer());
    m_ui->toolBar->addWidget(spacer());
    m_ui->toolBar->setVisible(true);
    m_ui->toolBar->setMovable(false);
    m_ui->toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_ui->toolBar->setFixedHeight(ToolBarHeight);
    m_ui->toolBar->setAutoFillBackground(true);
    // The 32-pixel icons and their 10-point labels fill the 60-pixel bar: the buttons get
    // a thin border, no padding, and the bar no margins of its own.
    m_ui->toolBar->setStyleSheet(QStringLiteral(
        "QToolBar { padding: 0px; spacing: 0px; }"
        "QToolButton { border: 1px solid transparent; padding: 0px; font-size: 10pt; }"
        "QToolButton:checked { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f6f7fa, stop:1 #c4c5c7); }"));
    m_ui->toolBar->layout()->setContentsMargins(0, 0, 0, 0);

    // At most one of these actions is checked at a time. The repeat-scan action stays out of the
    // group: its page is the scan page, so change_page_to checks the scan action for it.
    m_actionGroup = new QActionGroup(this);
    m_actionGroup->setExclusive(true);
    for (QAction* action : {m_ui->actionStatus, m_ui->actionMonitor, m_ui->actionScan, m_ui->actionUpdate,
                            m_ui->actionQuarantine, m_ui->actionHistory, m_ui->actionTask, m_ui->actionSetting,
                            m_ui->actionUIOption})
        m_actionGroup->addAction(action);

    for (QToolButton* button : m_ui->toolBar->findChildren<QToolButton*>())
        button->installEventFilter(this);
    // A filter on the application object sees the events of every object in the GUI thread, not
    // just this window's, so eventFilter has to stay cheap and the destructor has to take the
    // filter off again.
    qApp->installEventFilter(this);

    setToolBarActionsVisible({m_ui->actionMonitor, m_ui->actionTask, m_ui->actionUIOption, m_ui->actionSetting,
                              m_ui->actionQuarantine},
                             false);
    ConnectSignalSlot();
    // m_made is still false here, so this selects the status page and checks its button without
    // showing the window.
    change_page_to(m_ui->actionStatus);
    slot_fontsize_changed(DefaultFontSize);
    m_made = true;
}

// The filter goes first: QObject's own clean-up would remove it only after this class's members
// are gone, and an event delivered in between would reach a half-destroyed window. The threads end
// next, while the objects they work on still exist.
VLAVDialog::~VLAVDialog()
{
    qApp->removeEventFilter(this);
    StopThreads();
}

// Blocks the caller until both threads have ended. It may run more than once, as it does when
// destroyInstance is followed by the destructor.
void VLAVDialog::StopThreads()
{
    if (m_worker) {
        m_worker->Stop();
        m_worker->wait();
    }
    m_reader.Stop();
    m_reader.wait();
}

// Example: preferred 710x850, available area 1366x728 at (0,40), frame 2x30. The area without the
// frame is 1364x698, so the window becomes 710x698. It is moved to x = (1366-710-2)/2 = 327 and y
// = 40 + (728-698-30)/2 = 40, so the frame just fills the height.
void VLAVDialog::fitToScreen(QSize preferred)
{
    // Runs once for each new preferred size and before the screen is looked up, so the window has
    // this size even when there is no screen. A valid m_preferredSize also tells showEvent that
    // the window is to be kept fitted.
    if (m_preferredSize != preferred) {
        m_preferredSize = preferred;
        setMinimumSize(preferred);
        resize(preferred);
    }
    // Before the native window exists there is no handle to ask, and the primary screen stands in.
    QScreen* screen = windowHandle() && windowHandle()->screen() ? windowHandle()->screen()
                                                                 : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Only the current screen may trigger a refit, so the previous one is disconnected first.
    // Checking for a change also keeps repeated calls from piling up connections to the same
    // screen. The lambda reads m_preferredSize when it runs, so it uses the latest value.
    if (screen != m_screen) {
        if (m_screen)
            disconnect(m_screen, nullptr, this, nullptr);
        m_screen = screen;
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { fitToScreen(m_preferredSize); });
    }
    // The frame the window manager puts round the window is known once it has framed it
    // (until then none is counted, and the window is fitted again when it is known).
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize size = preferred.boundedTo(area.size() - frame);
    // The minimum is set before the resize: a larger minimum left from an earlier fit would hold
    // the window above the new size.
    setMinimumSize(size);
    resize(size);
    move(area.left() + (area.width() - size.width() - frame.width()) / 2,
         area.top() + (area.height() - size.height() - frame.height()) / 2);
    m_pageArea->verticalScrollBar()->setValue(0);
    qDebug().noquote() << QStringLiteral("VLAVDialog::fitToScreen %1x%2 in %3x%4+%5+%6, frame %7x%8")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(area.width())
                              .arg(area.height())
                              .arg(area.left())
                              .arg(area.top())
                              .arg(frame.width())
                              .arg(frame.height());
}

// Changing the window flags hides a window that is already visible, so it is done first and
// showDialog shows the window last. CustomizeWindowHint is needed for the missing maximise hint to
// take effect.
void VLAVDialog::start(const QStringList& arguments)
{
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowMaximizeButtonHint);
    fitToScreen(PreferredSize());
    showDialog(arguments);
}

// Compares the outer frame, not just the contents. Without a native window or a screen it answers
// true, as there is nothing to correct.
bool VLAVDialog::onScreen() const
{
    const QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
    return !screen || screen->availableGeometry().contains(frameGeometry());
}

// A window shown without fitToScreen has no valid preferred size and is left where it is, which is
// the case for one that is built and shown directly.
void VLAVDialog::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_preferredSize.isValid())
        return;
    // The window manager frames the window some time after it is shown: once its frame is
    // known the window is fitted again if it does not lie wholly on the screen.
    for (int ms : {0, 50, 200, 500, 1000, 2000})
        QTimer::singleShot(ms, this, [this] {
            // Checked again at each delay, so a window that has meanwhile been fitted or hidden is
            // left alone. With `this` as the timers' context, those still pending are dropped when
            // the window is destroyed.
            if (isVisible() && !onScreen())
                fitToScreen(m_preferredSize);
        });
}

// The pages get copies of the shared pointers, so all of them look at the same value objects.
// Adding a page to the stack makes the stack its parent, which then deletes it; the page members
// are plain pointers without ownership.
void VLAVDialog::buildPages(const Options& options)
{
    m_statusPage = new StatusPage(m_config, m_updateSetting, m_updateStatus, this, options.statusSources);
    m_scanPage = new ScanPage(m_config, m_sodProfile, m_worker, this);
    m_monitorPage = new MonitorPage(m_config, m_soaProfile, this, options.opener);
    m_updatePage = new UpdatePage(m_config, m_updateSetting, m_updateStatus, this);
    m_historyPage = new HistoryPage(m_config, m_soaProfile, m_sodProfile, this, options.historySources);
    m_quarantinePage = new QuarantinePage(m_config, this);
    m_settingPage = new SettingPage(m_config, this);
    m_uiOptionPage = new UIOptionPage(m_config, this);
    m_taskPage = new TaskPage(m_config, m_jobs, this);
    for (QWidget* page : std::initializer_list<QWidget*>{m_statusPage, m_monitorPage, m_scanPage, m_updatePage,
                                                         m_historyPage, m_quarantinePage, m_settingPage,
                                                         m_uiOptionPage, m_taskPage})
        m_ui->stackedWidget->addWidget(page);
    m_ui->stackedWidget->setFrameShape(QFrame::NoFrame);
    // Connected only after all pages are in, because adding the first one already changes the
    // current page. The direct call below does the first round instead.
    connect(m_ui->stackedWidget, &QStackedWidget::currentChanged, this, &VLAVDialog::fitPageHeight);
    fitPageHeight();
}

void VLAVDialog::fitPageHeight()
{
    // A stack needs the height of its tallest page; the pages not shown are left out, so
    // that a short screen makes only a page scroll whose own content needs more height
    // (the others stay whole, their buttons and the bottom of their tables in sight). A
    // page's own least height (the status page's 600 pixels) counts only while it is shown.
    static constexpr char OwnPolicy[] = "pageVerticalPolicy";
    static constexpr char OwnMinimum[] = "pageMinimumHeight";
    QStackedWidget* stack = m_ui->stackedWidget;
    for (int i = 0; i < stack->count(); ++i) {
        QWidget* page = stack->widget(i);
        QSizePolicy policy = page->sizePolicy();
        // The page's own values are saved on the first visit only. On a later visit a hidden page
        // carries Ignored and 0, and saving those would lose its real policy and height for good.
        if (!page->property(OwnPolicy).isValid()) {
            page->setProperty(OwnPolicy, static_cast<int>(policy.verticalPolicy()));
            page->setProperty(OwnMinimum, page->minimumHeight());
        }
        const bool shown = page == stack->currentWidget();
        // Ignored makes the stack disregard the hidden page's size hint, and the minimum of 0
        // below removes its other claim. A page with a minimum of 600 thus goes to 0 when hidden
        // and back to 600 when shown.
        policy.setVerticalPolicy(shown ? static_cast<QSizePolicy::Policy>(page->property(OwnPolicy).toInt())
                                       : QSizePolicy::Ignored);
        page->setSizePolicy(policy);
        page->setMinimumHeight(shown ? page->property(OwnMinimum).toInt() : 0);
    }
}

// To be called once, after buildPages: a second call would double the connections and run each
// slot twice per signal.
void VLAVDialog::ConnectSignalSlot()
{
    for (QAction* action : {m_ui->actionRepeatScan, m_ui->actionScan, m_ui->actionMonitor, m_ui->actionStatus,
                            m_ui->actionUpdate, m_ui->actionTask, m_ui->actionSetting, m_ui->actionUIOption,
                            m_ui->actionHistory, m_ui->actionQuarantine})
        connect(action, &QAction::triggered, this, &VLAVDialog::slot_changePage);
    // Slots run in the order they were connected, so slot_changePage has already brought the page
    // to the front when this one is called. A direct call of change_page_to does not emit
    // triggered and so does not reach this slot.
    connect(m_ui->actionQuarantine, &QAction::triggered, m_quarantinePage, &QuarantinePage::slot_quarantine_display);
    connect(m_ui->VELTRApushButton, &QPushButton::clicked, this, &VLAVDialog::slot_VELTRApushButton_clicked);

    connect(m_scanPage, &ScanPage::signal_scanButton_clicked, this, &VLAVDialog::slot_scanButton_clicked);
    connect(m_scanPage, &ScanPage::signal_scanpage_to_lastpage, this, &VLAVDialog::slot_back_to_lastpage);
    connect(m_scanPage, &ScanPage::signal_scanDone_to_historyPage, this, &VLAVDialog::slot_switch_to_historypage);
    connect(m_settingPage, &SettingPage::signal_password_set, this, &VLAVDialog::slot_lockpushButton_toggled);
    // Handing over a function lets the setting page wait for the prompt's answer without knowing
    // the window.
    m_settingPage->setPasswordCheck([this] { return askPassword(); });

    connect(m_statusPage, &StatusPage::signal_lastscanButton_available, this,
            &VLAVDialog::slot_lastscanButton_available);
    // The status page's requests arrive as if the user triggered the action itself.
    connect(m_statusPage, &StatusPage::signal_page_switch_to_monitor, m_ui->actionMonitor, &QAction::triggered);
    // Forwarding to the action's signal makes the action the sender, which slot_changePage relies
    // on to find the page. The signal's bool arrives there as `in`, and a repeated scan needs it
    // to be true.
    connect(m_statusPage, &StatusPage::signal_page_switch_to_lastscan, m_ui->actionRepeatScan, &QAction::triggered);
    connect(m_statusPage, &StatusPage::signal_page_switch_to_update, m_ui->actionUpdate, &QAction::triggered);
    connect(m_statusPage, &StatusPage::signal_scanpage_start_lastscan_now, m_scanPage,
            &ScanPage::slot_start_lastscan_now);
    connect(m_statusPage, &StatusPage::signal_updatepage_start_update_now, m_updatePage,
            &UpdatePage::slot_SignatureUpdatePushButton_clicked);

    // One worker signal serves the window and five pages. Queued calls to the same thread keep the
    // order of connection, so the window's slot runs after the update, monitor, status and setting
    // pages have taken the change and before the task page.
    MessageWorker* worker = m_worker.get();
    connect(worker, &MessageWorker::signal_configuration_received, m_updatePage, &UpdatePage::slot_config_received);
    connect(worker, &MessageWorker::signal_configuration_received, m_monitorPage, &MonitorPage::slot_config_received);
    connect(worker, &MessageWorker::signal_configuration_received, m_statusPage, &StatusPage::slot_config_received);
    connect(worker, &MessageWorker::signal_configuration_received, m_settingPage, &SettingPage::slot_config_received);
    connect(worker, &MessageWorker::signal_configuration_received, this, &VLAVDialog::slot_config_received);
    connect(worker, &MessageWorker::signal_configuration_received, m_taskPage, &TaskPage::slot_task_received);

    connect(m_statusPage, &StatusPage::monitorpage_monitorcomboBox_changed, m_monitorPage,
            &MonitorPage::slot_monitorcomboBox_changed);
    connect(m_uiOptionPage, &UIOptionPage::signal_notifytimeout_changed, this,
            &VLAVDialog::slot_notifytimeout_changed);
    connect(m_uiOptionPage, &UIOptionPage::signal_fontsize_changed, this, &VLAVDialog::slot_fontsize_changed);
    connect(m_uiOptionPage, &UIOptionPage::signal_font_changed, this, &VLAVDialog::slot_font_changed);
    connect(m_settingPage, &SettingPage::signal_setting_changed, worker, &MessageWorker::slot_setting_changed);
    connect(m_monitorPage, &MonitorPage::signalSettingChanged, worker, &MessageWorker::slot_setting_changed);
    // Emitted while the reader's thread runs; queuing moves the slot, which changes pages and
    // widgets, into the GUI thread.
    connect(&m_reader, &NotifierMessageReader::signal_ReceiveReport, this, &VLAVDialog::slot_ReportNotificationClicked,
            Qt::QueuedConnection);
    connect(this, &VLAVDialog::signal_quarantine_show_notify, m_quarantinePage,
            &QuarantinePage::slot_quarantine_show_notify);
    connect(this, &VLAVDialog::signal_history_show_notify, m_historyPage, &HistoryPage::slot_history_show_notify);
}

bool VLAVDialog::IsIdle() { return !m_scanPage->IsScanning(); }

// Wider than the opposite of IsIdle: a signature-update request being sent also counts, although
// no scan runs.
bool VLAVDialog::busy() { return m_scanPage->IsScanning() || m_updatePage->sigUpdateInProgress; }

void VLAVDialog::setToolBarActionsVisible(std::initializer_list<QAction*> actions, bool visible)
{
    for (QAction* action : actions)
        action->setVisible(visible);
}

// Must be reached through a signal, since the target page is taken from sender(). Other code calls
// change_page_to with the action instead.
void VLAVDialog::slot_changePage(bool in)
{
    qWarning() << "VLAVDialog::slot_changePage";
    for (QAction* action : m_actionGroup->actions())
        action->setChecked(false);
    QObject* from = sender();
    // Each change made here passes false, and change_page_to passes true again only for the task
    // page, so this call has to come first.
    m_worker->UpdateJobList(false);
    if (from == m_ui->actionRepeatScan) {
        qWarning() << "VLAVDialog::slot_changePage actionRepeatScan";
        if (!in) {
            qWarning() << "boolean is false, do nothing.";
            return;
        }
    }
    // Recorded before the switch, for slot_back_to_lastpage. Changes from start arguments or the
    // tray call change_page_to directly and leave this value as it was.
    m_lastPage = m_ui->stackedWidget->currentWidget();
    change_page_to(from);
}

// An action that matches no branch leaves the current page in place, but the view still scrolls to
// its top and the finished window is shown.
void VLAVDialog::change_page_to(QObject* action)
{
    if (action != m_ui->actionRepeatScan && !m_scanPage->IsScanning())
        m_scanPage->slot_cancel_lastscan_now();
    QStackedWidget* stack = m_ui->stackedWidget;
    if (action == m_ui->actionRepeatScan) {
        m_ui->actionScan->setChecked(true);
        if (m_scanPage->IsScanning()) {
            m_updatePage->setEnabled(false);
            m_scanPage->StartScan();
        } else {
            m_scanPage->StartLastScan();
        }
        stack->setCurrentWidget(m_scanPage);
    } else if (action == m_ui->actionScan) {
        stack->setCurrentWidget(m_scanPage);
        // Scanning and signature updates lock each other out: this page is disabled while an
        // update request is in progress, and the update page is disabled while a scan runs. The
        // monitor and status pages are disabled in either case.
        m_scanPage->setEnabled(!m_updatePage->sigUpdateInProgress);
        m_ui->actionScan->setChecked(true);
    } else if (action == m_ui->actionMonitor) {
        stack->setCurrentWidget(m_monitorPage);
        // The controls are reloaded on each visit, before the page is enabled or locked, so edits
        // made elsewhere show up.
        m_monitorPage->read_config();
        m_monitorPage->setEnabled(!busy());
        m_ui->actionMonitor->setChecked(true);
    } else if (action == m_ui->actionUpdate) {
        stack->setCurrentWidget(m_updatePage);
        m_updatePage->slot_page_activated();
        m_updatePage->setEnabled(!m_scanPage->IsScanning());
        m_ui->actionUpdate->setChecked(true);
    } else if (action == m_ui->actionTask) {
        stack->setCurrentWidget(m_taskPage);
        m_worker->UpdateJobList(true);
        m_ui->actionTask->setChecked(true);
    } else if (action == m_ui->actionHistory) {
        stack->setCurrentWidget(m_historyPage);
        m_historyPage->slot_refreshpushButton_clicked();
        m_ui->actionHistory->setChecked(true);
    } else if (action == m_ui->actionQuarantine) {
        m_ui->actionQuarantine->setChecked(true);
        stack->setCurrentWidget(m_quarantinePage);
    } else if (action == m_ui->actionStatus) {
        stack->setCurrentWidget(m_statusPage);
        m_statusPage->setEnabled(!busy());
        m_ui->actionStatus->setChecked(true);
    } else if (action == m_ui->actionSetting) {
        stack->setCurrentWidget(m_settingPage);
        m_ui->actionSetting->setChecked(true);
    } else if (action == m_ui->actionUIOption) {
        stack->setCurrentWidget(m_uiOptionPage);
        m_ui->actionUIOption->setChecked(true);
    }
    // A page shown starts at its top, also where the screen makes the pages scroll.
    m_pageArea->verticalScrollBar()->setValue(0);
    m_pageArea->horizontalScrollBar()->setValue(0);
    // The window is first shown by whoever starts it (start(), show()). Shown while it is
    // being made, it was mapped, unmapped again by start()'s change of its window flags
    // and mapped once more: a window manager on a busy machine may handle that unmapping
    // after the second mapping, take it for the window withdrawing itself and leave it
    // unmapped, so the window never appeared.
    if (m_made)
        showNormal();
    qDebug().noquote() << QStringLiteral("VLAVDialog::change_page_to ") +
                              QLatin1String(stack->currentWidget()->metaObject()->className());
}

// Arguments must match exactly, and the first match in this order wins: with both --ScanPage and
// --UpdatePageAndStart the scan page opens and no update starts. Without a known argument the
// current page stays and the window is only brought to the front.
void VLAVDialog::showDialog(QStringList inArguments)
{
    if (inArguments.contains(QStringLiteral("--ScanPage"))) {
        change_page_to(m_ui->actionScan);
    } else if (inArguments.contains(QStringLiteral("--QuarantinePage"))) {
        change_page_to(m_ui->actionQuarantine);
    } else if (inArguments.contains(QStringLiteral("--UpdatePageAndStart"))) {
        change_page_to(m_ui->actionUpdate);
        m_updatePage->slot_SignatureUpdatePushButton_clicked();
    }
    showNormal();
    raise();
    // Replaces the whole window state, so a minimised or maximised flag is cleared too.
    setWindowState(Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// Takes two kinds of message: "report=" followed by a serialised report, or a bare page name,
// which is a start argument without its leading dashes. Other messages are ignored.
void VLAVDialog::slot_ReportNotificationClicked(QString inMessage)
{
    qWarning().noquote() << "AppView::slot_ReportNotificationClicked " + inMessage;
    static const QString ReportPrefix = QStringLiteral("report=");
    if (inMessage.startsWith(ReportPrefix)) {
        VELTRA::MapSetting report(VELTRA::ReportKeys);
        // A report that cannot be parsed is dropped without changing the page. A missing state
        // reads as 0, and only 6 and 7 lead to the quarantine page.
        if (!report.fromString(inMessage.mid(ReportPrefix.size()).toStdString()))
            return;
        const unsigned state = report.getEnum(VELTRA::ReportKeys.at(VELTRA::ReportKeyState), 0);
        // Read as the report carries it; the quarantine page finds the file itself.
        (void)report.getString(VELTRA::ReportKeys.at(VELTRA::ReportKeyQuarantineFile), "");
        if (state == MovedToQuarantine || state == DisinfectedAndMovedToQuarantine)
            change_page_to(m_ui->actionQuarantine);
        return;
    }
    if (inMessage == QLatin1String("ScanPage")) {
        change_page_to(m_ui->actionScan);
    } else if (inMessage == QLatin1String("QuarantinePage")) {
        change_page_to(m_ui->actionQuarantine);
    } else if (inMessage == QLatin1String("UpdatePageAndStart")) {
        change_page_to(m_ui->actionUpdate);
        m_updatePage->slot_SignatureUpdatePushButton_clicked();
    }
}

void VLAVDialog::slot_VELTRApushButton_clicked()
{
    qDebug() << "VLAVDialog::slot_VELTRApushButton_clicked()";
    m_reader.SendShowTrayMenuRequest();
    // The counter is compared before it is raised: clicks one to six compare 0 to 5, and the
    // seventh compares 6 and shows the buttons. The tray menu is requested on each click,
    // including these.
    if (m_logoClicks++ >= ShowAllClicks) {
        m_showAll = true;
        setToolBarActionsVisible({m_ui->actionHistory, m_ui->actionTask, m_ui->actionUIOption, m_ui->actionSetting,
                                  m_ui->actionMonitor, m_ui->actionScan, m_ui->actionUpdate, m_ui->actionQuarantine},
                                 true);
    }
}

// Called for the start and the end of a scan: the update page is locked while one runs, and from
// the first call on the scan can be repeated from the tool bar.
void VLAVDialog::slot_scanButton_clicked(bool running)
{
    qWarning().noquote() << "VLAVDialog::slot_scanButton_clicked " + QString(running ? "true" : "false");
    m_updatePage->setEnabled(!running);
    m_ui->actionRepeatScan->setVisible(true);
    m_ui->actionRepeatScan->setEnabled(true);
}

void VLAVDialog::slot_lastscanButton_available(bool)
{
    m_ui->actionRepeatScan->setVisible(true);
    m_ui->actionRepeatScan->setEnabled(true);
}

// Sets the stack directly, so none of change_page_to's side effects occur, such as starting a scan
// or showing the window. The page heights are still adjusted, through the stack's currentChanged
// signal.
void VLAVDialog::slot_back_to_lastpage()
{
    m_ui->actionScan->setChecked(false);
    m_ui->actionStatus->setChecked(true);
    m_ui->stackedWidget->setCurrentWidget(m_lastPage);
}

void VLAVDialog::slot_switch_to_historypage(QString jobId)
{
    // The list is refreshed before the report is requested, so that the scan that has just
    // finished can be found in it by its job id.
    m_historyPage->slot_refreshlistpushButton_clicked();
    m_ui->actionScan->setChecked(false);
    m_ui->actionHistory->setChecked(true);
    m_ui->stackedWidget->setCurrentWidget(m_historyPage);
    m_historyPage->slot_displayReport(jobId);
}

void VLAVDialog::slot_notifytimeout_changed(int milliseconds) { m_notifyTimeoutMs = milliseconds; }
