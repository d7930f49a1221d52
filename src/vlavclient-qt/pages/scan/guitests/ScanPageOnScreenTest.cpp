// The on-demand scan end to end on an X display of its own: the real scan page with its
// threads and option tabs and the real message worker, against the real scan server and
// the real client daemon under a temporary root. The user drops a folder with an EICAR
// file (written at run time) into the chooser and starts the scan; the daemon stores the
// job and its report in the report database. Pictures of each step are saved.
#include "vlavclientqt/ScanPage.h"

#include "qtcommon/FileChooserTab.h"
#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientqt/QtResources.h"
#include "vlavclientqt/ScanOptionTab.h"
#include "vlavcommon/FastBase64.h"
#include "vlavscantest/ScanServerTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <fstream>

using testing::HasSubstr;

namespace {

constexpr int WaitMs = 30000;

class ScanPageOnScreen : public ScanTest::ScanServerTest {
protected:
    void SetUp() override
    {
        ScanTest::ScanServerTest::SetUp();
        InitVlavclientQtResources();
        DaemonTest::WriteLoggingConfig(root);
        // Reports are stored every second, so that the test waits little.
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app) << "ReportIntervalSeconds = 1\n";
        ASSERT_TRUE(daemon.Start());
        MessageWorker::Options options;
        options.refreshIntervalMs = 0;
        worker = std::make_shared<MessageWorker>(config, nullptr, nullptr, nullptr, nullptr, nullptr, sod, soa,
                                                 nullptr, options);
        ScanPageOptions pageOptions;
        pageOptions.scanThread.rootOnBtrfs = false;
        adjust(pageOptions);
        window.resize(900, 760);
        page = new ScanPage(config, sod, worker, &window, pageOptions);
        (new QVBoxLayout(&window))->addWidget(page);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        worker->Stop();
        worker->wait();
        EXPECT_EQ(daemon.Terminate(), 0);
    }

    // A fixture's own changes to the page's options.
    virtual void adjust(ScanPageOptions&) {}
    template <typename T> T* find(QObject* in, const char* name) const
    {
        return in->findChild<T*>(QString::fromLatin1(name));
    }
    // The user drags `text` from elsewhere onto the chooser's path list.
    void DropOnChooser(const QString& text)
    {
        Settle();
        FileChooserTab* chooser = page->Chooser();
        QWidget* list = chooser->listWidget_searchpaths->viewport();
        QMimeData mime;
        mime.setText(text);
        const QPointF at = list->mapTo(chooser, list->rect().center());
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(chooser, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(chooser, &drop);
    }
    // A click as the button takes it from the user (pointer events reaching a window of
    // an X server without window manager are not reliable enough for a test).
    void Click(QAbstractButton* button)
    {
        Settle();
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
        button->click();
        Settle();
    }
    void Click(const char* name) { Click(find<QAbstractButton>(page, name)); }
    // Lets the layouts of what was just shown take effect.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    std::string DaemonAnswer(const std::string& word)
    {
        return VELTRA::FastBase64::Decode(DaemonTest::Request(daemon.SocketPath(), word + "\n").value_or(""));
    }
    std::string Database() const { return root("/usr/local/share/ScanReport.db"); }

    DaemonTest::Daemon daemon{root};
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    std::shared_ptr<VELTRA::ScanProfileSetting> sod = std::make_shared<VELTRA::ScanProfileSetting>("SOD");
    std::shared_ptr<VELTRA::ScanProfileSetting> soa = std::make_shared<VELTRA::ScanProfileSetting>("SOA");
    std::shared_ptr<MessageWorker> worker;
    QWidget window;
    ScanPage* page = nullptr;
};

TEST_F(ScanPageOnScreen, AFolderWithEicarDroppedIntoTheChooserIsScannedAndStored)
{
    const std::string eicar = write("home/eicar.com", VeltraTesting::EicarString());
    write("home/letter.txt", "Dear reader");
    write("home/.hidden/notes.txt", "nothing");
    const std::string folder = data + "/home";

    Click("customscanradioButton");
    Click("page_scopepushButton");
    DropOnChooser(QString::fromStdString("file://" + folder + "\n"));
    ASSERT_EQ(page->Chooser()->searchList(), QList<QString>{QString::fromStdString(folder)});
    VeltraQtTesting::SaveScreenshot(&window, "chosen");

    Click("scanButton");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->JobId().isEmpty() && !page->IsScanning(); }, WaitMs));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !config->IsScanning(); }, WaitMs));
    EXPECT_EQ(page->StatusText(), "Scan finished. \tSuspicious discovery 0, virus 1, total scanned 3");
    VeltraQtTesting::SaveScreenshot(&window, "result");

    // The daemon stored the job with its totals and the detection with the job's id.
    const std::string job = page->JobId().toStdString();
    VeltraTesting::SqlResult index;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            index = VeltraTesting::SqlQuery(Database(), "SELECT Scope, FileCount, VirusCount, SuspiousCount FROM "
                                                        "ScanReportGroup WHERE ProfileID = '" + job + "'");
            return index.ok && index.rows.size() == 1 && index.rows[0][1] == "3";
        },
        WaitMs))
        << index.error;
    EXPECT_EQ(index.rows[0], (VeltraTesting::SqlRow{folder, "3", "1", "0"}));
    VeltraTesting::SqlResult reports;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            reports = VeltraTesting::SqlQuery(Database(), "SELECT FileName FROM ScanReport WHERE ProfileID = '" +
                                                              job + "'");
            return reports.ok && !reports.rows.empty();
        },
        WaitMs))
        << reports.error;
    ASSERT_EQ(reports.rows.size(), 1u);
    EXPECT_EQ(reports.rows[0][0], eicar);
}

