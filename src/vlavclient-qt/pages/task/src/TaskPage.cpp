#include "vlavclientqt/TaskPage.h"

TaskPage::TaskPage(std::shared_ptr<VELTRA::ConfigSetting>, std::shared_ptr<JobSetting>, QWidget* parent)
    : TranslationWidget(parent)
{
    setObjectName(QStringLiteral("TaskPage"));
}
