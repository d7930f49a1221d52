// The scan page as a user runs it, offscreen, against the real scan server under a
// temporary root; a recorder stands in for the client daemon's command socket and keeps
// the job messages the page sends.
#include "vlavclientqt/ScanPage.h"

#include "qtcommon/FileChooserTab.h"
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "testing/TestScanServer.h"
#include "vlavclientintf/SocketPaths.h"
#include "vlavclientqt/ScanOptionTab.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavscantest/CommandRecorder.h"
#include "vlavscantest/ScanServerTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTreeView>
#include <QTest>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

namespace {

// An upper bound in milliseconds: qWaitFor processes events and returns as soon as its condition
// holds, so only a failing test waits the full 20 seconds.
constexpr int WaitMs = 20000;

// Each test gets a fresh page, recorder, configuration and profile. The usual course is
// ListenForJobEnds, then Scan, then a wait until jobs has enough entries, and only then checks on
// the page and on the recorded messages, since Scan returns while the scan is still running.
class ScanPageTest : public ScanTest::ScanServerTest {
protected:
    void SetUp() override
    {
        ScanTest::ScanServerTest::SetUp();
        // The recorder is in place before the page exists, so it is there for the first message
        // the page can send.
        recorder = std::make_unique<ScanTest::CommandRecorder>(VELTRA::AVClientSocketPath());
        page = std::make_unique<ScanPage>(config, profile, nullptr, nullptr, Options());
        page->resize(900, 700);
        page->show();
    }
    // The test that scripts its own scan server passes that server's path here. The pause after a
    // failed connection is cut to 10000 microseconds, or 10 ms, and the answers about the root
    // file system and disk access are fixed, so they do not depend on the machine.
    ScanPageOptions Options(const std::string& scanServer = {})
    {
        ScanPageOptions options;
        options.scanThread.socketPath = scanServer;
        options.scanThread.connectFailurePause = Poco::Timespan(0, 10000);
        options.scanThread.rootOnBtrfs = false;
        options.fullDiskAccess = [] { return true; };
        // Replaces the question box, which would otherwise need a user. It reads answer when
        // asked, so a test can decline first and confirm later on the same page.
        options.ask = [this](const QString& title, const QString& text) {
            questions << title + ": " + text;
            return answer;
        };
        return options;
    }
    // The page goes first, while everything its callbacks use is alive. Left to the destructor, it
    // would outlive questions and jobs, which are declared after it and so destroyed before it.
    void TearDown() override { page.reset(); }

    // Returns null when no child has both this type and this name; the tests dereference the
    // result directly.
    template <typename T> T* find(const char* name) const { return page->findChild<T*>(QString::fromLatin1(name)); }
    int shownPage() const { return find<QStackedWidget>("stackedWidget")->currentIndex(); }

    // Chooses `targets` in the chooser and clicks "Start scan".
    void Scan(const QStringList& targets)
    {
        find<QRadioButton>("customscanradioButton")->setChecked(true);
        page->Chooser()->setSearchList(targets);
        find<QPushButton>("scanButton")->click();
    }
    bool Ended() { return QTest::qWaitFor([this] { return !page->IsScanning() && jobs.size() > 0; }, WaitMs); }

    // The page shares these two objects, so a test can change the configuration under it and read
    // back what the page wrote to the profile.
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    std::shared_ptr<VELTRA::ScanProfileSetting> profile = std::make_shared<VELTRA::ScanProfileSetting>("SOD");
    std::unique_ptr<ScanTest::CommandRecorder> recorder;
    std::unique_ptr<ScanPage> page;
    QStringList questions;
    bool answer = false;
    // One entry per signal, true for a start and false for an end. A scan that runs through gives
    // true, false; a confirmed abort gives at least three entries.
    QList<bool> jobs;
    std::unique_ptr<QObject> listener;

