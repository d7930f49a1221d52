// The window as the program starts it, on the screen the test program runs on (with a
// window manager where the runner starts one): its frame, title bar and all, lies inside
// the screen's available area. Where the area holds the size the pages are made for, the
// window has that size; where it does not, the window is as large as the area allows and
// no larger than it may shrink, so that the lock and the logo below the pages stay in
// sight; a page whose own content needs more height than the window gives it scrolls, and
// only such a page.
#include "PagesFixture.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

namespace {

using namespace PagesTest;

class WindowOnScreen : public PagesEndToEnd {};

std::string Text(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

TEST_F(WindowOnScreen, TheWholeWindowLiesInTheScreensAvailableArea)
{
    make(std::string(), QSize());
    QScreen* screen = window->windowHandle()->screen();
    ASSERT_NE(screen, nullptr);
    // A window manager frames the window some time after it is shown.
    if (!qEnvironmentVariableIsEmpty("VELTRA_XVFB_WINDOW_MANAGER")) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry() != window->geometry(); }, WaitMs))
            << "the window manager put no frame round the window";
    }
    const QRect area = screen->availableGeometry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return area.contains(window->frameGeometry()); }, WaitMs))
        << "frame " << Text(window->frameGeometry()) << " outside the available area " << Text(area);
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    const QSize preferred = VLAVDialog::PreferredSize();
    auto* pages = child<QScrollArea>("pageScrollArea");
    if (preferred.width() + frame.width() <= area.width() && preferred.height() + frame.height() <= area.height()) {
        EXPECT_EQ(window->size(), preferred);
        EXPECT_EQ(window->minimumSize(), preferred);
        EXPECT_FALSE(pages->verticalScrollBar()->isVisible());
        EXPECT_FALSE(pages->horizontalScrollBar()->isVisible());
    } else {
        EXPECT_LE(window->minimumWidth(), area.width() - frame.width());
        EXPECT_LE(window->minimumHeight(), area.height() - frame.height());
        EXPECT_FALSE(pages->horizontalScrollBar()->isVisible());
        // The page shown starts at its top.
        EXPECT_EQ(pages->verticalScrollBar()->value(), 0) << "of " << pages->verticalScrollBar()->maximum();
    }
    // Every page gets the height it needs, scrolling where the window leaves it less, and
    // only there: a page that fits shows its buttons and the bottom of its tables.
    for (int i = 0; i <= VLAVDialog::ShowAllClicks; ++i)
        child<QPushButton>("VELTRApushButton")->click();
    for (const char* action : {"actionMonitor", "actionScan", "actionUpdate", "actionQuarantine", "actionHistory",
                               "actionTask", "actionSetting", "actionUIOption", "actionStatus"}) {
        open(action);
        QApplication::processEvents();
        QWidget* page = child<QStackedWidget>("stackedWidget")->currentWidget();
        const int needed = NeededHeight();
        EXPECT_GE(page->height(), needed) << action << ": the page is squeezed instead of scrolled";
        EXPECT_EQ(pages->verticalScrollBar()->isVisible(), needed > pages->viewport()->height())
            << action << " needs " << needed << " of " << pages->viewport()->height() << " pixels";
        EXPECT_FALSE(pages->horizontalScrollBar()->isVisible()) << action;
    }
    // The logo below the pages (the lock beside it shows only with a password).
    auto* logo = child<QWidget>("VELTRApushButton");
    const QRect shown(logo->mapToGlobal(QPoint(0, 0)), logo->size());
    EXPECT_TRUE(area.contains(shown)) << "the logo at " << Text(shown);
    QApplication::processEvents();
    QTest::qWait(50);
    Screenshot("window");
    // The whole screen, frame and all.
    const QString path = VeltraQtTesting::OutputFolder() + "/WindowOnScreen-screen.png";
    EXPECT_TRUE(screen->grabWindow(0).save(path)) << path.toStdString();
}

} // namespace
