#include "vlavclientqt/ScanOptionTab.h"

ScanOptionTab::ScanOptionTab(std::shared_ptr<VELTRA::ConfigSetting> config,
                             std::shared_ptr<VELTRA::ScanProfileSetting> profile, QWidget* parent)
    : TranslationWidget(parent), m_config(std::move(config)), m_profile(std::move(profile))
{
    setObjectName(QStringLiteral("ScanOptionTab"));
}

bool ScanOptionTab::onAccess() const { return m_profile && m_profile->ProfileName() == "SOA"; }

void ScanOptionTab::ReadConfig()
{
    if (onAccess()) {
        emit signal_setting_changed(MessageWorker::SettingActionGetSOAConfig);
        emit signal_setting_changed(MessageWorker::SettingActionReloadSOAConfig);
    } else {
        emit signal_setting_changed(MessageWorker::SettingActionGetSODConfig);
    }
}

void ScanOptionTab::SendConfig()
{
    emit signal_setting_changed(onAccess() ? MessageWorker::SettingActionSendSOAConfig
                                           : MessageWorker::SettingActionSendSODConfig);
}
