// The history, quarantine and settings pages in the real main window, on an X display,
// against the real client daemon under a temporary root. The window runs in the test's
// process (as root, like the daemon's own tests), so the test drives it as a user would:
// clicks, selections and the answers to its questions. Reports reach the daemon the way
// a scan job hands them over (FULLREPORT, JOBSTART, JOBDONE); the EICAR files are written
// at run time. Pictures of each step land in the test output folder.
#include "vlavclientqt/VLAVDialog.h"

#include "vlavclientqt/QtResources.h"

#include "qtcommon/OptionPasswordDialog.h"
#include "qtcommon/SystemOpener.h"
#include "qtcommon/VELTRAMessageBoxYesNo.h"
#include "testing/FakeOnAccessDaemon.h"
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "vlavclientdb/SqliteReportReader.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace {

constexpr int WaitMs = 30000;
const std::string Job = "SOD-e2e";

class NoOpener : public ISystemOpener {
public:
    bool Has(Place) const override { return false; }
    void Open(Place) override {}
    void OpenUrl(const std::string&) override {}
};

class PagesEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitVlavclientQtResources(); }
    void SetUp() override
    {
        DaemonTest::WriteLoggingConfig(root);
        // Reports are stored every second, so that the test waits little.
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app) << "ReportIntervalSeconds = 1\n";
        root.writeFile("/proc/stat", "cpu  1 2 3\nbtime 1000\n");
        std::filesystem::create_directories(root("/private/var/veltra/qpath"));
        ASSERT_TRUE(daemon.Start());
        ASSERT_TRUE(onAccess.WaitForConnections(1));
    }
    void TearDown() override
    {
        window.reset();
        EXPECT_EQ(daemon.Terminate(), 0);
    }

    void Command(const std::string& text) { DaemonTest::Request(daemon.SocketPath(), text); }
    // A scan job that found `files`: its start, one report per file, its end.
    void ScanFound(const std::vector<std::string>& files)
    {
        Command("JOBSTART\n" + Job + "\n" + root("/data"));
        for (const auto& file : files) {
            VELTRA::MapSetting report(VELTRA::ReportKeys);
            report.setString("ProfileID", Job);
            report.setInt32("ReportType", 1);
            report.setInt32("State", 2);
            report.setString("FileName", file);
            report.setString("VirusName", "EICAR-Test-File");
            Command("FULLREPORT\n" + Job + "\n" + report.toString());
        }
        const std::string n = std::to_string(files.size());
        Command("JOBDONE\n0\n" + Job + "\n" + n + "\n" + n + "\n0");
    }
    int StoredReports(const std::string& file)
    {
        VELTRA::SqliteReportReader reader(root("/usr/local/share/ScanReport.db"));
        reader.InitTableCheck();
        return static_cast<int>(reader.Report(Job, file).size());
    }
    void make()
    {
        VLAVDialog::Options options;
        options.worker.socketPath = daemon.SocketPath();
        options.worker.refreshIntervalMs = 200;
        options.worker.exchangeTimeout = Poco::Timespan(5, 0);
        options.trayPollIntervalMs = 60000;
        options.statusSources.fullDiskAccess = [] { return true; };
        options.opener = std::make_shared<NoOpener>();
        window = std::make_unique<VLAVDialog>(options);
        window->resize(1100, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    template <typename T>
    T* child(const char* name)
    {
        T* object = window->findChild<T*>(name);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
    void open(const char* action) { child<QAction>(action)->trigger(); }
    QTableWidget* list() { return child<QTableWidget>("VirustableWidget"); }
    int rowOf(QTableWidget* table, int column, const QString& text)
    {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, column) && table->item(row, column)->text() == text)
                return row;
        return -1;
    }
    int stateOf(const std::string& file)
    {
        const int row = rowOf(list(), 2, QString::fromStdString(file));
        auto* box = row < 0 ? nullptr : qobject_cast<QComboBox*>(list()->cellWidget(row, 0));
        return box ? box->currentIndex() : -1;
    }
    // Refreshes the page shown until `condition` holds.
    bool RefreshedUntil(const char* refreshButton, const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(
            [&] {
                child<QPushButton>(refreshButton)->click();
                return condition();
            },
            WaitMs);
    }
    void selectRow(QTableWidget* table, int row)
    {
        table->clearSelection();
        const QRect cell = table->visualRect(table->model()->index(row, 2));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(table->selectionModel()->isRowSelected(row, {}));
    }
    // Answers the next question of the window with Yes.
    void AnswerYes()
    {
        QTimer::singleShot(0, [] {
            auto* question = qobject_cast<VELTRAMessageBoxYesNo*>(QApplication::activeModalWidget());
            ASSERT_NE(question, nullptr);
            question->findChild<QPushButton*>("YespushButton")->click();
        });
    }
    void Screenshot(const char* tag) { VeltraQtTesting::SaveScreenshot(window.get(), tag); }
    std::string EicarFile(const std::string& name)
    {
        const std::string path = root("/data/" + name);
        root.writeFile("/data/" + name, VeltraTesting::EicarString());
        return path;
    }

    VeltraTesting::TempRoot root;
    OnAccessTest::FakeOnAccessDaemon onAccess{root("/var/run/veltra/vlesclientsock")};
    DaemonTest::Daemon daemon{root};
    VeltraTesting::TempDir home;
    VeltraQtTesting::ScopedEnvironment env{{"HOME", home.path()}};
    std::unique_ptr<VLAVDialog> window;
};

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
    // then asks for it whenever the configuration changes; the test answers with it.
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
