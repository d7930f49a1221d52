#pragma once
// SettingPage: the general settings: the language of the interface (one entry per
// catalogue built into the program, each named in its own language) and the options
// password that guards the settings of the GUI and the tray.
//
// A language choice lasts until the GUI ends: the page loads the catalogue, installs it,
// and every page re-applies its texts. The password is stored scrambled in the shared
// configuration and sent to the client daemon through the message worker
// (signal_setting_changed) before the window locks on it (signal_password_set), so that
// the send still carries it. The page never shows a stored password: the daemon hands
// ordinary users only a salted hash of it, and the fields stay empty.
#include "qtcommon/MessageWorker.h"
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <functional>
#include <memory>

namespace Ui {
class SettingPageClass;
}

class SettingPage : public TranslationWidget {
    Q_OBJECT

public:
    SettingPage(std::shared_ptr<VELTRA::ConfigSetting> config, QWidget* parent);
    ~SettingPage() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The program's catalogues (":/translations/<locale>.qm"), without the shared library's.
    static QStringList findQmFiles();
    // A catalogue's name of its own language; empty when it cannot be loaded.
    static QString languageName(const QString& catalogue);
    // The index in findQmFiles() of the catalogue serving `localeName` (de_AT: de).
    static int localeMatch(const QString& localeName);
    // The catalogue whose display name is `displayName`; empty when none.
    static QString languageMatch(const QString& displayName);
    // ":/translations/zh_CN.qm" -> "zh_CN".
    static QString getLangName(QString catalogue);
    void loadTranslationFile(const QString& catalogue);
    // How a deletion asks for the stored password: true when it was given. By default the
    // page shows the password prompt itself.
    void setPasswordCheck(std::function<bool()> check);

public slots:
    void slot_changeLangButton_clicked();
    void slot_passwordlineEdit_edited();
    void slot_setpasswordpushButton_clicked();
    void slot_deletepasswordpushButton_clicked();
    void slot_config_received(MessageWorker::SettingChangedType changed);
    void slot_lock_changed_received();

signals:
    void signal_language_changed();
    void signal_password_set(bool unlocked);
    void signal_setting_changed(MessageWorker::SettingActionType action);

protected:
    void retranslateUi() override;

private:
    void send_config();
    void clearFocus();

    std::unique_ptr<Ui::SettingPageClass> m_ui;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    QStringList m_catalogues;
    std::function<bool()> m_passwordCheck;
    // The shared Qt library's catalogue of the chosen language (its texts, such as the
    // report states and the file chooser's, follow the choice too).
    QTranslator m_libraryTranslator;
};
