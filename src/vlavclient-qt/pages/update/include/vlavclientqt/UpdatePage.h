#pragma once
// UpdatePage: the signature-update page. The main window activates it when it is shown,
// asks it to start a signature update (start argument, tray request, status page) and
// reads whether it is sending an update request right now.
//
// This is the page's place in the window: its operations keep the window's contract and
// do nothing else until the page itself is built here.
#include "qtcommon/TranslationWidget.h"
#include "qtcommon/MessageWorker.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/UpdateSetting.h"
#include "vlavclientintf/UpdateStatusSetting.h"

#include <QString>

#include <memory>

class UpdatePage : public TranslationWidget {
    Q_OBJECT

public:
    UpdatePage(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<VELTRA::UpdateSetting> updateSetting, std::shared_ptr<VELTRA::UpdateStatusSetting> updateStatus, QWidget* parent);

    // True only while the page sends a signature-update request to the daemon.
    bool sigUpdateInProgress = false;

public slots:
    // Reads the update settings from the daemon and shows them.
    void slot_page_activated() {}
    // The page's own "update signatures" action.
    void slot_SignatureUpdatePushButton_clicked() {}
    void slot_config_received(MessageWorker::SettingChangedType) {}
    void slot_lock_changed_received() {}

protected:
    void retranslateUi() override {}
};
