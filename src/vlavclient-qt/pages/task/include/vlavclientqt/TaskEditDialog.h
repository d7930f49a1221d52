#pragma once
// TaskEditDialog: the modal editor of one scheduled scan job. The task page builds one
// for each use, prepares it with set_task (a new id, or an existing job of the shared
// job lists) and runs it; OK hands the whole job to the client daemon ("JOBTASK"), which
// stores and schedules it. Jobs of the management server open read-only.
//
// The job is a settings object of the daemon's own job format (JobSettingParser::
// CreateJob: job, scan-profile and status parts); only the keys the editor shows are
// written. "Periodic" and "StartDate" are local wall-clock times "yyyy-MM-ddTHH:mm:ss";
// the time controls carry the date 2000-01-01, which stands in the text where the
// schedule uses no date.
#include "qtcommon/JobSetting.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ISettings.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

class QPushButton;
class ScopeChooser;

namespace Ui {
class TaskEditDialogClass;
}

class TaskEditDialog : public QDialog {
    Q_OBJECT

public:
    // `socketPath`: the daemon's command socket; empty for the installed one.
    TaskEditDialog(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<JobSetting> jobs, QWidget* parent,
                   std::string socketPath = {});
    ~TaskEditDialog() override;

    // Prepares the dialog for the job `id`: a local (editable) job or a new one when
    // `editable`, else a management-server job shown read-only. False for an empty id.
    bool set_task(QString id, bool editable);
    void retranslateUi();

    // The job as OK sends it.
    std::shared_ptr<VELTRA::ISettings> BuildJob();

    // The form of the local wall-clock times of a job.
    static QString DateTimeText(const QDate& date, const QTime& time);

public slots:
    void setCurrentIndexToHourly();
    void setCurrentIndexToDaily();
    void setCurrentIndexToWeekly();
    void setCurrentIndexToMonthly();
    void setCurrentIndexToSystemStartup();
    void slot_pOkButton_clicked();
    void slot_infectedfilecomboBox_changed(int index);
    void slot_infectedarchivescomboBox_changed(int index);

private:
    void showGroup(const QString& group);
    // The job of the chosen list with the dialog's id; none when absent.
    std::shared_ptr<VELTRA::ISettings> findJob();
    // Shows schedule page `page` and loads its time controls from the job's "Periodic".
    void loadSchedulePage(int page);
    void loadJob(VELTRA::ISettings& job);

    std::unique_ptr<Ui::TaskEditDialogClass> m_ui;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    std::shared_ptr<JobSetting> m_jobs;
    const std::string m_socketPath;
    QString m_jobId;
    JobMap_Type m_list = JobMap_Local;
    QPushButton* m_okButton = nullptr;
    ScopeChooser* m_scope = nullptr;
};
