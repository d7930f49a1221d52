// The scan page as a desktop user who may not change the machine's protection meets it:
// the real main window in a process of his own (this program again, as uid 65534, in no
// administrators' group) on the test's X display, against the real client daemon and the
// real scan server under a temporary root, with the product's one-second polls. The daemon
// shows him its configuration with the permissions withdrawn; his window locks once, and
// the polls that follow leave the pages alone: the scope chooser he opened stays open for
// three polls, he adds a folder and scans it, and the job lands in the report database.
// The update page does not look for the update tool's pid file at every poll either.
// Pictures of his window are saved with this program's others.
#include "vlavclientqt/ScanPage.h"
#include "vlavclientqt/VLAVDialog.h"

#include "vlavclientqt/QtResources.h"

#include "qtcommon/FileChooserTab.h"
#include "qtcommon/SystemOpener.h"
#include "testing/LogCapture.h"
#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientqttest/AsUser.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"
#include "vlavscantest/ScanServerTest.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace ScanAsUserTest {

using VlavclientQtTest::Nobody;

// Set for the run as the user: the folder he scans.
const char* const FolderToScan = "VELTRA_TEST_SCAN_AS_USER_FOLDER";
// Generous bound of each wait of the user's part: his window polls once a second, and on
// a busy machine under the sanitizers each poll may take seconds.
constexpr int WaitMs = 90000;
constexpr int PollsWithScopeOpen = 3;

class NoOpener : public ISystemOpener {
public:
    bool Has(Place) const override { return false; }
    void Open(Place) override {}
    void OpenUrl(const std::string&) override {}
};

// The user drags `text` from elsewhere onto the chooser's path list.
void DropOnChooser(FileChooserTab* chooser, const QString& text)
{
    QWidget* list = chooser->listWidget_searchpaths->viewport();
    QMimeData mime;
    mime.setText(text);
    const QPointF at = list->mapTo(chooser, list->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chooser, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chooser, &drop);
}

int PidFileLines(const VeltraTesting::LogCapture& log)
{
    const auto texts = log.texts();
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("pid is not valid") != std::string::npos;
    }));
}

// The user's part, run by the case below in a process of the user's own.
TEST(ScanAsUserPart, TheScopeStaysOpenAcrossPollsAndTheFolderIsScanned)
{
    const QString folder = qEnvironmentVariable(FolderToScan);
    if (folder.isEmpty())
        GTEST_SKIP() << "the user's part of ScanAsUser.ANonAdministratorChoosesAFolderAndScansIt";
    ASSERT_NE(::getuid(), 0u);
    InitVlavclientQtResources();
    VeltraTesting::LogCapture pidFile("PidFileHandler");

    // The product's window as the program makes it, its worker on the daemon's socket
    // below the installation root with the product's one-second polls.
    VLAVDialog::Options options;
    options.trayPollIntervalMs = 60000;
    options.statusSources.fullDiskAccess = [] { return true; };
    options.opener = std::make_shared<NoOpener>();
    VLAVDialog window(options);
    // Polls done, configurations announced, and polls in a row that announced nothing
    // (of any kind) changed.
    int polls = 0, configurations = 0, quietPolls = 0;
    bool announced = false;
    QObject::connect(window.worker().get(), &MessageWorker::signal_action_performed, &window,
                     [&](MessageWorker::SettingActionType action) {
                         if (action != MessageWorker::SettingActionRefresh)
                             return;
                         ++polls;
                         quietPolls = announced ? 0 : quietPolls + 1;
                         announced = false;
                     });
    QObject::connect(window.worker().get(), &MessageWorker::signal_configuration_received, &window,
                     [&](MessageWorker::SettingChangedType changed) {
                         announced = true;
                         if (changed == MessageWorker::SettingChangedConfig)
                             ++configurations;
                     });
    window.resize(1100, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WaitMs));
    // He is shown the lock, closed for good: only an administrator opens it.
    auto* lock = window.findChild<QPushButton*>("lockpushButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return configurations > 0 && !lock->isHidden(); }, WaitMs));
    EXPECT_FALSE(lock->isEnabled());
    EXPECT_FALSE(window.config()->UserChangeAllowed());
    EXPECT_EQ(window.findChild<QLabel*>("lockpushButtonlabel")->text().toStdString(),
              "Only an administrator can change these settings");

    // Once the daemon has settled after its start, a poll that finds nothing changed
    // announces nothing: his configuration's view is the same at every poll.
    EXPECT_TRUE(QTest::qWaitFor([&] { return quietPolls >= PollsWithScopeOpen; }, WaitMs))
        << polls << " polls, " << configurations << " configurations announced";

    window.findChild<QAction*>("actionScan")->trigger();
    auto* page = window.findChild<ScanPage*>();
    ASSERT_NE(page, nullptr);
    window.findChild<QRadioButton*>("customscanradioButton")->click();
    auto* scope = window.findChild<QPushButton*>("page_scopepushButton");
    ASSERT_TRUE(scope->isEnabled());
    scope->click();
    ASSERT_TRUE(scope->isChecked());
    const int openedAt = polls;
    const int pidLinesBefore = PidFileLines(pidFile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls >= openedAt + PollsWithScopeOpen || !scope->isChecked(); }, WaitMs));
    EXPECT_TRUE(scope->isChecked()) << "the chooser closed by itself after " << polls - openedAt << " polls";
    EXPECT_FALSE(window.findChild<QGroupBox*>("page_scopegroupBox")->isHidden());
    // The update page looks for the update tool's pid file only when something changed.
    EXPECT_LE(PidFileLines(pidFile) - pidLinesBefore, 1) << "the update tool's pid file looked for at every poll";
    if (!scope->isChecked())
        return;

    DropOnChooser(page->Chooser(), folder);
    ASSERT_EQ(page->Chooser()->searchList(), QList<QString>{folder});
    QApplication::processEvents();
    VeltraQtTesting::SaveScreenshot(&window, "scope");
    window.findChild<QPushButton*>("scanButton")->click();
    // The threads have ended and the page has taken the job's end (which it tells the daemon).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !page->JobId().isEmpty() && !page->IsScanning() && !window.config()->IsScanning(); }, WaitMs));
    EXPECT_EQ(page->StatusText().toStdString(), "Scan finished. \tSuspicious discovery 0, virus 1, total scanned 2");
    VeltraQtTesting::SaveScreenshot(&window, "result");
}