TEST_F(ScanPageOnScreen, WithoutTheScanServerTheScanFailsInRed)
{
    write("home/letter.txt", "Dear reader");
    ASSERT_EQ(server->Stop(), 0);
    Click("customscanradioButton");
    Click("page_scopepushButton");
    DropOnChooser(QString::fromStdString(data + "/home"));
    Click("scanButton");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->JobId().isEmpty() && !config->IsScanning(); }, WaitMs));
    EXPECT_EQ(page->StatusText(), "No running engines. \tNo file was scanned.");
    // The counter's total arrives after the end: the bar stays full.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->IsScanning() && page->TotalFiles() == 1; }, WaitMs));
    Settle();
    EXPECT_EQ(find<QProgressBar>(page, "progressBar")->value(), 100);
    VeltraQtTesting::SaveScreenshot(&window, "failed");
    // The daemon still closes the job, with nothing scanned.
    const std::string job = page->JobId().toStdString();
    VeltraTesting::SqlResult index;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            index = VeltraTesting::SqlQuery(Database(), "SELECT FileCount, VirusCount FROM ScanReportGroup WHERE "
                                                        "ProfileID = '" + job + "'");
            return index.ok && index.rows.size() == 1;
        },
        WaitMs))
        << index.error;
    EXPECT_EQ(index.rows[0], (VeltraTesting::SqlRow{"0", "0"}));
}

// A scan thread that does not pause after a failed connection: without a scan server the
// job ends at once, long before the counter has counted a large tree.
class ScanPageNoPause : public ScanPageOnScreen {
protected:
    void adjust(ScanPageOptions& options) override { options.scanThread.connectFailurePause = Poco::Timespan(0); }
};

TEST_F(ScanPageNoPause, WithoutTheScanServerTheBarEndsFullWhileTheCounterGoesOn)
{
    for (int folder = 0; folder < 30; ++folder)
        for (int file = 0; file < 100; ++file)
            write("home/" + std::to_string(folder) + "/" + std::to_string(file), "x");
    ASSERT_EQ(server->Stop(), 0);
    Click("customscanradioButton");
    Click("page_scopepushButton");
    DropOnChooser(QString::fromStdString(data + "/home"));
    Click("scanButton");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->IsScanning() && page->TotalFiles() == 3000; }, WaitMs));
    Settle();
    EXPECT_EQ(page->StatusText(), "No running engines. \tNo file was scanned.");
    EXPECT_EQ(find<QProgressBar>(page, "progressBar")->value(), 100);
    VeltraQtTesting::SaveScreenshot(&window, "no-server-large-tree");
}

