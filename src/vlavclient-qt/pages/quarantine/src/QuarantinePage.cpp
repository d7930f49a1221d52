#include "vlavclientqt/QuarantinePage.h"

QuarantinePage::QuarantinePage(std::shared_ptr<VELTRA::ConfigSetting>, QWidget* parent)
    : TranslationWidget(parent)
{
    setObjectName(QStringLiteral("QuarantinePage"));
}
