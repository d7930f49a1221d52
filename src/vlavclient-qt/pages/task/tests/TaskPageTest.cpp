// The task page on the offscreen platform over job lists the test fills as the message
// worker does: when the table is rebuilt, what its rows show, and what the buttons send
// (a recording relay with no daemon behind it: "JOBSTATUS" has no answer).
#include "vlavclientqt/TaskPage.h"

#include "qtcommon/JobSettingParser.h"
#include "testing/CommandRelay.h"
#include "testing/FakeOnAccessDaemon.h"
#include "testing/TempRoot.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavclientqt/QtResources.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QTranslator>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <ctime>

#include <set>

namespace {

using Changed = MessageWorker::SettingChangedType;

class TaskPageTest : public ::testing::Test {
protected:
    std::shared_ptr<VELTRA::ISettings> addJob(JobMap_Type list, const std::string& id,
                                              std::initializer_list<std::pair<const char*, const char*>> members = {})
    {
        auto job = JobSettingParser::CreateJob();
        job->setString("JobID", id);
        job->setEnum("JobType", 2);
        job->setBool("IsLocalJob", list == JobMap_Local);
        for (const auto& [key, value] : members)
            job->setString(key, value);
        jobs->AddJob(list, job);
        return job;
    }
    // The "JobStatus" of the `n`th request ("JOBSTATUS" and a job's settings text).
    std::string sentStatus(std::size_t n)
    {
        const std::string request = relay.requests().at(n);
        EXPECT_EQ(request.rfind("JOBSTATUS\n", 0), 0u);
        auto sent = JobSettingParser::CreateJob();
        EXPECT_TRUE(sent->fromString(request.substr(std::string("JOBSTATUS\n").size())));
        return sent->getString("JobStatus", "");
    }
    QTreeView* view() { return page.findChild<QTreeView*>("taskTreeView"); }
    QPushButton* button(const char* name) { return page.findChild<QPushButton*>(name); }
    // The cell of job row `row` of group `group` in column `column`.
    QString cell(int group, int row, int column)
    {
        QAbstractItemModel* model = view()->model();
        return model->index(row, column, model->index(group, 0)).data().toString();
    }
    void select(int group, int row)
    {
        QAbstractItemModel* model = view()->model();
        const QModelIndex index = model->index(row, 0, model->index(group, 0));
        view()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        page.slot_tasktreeViewitemClicked(index);
    }

