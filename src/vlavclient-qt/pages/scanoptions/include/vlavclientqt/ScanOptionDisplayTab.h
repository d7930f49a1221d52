#pragma once
// ScanOptionDisplayTab: the read-only view of the on-demand profile beside a running scan.
// Its labels change only when read_config runs (the scan page calls it when the user opens
// the view and before it repeats the previous scan).
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ScanProfileSetting.h"

#include <memory>

class QLabel;

class ScanOptionDisplayTab : public TranslationWidget {
    Q_OBJECT

public:
    ScanOptionDisplayTab(std::shared_ptr<VELTRA::ConfigSetting> config,
                         std::shared_ptr<VELTRA::ScanProfileSetting> profile, QWidget* parent);
    ~ScanOptionDisplayTab() override;

    void read_config();

    QLabel* fileactionlabel = nullptr;
    QLabel* archiveactionlabel = nullptr;
    QLabel* filetypelabel = nullptr;
    QLabel* heursticchecklabel = nullptr;
    QLabel* systemchecklabel = nullptr;
    QLabel* archivechecklabel = nullptr;
    QLabel* archivelimitlabel = nullptr;
    QLabel* filelimitlabel = nullptr;
    QLabel* excludepathlabel = nullptr;

protected:
    void retranslateUi() override;

private:
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    std::shared_ptr<VELTRA::ScanProfileSetting> m_profile;
    QLabel* m_captions[9] = {};
};
