// The quarantine page of a user other than root against the real client daemon, which
// bounds the jobs a user holds at once (his scan jobs and his file actions together) and
// refuses a list that would pass the bound whole and without a word: the page sends no
// such selection and says that nothing was done, while a selection that fits is applied
// in full. The page runs in a process of the user's own (this program again, as uid
// 65534).
#include "vlavclientqt/QuarantinePage.h"
#include "vlavclientqt/QuarantinePageMessageSender.h"

#include "testing/AccessAcl.h"
#include "testing/TempRoot.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientqttest/AsUser.h"
#include "vlavquarantine/Quarantine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace QuarantinePageBoundAsUserTest {

using namespace VlavclientQtTest;

// Set for the run as the user: the daemon's command socket.
const char* const SocketAsUser = "VELTRA_TEST_QUARANTINE_BOUND_SOCKET";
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

    MessageCloser closer;
    QStringList& messages = closer.messages;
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
    if (const std::string why = RootsPartSkipped(SocketAsUser); !why.empty())
        GTEST_SKIP() << why;
    VeltraTesting::TempRoot root;
    DaemonTest::WriteLoggingConfig(root);
    OpenToUsers(root, {"", "/private", "/private/var", "/private/var/veltra", "/data"});
    const std::string folder = root("/private/var/veltra/qpath");
    std::filesystem::create_directories(folder);
    // He reads the information files of his entries through an ACL of each.
    if (!VeltraTesting::TakesAccessAcl(folder))
        GTEST_SKIP() << "the file system of " << folder << " takes no POSIX ACL: a user lists none of his entries";
    // The user's own files, each quarantined by root: entries the user may delete.
    VELTRA::Quarantine quarantine(folder + "/", VELTRA::Requester::Root());
    quarantine.VirusName("EICAR-Test-File");
    for (int i = 0; i < Entries; ++i) {
        const std::string file = root("/data/infected-" + std::to_string(i) + ".com");
        std::ofstream(file) << VeltraTesting::EicarString();
        ASSERT_EQ(::chown(file.c_str(), Nobody, Nobody), 0);
        ASSERT_TRUE(quarantine.quarantine(file, false, "SOD-old")) << file;
    }
    ASSERT_EQ(EntriesIn(folder), Entries);

    DaemonTest::Daemon daemon(root);
    ASSERT_TRUE(daemon.Start());
    OpenToUsers(root, {"/var", "/var/run", "/var/run/veltra"});
    ASSERT_TRUE(AddLaterScanJobs(daemon, Nobody, ScanJobs)) << DaemonTest::ReadLog(root);

    const UserRun run = RunAsUser(Nobody, "QuarantinePageBoundAsUser.UsersPart",
                                  {{SocketAsUser, QString::fromStdString(daemon.SocketPath())}});
    EXPECT_TRUE(run.passed()) << run.output;

    // The selection that fits is applied in full, and the daemon refused no list.
    EXPECT_TRUE(Eventually([&] { return EntriesIn(folder) == Entries - Room; }))
        << EntriesIn(folder) << " entries left\n" << DaemonTest::ReadLog(root);
    EXPECT_EQ(DaemonTest::ReadLog(root).find("JOBTASKLIST of"), std::string::npos) << DaemonTest::ReadLog(root);
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace QuarantinePageBoundAsUserTest
