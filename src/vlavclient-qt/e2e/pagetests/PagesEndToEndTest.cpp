// The history, quarantine and settings pages in the real main window, on an X display,
// against the real client daemon under a temporary root. The window runs in the test's
// process (as root, like the daemon's own tests), so the test drives it as a user would:
// clicks, selections and the answers to its questions. Reports reach the daemon the way
// a scan job hands them over (FULLREPORT, JOBSTART, JOBDONE); the EICAR files are written
// at run time. Pictures of each step land in the test output folder.
#include "PagesFixture.h"

namespace {

using namespace PagesTest;

TEST_F(PagesEndToEnd, HistoryQuarantineAndSettingsAgainstTheDaemon)
{
    const std::string kept = EicarFile("kept.com");
    const std::string dropped = EicarFile("dropped.com");
    const std::string forgotten = EicarFile("forgotten.com");
    ScanFound({kept, dropped, forgotten});
    ASSERT_TRUE(QTest::qWaitFor([&] { return StoredReports(forgotten) == 1; }, WaitMs));
    make();

    // The history: the job's row, then its three reports.
    open("actionHistory");
    auto* overview = child<QTableView>("ReportIndextableView");
    int jobRow = -1;
    ASSERT_TRUE(RefreshedUntil("refreshPushButton", [&] {
        for (int row = 0; row < overview->model()->rowCount(); ++row)
            if (overview->model()->index(row, 0).data().toString() == QString::fromStdString(Job))
                jobRow = row;
        return jobRow >= 0;
    }));
    EXPECT_EQ(overview->model()->index(jobRow, 1).data().toString(), "3");
    Screenshot("history-overview");
    QTest::mouseClick(overview->viewport(), Qt::LeftButton, {},
                      overview->visualRect(overview->model()->index(jobRow, 0)).center());
    ASSERT_TRUE(child<QPushButton>("BackpushButton")->isEnabled());
    child<QPushButton>("BackpushButton")->click();
    ASSERT_FALSE(list()->isHidden());
    ASSERT_EQ(list()->rowCount(), 3);
    for (const auto& file : {kept, dropped, forgotten})
        EXPECT_EQ(stateOf(file), 2) << file;

    // Two files go into the quarantine through the daemon.
    for (const auto& file : {kept, dropped}) {
        auto* reaction = qobject_cast<QComboBox*>(list()->cellWidget(rowOf(list(), 2, QString::fromStdString(file)), 3));
        reaction->setCurrentIndex(2);
        emit reaction->activated(2);
    }
    Screenshot("history-reactions");
    child<QPushButton>("actionsapplypushButton")->click();
    ASSERT_TRUE(RefreshedUntil("refreshPushButton", [&] { return stateOf(kept) == 6 && stateOf(dropped) == 6; }))
        << DaemonTest::ReadLog(root);
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(dropped));
    Screenshot("history-quarantined");

    // The third file's reports are deleted.
    selectRow(list(), rowOf(list(), 2, QString::fromStdString(forgotten)));
    child<QPushButton>("deletelogfilepushButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return StoredReports(forgotten) == 0; }, WaitMs)) << DaemonTest::ReadLog(root);
    ASSERT_TRUE(RefreshedUntil("refreshPushButton", [&] { return rowOf(list(), 2, QString::fromStdString(forgotten)) < 0; }));
    EXPECT_TRUE(std::filesystem::exists(forgotten));

    // The quarantine: one entry restored byte for byte, the other deleted.
    open("actionQuarantine");
    auto* table = child<QTableWidget>("quarantineTableWidget");
    ASSERT_EQ(table->rowCount(), 2);
    Screenshot("quarantine");
    const std::string droppedContent = table->item(rowOf(table, 0, QString::fromStdString(dropped)), 3)->text().toStdString();
    selectRow(table, rowOf(table, 0, QString::fromStdString(kept)));
    ASSERT_TRUE(child<QPushButton>("restorepushButton")->isEnabled());
    AnswerYes();
    child<QPushButton>("restorepushButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(kept); }, WaitMs)) << DaemonTest::ReadLog(root);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.readFile("/data/kept.com") == VeltraTesting::EicarString(); }, WaitMs));
    ASSERT_TRUE(RefreshedUntil("refreshpushButton", [&] { return table->rowCount() == 1; }));
    selectRow(table, 0);
    AnswerYes();
    child<QPushButton>("deletepushButton")->click();
    ASSERT_TRUE(RefreshedUntil("refreshpushButton", [&] { return table->rowCount() == 0; })) << DaemonTest::ReadLog(root);
    // The entry leaves the list with its information file; its content file goes too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(droppedContent); }, WaitMs));
    EXPECT_FALSE(std::filesystem::exists(dropped));
    Screenshot("quarantine-empty");

    // German: the open pages speak it at once.
    open("actionSetting");
    auto* language = child<QComboBox>("languageCombo");
    language->setCurrentIndex(language->findText("Deutsch"));
    emit language->activated(language->currentIndex());
    EXPECT_EQ(child<QPushButton>("deletepasswordpushButton")->text(), "Kennwort löschen");
    // The other pages hear of it through the event the application posts to its windows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child<QPushButton>("restorepushButton")->text() == "Wiederherstellen"; },
                                WaitMs));
    EXPECT_EQ(child<QPushButton>("BackpushButton")->text(), "Auftragsübersicht");
    EXPECT_EQ(child<QTableWidget>("quarantineTableWidget")->horizontalHeaderItem(0)->text(), "Dateiname");
    Screenshot("settings-german");

    // An options password reaches the daemon's stored client configuration. The window
    // then locks and asks for it once; the test cancels.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<OptionPasswordDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    answer.start(50);
    // The update page has a "passwordlineEdit" of its own (the update account): look in the settings page.
    auto* settings = child<QWidget>("SettingPageClass");
    auto* field = settings->findChild<QLineEdit*>("passwordlineEdit");
    auto* again = settings->findChild<QLineEdit*>("password2lineEdit");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(again, nullptr);
    field->setFocus();
    QTest::keyClicks(field, "Sesam-42");
    QTest::keyClicks(again, "Sesam-42");
    child<QPushButton>("setpasswordpushButton")->click();
    const std::string scrambled = VELTRA::UglyCryptor::Encrypt("Sesam-42");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string file = "/etc/veltra/offline-stable.cfg";
            return std::filesystem::exists(root(file)) &&
                   VELTRA::FastBase64::Decode(root.readFile(file)).find(scrambled) != std::string::npos;
        },
        WaitMs))
        << DaemonTest::ReadLog(root);
    EXPECT_EQ(field->text(), "");
    Screenshot("settings-password");
}

} // namespace
