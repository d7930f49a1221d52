// The quarantine page of a user other than root against the real client daemon, which
// bounds the jobs a user holds at once (his scan jobs and his file actions together) and
// refuses a list that would pass the bound whole and without a word: the page sends no
// such selection and says that nothing was done, while a selection that fits is applied
// in full. The page runs in a process of the user's own (this program again, as uid
// 65534).
#include "vlavclientqt/QuarantinePage.h"
#include "vlavclientqt/QuarantinePageMessageSender.h"

#include "qtcommon/JobSettingParser.h"
#include "testing/TempRoot.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavquarantine/Quarantine.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace QuarantinePageBoundAsUserTest {

// Set for the run as the user: the daemon's command socket.
const char* const SocketAsUser = "VELTRA_TEST_QUARANTINE_BOUND_SOCKET";
constexpr uid_t User = 65534;
constexpr int Entries = 150;
constexpr int Bound = 100; // the daemon's, by default
constexpr int ScanJobs = 10; // the user's own, which count against it
constexpr int Room = Bound - ScanJobs;
constexpr int WaitMs = 60000;

int EntriesIn(const std::string& folder)
{
    int count = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder))
        count += file.path().extension() == ".ifo" ? 1 : 0;
    return count;
}

// Polls `condition` until it holds or the bound (on a monotonic clock) passes.
bool Eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The user's part, run by the case below in a process of the user's own.
TEST(QuarantinePageBoundAsUser, UsersPart)
{
    const QString socket = qEnvironmentVariable(SocketAsUser);
    if (socket.isEmpty())
        GTEST_SKIP() << "the user's part of ASelectionBeyondTheUsersBoundIsNotSentAndTheUserIsTold";
    ASSERT_NE(::getuid(), 0u);
    QuarantinePageSources sources; // the installation's folder, below VELTRA_ROOT
    sources.socketPath = socket.toStdString();
    sources.confirm = [](QWidget*, const QString&, const QString&) { return true; };
    QuarantinePage page(std::make_shared<VELTRA::ConfigSetting>(), nullptr, sources);
    page.resize(900, 500);
    page.show();
    page.slot_quarantine_display();
    auto* table = page.findChild<QTableWidget*>("quarantineTableWidget");
    ASSERT_EQ(table->rowCount(), Entries);

    // Every message the page shows is read and closed.
    QStringList messages;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            messages << box->objectName() + ": " + box->text();
            box->accept();
        }
    });
    closer.start(10);
    const auto deleteRows = [&](int rows) {
        table->clearSelection();
        for (int row = 0; row < rows; ++row)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        page.slot_quarantinetreeViewitemClicked({});
        page.findChild<QPushButton*>("deletepushButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.messageSender()->isRunning(); }, WaitMs));
        // What the sender said before it ended reaches the page now.
        QCoreApplication::processEvents();
    };

    // Beyond the bound, and beyond the room his scan jobs leave: nothing goes to the daemon,
    // and the user is told why.
    for (const int rows : {Entries, Room + 5}) {
        messages.clear();
        deleteRows(rows);
        ASSERT_EQ(messages.size(), 1) << rows << " entries: no word that the actions were not applied";
        const std::string message = messages[0].toStdString();
        EXPECT_TRUE(messages[0].startsWith("FileActionsRefused: ")) << message;
        for (const int number : {rows, Room, Bound})
            EXPECT_TRUE(messages[0].contains(QString::number(number))) << number << " is not named: " << message;
    }

    // What fits is sent as before, without a word.
    messages.clear();
    deleteRows(Room);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST(QuarantinePageBoundAsUser, ASelectionBeyondTheUsersBoundIsNotSentAndTheUserIsTold)
{
    if (!qEnvironmentVariableIsEmpty(SocketAsUser))
        GTEST_SKIP() << "the user's part runs alone";
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the daemon and to act as another user";
    VeltraTesting::TempRoot root;
    DaemonTest::WriteLoggingConfig(root);
    for (const char* dir : {"", "/private", "/private/var", "/private/var/veltra", "/data"}) {
        std::filesystem::create_directories(root(dir));
        ::chmod(root(dir).c_str(), 0755);
    }
    const std::string folder = root("/private/var/veltra/qpath");
    std::filesystem::create_directories(folder);
    // The user's own files, each quarantined by root: entries the user may delete.
    VELTRA::Quarantine quarantine(folder + "/", VELTRA::Requester::Root());
    quarantine.VirusName("EICAR-Test-File");
    for (int i = 0; i < Entries; ++i) {
        const std::string file = root("/data/infected-" + std::to_string(i) + ".com");
        std::ofstream(file) << VeltraTesting::EicarString();
        ASSERT_EQ(::chown(file.c_str(), User, User), 0);
        ASSERT_TRUE(quarantine.quarantine(file, false, "SOD-old")) << file;
    }
    ASSERT_EQ(EntriesIn(folder), Entries);

    DaemonTest::Daemon daemon(root);
    ASSERT_TRUE(daemon.Start());
    for (const char* dir : {"/var", "/var/run", "/var/run/veltra"})
        ::chmod(root(dir).c_str(), 0755);
    // The user's scan jobs, which never come due while the test runs.
    for (int i = 0; i < ScanJobs; ++i) {
        auto job = JobSettingParser::CreateJob();
        job->setString("JobID", "later-" + std::to_string(i));
        job->setEnum("JobType", 2);
        job->setEnum("IntervalMode", 9);
        job->setString("Periodic", "2099-01-01T00:00:00");
        ASSERT_EQ(DaemonTest::RequestAsUser(daemon.SocketPath(), "JOBTASK\n" + job->toString(), User), 0);
    }
    const auto listed = [&] {
        const std::string answer = DaemonTest::Request(daemon.SocketPath(), "GETTASK\n").value_or("");
        return static_cast<int>(std::count(answer.begin(), answer.end(), JobSettingParser::EntrySeparator));
    };
    ASSERT_TRUE(Eventually([&] { return listed() == ScanJobs; })) << DaemonTest::ReadLog(root);

    QProcess user;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(SocketAsUser, QString::fromStdString(daemon.SocketPath()));
    environment.insert("HOME", "/nonexistent");
    user.setProcessEnvironment(environment);
    user.setProcessChannelMode(QProcess::MergedChannels);
    user.start("/usr/bin/setpriv", {"--reuid=" + QString::number(User), "--regid=" + QString::number(User),
                                    "--clear-groups", QCoreApplication::applicationFilePath(),
                                    "--gtest_filter=QuarantinePageBoundAsUser.UsersPart"});
    ASSERT_TRUE(user.waitForFinished(WaitMs * 2));
    const QString output = QString::fromLocal8Bit(user.readAll());
    EXPECT_EQ(user.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

    // The selection that fits is applied in full, and the daemon refused no list.
    EXPECT_TRUE(Eventually([&] { return EntriesIn(folder) == Entries - Room; }))
        << EntriesIn(folder) << " entries left\n" << DaemonTest::ReadLog(root);
    EXPECT_EQ(DaemonTest::ReadLog(root).find("JOBTASKLIST of"), std::string::npos) << DaemonTest::ReadLog(root);
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace QuarantinePageBoundAsUserTest
