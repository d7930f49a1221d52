#pragma once
// The tray's About window: product, legal notice, client version, the state of the
// protection components and, on managed machines, of the management-server connection.
// Its buttons have the client daemon save a system-information archive for support,
// open the management-server address dialog (managed machines) or the support page, and
// show the font's and Qt's about boxes.
//
// The daemon gathers the system information for a while: the request runs on a thread
// of its own, so the tray stays responsive; the button shows its text with "..." until
// the answer is there, and a second click meanwhile asks nothing more.
#include "vlavclientintf/ConfigSetting.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class AboutDialogClass;
}

class QThread;

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    static const char* const SupportPage;
    static const char* const FontPage;

    // An empty socket path is the daemon's command socket.
    AboutDialog(std::shared_ptr<VELTRA::ConfigSetting> config, QWidget* parent = nullptr,
                std::string socketPath = std::string());
    ~AboutDialog() override;

    void retranslateUi();
    // The application status text of the three running values (1 yes, -1 no, 0 unknown).
    static QString ApplicationStatus(int daemon, int agent, int scanServer);

public slots:
    void OnUpdateStatus();
    void slot_QtButton_clicked();
    void slot_systeminfoButton_clicked();
    void slot_hqsaddresspushButton_clicked();
    void slot_versionlabel_clicked();
    void slot_SourceSansProButton_clicked();

signals:
    void signal_activate_show_tab();
    // The system information request was answered and its message box is open.
    void signal_systeminfo_shown(QString message);

private:
    void systemInfoAnswered();

    std::unique_ptr<Ui::AboutDialogClass> m_ui;
    std::int16_t m_versionClicks = 0;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    const std::string m_socketPath;
    QThread* m_systemInfoThread = nullptr;
    std::string m_systemInfoAnswer; // written by the thread, read after it finished
    QString m_systeminfoButtonText;
};
