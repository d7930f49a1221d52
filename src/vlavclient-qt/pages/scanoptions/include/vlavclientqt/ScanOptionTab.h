#pragma once
// ScanOptionTab: the editor of one scan profile ("SOA" on the monitor page, "SOD" on the
// scan page). It never talks to the daemon: it asks the message worker, through its
// owning page, to read the profile again or to send it, and the page hands it every
// fresh copy the worker parsed.
//
// This is the tab's place in the pages: it asks for and sends the profile as the pages
// expect; its controls arrive when the tab itself is built here.
#include "qtcommon/MessageWorker.h"
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ScanProfileSetting.h"

#include <memory>

class ScanOptionTab : public TranslationWidget {
    Q_OBJECT

public:
    ScanOptionTab(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<VELTRA::ScanProfileSetting> profile,
                  QWidget* parent);

    // Asks for a fresh copy of the profile (both layers of "SOA", or "SOD").
    void ReadConfig();
    // Asks for the profile to be sent.
    void SendConfig();

public slots:
    void slot_lock_changed_received() {}
    void slot_config_received() {}

signals:
    void signal_setting_changed(MessageWorker::SettingActionType action);

protected:
    void retranslateUi() override {}

private:
    bool onAccess() const;

    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    std::shared_ptr<VELTRA::ScanProfileSetting> m_profile;
};
