// The tray's dialogs and menu drawn on a real X display the way a user sees them, with
// the tray's pictures and texts; a picture of each is saved to the test output folder.
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "vlclientui-notifier/AboutDialog.h"
#include "vlclientui-notifier/ChangeHQSDialog.h"
#include "vlclientui-notifier/DisableMonitorDialog.h"
#include "vlclientui-notifier/NotifierResources.h"
#include "vlclientui-notifier/QVLMacSystemTrayIcon.h"
#include "vlclientui-notifier/SystemTrayIcon.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class DialogsOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X display (xvfb-run-test.sh)";
        InitNotifierResources();
        config->BusinessClientProbe([] { return true; });
        config->VersionAVC("15.5.1553");
        config->HQSAddress("hqs.example.com");
        config->HQSPort(8443);
        config->HQSConnectStatus(VELTRA::ConfigSetting::STATUS_YES);
        config->IsVlavclientdRunning(VELTRA::ConfigSetting::STATUS_YES);
        config->IsVlb2bclientdRunning(VELTRA::ConfigSetting::STATUS_YES);
        config->IsScanServerRunning(VELTRA::ConfigSetting::STATUS_YES);
    }
    // Shows the widget, waits until it is drawn and saves its picture.
    void Picture(QWidget& widget, const QString& tag)
    {
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        QTest::qWait(50);
        const QString path = VeltraQtTesting::SaveScreenshot(&widget, tag);
        EXPECT_TRUE(QFileInfo(path).size() > 0) << path.toStdString();
    }
    // True when the label shows a picture (not only background).
    static bool ShowsPicture(QLabel* label)
    {
        return label && !label->pixmap().isNull() && label->pixmap().width() > 0;
    }

    VeltraTesting::TempRoot root;
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
};

TEST_F(DialogsOnScreen, DisableMonitorDialog)
{
    DisableMonitorDialog dialog;
    Picture(dialog, "disable-monitor");
    EXPECT_TRUE(ShowsPicture(dialog.findChild<QLabel*>("label")));
    EXPECT_EQ(dialog.findChild<QLabel*>("label_2")->text(), "Veltra Security Client");
}

TEST_F(DialogsOnScreen, ChangeHQSDialog)
{
    ChangeHQSDialog dialog(config, nullptr, ChangeHQSDialog::Options{root("/none"), true});
    Picture(dialog, "change-hqs");
    EXPECT_TRUE(ShowsPicture(dialog.findChild<QLabel*>("veltralabel")));
    ChangeHQSDialog refused(config, nullptr, ChangeHQSDialog::Options{root("/none"), false});
    Picture(refused, "change-hqs-not-administrator");
}

TEST_F(DialogsOnScreen, AboutDialog)
{
    AboutDialog dialog(config, nullptr, root("/none"));
    Picture(dialog, "about");
    EXPECT_TRUE(ShowsPicture(dialog.findChild<QLabel*>("label_2")));
    EXPECT_EQ(dialog.findChild<QLabel*>("avclientdStatusIndicator")->text(), "Running");
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isVisible() && button->objectName() != "versionlabel") {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
    }
}

TEST_F(DialogsOnScreen, TrayMenuOfAManagedMachine)
{
    QVLMacSystemTrayIcon::UseCentre(std::make_unique<StandInNotificationCentre>());
    config->SOAModuleLoaded(true);
    config->UserScanAllowed(true);
    config->UserQuarantineAllowed(true);
    config->UserUpdateAllowed(true);
    config->MonitorStatus(VELTRA::SOA_STATUS_ON);
    SystemTrayIcon tray(config);
    tray.ConfigurationChanged();
    tray.DisplayProgramUpdateNotification(0);
    tray.DisplayTrayMenu();
    Picture(*tray.TrayMenu(), "menu");
    tray.TrayMenu()->hide();
}

} // namespace
