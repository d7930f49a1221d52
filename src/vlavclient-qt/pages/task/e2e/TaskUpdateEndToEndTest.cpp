// The task page, the task editor and the update page on an X display against the real
// client daemon under a temporary root, with the message worker polling it as in the
// GUI: a task made in the editor reaches the daemon's job list with its rule and shows
// on the page, is changed, started and removed; the update page's access data reach the
// daemon and its update button reaches the daemon's socket (through a recording relay).
// A picture is saved at each step.
#include "vlavclientqt/TaskEditDialog.h"
#include "vlavclientqt/TaskPage.h"
#include "vlavclientqt/UpdatePage.h"

#include "qtcommon/JobSettingParser.h"
#include "testing/CommandRelay.h"
#include "testing/FakeOnAccessDaemon.h"
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientintf/UpdateSettingParser.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeView>

#include <fstream>
#include <functional>

namespace {

constexpr int WaitMs = 20000;

class TaskUpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        DaemonTest::WriteLoggingConfig(root);
        root.writeFile("/proc/stat", "cpu  1 2 3\nbtime 1000\n");
        // The scan module looks for due jobs every second, so a started job fires at once.
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app) << "ScanPackIntervalSeconds = 1\n";
        ASSERT_TRUE(daemon.Start());
        ASSERT_TRUE(onAccess.WaitForConnections(1));
        config->BusinessClientProbe([] { return false; });
        MessageWorker::Options options;
        options.socketPath = daemon.SocketPath();
        options.refreshIntervalMs = 100;
        worker = std::make_unique<MessageWorker>(config, jobs, setting, nullptr, status, nullptr, sod, soa, nullptr,
                                                 options);
    }
    void TearDown() override
    {
        worker->Stop();
        worker->wait();
        EXPECT_EQ(daemon.Terminate(), 0);
    }

    // The daemon's local jobs, as root reads the list.
    JobSetting::JobList DaemonJobs()
    {
        auto list = std::make_shared<JobSetting>();
        if (const auto reply = DaemonTest::Request(daemon.SocketPath(), "GETTASK\n"))
            JobSettingParser(list).ParseTask(*reply);
        return list->JobMap(JobMap_Local);
    }
    // The daemon's job with `id`; none when it holds none.
    std::shared_ptr<VELTRA::ISettings> DaemonJob(const std::string& id)
    {
        const auto jobs = DaemonJobs();
        const auto found = jobs.find(id);
        return found == jobs.end() ? nullptr : found->second;
    }
    // The id of the only job of the daemon's list, once there is one.
    std::string OnlyJobId()
    {
        const auto jobs = DaemonJobs();
        return jobs.size() == 1 ? jobs.begin()->first : std::string();
    }
    // Runs `fill` on the task editor once it is open (from inside its modal loop).
    void WhenEditorOpens(std::function<void(TaskEditDialog&)> fill)
    {
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, fill] {
            auto* dialog = qobject_cast<TaskEditDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            fill(*dialog);
        });
        timer->start();
    }
    template <class W>
    static W* Child(QWidget& parent, const char* name)
    {
        auto* w = parent.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Selects the first job row of the page's last group.
    static void SelectFirstJob(TaskPage& page)
    {
        auto* view = Child<QTreeView>(page, "taskTreeView");
        QAbstractItemModel* model = view->model();
        const QModelIndex group = model->index(model->rowCount() - 1, 0);
        const QModelIndex row = model->index(0, 0, group);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
    }
    static QString FirstJobCell(TaskPage& page, int column)
    {
        auto* view = Child<QTreeView>(page, "taskTreeView");
        QAbstractItemModel* model = view->model();
        if (!model || model->rowCount() == 0)
            return {};
        const QModelIndex group = model->index(model->rowCount() - 1, 0);
        return model->index(0, column, group).data().toString();
    }

    VeltraTesting::TempRoot root;
    OnAccessTest::FakeOnAccessDaemon onAccess{root("/var/run/veltra/vlesclientsock")};
    DaemonTest::Daemon daemon{root};
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    std::shared_ptr<JobSetting> jobs = std::make_shared<JobSetting>();
    std::shared_ptr<VELTRA::UpdateSetting> setting = std::make_shared<VELTRA::UpdateSetting>();
    std::shared_ptr<VELTRA::UpdateStatusSetting> status = std::make_shared<VELTRA::UpdateStatusSetting>();
    std::shared_ptr<VELTRA::ScanProfileSetting> sod = std::make_shared<VELTRA::ScanProfileSetting>("SOD");
    std::shared_ptr<VELTRA::ScanProfileSetting> soa = std::make_shared<VELTRA::ScanProfileSetting>("SOA");
    std::unique_ptr<MessageWorker> worker;
};

TEST_F(TaskUpdateEndToEnd, ATaskIsCreatedChangedStartedAndRemoved)
{
    TaskPage page(config, jobs, nullptr, daemon.SocketPath());
    QObject::connect(worker.get(), &MessageWorker::signal_configuration_received, &page, &TaskPage::slot_task_received);
    worker->UpdateJobList(true);
    page.resize(900, 400);
    page.show();

    // A weekly task on Friday at 21:15, in the editor.
    WhenEditorOpens([](TaskEditDialog& d) {
        Child<QLineEdit>(d, "jobnamelineEdit")->setText("Friday night");
        Child<QRadioButton>(d, "weeklyradioButton")->click();
        Child<QTimeEdit>(d, "weeklytimeEdit")->setTime(QTime(21, 15));
        Child<QComboBox>(d, "weekdaycomboBox")->setCurrentIndex(4);
        VeltraQtTesting::SaveScreenshot(&d, "editor-new");
        QTest::mouseClick(Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QPushButton>(page, "addtaskButton"), Qt::LeftButton);
    std::string id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(id = OnlyJobId()).empty(); }, WaitMs)) << DaemonTest::ReadLog(root);
    auto job = DaemonJob(id);
    ASSERT_TRUE(job);
    EXPECT_EQ(id.rfind("SOS-", 0), 0u);
    EXPECT_EQ(job->getString("JobName", ""), "Friday night");
    EXPECT_EQ(job->getString("IntervalMode", ""), "3");
    EXPECT_EQ(job->getString("Periodic", ""), "2000-01-01T21:15:00");
    EXPECT_TRUE(job->getBool("Friday", false));
    EXPECT_TRUE(job->getBool("IsLocalJob", false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FirstJobCell(page, 1) == "Friday night"; }, WaitMs));
    EXPECT_EQ(FirstJobCell(page, 5), "Weekly");
    VeltraQtTesting::SaveScreenshot(&page, "created");

    // Changed to daily at 06:30 under a new name.
    SelectFirstJob(page);
    ASSERT_TRUE(Child<QPushButton>(page, "modifytaskButton")->isEnabled());
    WhenEditorOpens([](TaskEditDialog& d) {
        EXPECT_EQ(Child<QLineEdit>(d, "jobnamelineEdit")->text(), "Friday night");
        EXPECT_EQ(Child<QComboBox>(d, "weekdaycomboBox")->currentIndex(), 4);
        Child<QLineEdit>(d, "jobnamelineEdit")->setText("Every morning");
        Child<QRadioButton>(d, "dailyradioButton")->click();
        Child<QTimeEdit>(d, "dailytimeEdit")->setTime(QTime(6, 30));
        VeltraQtTesting::SaveScreenshot(&d, "editor-change");
        QTest::mouseClick(Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QPushButton>(page, "modifytaskButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            job = DaemonJob(id);
            return job && job->getString("JobName", "") == "Every morning";
        },
        WaitMs));
    EXPECT_EQ(job->getString("IntervalMode", ""), "2");
    EXPECT_EQ(job->getString("Periodic", ""), "2000-01-01T06:30:00");
    ASSERT_TRUE(QTest::qWaitFor([&] { return FirstJobCell(page, 1) == "Every morning"; }, WaitMs));
    EXPECT_EQ(FirstJobCell(page, 5), "Daily");
    VeltraQtTesting::SaveScreenshot(&page, "changed");

    // Started now: the daemon takes the request and the job leaves "pending".
    SelectFirstJob(page);
    QTest::mouseClick(Child<QPushButton>(page, "startstoptaskButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return DaemonTest::ReadLog(root).find("Job ID " + id + " get new status 4") != std::string::npos; },
        WaitMs))
        << DaemonTest::ReadLog(root);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FirstJobCell(page, 3) != "pending"; }, WaitMs));
    VeltraQtTesting::SaveScreenshot(&page, "started");

    // Removed once it no longer runs.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            job = DaemonJob(id);
            return job && job->getEnum("JobStatus", 0) != 6 && job->getEnum("JobStatus", 0) != 4;
        },
        WaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FirstJobCell(page, 3) != "run it now" && FirstJobCell(page, 3) != "running"; }, WaitMs));
    SelectFirstJob(page);
    ASSERT_TRUE(Child<QPushButton>(page, "deletetaskButton")->isEnabled());
    QTest::mouseClick(Child<QPushButton>(page, "deletetaskButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !DaemonJob(id); }, WaitMs)) << DaemonTest::ReadLog(root);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FirstJobCell(page, 0).isEmpty(); }, WaitMs));
    VeltraQtTesting::SaveScreenshot(&page, "removed");
}

// The page is not rebuilt while the daemon's answers stay the same: a selected job stays
// selected and its buttons usable across many answers (a job of this machine carries no
// hash; its settings' time stamp is new with every answer parsed).
TEST_F(TaskUpdateEndToEnd, ASelectedJobStaysSelectedWhileTheListStaysTheSame)
{
    TaskPage page(config, jobs, nullptr, daemon.SocketPath());
    int answers = 0;
    QObject::connect(worker.get(), &MessageWorker::signal_configuration_received, &page,
                     [&](MessageWorker::SettingChangedType type) {
                         if (type == MessageWorker::SettingChangedTaskList)
                             ++answers;
                     });
    QObject::connect(worker.get(), &MessageWorker::signal_configuration_received, &page, &TaskPage::slot_task_received);
    worker->UpdateJobList(true);
    page.resize(900, 400);
    page.show();
    WhenEditorOpens([](TaskEditDialog& d) {
        Child<QLineEdit>(d, "jobnamelineEdit")->setText("Steady");
        QTest::mouseClick(Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QPushButton>(page, "addtaskButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FirstJobCell(page, 1) == "Steady"; }, WaitMs)) << DaemonTest::ReadLog(root);
    // Once every value of the job is known, the answers stop rebuilding the table.
    auto* view = Child<QTreeView>(page, "taskTreeView");
    QAbstractItemModel* model = view->model();
    int rebuilds = 0;
    QObject::connect(model, &QAbstractItemModel::modelReset, &page, [&] { ++rebuilds; });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int before = answers;
            rebuilds = 0;
            return QTest::qWaitFor([&] { return answers >= before + 3; }, WaitMs) && rebuilds == 0;
        },
        WaitMs));

    SelectFirstJob(page);
    ASSERT_TRUE(Child<QPushButton>(page, "modifytaskButton")->isEnabled());
    // Answers over more than two seconds.
    const int from = answers;
    QElapsedTimer start;
    start.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers >= from + 5 && start.elapsed() >= 3000; },
                                WaitMs));
    EXPECT_EQ(rebuilds, 0);
    EXPECT_TRUE(view->selectionModel()->hasSelection());
    EXPECT_TRUE(Child<QPushButton>(page, "modifytaskButton")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(page, "deletetaskButton")->isEnabled());
    VeltraQtTesting::SaveScreenshot(&page, "selected-after-answers");
}

