#pragma once
// What the page tests share: the real client daemon under a temporary root (with a
// stand-in on-access daemon on its control socket), the real main window in the test's
// process on an X display, and the steps a user takes in it.
#include "vlavclientqt/VLAVDialog.h"

#include "vlavclientqt/QtResources.h"

#include "qtcommon/OptionPasswordDialog.h"
#include "qtcommon/SystemOpener.h"
#include "qtcommon/VELTRAMessageBoxYesNo.h"
#include "testing/FakeOnAccessDaemon.h"
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "vlavclientdb/SqliteReportIndexReader.h"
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
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace PagesTest {

constexpr int WaitMs = 30000;
inline const std::string Job = "SOD-e2e";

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
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app) << "ReportIntervalSeconds = 1\n"
                                                                              << extraProperties();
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

    // A fixture's own changes to the window's options.
    virtual void adjust(VLAVDialog::Options&) {}
    // More lines of the daemon's properties, for a fixture's own needs.
    virtual std::string extraProperties() const { return {}; }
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
    // The window, its worker talking to `socket` (empty: the daemon's), at `size`; without
    // a size, sized and shown as the program starts it.
    void make(const std::string& socket = std::string(), QSize size = QSize(1100, 700))
    {
        VLAVDialog::Options options;
        options.worker.socketPath = socket.empty() ? daemon.SocketPath() : socket;
        options.worker.refreshIntervalMs = 200;
        options.worker.exchangeTimeout = Poco::Timespan(5, 0);
        options.trayPollIntervalMs = 60000;
        options.statusSources.fullDiskAccess = [] { return true; };
        options.opener = std::make_shared<NoOpener>();
        // The report database of this test's root: the process-wide readers stay bound to
        // the root of the first test that used them.
        const std::string database = root("/usr/local/share/ScanReport.db");
        options.historySources.jobs = [database] {
            VELTRA::SqliteReportIndexReader reader(database);
            reader.InitTableCheck();
            return reader.ReportIndex("");
        };
        options.historySources.reportCount = [database](const std::string& id) {
            VELTRA::SqliteReportReader reader(database);
            reader.InitTableCheck();
            return std::max(0, static_cast<int>(reader.ReportCount(id)));
        };
        options.historySources.reports = [database](const std::string& id, int offset, int limit) {
            VELTRA::SqliteReportReader reader(database);
            reader.InitTableCheck();
            return reader.Report(id, offset, limit);
        };
        options.statusSources.lastScan = [database] {
            VELTRA::SqliteReportIndexReader reader(database);
            reader.InitTableCheck();
            return reader.ReportLastIndex("");
        };
        adjust(options);
        window = std::make_unique<VLAVDialog>(options);
        configAnnouncements = 0;
        QObject::connect(window->worker().get(), &MessageWorker::signal_configuration_received, window.get(),
                         [this](MessageWorker::SettingChangedType type) {
                             if (type == MessageWorker::SettingChangedConfig)
                                 ++configAnnouncements;
                         });
        if (size.isValid()) {
            window->resize(size);
            window->show();
        } else {
            window->start({});
        }
        // A window manager on a busy machine may take its time to map the window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), WaitMs));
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
    // Saves the window as `tag`; the page shown scrolls only where its own content needs
    // more height than the window gives it.
    void Screenshot(const char* tag)
    {
        QApplication::processEvents();
        ScrollsOnlyWhereNeeded(QString::fromLatin1(tag));
        VeltraQtTesting::SaveScreenshot(window.get(), tag);
    }
    void ScrollsOnlyWhereNeeded(const QString& where)
    {
        auto* pages = child<QScrollArea>("pageScrollArea");
        const int needed = NeededHeight();
        EXPECT_TRUE(!pages->verticalScrollBar()->isVisible() || needed > pages->viewport()->height())
            << where.toStdString() << ": the page scrolls, though it needs " << needed << " of "
            << pages->viewport()->height() << " pixels";
    }
    // The height the page shown needs at the width the window gives it: its layout's
    // least, or what its wrapped texts need at that width.
    int NeededHeight()
    {
        QWidget* page = child<QStackedWidget>("stackedWidget")->currentWidget();
        const int width = child<QScrollArea>("pageScrollArea")->viewport()->width();
        return std::max({page->minimumSizeHint().height(), page->minimumHeight(),
                         page->hasHeightForWidth() ? page->heightForWidth(width) : 0});
    }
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
    // The client configurations the window's worker announced.
    int configAnnouncements = 0;
};

} // namespace PagesTest