class ScanAsUser : public ScanTest::ScanServerTest {
protected:
    void SetUp() override
    {
        if (const std::string why = VlavclientQtTest::RootsPartSkipped(FolderToScan); !why.empty())
            GTEST_SKIP() << why;
        ScanTest::ScanServerTest::SetUp();
        DaemonTest::WriteLoggingConfig(root);
        // Reports are stored every second, so that the test waits little.
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app) << "ReportIntervalSeconds = 1\n";
        VlavclientQtTest::OpenToUsers(root, {"", "/var", "/var/run", "/var/run/veltra", "/usr", "/usr/local",
                                             "/usr/local/share", "/home", "/data"});
        ASSERT_TRUE(daemon.Start());
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        if (HasFailure())
            std::cout << "daemon log:\n" << DaemonTest::ReadLog(root) << std::endl;
        EXPECT_EQ(daemon.Terminate(), 0);
    }
    // A folder of the user's own holding a copy of the display's cookie (root's is
    // private); its path.
    std::string UsersCookie()
    {
        const std::string folder = pictures.path();
        const std::string cookie = folder + "/Xauthority";
        if (const char* own = std::getenv("XAUTHORITY"); own && *own)
            std::filesystem::copy_file(own, cookie, std::filesystem::copy_options::overwrite_existing);
        for (const std::string& path : {folder, cookie})
            (void)!::chown(path.c_str(), Nobody, Nobody);
        return cookie;
    }

    DaemonTest::Daemon daemon{root};
    // The user's build folder stand-in: his pictures land below it.
    VeltraTesting::TempDir pictures;
};

TEST_F(ScanAsUser, ANonAdministratorChoosesAFolderAndScansIt)
{
    // An options password is set: he is shown its lock.
    DaemonTest::Request(daemon.SocketPath(),
                        "CONFIG\n" + VELTRA::FastBase64::Encode("{}==VELTRA=COMBINATEDSETTING=VELTRA=={\"OptionPassword\":\"" +
                                                                VELTRA::UglyCryptor::Encrypt("Sesam-42") +
                                                                "\"}==VELTRA=COMBINATEDSETTING=VELTRA=={}"));
    write("letters/eicar.com", VeltraTesting::EicarString());
    write("letters/letter.txt", "Dear reader");
    const std::string folder = data + "/letters";
    ::chmod(folder.c_str(), 0755);

    const std::string cookie = UsersCookie();
    const auto run = VlavclientQtTest::RunAsUser(
        Nobody, "ScanAsUserPart.TheScopeStaysOpenAcrossPollsAndTheFolderIsScanned",
        {{FolderToScan, QString::fromStdString(folder)},
         {"XAUTHORITY", QString::fromStdString(cookie)},
         {"VELTRA_BUILD_DIR", QString::fromStdString(pictures.path())}},
        240000);
    EXPECT_TRUE(run.passed()) << run.output;

    // His pictures beside this program's own.
    QDirIterator saved(QString::fromStdString(pictures.path()) + "/test-output", {"*.png"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (saved.hasNext()) {
        const QFileInfo picture(saved.next());
        const QString to = VeltraQtTesting::OutputFolder() + "/" + picture.fileName();
        QFile::remove(to);
        QFile::copy(picture.absoluteFilePath(), to);
    }

    // The daemon stored his job with its totals.
    VeltraTesting::SqlResult index;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            index = VeltraTesting::SqlQuery(root("/usr/local/share/ScanReport.db"),
                                            "SELECT FileCount, VirusCount FROM ScanReportGroup WHERE Scope = '" +
                                                folder + "'");
            return index.ok && index.rows.size() == 1 && index.rows[0][0] == "2";
        },
        WaitMs))
        << index.error;
    if (index.ok && index.rows.size() == 1) {
        EXPECT_EQ(index.rows[0], (VeltraTesting::SqlRow{"2", "1"}));
    }
}

} // namespace ScanAsUserTest