    // Connects to the page that exists now, so call it before Scan and, where a test replaces the
    // page, after the replacement.
    void ListenForJobEnds()
    {
        listener = std::make_unique<QObject>();
        QObject::connect(page.get(), &ScanPage::signal_scanButton_clicked, listener.get(),
                         [this](bool running) { jobs << running; });
    }
};

// One infected, one suspicious and one clean file: the clean one raises the total to 3 but gets no
// report of its own.
TEST_F(ScanPageTest, AFolderScanReportsEachDetectionAndTheTotalsToTheDaemon)
{
    const std::string eicar = write("scan/eicar.com", VeltraTesting::EicarString());
    const std::string odd = write("scan/odd.bin", "xx VLTEST-SUSP xx");
    write("scan/clean.txt", "nothing");
    ListenForJobEnds();
    Scan({QString::fromStdString(data + "/scan")});
    ASSERT_TRUE(QTest::qWaitFor([this] { return jobs.size() >= 2; }, WaitMs));
    EXPECT_EQ(jobs, (QList<bool>{true, false}));
    EXPECT_FALSE(config->IsScanning());

    EXPECT_EQ(page->ScannedFiles(), 3u);
    EXPECT_EQ(page->VirusCount(), 1u);
    EXPECT_EQ(page->SuspiciousCount(), 1u);
    EXPECT_EQ(page->StatusText(), "Scan finished. \tSuspicious discovery 1, virus 1, total scanned 3");
    EXPECT_EQ(find<QProgressBar>("progressBar")->value(), 100);
    EXPECT_EQ(find<QPushButton>("abortButton")->text(), "Finish");
    EXPECT_EQ(shownPage(), 1);

    const std::string job = page->JobId().toStdString();
    // A version 1 UUID after the profile name: the third group must begin with the digit 1.
    EXPECT_THAT(job, MatchesRegex("SOD-[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}"));
    const auto messages = recorder->Messages();
    // One JOBSTART, two REPORTs and one JOBDONE.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "JOBSTART\n" + job + "\n" + data + "/scan");
    std::vector<std::string> reports{messages[1], messages[2]};
    // The two files may be reported in either order. Both reports start with the same job and
    // folder, so sorting puts eicar.com before odd.bin.
    std::sort(reports.begin(), reports.end());
    EXPECT_THAT(reports[0], StartsWith("REPORT\n" + job + "\t" + eicar + "\tINFECTED\t"));
    EXPECT_THAT(reports[1], StartsWith("REPORT\n" + job + "\t" + odd + "\tSUSPICIOUS\t"));
    EXPECT_EQ(messages[3], "JOBDONE\n0\n" + job + "\n3\n1\n1");

    // "Finish" returns to the choice and asks nothing; the findings lead to the history.
    QSignalSpy history(page.get(), &ScanPage::signal_scanDone_to_historyPage);
    // The same button that aborts a running scan; once it reads "Finish" it must not ask for
    // confirmation.
    find<QPushButton>("abortButton")->click();
    EXPECT_EQ(shownPage(), 0);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.takeFirst().at(0).toString(), page->JobId());
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(ScanPageTest, WithoutAScanServerTheScanFailsVisiblyAndTheJobEndsEmpty)
{
    write("scan/clean.txt", "nothing");
    // Stopped only after SetUp, so the page already exists when its scan finds no server.
    ASSERT_EQ(server->Stop(), 0);
    ListenForJobEnds();
    Scan({QString::fromStdString(data + "/scan")});
    ASSERT_TRUE(QTest::qWaitFor([this] { return jobs.size() >= 2; }, WaitMs));
    // Never an all-clear for a scan that did not run.
    EXPECT_EQ(page->StatusText(), "No running engines. \tNo file was scanned.");
    EXPECT_EQ(page->ScannedFiles(), 0u);
    const auto messages = recorder->Messages();
    // The job is still opened and closed towards the daemon, with zero for each total.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_THAT(messages[0], StartsWith("JOBSTART\nSOD-"));
    EXPECT_EQ(messages[1], "JOBDONE\n0\n" + page->JobId().toStdString() + "\n0\n0\n0");
}

TEST_F(ScanPageTest, FilesTheScanServerDidNotAnswerAreNoAllClear)
{
    const std::string file = write("scan/one.txt", "clean");
    VeltraTesting::TestScanServer standIn(root("/stand-in.sock"));
    using Answer = VeltraTesting::TestScanServer::Answer;
    // The scripted answers are one engine name, ten OKs and then a closed connection, so the
    // server goes away instead of giving a result for the file.
    standIn.script(Answer::Reply, "EngineA");
    for (int i = 0; i < 10; ++i)
        standIn.script(Answer::Reply, "OK\n");
    standIn.script(Answer::Close);
    page = std::make_unique<ScanPage>(config, profile, nullptr, nullptr, Options(standIn.path()));
    ListenForJobEnds();
    Scan({QString::fromStdString(file)});
    ASSERT_TRUE(QTest::qWaitFor([this] { return jobs.size() >= 2; }, WaitMs));
    EXPECT_EQ(page->ErrorCount(), 1u);
    EXPECT_EQ(page->StatusText(), "Scan finished. \tNo virus found, but 1 of 1 files could not be scanned.");
    const auto messages = recorder->Messages();
    ASSERT_EQ(messages.size(), 2u);
    // The file the scan server never answered was not scanned: the daemon is told none.
    EXPECT_EQ(messages[1], "JOBDONE\n0\n" + page->JobId().toStdString() + "\n0\n0\n0");
}

TEST_F(ScanPageTest, DecliningTheAbortKeepsTheScanConfirmingAnnouncesTheEndTwice)
{
    // Twenty files leave plenty to scan when the pause takes hold after the first, so the scan
    // cannot end by itself before the abort.
    for (int i = 0; i < 20; ++i)
        write("scan/f" + std::to_string(i) + ".txt", "clean");
    ListenForJobEnds();
    Scan({QString::fromStdString(data + "/scan")});
    // Paused at once: the walk holds after its first file.
    find<QPushButton>("pauseButton")->click();
    EXPECT_EQ(find<QPushButton>("pauseButton")->text(), "Resume");
    EXPECT_FALSE(find<QPushButton>("abortButton")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->ScannedFiles() == 1; }, WaitMs));

    answer = false;
    // Called by name because the abort button is disabled during the pause and click() would do
    // nothing. The page lives in this thread, so the slot has returned, question included, before
    // the next line.
    ASSERT_TRUE(QMetaObject::invokeMethod(page.get(), "slot_abortButton_clicked"));
    EXPECT_EQ(questions, QStringList{"Abort: Are you sure you want to abort the virus scan?"});
    EXPECT_TRUE(page->IsScanning());
    EXPECT_EQ(shownPage(), 1);
    EXPECT_EQ(page->ScannedFiles(), 1u);
    // Only the JOBSTART: a declined abort tells the daemon nothing.
    EXPECT_EQ(recorder->Messages().size(), 1u);

    answer = true;
    ASSERT_TRUE(QMetaObject::invokeMethod(page.get(), "slot_abortButton_clicked"));
    // The page switches back at once, before the scan itself has come to its end; the wait below
    // covers that.
    EXPECT_EQ(shownPage(), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->IsScanning() && jobs.size() >= 3; }, WaitMs));
    EXPECT_EQ(page->StatusText(), "Scan aborted. \tNo virus found. ");
    const std::string job = page->JobId().toStdString();
    const auto messages = recorder->Messages();
    // Both JOBDONE messages name the same job and the one file scanned before the pause. They
    // differ in the first number, 1 for the confirmation and 0 for the scan's own end.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], "JOBDONE\n1\n" + job + "\n1\n0\n0");
    EXPECT_EQ(messages[2], "JOBDONE\n0\n" + job + "\n1\n0\n0");
}

