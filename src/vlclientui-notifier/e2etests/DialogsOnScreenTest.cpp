// The tray's dialogs and menu drawn on a real X display the way a user sees them, with
// the tray's pictures and texts; a picture of each is saved to the test output folder.
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "testing/gui/ScreenChecks.h"
#include "vlclientui-notifier/AboutDialog.h"
#include "vlclientui-notifier/ChangeHQSDialog.h"
#include "vlclientui-notifier/DisableMonitorDialog.h"
#include "vlclientui-notifier/NotifierResources.h"
#include "vlclientui-notifier/QVLMacSystemTrayIcon.h"
#include "vlclientui-notifier/SystemTrayIcon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QDialogButtonBox>
#include <QMenu>
#include <QRadioButton>
#include <QTranslator>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// How long a window manager on a busy machine may take to map a window.
constexpr int ExposeMs = 20000;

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
    // The message box the dialog opened, once it is shown (none after 20 s).
    static QWidget* MessageBoxBeside(const QWidget& dialog)
    {
        QWidget* box = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w != &dialog && w->inherits("VELTRAMessageBox"))
                        box = w;
                return box != nullptr;
            },
            ExposeMs);
        if (!shown)
            return nullptr;
        QTest::qWait(50);
        return box;
    }
    // Shows the widget, waits until it is drawn and saves its picture.
    void Picture(QWidget& widget, const QString& tag)
    {
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, ExposeMs));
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

// What a managed machine's tray menu shows, entry by entry, each drawn in full.
TEST_F(DialogsOnScreen, TrayMenuOfAManagedMachine)
{
    QVLMacSystemTrayIcon::UseCentre(std::make_unique<StandInNotificationCentre>());
    config->SOAModuleLoaded(true);
    config->UserScanAllowed(true);
    config->UserQuarantineAllowed(true);
    config->UserUpdateAllowed(false);
    config->MonitorStatus(VELTRA::SOA_STATUS_ON);
    SystemTrayIcon tray(config);
    tray.ConfigurationChanged();
    tray.DisplayProgramUpdateNotification(0);
    tray.DisplayTrayMenu();
    QMenu* menu = tray.TrayMenu();
    Picture(*menu, "menu");

    struct Entry {
        QString text;
        bool enabled;
    };
    std::vector<Entry> shown;
    for (QAction* action : menu->actions())
        if (action->isVisible())
            shown.push_back({action->isSeparator() ? QStringLiteral("-") : action->text(), action->isEnabled()});
    const std::vector<Entry> expected{{"Open Veltra Zizadedud...", true}, {"Disable Monitor", true}, {"-", true},
                                      {"Scan", true},   {"Quarantine", true}, {"-", true},
                                      {"Signature Update", false}, // the user may not update: greyed out
                                      {"Software update available", true},
                                      {"-", true},      {"Help", true},       {"About", true}};
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i].text, expected[i].text) << i;
        EXPECT_EQ(shown[i].enabled, expected[i].enabled) << i;
    }
    // Every entry lies inside the menu and is tall and wide enough for its text.
    const QImage picture = menu->grab().toImage();
    for (QAction* action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        const QRect place = menu->actionGeometry(action);
        EXPECT_TRUE(menu->rect().contains(place)) << action->text().toStdString();
        EXPECT_GE(place.height(), menu->fontMetrics().height()) << action->text().toStdString();
        EXPECT_GE(place.width(), menu->fontMetrics().horizontalAdvance(action->text())) << action->text().toStdString();
        // Something is drawn in the entry's place (its text), not only the background.
        const QColor background = picture.pixelColor(place.right() - 1, place.center().y());
        int drawn = 0;
        for (int x = place.left(); x < place.right(); ++x)
            for (int y = place.top(); y <= place.bottom(); ++y)
                if (picture.pixelColor(x, y) != background)
                    ++drawn;
        EXPECT_GT(drawn, 20) << action->text().toStdString();
    }
    menu->hide();
}

