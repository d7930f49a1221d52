#pragma once
// MonitorPage: the on-access monitor. The user switches it on, off, off until the next
// restart or off for a time, sees its status light, and edits the on-access scan profile
// in the embedded option tab.
//
// The page changes nothing in the daemon itself: a choice writes the monitor values into
// the shared configuration and asks the message worker to send it (signalSettingChanged),
// and the page shows the daemon's view again when the worker reports the configuration.
// The status page's monitor choice comes here too, so every monitor change of the GUI
// passes through one operation.
#include "qtcommon/MessageWorker.h"
#include "qtcommon/SystemOpener.h"
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ScanProfileSetting.h"

#include <memory>

class ScanOptionTab;

namespace Ui {
class MonitorPageClass;
}

class MonitorPage : public TranslationWidget {
    Q_OBJECT

public:
    // `opener` opens the system's Security preferences (the platform's by default).
    MonitorPage(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<VELTRA::ScanProfileSetting> soaProfile,
                QWidget* parent, std::shared_ptr<ISystemOpener> opener = nullptr);
    ~MonitorPage() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Asks the option tab for a fresh copy of the on-access profile; the main window calls
    // it whenever it shows the page.
    void read_config();
    // When the daemon reports that the system keeps the on-access software from loading,
    // offers to open the Security preferences (where the platform has them).
    void soaKextBlockedNotification();

public slots:
    void slot_config_received(MessageWorker::SettingChangedType changed);
    void slot_monitorcomboBox_changed(int index);
    void slot_lock_changed_received();

signals:
    void signalSettingChanged(MessageWorker::SettingActionType action);

protected:
    void retranslateUi() override;

private:
    std::unique_ptr<Ui::MonitorPageClass> m_ui;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    std::shared_ptr<VELTRA::ScanProfileSetting> m_profile;
    std::shared_ptr<ISystemOpener> m_opener;
    ScanOptionTab* m_optionTab = nullptr;
};
