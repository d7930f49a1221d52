#pragma once
// SettingPage: the general settings (language, options password). It tells the main
// window when the user stored an options password (false: one was entered, the window
// locks; true: the field was left empty, it unlocks) and asks the message worker to send
// a changed configuration.
//
// This is the page's place in the window: its operations keep the window's contract and
// do nothing else until the page itself is built here.
#include "qtcommon/TranslationWidget.h"
#include "qtcommon/MessageWorker.h"
#include "vlavclientintf/ConfigSetting.h"

#include <QString>

#include <memory>

class SettingPage : public TranslationWidget {
    Q_OBJECT

public:
    SettingPage(std::shared_ptr<VELTRA::ConfigSetting> config, QWidget* parent);

public slots:
    void slot_config_received(MessageWorker::SettingChangedType) {}
    void slot_lock_changed_received() {}

signals:
    void signal_password_set(bool unlocked);
    void signal_setting_changed(MessageWorker::SettingActionType action);

protected:
    void retranslateUi() override {}
};
