// The status page over value objects the test fills as the message worker would, and a
// report index the test answers: the lights, the verdict, the monitor choice and the
// quick actions, on the offscreen platform.
#include "vlavclientqt/StatusPage.h"

#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <optional>

using VELTRA::SqliteReportIndex::ScanReportIndex;

namespace {

// These repeat the numbers StatusPage.cpp keeps in its unnamed namespace, so a change there must
// be made here too.
constexpr int Running = 3;
// The page compares only with the running value, so anything other than 3 serves as stopped.
constexpr int Stopped = 0;
constexpr int UpdateDone = 2;
// Likewise, any update status other than 2 turns the update light red.
constexpr int UpdateFailed = 3;

// Builds a real page on real setting objects and replaces only its two outside sources. A test
// changes the fixture's values, calls refresh() and then reads the widgets by their object names.
class StatusPageTest : public ::testing::Test {
protected:
    StatusPageTest()
    {
        StatusPageSources sources;
        // Reads lastScan when the page asks, not when the page is built, so a test can set or
        // reset it between two refreshes. An empty optional becomes an empty list, the case of no
        // job yet.
        sources.lastScan = [this] {
            std::vector<ScanReportIndex> rows;
            if (lastScan)
                rows.push_back(*lastScan);
            return rows;
        };
        sources.fullDiskAccess = [this] {
            // Counted so a test can tell which clicks ask for access.
            ++accessChecks;
            return accessAllowed;
        };
        // Both sources are set, so WithDefaults() adds nothing and neither the report database nor
        // the system's access check is used. There is no parent, so the unique_ptr is the sole
        // owner.
        page = std::make_unique<StatusPage>(config, updateSetting, updateStatus, nullptr, sources);
        page->resize(700, 700);
    }

