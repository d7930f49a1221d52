#pragma once
// Points a managed machine at another management server: the user edits host and port,
// OK stores them in the tray's client configuration and sends "CHANGEHQS" with
// "host:port" to the client daemon.
//
// The fields show the server the machine is pointed at (the configured address and port,
// 443 when none is given). Redirecting management hands the machine to whoever runs that
// server, so the daemon takes the command from root only, whatever groups a user is in:
// the dialog follows that rule (MayChangeServer), and for any user the daemon would
// refuse it says that only root can change the address, and its fields cannot be
// edited. What is typed
// is checked first (a host name or IPv4 address, a port from 1 to 65535): a wrong entry
// is named in the dialog, which stays open, and nothing is stored or sent.
#include "vlavclientintf/ConfigSetting.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

namespace Ui {
class ChangeHQSDialogClass;
}

struct ChangeHQSDialogOptions {
    std::string socketPath;             // empty: the daemon's command socket
    std::optional<bool> administrator;  // unset: MayChangeServer of the tray's user
};

class ChangeHQSDialog : public QDialog {
    Q_OBJECT

public:
    using Options = ChangeHQSDialogOptions;

    ChangeHQSDialog(std::shared_ptr<VELTRA::ConfigSetting> configSetting, QWidget* parent = nullptr,
                    Options options = Options());
    ~ChangeHQSDialog() override;

    void retranslateUi();

    // Whether the client daemon takes "CHANGEHQS" from `user` (its rule: root only).
    static bool MayChangeServer(uid_t user);
    // Empty when host and port may be sent, else what is wrong (translated).
    static QString Check(const QString& host, const QString& port);

public slots:
    void slot_buttonBox_accepted();
    void slot_TestConnpushButton_clicked() {}

private:
    std::unique_ptr<Ui::ChangeHQSDialogClass> m_ui;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    const Options m_options;
};
