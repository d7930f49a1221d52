// The history page of a user other than root against the real client daemon, which
// bounds the jobs a user holds at once (his scan jobs and his file actions together) and
// refuses a list that would pass the bound whole and without a word: reactions on a page
// of reports that do not fit the room his scan jobs leave are not sent, the user is told
// so and may choose again, and reactions that fit are applied in full. The page runs in a
// process of the user's own (this program again, as uid 65534).
#include "vlavclientqt/HistoryPage.h"

#include "testing/TempRoot.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientqttest/AsUser.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace HistoryPageBoundAsUserTest {

using namespace VlavclientQtTest;

// Set for the run as the user: the daemon's command socket, and the folder of his files.
const char* const SocketAsUser = "VELTRA_TEST_HISTORY_BOUND_SOCKET";
const char* const FolderAsUser = "VELTRA_TEST_HISTORY_BOUND_FOLDER";
constexpr int Files = HistoryPage::PageSize; // one full page of reports
constexpr int Bound = 100;                   // the daemon's, by default
constexpr int ScanJobs = 55;                 // the user's own, which count against it
constexpr int Room = Bound - ScanJobs;
constexpr int WaitMs = 60000;
const std::string History = "SOD-6d1f1c2e-3a4b-11f0-9d7e-0242ac120002";
constexpr int ReactionColumn = 3;

std::string FileOf(const std::string& folder, int i) { return folder + "/found-" + std::to_string(i) + ".com"; }

// The user's part, run by the case below in a process of the user's own.
TEST(HistoryPageBoundAsUser, UsersPart)
{
    const QString socket = qEnvironmentVariable(SocketAsUser);
    if (socket.isEmpty())
        GTEST_SKIP() << "the user's part of ReactionsBeyondTheUsersRoomAreNotSentAndTheUserIsTold";
    ASSERT_NE(::getuid(), 0u);
    const std::string folder = qEnvironmentVariable(FolderAsUser).toStdString();
    // One page of detections of the user's scan.
    std::vector<VELTRA::SqliteReport::ScanReport> found;
    for (int i = 0; i < Files; ++i) {
        VELTRA::SqliteReport::ScanReport report;
        report.ProfileID = History;
        report.FileName = FileOf(folder, i);
        report.State = 2;
        report.VirusName = "EICAR-Test-File";
        found.push_back(report);
    }
    HistoryPageSources sources;
    sources.jobs = [] { return std::vector<VELTRA::SqliteReportIndex::ScanReportIndex>(); };
    sources.reportCount = [](const std::string&) { return Files; };
    sources.reports = [&](const std::string&, int offset, int limit) {
        const auto from = found.begin() + std::min<int>(offset, Files);
        return std::vector<VELTRA::SqliteReport::ScanReport>(from, from + std::min<int>(limit, found.end() - from));
    };
    sources.socketPath = socket.toStdString();
    HistoryPage page(std::make_shared<VELTRA::ConfigSetting>(), std::make_shared<VELTRA::ScanProfileSetting>("SOA"),
                     std::make_shared<VELTRA::ScanProfileSetting>("SOD"), nullptr, sources);
    page.resize(900, 600);
    page.show();
    page.slot_displayReport(QString::fromStdString(History));
    auto* table = page.findChild<QTableWidget*>("VirustableWidget");
    ASSERT_EQ(table->rowCount(), Files);
    const auto reaction = [&](int row) { return qobject_cast<QComboBox*>(table->cellWidget(row, ReactionColumn)); };

    MessageCloser closer;
    QStringList& messages = closer.messages;
    const auto removeRows = [&](int rows) {
        messages.clear();
        for (int row = 0; row < rows; ++row)
            reaction(row)->setCurrentIndex(HistoryPage::Remove);
        page.findChild<QPushButton*>("actionsapplypushButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.messageSender()->isRunning(); }, WaitMs));
        // What the sender said before it ended reaches the page now.
        QCoreApplication::processEvents();
    };

    // Beyond the room his scan jobs leave: nothing goes to the daemon, the user is told
    // why, and the list takes reactions again.
    removeRows(Files);
    ASSERT_EQ(messages.size(), 1) << "no word that the actions were not applied";
    const std::string message = messages[0].toStdString();
    EXPECT_TRUE(messages[0].startsWith("FileActionsRefused: ")) << message;
    for (const int number : {Files, Room, Bound})
        EXPECT_TRUE(messages[0].contains(QString::number(number))) << number << " is not named: " << message;
    ASSERT_EQ(table->rowCount(), Files);
    for (int row = 0; row < Files; ++row) {
        EXPECT_TRUE(reaction(row)->isEnabled()) << row;
        EXPECT_EQ(reaction(row)->currentIndex(), HistoryPage::NoAction) << row;
    }

    // What fits is sent as before, without a word.
    removeRows(Room);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST(HistoryPageBoundAsUser, ReactionsBeyondTheUsersRoomAreNotSentAndTheUserIsTold)
{
    if (const std::string why = RootsPartSkipped(SocketAsUser); !why.empty())
        GTEST_SKIP() << why;
    VeltraTesting::TempRoot root;
    DaemonTest::WriteLoggingConfig(root);
    // The user makes his scan jobs' ids his faster than a user at the window would.
    std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app) << "NewIdsPerMinute = 1000\n";
    const std::string folder = root("/data");
    OpenToUsers(root, {"", "/data"});
    ASSERT_EQ(::chown(folder.c_str(), Nobody, Nobody), 0);
    for (int i = 0; i < Files; ++i) {
        std::ofstream(FileOf(folder, i)) << "found";
        ASSERT_EQ(::chown(FileOf(folder, i).c_str(), Nobody, Nobody), 0);
    }
    const auto left = [&] {
        int count = 0;
        for (int i = 0; i < Files; ++i)
            count += std::filesystem::exists(FileOf(folder, i)) ? 1 : 0;
        return count;
    };

    DaemonTest::Daemon daemon(root);
    ASSERT_TRUE(daemon.Start());
    OpenToUsers(root, {"/var", "/var/run", "/var/run/veltra"});
    // The history of the user's own scan (its start makes the id his), and his scan jobs,
    // which never come due while the test runs.
    ASSERT_EQ(DaemonTest::RequestAsUser(daemon.SocketPath(), "JOBSTART\n" + History + "\n" + folder, Nobody), 0);
    ASSERT_TRUE(AddLaterScanJobs(daemon, Nobody, ScanJobs)) << DaemonTest::ReadLog(root);

    const UserRun run = RunAsUser(Nobody, "HistoryPageBoundAsUser.UsersPart",
                                  {{SocketAsUser, QString::fromStdString(daemon.SocketPath())},
                                   {FolderAsUser, QString::fromStdString(folder)}});
    EXPECT_TRUE(run.passed()) << run.output;

    // The reactions that fit are applied in full, and the daemon refused no list.
    EXPECT_TRUE(Eventually([&] { return left() == Files - Room; }))
        << left() << " files left\n" << DaemonTest::ReadLog(root);
    EXPECT_EQ(DaemonTest::ReadLog(root).find("JOBTASKLIST of"), std::string::npos) << DaemonTest::ReadLog(root);
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace HistoryPageBoundAsUserTest