// The About dialog shows the client's version before the daemon has reported one, the
// maker's logo (the teal badge, not the blue information sign), one period at the end of
// the company's name, and says so when the system information could not be saved.
TEST_F(DialogsOnScreen, AboutShowsVersionLogoAndAFailedSystemInfo)
{
    config->VersionAVC("");
    AboutDialog dialog(config, nullptr, root("/none"));
    Picture(dialog, "about-no-version");
    EXPECT_EQ(dialog.findChild<QPushButton*>("versionlabel")->text(), "15.5.1553");
    const QString legal = dialog.findChild<QLabel*>("copyrightLabel")->text();
    EXPECT_FALSE(legal.contains("..")) << legal.toStdString();
    EXPECT_TRUE(legal.contains("All rights reserved.")) << legal.toStdString();
    const QImage logo = dialog.findChild<QLabel*>("label_2")->pixmap().toImage();
    ASSERT_FALSE(logo.isNull());
    const QColor rim = logo.pixelColor(logo.width() / 2, logo.height() / 16);
    // Teal (green about as strong as blue), where the information sign is blue.
    EXPECT_LT(rim.blue() - rim.green(), 30) << rim.name().toStdString();
    EXPECT_LT(rim.red() + 60, rim.green()) << rim.name().toStdString();

    QString message;
    QObject::connect(&dialog, &AboutDialog::signal_systeminfo_shown, [&](const QString& m) { message = m; });
    dialog.findChild<QPushButton*>("systeminfoButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message.isEmpty(); }, 20000));
    EXPECT_EQ(message, "The system information could not be saved.");
    QWidget* box = MessageBoxBeside(dialog);
    ASSERT_NE(box, nullptr);
    VeltraQtTesting::SaveScreenshot(box, "about-system-info-failed");
}

// The tray's dialogs and menu in German, as a user whose language is German meets them:
// no text left in English, none wrapped where its row has room.
TEST_F(DialogsOnScreen, TheDialogsAndTheMenuInGerman)
{
    QTranslator tray, library;
    ASSERT_TRUE(tray.load(":/translations/de.qm"));
    ASSERT_TRUE(library.load(":/translations/VlQtCommon-de.qm"));
    QCoreApplication::installTranslator(&library);
    QCoreApplication::installTranslator(&tray);
    // Asked first, it learns every text the tray asks to have translated.
    VeltraQtTesting::RecordingTranslator recorder;
    QCoreApplication::installTranslator(&recorder);
    const auto readable = [&](QWidget& widget, const char* tag) {
        const QStringList faults = VeltraQtTesting::Untranslated(&widget, recorder.seen, {&tray, &library}) +
                                   VeltraQtTesting::NeedlesslyWrapped(&widget);
        EXPECT_TRUE(faults.isEmpty()) << tag << ": " << faults.join("; ").toStdString();
    };
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        AboutDialog about(config, nullptr, root("/none"));
        Picture(about, "de-about");
        readable(about, "de-about");
        EXPECT_EQ(about.findChild<QPushButton*>("systeminfoButton")->text(), "Systeminfo erstellen");
        QString message;
        QObject::connect(&about, &AboutDialog::signal_systeminfo_shown, [&](const QString& m) { message = m; });
        about.findChild<QPushButton*>("systeminfoButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !message.isEmpty(); }, 20000));
        EXPECT_EQ(message, "Die Systeminformationen konnten nicht gespeichert werden.");
        QWidget* box = MessageBoxBeside(about);
        ASSERT_NE(box, nullptr);
        VeltraQtTesting::SaveScreenshot(box, "de-about-system-info-failed");
        readable(*box, "de-about-system-info-failed");
        box->close();
        DisableMonitorDialog disable;
        Picture(disable, "de-disable-monitor");
        readable(disable, "de-disable-monitor");
        EXPECT_EQ(disable.findChild<QRadioButton*>("disable5minradioButton")->text(), "Für 5 Minuten deaktivieren");
        EXPECT_EQ(disable.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->text(),
                  "Abbrechen");
        ChangeHQSDialog hqs(config, nullptr, ChangeHQSDialog::Options{root("/none"), true});
        Picture(hqs, "de-change-hqs");
        readable(hqs, "de-change-hqs");
        ChangeHQSDialog refused(config, nullptr, ChangeHQSDialog::Options{root("/none"), false});
        Picture(refused, "de-change-hqs-not-administrator");
        readable(refused, "de-change-hqs-not-administrator");
        QVLMacSystemTrayIcon::UseCentre(std::make_unique<StandInNotificationCentre>());
        config->SOAModuleLoaded(true);
        config->MonitorStatus(VELTRA::SOA_STATUS_ON);
        config->UserScanAllowed(true);
        config->UserQuarantineAllowed(true);
        SystemTrayIcon icon(config);
        icon.ConfigurationChanged();
        icon.DisplayProgramUpdateNotification(0);
        icon.DisplayTrayMenu();
        Picture(*icon.TrayMenu(), "de-menu");
        readable(*icon.TrayMenu(), "de-menu");
        EXPECT_EQ(icon.findChild<QAction*>("scanAction")->text(), "Prüfen");
        EXPECT_EQ(icon.findChild<QAction*>("switchMonitorAction")->text(), "Wächter deaktivieren");
        icon.TrayMenu()->hide();
    }
    QLocale::setDefault(before);
    QCoreApplication::removeTranslator(&recorder);
    QCoreApplication::removeTranslator(&tray);
    QCoreApplication::removeTranslator(&library);
}

} // namespace