// Each file takes the engine a while, and the scan server goes away in the middle of the
// job: the files it never answered are not counted as scanned, and the bar ends full.
class ScanPageServerGoes : public ScanPageNoPause {
protected:
    void prepare() override { root.writeFile("/var/lib/bdav/bdcore.ini", "ScanDelayMs = 300\n"); }
};

TEST_F(ScanPageServerGoes, FilesTheServerNeverAnsweredAreNotCountedAndTheBarEndsFull)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        write(std::string("home/") + name, "plain");
    Click("customscanradioButton");
    Click("page_scopepushButton");
    DropOnChooser(QString::fromStdString(data + "/home"));
    Click("scanButton");
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->ScannedFiles() >= 2; }, WaitMs));
    ASSERT_EQ(server->Stop(), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->JobId().isEmpty() && !page->IsScanning(); }, WaitMs));
    Settle();
    EXPECT_EQ(page->ScannedFiles(), 5u);
    const std::uint64_t unanswered = page->ErrorCount();
    EXPECT_GE(unanswered, 3u);
    EXPECT_EQ(find<QProgressBar>(page, "progressBar")->value(), 100);
    EXPECT_THAT(page->StatusText().toStdString(), HasSubstr("could not be scanned"));
    VeltraQtTesting::SaveScreenshot(&window, "server-gone");

    // The daemon is told the files that were scanned, not those that were tried.
    const std::string job = page->JobId().toStdString();
    VeltraTesting::SqlResult index;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            index = VeltraTesting::SqlQuery(Database(), "SELECT FileCount FROM ScanReportGroup WHERE ProfileID = '" +
                                                            job + "'");
            return index.ok && index.rows.size() == 1;
        },
        WaitMs))
        << index.error;
    EXPECT_EQ(index.rows[0][0], std::to_string(5 - unanswered));
}

TEST_F(ScanPageOnScreen, OptionsChangedInEachTabAreStoredByTheDaemon)
{
    config->UserChangeAllowed(true);
    page->slot_lock_changed_received();
    Click("page_optionspushButton");
    ScanOptionTab* tab = page->OptionTab();
    // Opening the panel fetched the daemon's profile into the controls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->fileactioncomboBox->currentIndex() >= 0; }, WaitMs));
    Click(tab->optionspushButton);
    tab->fileactioncomboBox->setCurrentIndex(3);
    emit tab->fileactioncomboBox->activated(3);
    const bool heuristic = tab->heuristiccheckBox->isChecked();
    Click(tab->heuristiccheckBox);
    VeltraQtTesting::SaveScreenshot(&window, "on-demand-options");
    const std::string expected = heuristic ? "\"Heuristic\":\"FALSE\"" : "\"Heuristic\":\"TRUE\"";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string stored = DaemonAnswer("GETSODCONFIG");
            return stored.find("\"FileAction\":\"3\"") != std::string::npos &&
                   stored.find(expected) != std::string::npos;
        },
        WaitMs))
        << DaemonAnswer("GETSODCONFIG");

    // The on-access tab (the monitor page's) sends its own profile.
    // Laid out in a stand-in for the monitor page at the width the window gives its pages,
    // so that its picture shows the tab as the user sees it.
    QWidget monitor;
    auto* onAccess = new ScanOptionTab(config, soa, &monitor);
    (new QVBoxLayout(&monitor))->addWidget(onAccess);
    monitor.resize(674, 640);
    QObject::connect(onAccess, &ScanOptionTab::signal_setting_changed, worker.get(),
                     &MessageWorker::slot_setting_changed);
    onAccess->slot_lock_changed_received();
    monitor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    Click(onAccess->optionspushButton);
    Click(onAccess->archiveSizeLimitCheckBox);
    onAccess->archiveSizeLineEdit->setText("2048");
    emit onAccess->archiveSizeLineEdit->editingFinished();
    VeltraQtTesting::SaveScreenshot(&monitor, "on-access-options");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return DaemonAnswer("GETSOACONFIG").find("\"MaxArchiveSize\":\"2048\"") != std::string::npos; },
        WaitMs))
        << DaemonAnswer("GETSOACONFIG");
}

} // namespace
