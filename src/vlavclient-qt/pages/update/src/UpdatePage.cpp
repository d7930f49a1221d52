#include "vlavclientqt/UpdatePage.h"

UpdatePage::UpdatePage(std::shared_ptr<VELTRA::ConfigSetting>, std::shared_ptr<VELTRA::UpdateSetting>, std::shared_ptr<VELTRA::UpdateStatusSetting>, QWidget* parent)
    : TranslationWidget(parent)
{
    setObjectName(QStringLiteral("UpdatePage"));
}