    // A wrong name is recorded as a failure together with the name, but null is still returned.
    // The callers use the result without a check, so the name must exist in the form.
    template <typename T>
    T* child(const char* name)
    {
        T* widget = page->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString light(const char* label) { return child<QLabel>(label)->property("light").toString(); }
    QComboBox* combo() { return child<QComboBox>("monitorcomboBox"); }
    QString verdictText() { return child<QLabel>("totalstatustxtlabel")->text(); }
    // The kind of change is arbitrary, since the slot ignores it.
    void refresh() { page->slot_config_received(MessageWorker::SettingChangedConfig); }

    // Monitor running, update done, a clean scan today: everything green.
    void allGood()
    {
        // Only the values are filled here; the widgets follow at the next refresh(). The stored
        // disable type and the permissions are left as they are, so tests that depend on them set
        // them afterwards.
        config->SOAModuleLoaded(true);
        config->MonitorStatus(static_cast<VELTRA::ScanOnAccessStatus>(Running));
        updateStatus->StatusUpdateDB(UpdateDone);
        updateStatus->LastUpdateDB(QDateTime::currentDateTime().toString(Qt::ISODate).toStdString());
        lastScan = ScanReportIndex{};
        lastScan->StartDate = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
    }

    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    std::shared_ptr<VELTRA::UpdateSetting> updateSetting = std::make_shared<VELTRA::UpdateSetting>();
    std::shared_ptr<VELTRA::UpdateStatusSetting> updateStatus = std::make_shared<VELTRA::UpdateStatusSetting>();
    std::optional<ScanReportIndex> lastScan;
    bool accessAllowed = true;
    int accessChecks = 0;
    // Declared last and so destroyed first: its sources capture the fixture and read the members
    // above.
    std::unique_ptr<StatusPage> page;
};

// No refresh() here: the lights come from the constructor and the texts from the form.
TEST_F(StatusPageTest, StartsAtRiskUntilTheFirstAnswer)
{
    EXPECT_EQ(light("totalstatuslabel"), "red");
    EXPECT_EQ(verdictText(), "Your computer is at risk");
    EXPECT_EQ(child<QLabel>("latestscanlabel")->text(), "Not yet done.");
    // Entry 0 for enabled, 1 and 2 for the two open-ended choices, and the seven timed entries 3
    // to 9 make ten.
    EXPECT_EQ(combo()->count(), 10);
    EXPECT_EQ(combo()->currentIndex(), 0);
}

TEST_F(StatusPageTest, EverythingGoodIsGreen)
{
    allGood();
    refresh();
    EXPECT_EQ(light("totalstatuslabel"), "green");
    EXPECT_EQ(verdictText(), "Your computer is being protected");
    EXPECT_EQ(light("monitorstatuslabel"), "green");
    EXPECT_EQ(light("updatestatuslabel"), "green");
    EXPECT_EQ(light("scanstatuslabel"), "green");
    // Only the start and the end of the line are compared, because the time between them changes
    // from run to run.
    EXPECT_TRUE(child<QLabel>("latestscanlabel")->text().startsWith("Today "));
    EXPECT_TRUE(child<QLabel>("latestscanlabel")->text().endsWith(" -- No virus found."));
    EXPECT_TRUE(child<QLabel>("latestupdatelabel")->text().startsWith("Today "));
    VeltraQtTesting::SaveScreenshot(page.get(), "green");
}

// One row of the monitor test: the status, disable type and minutes the daemon reports, then the
// entry and the two lights expected after a refresh.
struct MonitorCase {
    const char* name;
    int status;
    VELTRA::DisableTypeEnum type;
    unsigned minutes;
    int index; // -1: the entry stays where it was
    const char* light;
    const char* verdict;
};

// Update and scan are good in each case, so the monitor row alone decides the verdict. The first
// case stores a 30-minute disable to show that a running monitor overrides it.
TEST_F(StatusPageTest, MonitorRowFollowsTheDaemonsStatusAndTheUsersDisableChoice)
{
    const MonitorCase cases[] = {
        {"running, a stored timed disable", Running, VELTRA::DISABLE_FOR_MINUTES, 30, 0, "green", "green"},
        {"off", Stopped, VELTRA::DISABLE_UNTIL_ENABLED, 0, 1, "red", "red"},
        {"off until restart", Stopped, VELTRA::DISABLE_UNTIL_RESTART, 0, 2, "orange", "orange"},
        {"off for 5 minutes", Stopped, VELTRA::DISABLE_FOR_MINUTES, 5, 3, "orange", "orange"},
        {"off for 4 hours", Stopped, VELTRA::DISABLE_FOR_MINUTES, 240, 9, "orange", "orange"},
        {"off for 45 minutes", Stopped, VELTRA::DISABLE_FOR_MINUTES, 45, -1, "orange", "orange"},
    };
    for (const auto& c : cases) {
        allGood();
        // Entry 7, the one for 60 minutes, is expected by none of the cases. A case that should
        // move the entry cannot pass by accident, and the 45-minute case proves that it stays put.
        combo()->setCurrentIndex(7);
        config->MonitorStatus(static_cast<VELTRA::ScanOnAccessStatus>(c.status));
        config->MonitorDisableType(c.type);
        config->MonitorDisableMinute(c.minutes);
        QSignalSpy running(page.get(), &StatusPage::signal_monitor_status_changed);
        refresh();
        EXPECT_EQ(combo()->currentIndex(), c.index < 0 ? 7 : c.index) << c.name;
        EXPECT_EQ(light("monitorstatuslabel"), c.light) << c.name;
        EXPECT_EQ(light("totalstatuslabel"), c.verdict) << c.name;
        // Has to be an ASSERT, since the next line reads the first recorded signal.
        ASSERT_EQ(running.count(), 1) << c.name;
        EXPECT_EQ(running.at(0).at(0).toBool(), c.status == Running) << c.name;
        // What the daemon reports as running is shown as "Enabled": the stored disable goes.
        if (c.status == Running) {
            EXPECT_EQ(config->MonitorDisableType(), VELTRA::DISABLE_UNTIL_ENABLED) << c.name;
        }
    }
}

TEST_F(StatusPageTest, WithoutTheOnAccessModuleTheMonitorRowIsHiddenAndCountsForNothing)
{
    allGood();
    config->SOAModuleLoaded(false);
    // A stopped monitor would spoil the green verdict if the hidden row were still evaluated with
    // a disable choice.
    config->MonitorStatus(static_cast<VELTRA::ScanOnAccessStatus>(Stopped));
    // isVisible() is false for each child of a window that is not shown, so without this the two
    // checks below would pass even if the row were not hidden.
    page->show();
    refresh();
    EXPECT_FALSE(combo()->isVisible());
    EXPECT_FALSE(child<QLabel>("monitorstatuslabel")->isVisible());
    EXPECT_EQ(light("totalstatuslabel"), "green");
}

// First the monitor runs, so its state 0 is worsened to 2 and the verdict is red. Then it is off
// until restart, so its state 1 is kept although the update is still failed.
TEST_F(StatusPageTest, AFailedUpdateMakesAProtectedComputerRedButKeepsOrange)
{
    allGood();
    updateStatus->StatusUpdateDB(UpdateFailed);
    // Not empty, so it gets as far as the date parser and is rejected there; the row then shows
    // the same text as for no date.
    updateStatus->LastUpdateDB("not a date");
    refresh();
    EXPECT_EQ(light("updatestatuslabel"), "red");
    EXPECT_EQ(child<QLabel>("latestupdatelabel")->text(), "Not yet done.");
    EXPECT_EQ(light("totalstatuslabel"), "red");

    config->MonitorStatus(static_cast<VELTRA::ScanOnAccessStatus>(Stopped));
    config->MonitorDisableType(VELTRA::DISABLE_UNTIL_RESTART);
    refresh();
    EXPECT_EQ(light("totalstatuslabel"), "orange");
    // Orange and red share this sentence, so only the light tells the two verdicts apart.
    EXPECT_EQ(verdictText(), "Your computer is at risk");
}

TEST_F(StatusPageTest, ScanRowShowsTheNewestJobsFindings)
{
    allGood();
    // Two different counts, so the text check below would notice if they were swapped.
    lastScan->VirusCount = 1;
    lastScan->SuspiousCount = 2;
    // The same clock time one calendar day back, which makes the day count 1.
    lastScan->StartDate = QDateTime::currentDateTime().addDays(-1).toString(Qt::ISODate).toStdString();
    QSignalSpy available(page.get(), &StatusPage::signal_lastscanButton_available);
    refresh();
    const QString text = child<QLabel>("latestscanlabel")->text();
    EXPECT_TRUE(text.startsWith("Yesterday ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" -- Suspicious discovery 2, virus 1")) << text.toStdString();
    EXPECT_EQ(light("scanstatuslabel"), "red");
    EXPECT_EQ(light("totalstatuslabel"), "red");
    EXPECT_EQ(available.count(), 1);

    // The earlier findings must leave no trace: the text returns to the one for no job, while the
    // light stays red for the new reason.
    lastScan.reset();
    refresh();
    EXPECT_EQ(child<QLabel>("latestscanlabel")->text(), "Not yet done.");
    EXPECT_EQ(light("scanstatuslabel"), "red");
    EXPECT_EQ(light("totalstatuslabel"), "red");
    VeltraQtTesting::SaveScreenshot(page.get(), "red");
}

// At the width the main window gives its pages, the verdict and the last scan's line each
// take the row's width and stay on one line, as long as they fit in it.
TEST_F(StatusPageTest, TheVerdictAndTheScanLineStayOnOneLineWhereTheRowHasRoom)
{
    // Findings give the longer of the two result texts and so the harder case for a single line.
    lastScan = ScanReportIndex{};
    lastScan->VirusCount = 2;
    lastScan->StartDate = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
    page->resize(700, 700);
    // The labels get their real sizes only once the page is shown and the pending layout events
    // have run, hence processEvents() below.
    page->show();
    refresh();
    QApplication::processEvents();
    for (const char* name : {"totalstatustxtlabel", "latestscanlabel"}) {
        auto* label = child<QLabel>(name);
        // Checks the premise first: if the text were wider than its label, a wrapped line would
        // say nothing about the layout.
        ASSERT_LT(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << name;
        // A label that wraps needs at least two line spacings, so a smaller height means one line.
        EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing())
            << name << " \"" << label->text().toStdString() << "\" wraps at " << label->width() << " pixels";
    }
    VeltraQtTesting::SaveScreenshot(page.get(), "one-line");
}

TEST_F(StatusPageTest, OlderDatesAreWrittenWhole)
{
    // Built in local time, so the conversion inside the function leaves it unchanged and the
    // expected text can be made from the same value.
    const QDateTime old(QDate(2020, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(StatusPage::ConvertIntoDummyFormat(old), QLocale().toString(old, QLocale::LongFormat));
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(StatusPage::ConvertIntoDummyFormat(now), "Today " + QLocale().toString(now.time(), QLocale::LongFormat));
}

TEST_F(StatusPageTest, QuickActionsAskTheWindowForTheirPages)
{
    // click() does nothing on a disabled button, so the page needs a refreshed state with the
    // module loaded before the buttons are tried.
    allGood();
    refresh();
    QSignalSpy monitor(page.get(), &StatusPage::signal_page_switch_to_monitor);
    QSignalSpy lastscan(page.get(), &StatusPage::signal_page_switch_to_lastscan);
    QSignalSpy update(page.get(), &StatusPage::signal_page_switch_to_update);
    QSignalSpy scanNow(page.get(), &StatusPage::signal_scanpage_start_lastscan_now);
    QSignalSpy updateNow(page.get(), &StatusPage::signal_updatepage_start_update_now);

    child<QToolButton>("monitortoolButton")->click();
    child<QPushButton>("latestupdatetitelpushButton")->click();
    child<QPushButton>("rsnpushButton")->click();
    child<QPushButton>("unpushButton")->click();
    EXPECT_EQ(monitor.count(), 1);
    // This one comes from the scan-now button, which switches the page and then asks for the
    // start.
    EXPECT_EQ(lastscan.count(), 1);
    // One from the title button and one from the update-now button, which also switches the page.
    EXPECT_EQ(update.count(), 2);
    EXPECT_EQ(scanNow.count(), 1);
    EXPECT_EQ(updateNow.count(), 1);

    // The latest-scan buttons go on only with Full Disk Access.
    child<QToolButton>("latestscantoolButton")->click();
    EXPECT_EQ(lastscan.count(), 2);
    accessAllowed = false;
    child<QPushButton>("latestscantitelpushButton")->click();
    // Still 2: the refused access kept the page where it was.
    EXPECT_EQ(lastscan.count(), 2);
    // One check for each of the two clicks on the latest-scan buttons, the refused one included.
    EXPECT_EQ(accessChecks, 2);

    // Without the on-access module the monitor buttons do nothing.
    config->SOAModuleLoaded(false);
    // No refresh() after unloading, so the button is still enabled and it is the slot itself that
    // must hold the signal back.
    child<QPushButton>("monitortitelpushButton")->click();
    EXPECT_EQ(monitor.count(), 1);
}

TEST_F(StatusPageTest, AMonitorChoiceGoesToTheMonitorPageAndTheWheelChangesNothing)
{
    allGood();
    refresh();
    page->show();
    QSignalSpy chosen(page.get(), &StatusPage::monitorpage_monitorcomboBox_changed);
    // An angle of -120 is one notch downwards, which would move an unfiltered combo box from entry
    // 0 to entry 1.
    QWheelEvent wheel(QPointF(5, 5), combo()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent() delivers at once and passes through the event filters, so the result can be
    // checked on the next line.
    QApplication::sendEvent(combo(), &wheel);
    EXPECT_EQ(combo()->currentIndex(), 0);
    EXPECT_EQ(chosen.count(), 0);

    // Stands for the user's pick without opening the popup. The signal alone does not move the
    // entry; what is tested is that its index, 6, is passed on unchanged.
    emit combo()->activated(6);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 6);
}

// One row of the permission test: whether the machine is managed, the four permission flags, and
// which widgets should end up enabled.
struct PermissionCase {
    const char* name;
    bool managed;
    bool scan, update, monitor, change;
    bool scanEnabled, updateEnabled, comboEnabled;
};

TEST_F(StatusPageTest, ManagedPermissionsAndTheLockEnableTheQuickActions)
{
    // The first case turns off the scan, update and monitor flags on an unmanaged machine and
    // still expects all widgets enabled, since those flags count only on a managed one. The lock,
    // by contrast, disables the combo box in both kinds but leaves scans and updates alone.
    const PermissionCase cases[] = {
        {"not managed, everything forbidden", false, false, false, false, true, true, true, true},
        {"managed, everything allowed", true, true, true, true, true, true, true, true},
        {"managed, no scans", true, false, true, true, true, false, true, true},
        {"managed, no updates", true, true, false, true, true, true, false, true},
        {"managed, no monitor", true, true, true, false, true, true, true, false},
        {"managed, locked", true, true, true, true, false, true, true, false},
        // The lock keeps the choice from the daemon on every machine.
        {"not managed, locked", false, true, true, true, false, true, true, false},
    };
    for (const auto& c : cases) {
        allGood();
        const bool managed = c.managed;
        // The lambda holds its own copy of the flag, so it does not depend on the loop variable
        // after this round.
        config->BusinessClientProbe([managed] { return managed; });
        config->UserScanAllowed(c.scan);
        config->UserUpdateAllowed(c.update);
        config->UserMonitorOptionAllowed(c.monitor);
        config->UserChangeAllowed(c.change);
        // Both paths must give the same result. The lock path runs first, on widgets still in the
        // state of the previous case, so it has to enable as well as disable them.
        for (bool viaLock : {true, false}) {
            if (viaLock)
                page->slot_lock_changed_received();
            else
                refresh();
            for (const char* name : {"rsnpushButton", "latestscantitelpushButton"})
                EXPECT_EQ(child<QWidget>(name)->isEnabled(), c.scanEnabled) << c.name << " " << name;
            EXPECT_EQ(child<QWidget>("latestscantoolButton")->isEnabled(), c.scanEnabled) << c.name;
            for (const char* name : {"unpushButton", "latestupdatetitelpushButton", "latestupdatetoolButton"})
                EXPECT_EQ(child<QWidget>(name)->isEnabled(), c.updateEnabled) << c.name << " " << name;
            EXPECT_EQ(combo()->isEnabled(), c.comboEnabled) << c.name << (viaLock ? " lock" : " refresh");
        }
    }
}

} // namespace
