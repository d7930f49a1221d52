#include "vlavclientqt/ScanPage.h"

ScanPage::ScanPage(std::shared_ptr<VELTRA::ConfigSetting>, std::shared_ptr<VELTRA::ScanProfileSetting>, std::shared_ptr<MessageWorker>, QWidget* parent)
    : TranslationWidget(parent)
{
    setObjectName(QStringLiteral("ScanPage"));
}
