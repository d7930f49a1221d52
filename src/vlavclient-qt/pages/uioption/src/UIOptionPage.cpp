#include "vlavclientqt/UIOptionPage.h"

UIOptionPage::UIOptionPage(std::shared_ptr<VELTRA::ConfigSetting>, QWidget* parent)
    : TranslationWidget(parent)
{
    setObjectName(QStringLiteral("UIOptionPage"));
}
