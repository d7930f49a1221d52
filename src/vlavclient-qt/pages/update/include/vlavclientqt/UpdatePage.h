#pragma once
// UpdatePage: the signature update's state (status text, last successful update, the
// engines' signature versions) with the button that starts an update, the program-update
// block of machines no management server manages, and the signature-update settings the
// client daemon keeps (source, schedule, proxy, access data) in folding sections.
//
// The page reads and writes the update settings itself, over the daemon's command socket
// ("GETHQSSIGUPDATESETTING", "GETSIGUPDATESETTING", "SIGUPDATESETTING"); the state comes
// from the message worker, which keeps the shared UpdateStatusSetting current and
// announces every answer (slot_config_received). The update buttons only ask the daemon
// ("SIGUPDATE", "PGMUPDATE"): how it updates is the daemon's business, and the result
// comes back through the status. The daemon updates the program only on macOS: on any
// other system the program-update block says that program updates are not installed
// from this page, and its button stays off.
//
// Credentials are kept and sent scrambled (VELTRA::UglyCryptor) and never logged. A user
// who is not root receives the stored passwords masked; a masked value sent back
// unchanged tells the daemon to keep the stored one.
#include "qtcommon/MessageWorker.h"
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/UpdateSetting.h"
#include "vlavclientintf/UpdateSettingParser.h"
#include "vlavclientintf/UpdateStatusSetting.h"
#include "vlavcommon/ProgramInfo.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace Ui {
class UpdatePageClass;
}

class UpdatePage : public TranslationWidget {
    Q_OBJECT

public:
    // `socketPath`: the daemon's command socket; empty for the installed one. `layout`:
    // the installation's; the program-update button works only where the daemon updates
    // the program (macOS), elsewhere the block says so.
    UpdatePage(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<VELTRA::UpdateSetting> updateSetting,
               std::shared_ptr<VELTRA::UpdateStatusSetting> updateStatus, QWidget* parent,
               std::string socketPath = {},
               Veltra::ProgramInfo::Layout layout = Veltra::ProgramInfo::CurrentLayout());
    ~UpdatePage() override;

    // True only while the page sends a signature-update request to the daemon.
    bool sigUpdateInProgress = false;

    bool eventFilter(QObject* watched, QEvent* event) override;

    void read_config();
    // Writes the controls into the shared UpdateSetting and sends the local settings;
    // false (nothing sent) when the proxy port is not one from 1 to 65535.
    bool send_config();
    void SigUpdate();

    // The status code's text; none for a code without one.
    static std::optional<QString> StatusText(int code);
    // The last-update label's text of an ISO 8601 time stamp, seen at `now`; empty when
    // the stamp does not parse.
    static QString LastUpdateText(const QString& stamp, const QDateTime& now);
    // The port a field names: the first run of digits; none without digits, 0 when the
    // number does not fit 32 bits.
    static std::optional<long long> PortOfText(const QString& text);

public slots:
    void slot_updatesourceRadioButton_clicked();
    void slot_useproxyCheckbox_changed(bool checked);
    void slot_hqsupdateRadioButton_toggled(bool checked);
    void slot_optionspushButton_toggled(bool checked);
    void slot_sourcepushButton_toggled(bool checked);
    void slot_updateschedulepushButton_toggled(bool checked);
    void slot_proxypushButton_toggled(bool checked);
    void slot_loginpushButton_toggled(bool checked);
    void slot_schedule_settings_changed();
    void slot_timeEdit_changed();
    void slot_uselogincheckbBox_changed(bool checked);
    void slot_proxyResetpushButton_clicked();
    void slot_proxyOKpushButton_clicked();
    void slot_credentialResetpushButton_clicked();
    void slot_credentialOKpushButton_clicked();
    // Reads the update settings from the daemon and shows them.
    void slot_page_activated();
    void slot_config_received(MessageWorker::SettingChangedType changed);
    void slot_settings_changed();
    // The page's own "update signatures" action.
    void slot_SignatureUpdatePushButton_clicked();
    void slot_ProgramUpdatePushButton_clicked();
    void slot_lock_changed_received();

protected:
    void retranslateUi() override;

private:
    bool managed() const;
    // Opens or folds one section; with automatic folding an opened one folds the others.
    void toggleSection(int section, bool checked);
    void collapseSection(int section);
    bool accessDataPresent() const;
    void showProgramUpdateNote();
    // Shows the update button unless the engine forbids updates, and enables it when
    // access data are present (where the user may update).
    void refreshUpdateButton();

    std::unique_ptr<Ui::UpdatePageClass> m_ui;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    std::shared_ptr<VELTRA::UpdateSetting> m_setting;
    std::shared_ptr<VELTRA::UpdateStatusSetting> m_status;
    VELTRA::UpdateSettingParser m_parser;
    const std::string m_socketPath;
    const bool m_programUpdatesHere;
    bool sourceChanged = false;
    bool scheduleChanged = false;
    bool timeEdited = false;
    // "Updating ..." is shown: from a click or a running update tool to the next status.
    bool m_busy = false;
};
