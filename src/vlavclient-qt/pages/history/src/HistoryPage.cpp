#include "vlavclientqt/HistoryPage.h"

HistoryPage::HistoryPage(std::shared_ptr<VELTRA::ConfigSetting>, std::shared_ptr<VELTRA::ScanProfileSetting>, std::shared_ptr<VELTRA::ScanProfileSetting>, QWidget* parent)
    : TranslationWidget(parent)
{
    setObjectName(QStringLiteral("HistoryPage"));
}
