#pragma once
// TaskPage: the scheduled scan jobs. It refreshes its list when the message worker
// reports a new job list; the main window has the worker fetch the lists while the page
// is shown.
//
// This is the page's place in the window: its operations keep the window's contract and
// do nothing else until the page itself is built here.
#include "qtcommon/TranslationWidget.h"
#include "qtcommon/JobSetting.h"
#include "qtcommon/MessageWorker.h"
#include "vlavclientintf/ConfigSetting.h"

#include <QString>

#include <memory>

class TaskPage : public TranslationWidget {
    Q_OBJECT

public:
    TaskPage(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<JobSetting> jobs, QWidget* parent);

public slots:
    void slot_task_received(MessageWorker::SettingChangedType) {}

protected:
    void retranslateUi() override {}
};
