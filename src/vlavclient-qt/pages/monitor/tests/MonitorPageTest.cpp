// The monitor page over a configuration the test fills as the message worker would: what
// a choice writes and asks the worker to send, what the daemon's answer shows, the lock,
// and the offer to open the Security preferences, on the offscreen platform.
#include "vlavclientqt/MonitorPage.h"

#include "qtcommon/VELTRAMessageBoxYesNo.h"
#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace {

// These mirror the two status values the page compares with. Stopped is neither of them, so it
// takes the page's disable-type branch and asks no question.
constexpr int Running = 3;
constexpr int Blocked = 1;
constexpr int Stopped = 0;

// An opener that records what it was asked to open.
class RecordingOpener : public ISystemOpener {
public:
    explicit RecordingOpener(bool has) : m_has(has) {}
    // Gives the same answer for whatever place is asked about, so one flag decides whether the
    // page sees a Security pane.
    bool Has(Place) const override { return m_has; }
    void Open(Place place) override { opened.push_back(place); }
    void OpenUrl(const std::string& url) override { urls.push_back(url); }
    std::vector<Place> opened;
    std::vector<std::string> urls;

private:
    bool m_has;
};

// The fixture keeps its own references to the configuration and the opener that the page uses. A
// test can therefore play the daemon by writing into config, and read back afterwards what the
// page wrote or opened.
class MonitorPageTest : public ::testing::Test {
protected:
    // Building the page is a separate step because its constructor already reads the
    // configuration: a test that needs a certain starting state, such as the lock, sets it before
    // calling this.
    void make(bool hasSecurityPane = false)
    {
        opener = std::make_shared<RecordingOpener>(hasSecurityPane);
        page = std::make_unique<MonitorPage>(config, profile, nullptr, opener);
    }
    QComboBox* combo() { return page->findChild<QComboBox*>("monitorcomboBox"); }
    // Reads the light's name from the label's dynamic property, so tests compare words instead of
    // pixels. A label without the property gives an empty string, which matches no expected light.
    QString light() { return page->findChild<QLabel*>("monitorstatuslabel")->property("light").toString(); }

    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    std::shared_ptr<VELTRA::ScanProfileSetting> profile = std::make_shared<VELTRA::ScanProfileSetting>("SOA");
    std::shared_ptr<RecordingOpener> opener;
    std::unique_ptr<MonitorPage> page;
};

struct ChoiceCase {
    int index;
    bool enabled;
    VELTRA::DisableTypeEnum type; // what the configuration holds afterwards
    unsigned minutes;
    const char* light;
};

TEST_F(MonitorPageTest, EachChoiceWritesItsValuesAndAsksForTheConfigurationToBeSent)
{
    const ChoiceCase cases[] = {
        {1, false, VELTRA::DISABLE_UNTIL_ENABLED, 77, "red"},
        {2, false, VELTRA::DISABLE_UNTIL_RESTART, 77, "orange"},
        {3, false, VELTRA::DISABLE_FOR_MINUTES, 5, "orange"},
        {6, false, VELTRA::DISABLE_FOR_MINUTES, 30, "orange"},
        {7, false, VELTRA::DISABLE_FOR_MINUTES, 60, "orange"},
        {9, false, VELTRA::DISABLE_FOR_MINUTES, 240, "orange"},
        // "Enabled" leaves the stored disable type as it was.
        {0, true, VELTRA::DISABLE_UNTIL_RESTART, 0, "green"},
    };
    make();
    // No daemon report has arrived yet, and until one does the constructor's red light stands.
    EXPECT_EQ(light(), "red");
    // The page's table of choices is matched to the form's entries by position alone, so the form
    // must offer exactly as many as the table has.
    EXPECT_EQ(combo()->count(), 10);
    config->MonitorDisableType(VELTRA::DISABLE_UNTIL_RESTART);
    for (const auto& c : cases) {
        // No choice writes 77, so finding it afterwards proves that the entry left the minutes
        // alone, as entries 1 and 2 must. Entry 3 replaces it with 5, and entry 0 with 0.
        config->MonitorDisableMinute(77);
        // The timed case before this one left DISABLE_FOR_MINUTES behind. Without setting the type
        // again, the check that switching on preserves it would have the wrong starting value.
        if (c.index == 0)
            config->MonitorDisableType(VELTRA::DISABLE_UNTIL_RESTART);
        QSignalSpy sent(page.get(), &MonitorPage::signalSettingChanged);
        // Emitting the signal by hand covers the connection made in the constructor as well as the
        // slot. It does not move the combo box itself, so the index checked next comes from the
        // slot.
        emit combo()->activated(c.index);
        EXPECT_EQ(combo()->currentIndex(), c.index);
        EXPECT_EQ(config->MonitorEnabled(), c.enabled) << c.index;
        EXPECT_EQ(config->MonitorDisableType(), c.type) << c.index;
        EXPECT_EQ(config->MonitorDisableMinute(), c.minutes) << c.index;
        EXPECT_EQ(light(), c.light) << c.index;
        ASSERT_EQ(sent.count(), 1) << c.index;
        EXPECT_EQ(sent.at(0).at(0).value<MessageWorker::SettingActionType>(), MessageWorker::SettingActionSendConfig);
    }
}

TEST_F(MonitorPageTest, AnUnknownEntryChangesNothing)
{
    make();
    QSignalSpy sent(page.get(), &MonitorPage::signalSettingChanged);
    // 10 is the first index past the table, 42 lies far outside, and -1 is what a combo box
    // reports for no selection. The slot must return before writing or emitting anything.
    for (int index : {10, 42, -1})
        page->slot_monitorcomboBox_changed(index);
    EXPECT_EQ(sent.count(), 0);
    EXPECT_TRUE(config->MonitorEnabled());
    EXPECT_EQ(combo()->currentIndex(), 0);
}

// One daemon report, as status, type and minutes put into the configuration, and the entry and
// light the page must derive from it.
struct AnswerCase {
    const char* name;
    int status;
    VELTRA::DisableTypeEnum type;
    unsigned minutes;
    int index; // -1: where it was
    const char* light;
};

TEST_F(MonitorPageTest, TheDaemonsAnswerIsShownWithoutSendingAnything)
{
    const AnswerCase cases[] = {
        {"running with a stored timed disable", Running, VELTRA::DISABLE_FOR_MINUTES, 30, 0, "green"},
        {"off", Stopped, VELTRA::DISABLE_UNTIL_ENABLED, 0, 1, "red"},
        {"until restart", Stopped, VELTRA::DISABLE_UNTIL_RESTART, 0, 2, "orange"},
        {"two hours", Stopped, VELTRA::DISABLE_FOR_MINUTES, 120, 8, "orange"},
        {"unknown minutes", Stopped, VELTRA::DISABLE_FOR_MINUTES, 45, -1, "orange"},
    };
    make();
    for (const auto& c : cases) {
        // Entry 5 is the expected result of no case, so each case that names an entry has to move
        // away from it, and the one with unknown minutes shows that it stayed. For example, 120
        // minutes is found at entry 8, while 45 matches nothing and keeps 5.
        combo()->setCurrentIndex(5);
        config->MonitorStatus(static_cast<VELTRA::ScanOnAccessStatus>(c.status));
        config->MonitorDisableType(c.type);
        config->MonitorDisableMinute(c.minutes);
        QSignalSpy sent(page.get(), &MonitorPage::signalSettingChanged);
        page->slot_config_received(MessageWorker::SettingChangedConfig);
        EXPECT_EQ(combo()->currentIndex(), c.index < 0 ? 5 : c.index) << c.name;
        EXPECT_EQ(light(), c.light) << c.name;
        EXPECT_EQ(sent.count(), 0) << c.name;
        // A running monitor makes the stored disable type meaningless, so the page resets it: the
        // first case goes in as a timed disable and must come out as DISABLE_UNTIL_ENABLED.
        if (c.status == Running) {
            EXPECT_EQ(config->MonitorDisableType(), VELTRA::DISABLE_UNTIL_ENABLED);
        }
    }
    // Other answers leave the monitor as shown.
    config->MonitorStatus(static_cast<VELTRA::ScanOnAccessStatus>(Running));
    // With the status at Running, handling either answer as a configuration report would jump to
    // entry 0. Staying at 4 shows that the monitor part ignored both.
    combo()->setCurrentIndex(4);
    page->slot_config_received(MessageWorker::SettingChangedSOAConfig);
    page->slot_config_received(MessageWorker::SettingChangedStatus);
    EXPECT_EQ(combo()->currentIndex(), 4);
}

TEST_F(MonitorPageTest, TheLockDisablesTheChoiceAndTheWheelNeverChangesIt)
{
    // Locked before the page exists, so this checks the constructor's own reading of the lock; the
    // slot is checked after unlocking.
    config->UserChangeAllowed(false);
    make();
    EXPECT_FALSE(combo()->isEnabled());
    config->UserChangeAllowed(true);
    page->slot_lock_changed_received();
    EXPECT_TRUE(combo()->isEnabled());

    page->show();
    QSignalSpy sent(page.get(), &MonitorPage::signalSettingChanged);
    // One notch downwards, which would normally select the next entry. The combo box is enabled by
    // now, so only the page's event filter keeps it at 0.
    QWheelEvent wheel(QPointF(5, 5), combo()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo(), &wheel);
    EXPECT_EQ(combo()->currentIndex(), 0);
    EXPECT_EQ(sent.count(), 0);
    VeltraQtTesting::SaveScreenshot(page.get(), "monitor");
}

// Answers the yes/no box that the page opens (modal) with `accept`; whether one came.
bool AnswerBox(bool accept, bool& seen)
{
    // The slot under test blocks inside the box's exec(), so the answer must be queued before the
    // slot is called. The zero timer then fires in the box's own event loop, where the box is the
    // active modal widget.
    QTimer::singleShot(0, [accept, &seen] {
        auto* box = qobject_cast<VELTRAMessageBoxYesNo*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = true;
        if (accept)
            box->accept();
        else
            box->reject();
    });
    return true;
}

TEST_F(MonitorPageTest, SwitchingOnWhileTheSystemBlocksTheMonitorOffersTheSecurityPane)
{
    make(true);
    config->MonitorStatus(static_cast<VELTRA::ScanOnAccessStatus>(Blocked));
    // Entry 0 is the one that triggers the question. Going through both answers in one test lets
    // the count after the loop show that only "yes" opened the pane.
    for (bool yes : {true, false}) {
        bool seen = false;
        AnswerBox(yes, seen);
        QSignalSpy sent(page.get(), &MonitorPage::signalSettingChanged);
        page->slot_monitorcomboBox_changed(0);
        EXPECT_TRUE(seen);
        // Either answer still sends the choice.
        EXPECT_EQ(sent.count(), 1);
    }
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], ISystemOpener::Place::SecurityPreferences);

    // Running: no question.
    config->MonitorStatus(static_cast<VELTRA::ScanOnAccessStatus>(Running));
    bool seen = false;
    AnswerBox(true, seen);
    page->slot_monitorcomboBox_changed(0);
    // With no box there is no nested event loop, so the queued answer is still pending. It has to
    // run here, while the local flag it refers to exists, and it finds no modal widget.
    QApplication::processEvents();
    EXPECT_FALSE(seen);
    EXPECT_EQ(opener->opened.size(), 1u);
}

TEST_F(MonitorPageTest, APlatformWithoutTheSecurityPaneAsksNothing)
{
    make(false);
    config->MonitorStatus(static_cast<VELTRA::ScanOnAccessStatus>(Blocked));
    bool seen = false;
    AnswerBox(true, seen);
    QSignalSpy sent(page.get(), &MonitorPage::signalSettingChanged);
    // The status alone would raise the question, as in the test before; here the opener's missing
    // pane stops it, and the choice is still sent.
    page->slot_monitorcomboBox_changed(0);
    QApplication::processEvents();
    EXPECT_FALSE(seen);
    EXPECT_EQ(sent.count(), 1);
    EXPECT_TRUE(opener->opened.empty());
}

// The exceptions of the on-access options open: the option tab grows to its open height,
// and the page, shorter than that, scrolls to it instead of cutting the two lists off under
// its bottom edge.
TEST_F(MonitorPageTest, OpenExceptionsMakeThePageScrollToTheirEnd)
{
    make();
    config->UserChangeAllowed(true);
    page->slot_lock_changed_received();
    // The fixed size matters: an open tab at least 600 high, with the status row above it, does
    // not fit into a page of 620, so the area has to scroll.
    page->resize(690, 620);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    auto* exceptions = page->findChild<QPushButton*>("excludepathpushButton");
    ASSERT_NE(exceptions, nullptr);
    // Closed, the tab stands at the top of its box, right under the status row.
    QWidget* box = page->findChild<QWidget*>("optionsgroupBox");
    auto* closedTab = page->findChild<QWidget*>("ScanOptionTabClass");
    ASSERT_NE(closedTab, nullptr);
    EXPECT_EQ(closedTab->mapTo(box, QPoint(0, 0)).y(), 0) << "an empty band above the options";
    exceptions->click();
    // The click raises the box's minimum height, but Qt passes layout changes on through posted
    // events, and one pass can post more. Several rounds let the new height reach the scroll area
    // before it is measured.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    auto* area = page->findChild<QScrollArea*>("scrollArea");
    QWidget* contents = area->widget();
    auto* tab = page->findChild<QWidget*>("ScanOptionTabClass");
    ASSERT_NE(tab, nullptr);
    EXPECT_GE(tab->height(), 600) << "the open exceptions' height";
    // The whole tab lies inside the scrolled contents, and the area scrolls to show it.
    const int tabBottom = tab->mapTo(contents, QPoint(0, tab->height())).y();
    EXPECT_LE(tabBottom, contents->height()) << "the lists are cut off under the page";
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QApplication::processEvents();
    // At the scroll bar's maximum, the tab's lower edge in viewport coordinates must not lie below
    // the visible part.
    EXPECT_LE(tab->mapTo(area->viewport(), QPoint(0, tab->height())).y(), area->viewport()->height());
    VeltraQtTesting::SaveScreenshot(page.get(), "exceptions-scrolled");
}

} // namespace
