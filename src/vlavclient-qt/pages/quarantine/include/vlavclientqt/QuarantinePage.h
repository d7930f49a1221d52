#pragma once
// QuarantinePage: the files in the quarantine folder, listed from their information
// files, with the actions "Disinfect and restore", "Restore" and "Remove" on the selected
// rows (and a hidden "Quarantine" for a file of the user's choice).
//
// The page never changes a quarantine file itself: after the user confirms, every
// request goes to the client daemon as one "JOBTASKLIST" from the page's sender thread
// (QuarantinePageMessageSender), without reply. The next listing shows the outcome:
// restored and deleted entries are gone, a failed action leaves its state in the entry's
// information file. A request is refused while the last one is still being sent.
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"

#include <QList>
#include <QModelIndex>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QuarantinePageMessageSender;

namespace Ui {
class QuarantinePageClass;
}

// Where the page reads, sends and asks; the defaults are the product's.
struct QuarantinePageSources {
    // The quarantine folder, ending with "/"; empty: the installation's.
    QString folder;
    // The daemon's command socket; empty: the default one.
    std::string socketPath;
    // Asks the user a yes/no question (the page's confirmation); empty: the product's dialog.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> confirm;
};

class QuarantinePage : public TranslationWidget {
    Q_OBJECT

public:
    struct QuarantineFileQFileStatusStruct {
        QString fileName;  // the former path
        QString qFileName; // the content file in the quarantine folder; empty for another file
    };
    enum actionType { ActionDelete = 0, ActionRestore = 1, ActionDisinfectRestore = 2 };
    // The file actions the page sends.
    static constexpr int RestoreJob = 3;
    static constexpr int QuarantineJob = 5;
    static constexpr int DeleteJob = 7;
    static constexpr int DisinfectRestoreJob = 8;

    QuarantinePage(std::shared_ptr<VELTRA::ConfigSetting> config, QWidget* parent, QuarantinePageSources sources = {});
    ~QuarantinePage() override;

    // Asks the user to confirm `action` on the selected rows; the rows to act on, empty on "No".
    QList<QuarantineFileQFileStatusStruct> clickedFilesList(actionType action);

    QuarantinePageMessageSender* messageSender() { return m_sender; }

public slots:
    void slot_quarantine_display();
    void slot_quarantine_show_notify(QString report);
    void slot_message_send_error(QString fileName);
    void slot_disinfectpushButton_clicked();
    void slot_restorepushButton_clicked();
    void slot_deletepushButton_clicked();
    void slot_quarantinepushButton_clicked();
    void slot_quarantinetreeViewitemClicked(QModelIndex index);
    void slot_msg_shooter_started();
    void slot_msg_shooter_finished();
    void slot_actionCtrlAPressed();

protected:
    void retranslateUi() override;

private:
    void act(const char* name, actionType action, int jobType);
    void setActionsEnabled(bool enabled);

    std::unique_ptr<Ui::QuarantinePageClass> m_ui;
    QuarantinePageSources m_sources;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    QuarantinePageMessageSender* m_sender = nullptr;
    QAction* m_selectAll = nullptr;
};
