#pragma once
// TaskPage: the client daemon's scheduled scan jobs in a table, grouped into the jobs of
// this machine ("SOD Task") and, on a managed machine, those of the management server
// ("HQS Task"), with buttons to start or stop, add, remove and change them.
//
// The page owns no job data: the message worker fills the shared JobSetting from the
// daemon's "GETTASK" answer (while the main window has it fetch the lists) and announces
// each answer; the page rebuilds its table only when a job appeared or went, or one it
// watches changed (definition, status, progress of a running job, notification choice),
// so a selection survives the polls in between. Start, stop and removal go to the daemon
// as "JOBSTATUS" with the new "JobStatus"; adding and changing run the task editor.
#include "qtcommon/JobSetting.h"
#include "qtcommon/MessageWorker.h"
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ISettings.h"

#include <QModelIndex>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QStandardItemModel;

namespace Ui {
class TaskPageClass;
}

class TaskPage : public TranslationWidget {
    Q_OBJECT

public:
    // `socketPath`: the daemon's command socket; empty for the installed one.
    TaskPage(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<JobSetting> jobs, QWidget* parent,
             std::string socketPath = {});
    ~TaskPage() override;

    // Compares the job lists with what the page remembers and remembers the news; true
    // when the table must be rebuilt.
    bool IsJobListChanged();
    // "JOBSTATUS" with the job's settings text; the result is not reported.
    void send_jobstatus_command(std::shared_ptr<VELTRA::ISettings> job);

    // "SOS-" and a new time-based UUID: the id of a job the user adds.
    static QString NewJobId();
    // The table's status text of a job.
    static QString StatusText(VELTRA::ISettings& job);
    // The table's scope text of a job.
    static QString ScopeText(VELTRA::ISettings& job);

public slots:
    void slot_startstoptaskButton_clicked();
    void slot_addtaskButton_clicked();
    void slot_deletetaskButton_clicked();
    void slot_modifytaskButton_clicked();
    void slot_tasktreeViewitemClicked(QModelIndex in_midx);
    void slot_task_received(MessageWorker::SettingChangedType changed);

protected:
    void retranslateUi() override;

private:
    // The job the selected row names: the first of the server, local and file-action
    // lists that holds its id; none disables the three job buttons.
    std::shared_ptr<VELTRA::ISettings> selectedJob();
    QString selectedId() const;
    void rebuild();
    void setJobButtonsEnabled(bool enabled);
    // Runs the editor for `id`; `editable` for jobs of this machine.
    void runEditor(const QString& id, bool editable);

    std::unique_ptr<Ui::TaskPageClass> m_ui;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    std::shared_ptr<JobSetting> m_jobs;
    const std::string m_socketPath;
    QStandardItemModel* m_model;
    // -1: not known yet, forces the next rebuild.
    std::int64_t m_hqsCount = -1;
    std::int64_t m_localCount = -1;
    std::map<std::string, std::string> m_hashes;
    std::map<std::string, int> m_statuses;
    std::map<std::string, std::uint64_t> m_scanned;
    std::map<std::string, std::string> m_notify;
};