    VeltraTesting::TempRoot root;
    VeltraTesting::CommandRelay relay{root("/relay.sock"), ""};
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    std::shared_ptr<JobSetting> jobs = std::make_shared<JobSetting>();
    TaskPage page{config, jobs, nullptr, relay.path()};
};

TEST_F(TaskPageTest, UnchangedAnswersStopRebuildingOnceEveryValueIsKnown)
{
    for (const char* id : {"SOS-1", "SOS-2", "SOS-3"})
        addJob(JobMap_Local, id, {{"JobHash", "h"}, {"JobStatus", "0"}, {"NoUserNotification", "FALSE"}});
    // One answer per count, then one per remembered value of each job.
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(page.IsJobListChanged()) << i;
    EXPECT_FALSE(page.IsJobListChanged());
    EXPECT_FALSE(page.IsJobListChanged());

    // A new job changes the count; a changed status, or a running job's progress, a value.
    addJob(JobMap_Local, "SOS-4", {{"JobHash", "h"}, {"JobStatus", "0"}, {"NoUserNotification", "FALSE"}});
    EXPECT_TRUE(page.IsJobListChanged());
    while (page.IsJobListChanged()) {
    }
    auto running = jobs->JobMap(JobMap_Local).at("SOS-2");
    running->setEnum("JobStatus", 6);
    EXPECT_TRUE(page.IsJobListChanged());
    EXPECT_TRUE(page.IsJobListChanged()); // its first progress count
    EXPECT_FALSE(page.IsJobListChanged());
    running->setUInt64("ScannedFileCount", 5);
    EXPECT_TRUE(page.IsJobListChanged());
    EXPECT_FALSE(page.IsJobListChanged());
}

TEST_F(TaskPageTest, AnEditedJobOfThisMachineIsShownAnew)
{
    // Jobs of this machine carry no hash: their definition stands for it.
    auto job = addJob(JobMap_Local, "SOS-1", {{"JobName", "old"}});
    while (page.IsJobListChanged()) {
    }
    job->setString("JobName", "new");
    EXPECT_TRUE(page.IsJobListChanged());
}

TEST_F(TaskPageTest, RowsShowStatusIntervalAndScope)
{
    config->BusinessClientProbe([] { return false; });
    addJob(JobMap_Local, "SOS-1",
           {{"JobName", "Nightly"}, {"JobStatus", "6"}, {"TotalFileCount", "200"}, {"ScannedFileCount", "50"},
            {"IntervalMode", "2"}, {"Periodic", "2000-01-01T14:30:00"}, {"JobTargetType", "1"}});
    addJob(JobMap_Local, "SOS-2", {{"JobStatus", "6"}, {"IntervalMode", "9"}, {"JobTargetType", "2"}});
    addJob(JobMap_Local, "SOS-3", {{"JobStatus", "42"}, {"JobFolders", "%users%|/Volumes/Data"}, {"JobTargetType", "2"}});
    addJob(JobMap_HQS, "HQS-1");
    page.slot_task_received(MessageWorker::SettingChangedTaskList);
    QAbstractItemModel* model = view()->model();
    ASSERT_EQ(model->rowCount(), 1); // an unmanaged machine has no server group
    EXPECT_EQ(model->index(0, 0).data().toString(), "SOD Task");
    ASSERT_EQ(model->rowCount(model->index(0, 0)), 3);
    EXPECT_EQ(cell(0, 0, 1), "Nightly");
    EXPECT_EQ(cell(0, 0, 2), "periodic");
    EXPECT_EQ(cell(0, 0, 3), "running 25%");
    EXPECT_EQ(cell(0, 0, 5), "Daily");
    EXPECT_EQ(cell(0, 0, 6), "2000-01-01T14:30:00");
    EXPECT_EQ(cell(0, 0, 7), "/boot");
    EXPECT_EQ(cell(0, 1, 3), "running");
    EXPECT_EQ(cell(0, 1, 5), "Unknown");
    EXPECT_EQ(cell(0, 1, 7), "/");
    EXPECT_EQ(cell(0, 2, 3), "42");
    EXPECT_EQ(cell(0, 2, 7), "/Users|/Volumes/Data");
}

// A change of language redraws the table shown at once: the next job list comes only
// while the page is the one shown, so until then it would keep the old language.
TEST_F(TaskPageTest, ALanguageChangeRedrawsTheTableAtOnce)
{
    InitVlavclientQtResources();
    config->BusinessClientProbe([] { return false; });
    addJob(JobMap_Local, "SOS-1",
           {{"JobName", "Nightly"}, {"JobStatus", "0"}, {"IntervalMode", "2"}, {"LastExecuteDate", "2026-12-17T23:27:19Z"}});
    page.slot_task_received(MessageWorker::SettingChangedTaskList);
    QAbstractItemModel* model = view()->model();
    ASSERT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Type");
    ASSERT_EQ(cell(0, 0, 3), "pending");

    QTranslator program, library;
    ASSERT_TRUE(program.load(":/translations/de.qm"));
    ASSERT_TRUE(library.load(":/translations/VlQtCommon-de.qm"));
    const QLocale before;
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    QCoreApplication::installTranslator(&library);
    QCoreApplication::installTranslator(&program);
    QApplication::processEvents(); // the language change reaches the page
    model = view()->model();
    QStringList headers;
    for (int column = 0; column < model->columnCount(); ++column)
        headers << model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers.join(", ").toStdString(),
              "ID, Name, Art, Status, Letzte Ausführung, Intervall, Zeitpunkt, Bereich");
    EXPECT_EQ(model->index(0, 0).data().toString().toStdString(), "Eigene Aufgaben");
    EXPECT_EQ(cell(0, 0, 2).toStdString(), "wiederkehrend");
    EXPECT_EQ(cell(0, 0, 3).toStdString(), "ausstehend");
    EXPECT_EQ(cell(0, 0, 5).toStdString(), "Täglich");
    const QDateTime last = QDateTime::fromString("2026-12-17T23:27:19Z", Qt::ISODate);
    EXPECT_EQ(cell(0, 0, 4).toStdString(), german.toString(last.toLocalTime(), QLocale::LongFormat).toStdString());

    QCoreApplication::removeTranslator(&program);
    QCoreApplication::removeTranslator(&library);
    QLocale::setDefault(before);
    QApplication::processEvents();
    EXPECT_EQ(view()->model()->headerData(2, Qt::Horizontal).toString(), "Type");
    EXPECT_EQ(cell(0, 0, 3), "pending");
}

TEST_F(TaskPageTest, AServerJobThatMayBeCancelledIsStoppedButNotRemoved)
{
    config->BusinessClientProbe([] { return true; });
    addJob(JobMap_HQS, "HQS-1", {{"JobStatus", "6"}, {"UserCanCancel", "TRUE"}});
    addJob(JobMap_Local, "SOS-1", {{"JobStatus", "6"}});
    page.slot_task_received(MessageWorker::SettingChangedTaskList);
    ASSERT_EQ(view()->model()->rowCount(), 2);
    select(0, 0);
    EXPECT_TRUE(button("startstoptaskButton")->isEnabled());
    EXPECT_EQ(button("startstoptaskButton")->text(), "Stop task");
    EXPECT_FALSE(button("deletetaskButton")->isEnabled());
    page.slot_startstoptaskButton_clicked();
    ASSERT_TRUE(relay.waitForRequests(1));
    auto sent = JobSettingParser::CreateJob();
    ASSERT_TRUE(sent->fromString(relay.requests().at(0).substr(std::string("JOBSTATUS\n").size())));
    EXPECT_EQ(sent->getString("JobID", ""), "HQS-1");
    EXPECT_EQ(sent->getString("JobStatus", ""), "7");

    // A running job of this machine offers removal, which does nothing while it runs.
    relay.clear();
    select(1, 0);
    EXPECT_TRUE(button("deletetaskButton")->isEnabled());
    page.slot_deletetaskButton_clicked();
    auto stopped = jobs->JobMap(JobMap_Local).at("SOS-1");
    stopped->setEnum("JobStatus", 1);
    page.slot_deletetaskButton_clicked();
    ASSERT_TRUE(relay.waitForRequests(1));
    ASSERT_EQ(relay.requests().size(), 1u);
    EXPECT_EQ(sentStatus(0), "8");
}

