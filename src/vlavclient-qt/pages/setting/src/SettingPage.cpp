#include "vlavclientqt/SettingPage.h"

SettingPage::SettingPage(std::shared_ptr<VELTRA::ConfigSetting>, QWidget* parent)
    : TranslationWidget(parent)
{
    setObjectName(QStringLiteral("SettingPage"));
}
