// The task editor on the offscreen platform: the job OK builds from the controls, a job
// loaded back into them, and what reaches the command socket (a recording relay with no
// daemon behind it: the editor reads no answer).
#include "vlavclientqt/TaskEditDialog.h"

#include "qtcommon/JobSettingParser.h"
#include "testing/CommandRelay.h"
#include "testing/TempRoot.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavclientqt/ScopeChooser.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimeEdit>

namespace {

// Every test gets a fresh fixture, so job lists and recorded requests never carry over. The
// dialogs of one test share config, jobs and the relay, which lets a test store a built job and
// open it again in a second dialog.
class TaskEditDialogTest : public ::testing::Test {
protected:
    // A refused id is reported as a failure but the dialog is still returned, so the test runs on.
    // Tests that expect a refusal construct the dialog themselves.
    std::unique_ptr<TaskEditDialog> make(const QString& id, bool editable = true)
    {
        auto dialog = std::make_unique<TaskEditDialog>(config, jobs, nullptr, relay.path());
        EXPECT_TRUE(dialog->set_task(id, editable));
        return dialog;
    }
    // Looks the control up by type and object name; the name is added to the message when nothing
    // matches.
    template <class W>
    W* child(TaskEditDialog& d, const char* name)
    {
        auto* w = d.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // A stored job of this machine with `members` in its job part.
    void addLocalJob(const std::string& id, const std::string& members, JobMap_Type list = JobMap_Local)
    {
        auto job = JobSettingParser::CreateJob();
        job->setString("JobID", id);
        // The flag follows the list: a job put in JobMap_HQS is marked as not local.
        job->setBool("IsLocalJob", list == JobMap_Local);
        job->setEnum("JobType", 2);
        for (const auto& [key, value] : Members(members))
            job->setString(key, value);
        jobs->AddJob(list, job);
    }
    // Splits "A=1;B=2" into the pairs (A,1) and (B,2). Empty text gives no pairs, and a closing
    // ';' adds none because start then equals the size. Each item needs an '='; the first one
    // divides it, so a value may contain further ones.
    static std::vector<std::pair<std::string, std::string>> Members(const std::string& text)
    {
        std::vector<std::pair<std::string, std::string>> out;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(';', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string item = text.substr(start, end - start);
            const auto eq = item.find('=');
            out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
            start = end + 1;
        }
        return out;
    }

    VeltraTesting::TempRoot root;
    // Declared after root because its socket path lies in that directory; it is also destroyed
    // before root.
    VeltraTesting::CommandRelay relay{root("/relay.sock"), ""};
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    std::shared_ptr<JobSetting> jobs = std::make_shared<JobSetting>();
};

TEST_F(TaskEditDialogTest, ANewJobUnchangedIsSentNamedByItsIdWithTheDefaults)
{
    auto d = make("SOS-1");
    EXPECT_TRUE(d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
    d->slot_pOkButton_clicked();
    // The request arrives over a socket, so the test waits for it before reading the list.
    ASSERT_TRUE(relay.waitForRequests(1));
    const std::string request = relay.requests().at(0);
    ASSERT_EQ(request.rfind("JOBTASK\n", 0), 0u);
    auto job = JobSettingParser::CreateJob();
    // 8 is the length of "JOBTASK\n", seven letters and the line break; the rest is the job's
    // settings text.
    ASSERT_TRUE(job->fromString(request.substr(8)));
    const std::pair<const char*, const char*> expected[] = {
        {"JobID", "SOS-1"}, {"JobName", "SOS-1"}, {"IntervalMode", "1"}, {"Periodic", "2000-01-01T00:00:00"},
        {"JobTargetType", "0"}, {"JobFolders", ""}, {"FileAction", "0"}, {"Engines", "0"},
        {"UserCanCancel", "FALSE"}, {"NoUserNotification", "FALSE"}, {"ShutDownAfterJob", "FALSE"},
        {"Heuristic", "FALSE"}, {"CheckArchives", "FALSE"}, {"ScanMBR", "FALSE"}, {"DetectPUP", "FALSE"},
        {"UseAllCPU", "FALSE"}, {"NoProgressReport", "TRUE"}, {"NoEmailArchive", "TRUE"}, {"NoRootKit", "TRUE"},
        {"JobType", "2"}, {"JobTaskType", "0"}, {"IsLocalJob", "TRUE"}};
    // The fallback "<unset>" tells a missing member from an empty one: JobFolders must be present
    // and empty.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(job->getString(key, "<unset>"), value) << key;
    for (const char* unset : {"StartDate", "FileFailAction", "ArchiveFailAction", "JobStatus", "Monday"})
        EXPECT_FALSE(job->isFilled(unset)) << unset;
}

TEST_F(TaskEditDialogTest, TheScheduleOfEachPageIsWrittenAndReadBack)
{
    struct Case {
        const char* button;
        std::function<void(TaskEditDialog&)> set;
        unsigned mode;
        const char* periodic;
    };
    const Case cases[] = {
        {"hourlyradioButton", [&](TaskEditDialog& d) { child<QTimeEdit>(d, "hourlytimeEdit")->setTime(QTime(0, 25)); },
         1, "2000-01-01T00:25:00"},
        {"dailyradioButton", [&](TaskEditDialog& d) { child<QTimeEdit>(d, "dailytimeEdit")->setTime(QTime(14, 30)); },
         2, "2000-01-01T14:30:00"},
        {"weeklyradioButton",
         [&](TaskEditDialog& d) {
             child<QTimeEdit>(d, "weeklytimeEdit")->setTime(QTime(6, 5));
             // The list starts at Monday with index 0, so 4 is Friday, the one day checked below.
             child<QComboBox>(d, "weekdaycomboBox")->setCurrentIndex(4);
         },
         3, "2000-01-01T06:05:00"},
        {"monthlyradioButton",
         [&](TaskEditDialog& d) {
             child<QTimeEdit>(d, "monthlytimeEdit")->setTime(QTime(8, 30));
             auto* day = child<QDateEdit>(d, "monthlydateEdit");
             // Only the day is changed; year and month stay as the control shows them. The 15th
             // exists in every month, so the date is valid, and the job still carries 2000-01.
             day->setDate(QDate(day->date().year(), day->date().month(), 15));
         },
         4, "2000-01-15T08:30:00"},
        {"onsystemstartupradioButton", [](TaskEditDialog&) {}, 5, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own id, so set_task finds no job stored by an earlier case and starts
        // a new one.
        const std::string id = "SOS-" + std::to_string(n++);
        auto d = make(QString::fromStdString(id));
        child<QRadioButton>(*d, c.button)->setChecked(true);
        c.set(*d);
        auto job = d->BuildJob();
        EXPECT_EQ(job->getEnum("IntervalMode", 0), c.mode) << c.button;
        EXPECT_EQ(job->getString("Periodic", "<unset>"), c.periodic) << c.button;
        if (c.mode == 3) {
            EXPECT_TRUE(job->getBool("Friday", false));
            for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Saturday", "Sunday"})
                EXPECT_FALSE(job->isFilled(day)) << day;
        }
        jobs->AddJob(JobMap_Local, job);
        // Opened again, the page of the mode shows the same values.
        auto again = make(QString::fromStdString(id));
        EXPECT_TRUE(child<QRadioButton>(*again, c.button)->isChecked()) << c.button;
        // Modes count from 1 and pages from 0: mode 1 is page 0, mode 5 is page 4.
        EXPECT_EQ(child<QStackedWidget>(*again, "scheduleStackedWidget")->currentIndex(), static_cast<int>(c.mode) - 1);
        // Building once more from the reopened dialog shows that loading and writing agree; for
        // the start-up mode both times are empty.
        EXPECT_EQ(again->BuildJob()->getString("Periodic", ""), c.periodic) << c.button;
    }
}

TEST_F(TaskEditDialogTest, AWeeklyJobShowsItsLastDayOrMonday)
{
    // With Monday (0) and Thursday (3) both set, the box can show just one day, and the later one
    // wins.
    addLocalJob("SOS-a", "IntervalMode=3;Periodic=2000-01-01T10:00:00;Monday=TRUE;Thursday=TRUE");
    addLocalJob("SOS-b", "IntervalMode=3;Periodic=2000-01-01T10:00:00");
    EXPECT_EQ(child<QComboBox>(*make("SOS-a"), "weekdaycomboBox")->currentIndex(), 3);
    EXPECT_EQ(child<QComboBox>(*make("SOS-b"), "weekdaycomboBox")->currentIndex(), 0);
}

TEST_F(TaskEditDialogTest, AnInvalidPeriodicLeavesTheTimeAsItWas)
{
    // Hour 25 does not parse, yet the interval mode is still taken over: the daily page is chosen
    // and its time stays at 00:00.
    addLocalJob("SOS-a", "IntervalMode=2;Periodic=2000-01-01T25:00:00");
    auto d = make("SOS-a");
    EXPECT_TRUE(child<QRadioButton>(*d, "dailyradioButton")->isChecked());
    EXPECT_EQ(child<QTimeEdit>(*d, "dailytimeEdit")->time(), QTime(0, 0));
}

TEST_F(TaskEditDialogTest, StartDateIsWrittenOnlyWhenUsed)
{
    auto d = make("SOS-1");
    EXPECT_FALSE(d->BuildJob()->isFilled("StartDate"));
    // Ticking the box also enables the date field, which the next line checks.
    child<QCheckBox>(*d, "usestartdatecheckBox")->setChecked(true);
    EXPECT_TRUE(child<QDateEdit>(*d, "dateEdit")->isEnabled());
    child<QDateEdit>(*d, "dateEdit")->setDate(QDate(2025, 3, 3));
    EXPECT_EQ(d->BuildJob()->getString("StartDate", ""), "2025-03-03T00:00:00");
}

TEST_F(TaskEditDialogTest, TheFailActionIsWrittenOnlyForDisinfection)
{
    auto d = make("SOS-1");
    auto* action = child<QComboBox>(*d, "infectedfilecomboBox");
    auto* fail = child<QComboBox>(*d, "fileactionfailedcomboBox");
    // Chosen while the file action is still 0, so the value is held by the control but left out of
    // the job.
    fail->setCurrentIndex(2);
    EXPECT_FALSE(d->BuildJob()->isFilled("FileFailAction"));
    action->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // by hand to make the dialog show or hide the second box.
    emit action->activated(1);
    // The dialog is never shown, so isVisible would be false either way; isHidden reflects the
    // box's own state.
    EXPECT_FALSE(fail->isHidden());
    auto job = d->BuildJob();
    EXPECT_EQ(job->getString("FileAction", ""), "1");
    EXPECT_EQ(job->getString("FileFailAction", ""), "2");
    action->setCurrentIndex(0);
    emit action->activated(0);
    EXPECT_TRUE(fail->isHidden());
    EXPECT_FALSE(d->BuildJob()->isFilled("FileFailAction"));
}

TEST_F(TaskEditDialogTest, ChosenFoldersAndTheNotifyChoiceGoAndComeBack)
{
    auto d = make("SOS-1");
    child<QRadioButton>(*d, "checkuserdefinedradioButton")->setChecked(true);
    d->findChild<ScopeChooser*>()->setSearchList({"/Users/a", "/Volumes/b"});
    // The box asks whether the user is told: unchecked, he is not.
    child<QCheckBox>(*d, "donotnotifyusercheckBox")->setChecked(false);
    // The index is not the stored value: index 2 is written as "3" and must come back as index 2.
    child<QComboBox>(*d, "useenginescomboBox")->setCurrentIndex(2);
    auto job = d->BuildJob();
    EXPECT_EQ(job->getString("JobTargetType", ""), "2");
    // The folders are joined with '|' in list order, and loading splits them again into the same
    // two entries.
    EXPECT_EQ(job->getString("JobFolders", ""), "/Users/a|/Volumes/b");
    // The member is the opposite of the box: unchecked gives TRUE, and loading TRUE must leave the
    // box unchecked.
    EXPECT_TRUE(job->getBool("NoUserNotification", false));
    EXPECT_EQ(job->getString("Engines", ""), "3");
    jobs->AddJob(JobMap_Local, job);
    auto again = make("SOS-1");
    EXPECT_EQ(again->findChild<ScopeChooser*>()->searchList(), QStringList({"/Users/a", "/Volumes/b"}));
    EXPECT_FALSE(child<QCheckBox>(*again, "donotnotifyusercheckBox")->isChecked());
    EXPECT_EQ(child<QComboBox>(*again, "useenginescomboBox")->currentIndex(), 2);
}

TEST_F(TaskEditDialogTest, AManagementServerJobOpensReadOnlyAndSendsNothing)
{
    addLocalJob("HQS-1", "JobName=Server job;IntervalMode=2", JobMap_HQS);
    auto d = make("HQS-1", false);
    EXPECT_FALSE(d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_EQ(child<QLineEdit>(*d, "jobnamelineEdit")->text(), "Server job");
    // Calling the slot directly bypasses the disabled button, so this checks that the slot itself
    // sends nothing for a read-only job.
    d->slot_pOkButton_clicked();
    d->reject();
    // A marker sent afterwards is the first thing the socket sees.
    ASSERT_TRUE(VELTRA::VLAVClientConnector(relay.path()).SigUpdate());
    ASSERT_TRUE(relay.waitForRequests(1));
    // The whole list is compared, so a request sent by OK or by closing would stand before the
    // marker and fail the test.
    EXPECT_EQ(relay.words(), std::vector<std::string>{"SIGUPDATE"});
}

TEST_F(TaskEditDialogTest, AnEmptyIdIsRefused)
{
    // Built without make, which would count the refusal as a failure.
    TaskEditDialog d(config, jobs, nullptr, relay.path());
    EXPECT_FALSE(d.set_task(QString(), true));
    // After a refused id there is no job to send, so OK stays disabled even though editable was
    // true.
    EXPECT_FALSE(d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
}

} // namespace
