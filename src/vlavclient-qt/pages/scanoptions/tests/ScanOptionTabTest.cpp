// The scan-option tabs offscreen: what a received profile shows, what the user's changes
// write and ask for, the permission to change settings, and the read-only display.
#include "vlavclientqt/ScanOptionDisplayTab.h"
#include "vlavclientqt/ScanOptionTab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QWheelEvent>

namespace {

using Action = MessageWorker::SettingActionType;

// Runs every TEST_P once for "SOA" and once for "SOD"; the parameter is the profile's name. SetUp
// grants the permission to change settings and shows the tab, because isVisible is false for the
// children of a window that is not shown.
class ScanOptionTabTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        config->UserChangeAllowed(true);
        tab.slot_lock_changed_received();
        tab.show();
    }
    // Returns the actions asked for since the last call and forgets them, so each check sees only
    // what its own step caused.
    std::vector<Action> Actions()
    {
        std::vector<Action> actions;
        for (const auto& args : spy)
            actions.push_back(args.at(0).value<Action>());
        spy.clear();
        return actions;
    }

    // Members are built in this order: the tab needs the config and the profile, and the spy needs
    // the tab. Signals from the tab's constructor would therefore go unrecorded.
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    std::shared_ptr<VELTRA::ScanProfileSetting> profile = std::make_shared<VELTRA::ScanProfileSetting>(GetParam());
    ScanOptionTab tab{config, profile, nullptr};
    QSignalSpy spy{&tab, &ScanOptionTab::signal_setting_changed};
};

TEST_P(ScanOptionTabTest, AReceivedProfileFillsTheControlsWithoutSending)
{
    profile->FileAction(static_cast<VELTRA::VirusHandlingEnum>(3));
    profile->FileTypes(static_cast<VELTRA::FileTypeEnum>(0));
    profile->MaxFileSize(700);
    profile->HeuristicEnabled(false);
    // Given out of order on purpose of the checks below: the set hands the paths back sorted, so
    // the label and the chooser both start with "/a".
    profile->ExcludePathList({"/b", "/a"});
    tab.slot_config_received();
    EXPECT_EQ(tab.fileactioncomboBox->currentIndex(), 3);
    EXPECT_EQ(tab.filetypecomboBox->currentIndex(), 0);
    EXPECT_TRUE(tab.fileSizeLimitCheckBox->isChecked());
    EXPECT_EQ(tab.fileSizeLineEdit->text(), "700");
    EXPECT_FALSE(tab.archiveSizeLimitCheckBox->isChecked());
    EXPECT_FALSE(tab.archiveSizeLineEdit->isEnabled());
    EXPECT_FALSE(tab.heuristiccheckBox->isChecked());
    EXPECT_EQ(tab.excludepathlabel->text(), "/a|/b");
    EXPECT_EQ(tab.excludeChooser->searchList(), (QList<QString>{"/a", "/b"}));
    const bool onAccess = std::string(GetParam()) == "SOA";
    EXPECT_EQ(tab.fileactioncomboBox->itemText(0), onAccess ? "Block file access" : "Log only");
    EXPECT_TRUE(Actions().empty());

    // An empty exclusion set leaves the chooser and the label as they were.
    profile->ExcludePathList({});
    tab.slot_config_received();
    EXPECT_EQ(tab.excludepathlabel->text(), "/a|/b");
}

// A language change names the same reactions: the monitor's first one blocks the access,
// a scan's only logs.
TEST_P(ScanOptionTabTest, ALanguageChangeKeepsTheReactionsOfTheProfile)
{
    profile->FileAction(static_cast<VELTRA::VirusHandlingEnum>(0));
    tab.slot_config_received();
    // sendEvent delivers the event before it returns, so the texts can be checked right away
    // without running the event loop.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&tab, &change);
    const bool onAccess = std::string(GetParam()) == "SOA";
    EXPECT_EQ(tab.fileactioncomboBox->itemText(0), onAccess ? "Block file access" : "Log only");
    // The two lists differ here only in the capital of "To", which is enough to tell which of them
    // was used.
    EXPECT_EQ(tab.archiveactioncomboBox->itemText(3), onAccess ? "Move To Quarantine" : "Move to Quarantine");
    EXPECT_EQ(tab.fileactioncomboBox->currentIndex(), 0);
}

TEST_P(ScanOptionTabTest, AUserChangeWritesTheProfileAndAsksForItToBeSent)
{
    const Action send = std::string(GetParam()) == "SOA" ? MessageWorker::SettingActionSendSOAConfig
                                                          : MessageWorker::SettingActionSendSODConfig;
    // A file type of 0 is shown as "All file types" and goes back as 2.
    profile->FileTypes(static_cast<VELTRA::FileTypeEnum>(0));
    tab.slot_config_received();
    tab.optionspushButton->click();
    EXPECT_TRUE(tab.optionsgroupBox->isVisible());
    // The click reaches two slots, one that unlocks the field and one that sends, but must give
    // exactly one send request. Opening the panel before it adds none.
    tab.archiveSizeLimitCheckBox->click();
    EXPECT_TRUE(tab.archiveSizeLineEdit->isEnabled());
    EXPECT_EQ(Actions(), std::vector<Action>{send});
    EXPECT_EQ(static_cast<int>(profile->FileTypes()), 2);

    struct Case {
        const char* text;
        std::uint64_t stored;
    };
    // Values on both sides of the bound in SizeFieldValue: the largest signed 32-bit number is
    // kept and the next one becomes 0. The last text is too long even for 64 bits, so its
    // conversion fails.
    for (const Case& c : {Case{"", 0}, Case{"512", 512}, Case{"2147483647", 2147483647}, Case{"2147483648", 0},
                          Case{"99999999999999999999", 0}}) {
        tab.archiveSizeLineEdit->setText(QString::fromLatin1(c.text));
        // setText does not emit editingFinished, so the signal is raised by hand, as if the user
        // had left the field.
        emit tab.archiveSizeLineEdit->editingFinished();
        EXPECT_EQ(profile->MaxArchiveSize(), c.stored) << c.text;
        EXPECT_EQ(Actions(), std::vector<Action>{send}) << c.text;
    }
    tab.scanNetworkDrives->click();
    EXPECT_TRUE(profile->ScanNetworkDrives());
    EXPECT_EQ(Actions(), std::vector<Action>{send});
}

TEST_P(ScanOptionTabTest, TakingThePermissionAwayClosesAndLocksThePanels)
{
    // The path goes straight into the chooser and opening the panel does not store it. The profile
    // can receive it only when the panel closes.
    tab.excludeChooser->setSearchList({"/x"});
    tab.excludepathpushButton->click();
    EXPECT_TRUE(tab.excludepathscrollArea->isVisible());
    config->UserChangeAllowed(false);
    // Changing the config does not lock the tab by itself; this slot has to be called after it.
    tab.slot_lock_changed_received();
    EXPECT_FALSE(tab.excludepathscrollArea->isVisible());
    EXPECT_FALSE(tab.optionspushButton->isEnabled());
    EXPECT_FALSE(tab.excludepathpushButton->isEnabled());
    EXPECT_FALSE(tab.fileactioncomboBox->isEnabled());
    // Closing stored the chooser's list without sending it.
    EXPECT_EQ(profile->ExcludePathList(), (std::set<std::string>{"/x"}));
    EXPECT_TRUE(Actions().empty());

    // The wheel never changes a choice.
    config->UserChangeAllowed(true);
    tab.slot_lock_changed_received();
    // Index 1 has a neighbour on either side, so a wheel step in either direction would show. The
    // event below is one notch down.
    tab.fileactioncomboBox->setCurrentIndex(1);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(tab.fileactioncomboBox, &wheel);
    EXPECT_EQ(tab.fileactioncomboBox->currentIndex(), 1);
}

// While the panels are closed, the "Exceptions" row follows the "Advanced" row directly:
// the height the tab keeps is left below the rows, not as a blank gap between them. The
// open exclusion panel takes that height.
TEST_P(ScanOptionTabTest, TheClosedRowsStandTogetherAndTheOpenPanelTakesTheRest)
{
    // 340 is the tab's closed minimum height. processEvents lets the layout place the rows before
    // their geometry is read.
    tab.resize(650, 340);
    QCoreApplication::processEvents();
    const int spacing = tab.layout()->spacing();
    const QRect advanced = tab.optionspushButton->geometry();
    const QRect exceptions = tab.excludepathpushButton->geometry();
    // bottom is the last pixel row inside a rectangle, hence the 1: a row ending at 99 and the
    // next starting at 106 leave a gap of 6. Two spacings are allowed, as the hidden options box
    // lies between the rows.
    EXPECT_LE(exceptions.top() - advanced.bottom() - 1, 2 * spacing)
        << "Advanced ends at " << advanced.bottom() << ", Exceptions starts at " << exceptions.top();

    tab.excludepathpushButton->click();
    // The click has raised the height limits, so 600, the open minimum, is now accepted.
    tab.resize(650, 600);
    QCoreApplication::processEvents();
    const QRect panel = tab.excludepathscrollArea->geometry();
    const QMargins margins = tab.layout()->contentsMargins();
    // The panel must reach the lower margin of the layout, give or take two pixels.
    EXPECT_GE(panel.bottom(), tab.height() - margins.bottom() - 2) << "the panel ends at " << panel.bottom();
}

TEST_P(ScanOptionTabTest, ReadConfigAsksForTheProfileOfItsKind)
{
    tab.ReadConfig();
    // Comparing whole vectors checks the order of the two requests as well as their number.
    if (std::string(GetParam()) == "SOA")
        EXPECT_EQ(Actions(), (std::vector<Action>{MessageWorker::SettingActionGetSOAConfig,
                                                  MessageWorker::SettingActionReloadSOAConfig}));
    else
        EXPECT_EQ(Actions(), std::vector<Action>{MessageWorker::SettingActionGetSODConfig});
}

INSTANTIATE_TEST_SUITE_P(Profiles, ScanOptionTabTest, testing::Values("SOA", "SOD"));

TEST(ScanOptionDisplayTabTest, ShowsTheProfileWhenAsked)
{
    auto config = std::make_shared<VELTRA::ConfigSetting>();
    auto profile = std::make_shared<VELTRA::ScanProfileSetting>("SOD");
    // Built before the profile is changed, so the constructor's own reading shows the earlier
    // values and the check before read_config means something.
    ScanOptionDisplayTab display(config, profile, nullptr);
    profile->FileAction(static_cast<VELTRA::VirusHandlingEnum>(4));
    // 4 is the last reaction with a text; 9 lies outside the list and has to appear as its number.
    profile->ArchiveAction(static_cast<VELTRA::VirusHandlingEnum>(9));
    profile->FileTypes(static_cast<VELTRA::FileTypeEnum>(1));
    profile->MaxArchiveSize(0);
    profile->MaxFileSize(64);
    profile->ExcludePathList({"/z", "/y"});
    EXPECT_NE(display.fileactionlabel->text(), "Ask user"); // only read_config refreshes
    display.read_config();
    EXPECT_EQ(display.fileactionlabel->text(), "Ask user");
    EXPECT_EQ(display.archiveactionlabel->text(), "9");
    EXPECT_EQ(display.filetypelabel->text(), "Only program files and documents");
    EXPECT_EQ(display.archivelimitlabel->text(), "0");
    EXPECT_EQ(display.filelimitlabel->text(), "64");
    EXPECT_EQ(display.excludepathlabel->text(), "/y|/z");
    // A pixmap that is not null shows that the picture resources were registered and the mark
    // could be loaded.
    EXPECT_FALSE(display.heursticchecklabel->pixmap().isNull());
    profile->FileTypes(static_cast<VELTRA::FileTypeEnum>(0));
    display.read_config();
    EXPECT_EQ(display.filetypelabel->text(), "All files types");
}

} // namespace