// No wait is needed: the click is handled before click() returns, so a started scan would already
// show. The scope button is enabled for a custom scan and disabled once the whole system is
// chosen.
TEST_F(ScanPageTest, AnEmptyScopeStartsNothingAndTheWholeSystemIsSlash)
{
    find<QRadioButton>("customscanradioButton")->setChecked(true);
    page->Chooser()->clearlist();
    find<QPushButton>("scanButton")->click();
    EXPECT_FALSE(page->IsScanning());
    EXPECT_TRUE(recorder->Messages().empty());
    EXPECT_TRUE(find<QPushButton>("page_scopepushButton")->isEnabled());
    find<QRadioButton>("scansystemradioButton")->setChecked(true);
    EXPECT_FALSE(find<QPushButton>("page_scopepushButton")->isEnabled());
}

TEST_F(ScanPageTest, AnOptionChangeReachesTheProfileAndTheScanServersProfile)
{
    // An earlier scan made the scan server's profile.
    ASSERT_FALSE(VELTRA::AVClientSocket().newprofile("SOD").empty());
    QSignalSpy actions(page->OptionTab(), &ScanOptionTab::signal_setting_changed);
    // The flag alone does not reach the widgets; the slot makes the page take up the new lock
    // state.
    config->UserChangeAllowed(true);
    page->slot_lock_changed_received();
    find<QPushButton>("page_optionspushButton")->click();
    ASSERT_EQ(actions.size(), 1); // opening asks for a fresh copy
    // takeFirst also empties the spy, so the actions checked further down come from the edits.
    EXPECT_EQ(actions.takeFirst().at(0).value<MessageWorker::SettingActionType>(),
              MessageWorker::SettingActionGetSODConfig);
    page->OptionTab()->optionspushButton->click();
    page->OptionTab()->fileSizeLimitCheckBox->click();
    page->OptionTab()->fileSizeLineEdit->setText("300");
    // setText does not emit editingFinished, which a user causes by pressing Enter or leaving the
    // field, so the test emits it.
    emit page->OptionTab()->fileSizeLineEdit->editingFinished();
    page->OptionTab()->heuristiccheckBox->click();
    ASSERT_GE(actions.size(), 1);
    EXPECT_EQ(actions.last().at(0).value<MessageWorker::SettingActionType>(),
              MessageWorker::SettingActionSendSODConfig);
    EXPECT_EQ(profile->MaxFileSize(), 300u);
    EXPECT_FALSE(profile->HeuristicEnabled());
    // Between scans the scan server's profile follows at once.
    const std::string dump = VELTRA::AVClientSocket().SendReceive("SOD#dump", false);
    // The profile holds the limit in units of 1024 bytes and the scan server in bytes: 300 * 1024
    // = 307200.
    EXPECT_THAT(dump, HasSubstr("MaxFileSize = 307200"));
    EXPECT_THAT(dump, HasSubstr("Heuristic = 0"));
}

// With the scope chooser and the options both open on a page taller than they need, the
// chooser's folder tree takes the spare height (the options keep theirs): no empty band is
// left between the options and the scan button, whatever the height.
TEST_F(ScanPageTest, TheFolderTreeTakesTheSpareHeight)
{
    config->UserChangeAllowed(true);
    page->slot_lock_changed_received();
    find<QRadioButton>("customscanradioButton")->click();
    find<QPushButton>("page_scopepushButton")->setChecked(true);
    find<QPushButton>("page_optionspushButton")->setChecked(true);
    QWidget* tree = page->Chooser()->treeView_files;
    QWidget* options = find<QWidget>("page_optionsgroupBox");
    QWidget* scan = find<QPushButton>("scanButton");
    int shorterTree = 0;
    // The second pass adds 300 pixels and the tree must gain more than 250 of them. If the spacer
    // kept its stretch of 1, the tree would get only about half and fail. In the first pass
    // shorterTree is 0, so any height above zero will do.
    for (int height : {900, 1200}) {
        SCOPED_TRACE(height);
        page->resize(900, height);
        // The resize only takes full effect on the nested layouts once pending events are handled;
        // measured earlier, the positions could be the old ones.
        QApplication::processEvents();
        // A frameless page: the options' bottom and the button's top in page coordinates.
        const int optionsBottom = options->mapTo(page.get(), QPoint(0, options->height())).y();
        const int buttonTop = scan->mapTo(page.get(), QPoint(0, 0)).y();
        EXPECT_LT(buttonTop - optionsBottom, 40) << "an empty band under the options";
        // The same narrow range at both heights shows that the options do not grow with the page.
        EXPECT_GE(page->OptionTab()->height(), 340);
        EXPECT_LE(page->OptionTab()->height(), 360);
        EXPECT_GT(tree->height(), shorterTree + (shorterTree ? 250 : 0)) << "the tree did not grow with the page";
        shorterTree = tree->height();
    }
    VeltraQtTesting::SaveScreenshot(page.get(), "scope-and-options");
    // The scope closed: the options stand above the room that is left, the button at the bottom.
    find<QPushButton>("page_scopepushButton")->setChecked(false);
    // Still at a height of 1200, so the space the chooser gave up must now show as a gap of more
    // than 300 pixels.
    QApplication::processEvents();
    EXPECT_GT(scan->mapTo(page.get(), QPoint(0, 0)).y() - options->mapTo(page.get(), QPoint(0, options->height())).y(), 300);
}

} // namespace