TEST_F(TaskUpdateEndToEnd, AccessDataAndTheUpdateButtonReachTheDaemon)
{
    VeltraTesting::CommandRelay relay(root("/relay.sock"), daemon.SocketPath());
    UpdatePage page(config, setting, status, nullptr, relay.path());
    QObject::connect(worker.get(), &MessageWorker::signal_configuration_received, &page,
                     &UpdatePage::slot_config_received);
    page.resize(700, 700);
    page.show();
    page.slot_page_activated();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Child<QGroupBox>(page, "PgmUpdateGroupBox")->isHidden(); }, WaitMs));

    // The access data, typed into the settings' fields and applied.
    Child<QPushButton>(page, "optionspushButton")->click();
    Child<QPushButton>(page, "loginpushButton")->click();
    auto* user = Child<QLineEdit>(page, "usernamelineEdit");
    user->setFocus();
    QTest::keyClicks(user, "customer");
    QTest::keyClicks(Child<QLineEdit>(page, "passwordlineEdit"), "s3cret");
    VeltraQtTesting::SaveScreenshot(&page, "access-data");
    QTest::mouseClick(Child<QPushButton>(page, "credentialOKpushButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto reply = DaemonTest::Request(daemon.SocketPath(), "GETSIGUPDATESETTING\n");
            auto stored = VELTRA::UpdateSettingParser::CreateUpdateSettingPtr();
            return reply && stored->fromString(VELTRA::FastBase64::Decode(*reply)) &&
                   VELTRA::UglyCryptor::Decrypt(stored->getString("UserName", "")) == "customer";
        },
        WaitMs))
        << DaemonTest::ReadLog(root);

    // The button asks the daemon for an update, on this unmanaged machine too. A button is
    // pressed once the page has enabled it: the page decides that on its own refreshes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Child<QPushButton>(page, "SignatureUpdatePushButton")->isEnabled(); },
                                WaitMs))
        << DaemonTest::ReadLog(root);
    relay.clear();
    QTest::mouseClick(Child<QPushButton>(page, "SignatureUpdatePushButton"), Qt::LeftButton);
    EXPECT_EQ(Child<QLabel>(page, "StatusLabel")->text(), "Updating ...");
    ASSERT_TRUE(relay.waitForRequests(1));
    EXPECT_EQ(relay.words(), std::vector<std::string>{"SIGUPDATE"});
    // The daemon updates the program only on macOS: here the block says so, its button
    // stays off and asks nothing, and the page goes on working.
    auto* program = Child<QPushButton>(page, "ProgramUpdatePushButton");
    EXPECT_FALSE(program->isEnabled());
    EXPECT_EQ(Child<QLabel>(page, "PgmStatusLabel")->text(),
              "Program updates are not installed from this page on this system.");
    QTest::mouseClick(program, Qt::LeftButton);
    EXPECT_EQ(relay.words(), std::vector<std::string>{"SIGUPDATE"});
    QTest::qWait(50); // the status labels are laid out anew
    VeltraQtTesting::SaveScreenshot(&page, "updating");

    // Where the daemon updates the program, the button asks it to.
    UpdatePage mac(config, setting, status, nullptr, relay.path(), Veltra::ProgramInfo::Layout::MacOS);
    mac.show();
    ASSERT_TRUE(Child<QPushButton>(mac, "ProgramUpdatePushButton")->isEnabled());
    QTest::mouseClick(Child<QPushButton>(mac, "ProgramUpdatePushButton"), Qt::LeftButton);
    ASSERT_TRUE(relay.waitForRequests(2));
    EXPECT_EQ(relay.words(), (std::vector<std::string>{"SIGUPDATE", "PGMUPDATE"}));
    EXPECT_EQ(Child<QLabel>(mac, "PgmStatusLabel")->text(), "Updating ...");
}

} // namespace