TEST_F(TaskPageTest, StartAsksToRunNowAndARebuildDisablesTheJobButtons)
{
    addJob(JobMap_Local, "SOS-1", {{"JobStatus", "3"}});
    page.slot_task_received(MessageWorker::SettingChangedTaskList);
    EXPECT_FALSE(button("startstoptaskButton")->isEnabled());
    select(0, 0);
    EXPECT_EQ(button("startstoptaskButton")->text(), "Start task");
    EXPECT_TRUE(button("modifytaskButton")->isEnabled());
    page.slot_startstoptaskButton_clicked();
    ASSERT_TRUE(relay.waitForRequests(1));
    EXPECT_EQ(sentStatus(0), "4");
    // "Run it now" asks for nothing more.
    page.slot_startstoptaskButton_clicked();
    addJob(JobMap_Local, "SOS-2");
    page.slot_task_received(MessageWorker::SettingChangedTaskList);
    EXPECT_FALSE(button("modifytaskButton")->isEnabled());
    EXPECT_EQ(relay.requests().size(), 1u);
}

TEST_F(TaskPageTest, NewIdsAreTimeBasedAndDistinct)
{
    std::set<QString> ids;
    for (int i = 0; i < 2; ++i) {
        const QString id = TaskPage::NewJobId();
        EXPECT_TRUE(id.startsWith("SOS-"));
        EXPECT_EQ(id.size(), 40);
        EXPECT_EQ(id.at(4 + 14), QChar('1')) << id.toStdString(); // version 1
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 2u);
}

// A job of this machine as the daemon really sends it: GETTASK carries no "JobHash" for
// it, and the message worker parses every answer anew, which stamps the job's settings
// with the time of the parse. The same answer in a later second is no change.
TEST(TaskPageWithDaemon, TheSameJobOfThisMachineInALaterSecondIsNoChange)
{
    VeltraTesting::TempRoot root;
    DaemonTest::WriteLoggingConfig(root);
    root.writeFile("/proc/stat", "cpu  1 2 3\nbtime 1000\n");
    OnAccessTest::FakeOnAccessDaemon onAccess{root("/var/run/veltra/vlesclientsock")};
    DaemonTest::Daemon daemon{root};
    ASSERT_TRUE(daemon.Start());
    auto job = JobSettingParser::CreateJob();
    job->setString("JobID", "SOS-steady");
    job->setString("JobName", "Steady");
    job->setEnum("JobType", 2);
    job->setBool("IsLocalJob", true);
    job->setString("JobFolders", "/home");
    ASSERT_TRUE(VELTRA::VLAVClientConnector(daemon.SocketPath()).JobTask(job->toString()));
    std::string answer;
    std::shared_ptr<VELTRA::ISettings> sent;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            answer = DaemonTest::Request(daemon.SocketPath(), "GETTASK\n").value_or("");
            auto list = std::make_shared<JobSetting>();
            JobSettingParser(list).ParseTask(answer);
            const auto local = list->JobMap(JobMap_Local);
            sent = local.count("SOS-steady") ? local.at("SOS-steady") : nullptr;
            return sent != nullptr;
        },
        20000))
        << DaemonTest::ReadLog(root);
    EXPECT_FALSE(sent->isFilled("JobHash"));

    auto config = std::make_shared<VELTRA::ConfigSetting>();
    auto jobs = std::make_shared<JobSetting>();
    TaskPage page(config, jobs, nullptr, root("/none"));
    JobSettingParser parser(jobs);
    // As the message worker hands each answer over.
    const auto take = [&] {
        jobs->ClearJobMap(JobMap_HQS);
        jobs->ClearJobMap(JobMap_Local);
        parser.ParseTask(answer);
    };
    take();
    int changes = 0;
    while (page.IsJobListChanged() && changes < 20)
        ++changes;
    ASSERT_LT(changes, 20);
    const std::time_t second = std::time(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::time(nullptr) != second; }, 5000));
    take();
    EXPECT_FALSE(page.IsJobListChanged()) << "an unchanged job rebuilds the table";
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace
