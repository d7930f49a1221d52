/*
 * Offers the choice of the interface language and the setting or deleting of the options password.
 * The constructor fills the language list from the catalogues in the program's resources; choosing
 * an entry finds its catalogue by the shown name, changes the default locale, loads the
 * translators and then announces the change. Both password buttons lead to send_config(), which
 * takes an empty field as a deletion. The configuration object is shared, so the password is
 * written there before the signals go out, and their order differs between setting and deleting.
 */
#include "vlavclientqt/SettingPage.h"

#include "SettingPageForm.h"

#include "qtcommon/OptionPasswordDialog.h"
#include "qtcommon/OptionsPassword.h"
#include "vlavcommon/UglyCryptor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace {
const QString CatalogueFolder = QStringLiteral(":/translations/");
// The shared library's catalogues lie beside the program's and are no language of their own.
const QString LibraryPrefix = QStringLiteral("VlQtCommon-");
// What a password field shows while a password is stored: never the password itself.
const QString StoredMask = QStringLiteral("********");
} // namespace

// The entries are added in the sorted order of findQmFiles(), so an index from localeMatch() is
// also the index in the list. Selecting it here loads no catalogue: activated is emitted for a
// user's choice, not for setCurrentIndex().
SettingPage::SettingPage(std::shared_ptr<VELTRA::ConfigSetting> config, QWidget* parent)
    : TranslationWidget(parent), m_ui(std::make_unique<Ui::SettingPageClass>()), m_config(std::move(config))
{
    setObjectName(QStringLiteral("SettingPage"));
    m_ui->setupUi(this);
    // Standing alone the page asks itself; the main window asks through its one prompt.
    m_passwordCheck = [this] {
        // The prompt is given the password stored at the moment of asking, not the one stored when
        // the page was built.
        OptionPasswordDialog prompt(QString::fromStdString(m_config->OptionsPassword()), this);
        return prompt.exec() == QDialog::Accepted;
    };
    m_catalogues = findQmFiles();
    for (const QString& catalogue : m_catalogues)
        m_ui->languageCombo->addItem(languageName(catalogue));
    m_ui->languageCombo->setCurrentIndex(localeMatch(QLocale().name()));
    m_ui->languageCombo->installEventFilter(this);
    m_ui->setpasswordpushButton->hide();

    connect(m_ui->languageCombo, qOverload<int>(&QComboBox::activated), this,
            &SettingPage::slot_changeLangButton_clicked);
    // textEdited reports typing but not clear(), so emptying the fields from code does not run
    // this slot, and the code that does so hides the set button itself.
    connect(m_ui->passwordlineEdit, &QLineEdit::textEdited, this, &SettingPage::slot_passwordlineEdit_edited);
    connect(m_ui->password2lineEdit, &QLineEdit::textEdited, this, &SettingPage::slot_passwordlineEdit_edited);
    connect(m_ui->setpasswordpushButton, &QPushButton::clicked, this,
            &SettingPage::slot_setpasswordpushButton_clicked);
    connect(m_ui->deletepasswordpushButton, &QPushButton::clicked, this,
            &SettingPage::slot_deletepasswordpushButton_clicked);
}

// Defined here, where Ui::SettingPageClass is complete: the header only declares it, and the
// unique_ptr needs the full type to delete the form.
SettingPage::~SettingPage() = default;

QStringList SettingPage::findQmFiles()
{
    QStringList catalogues;
    const QDir folder(CatalogueFolder);
    for (const QString& name : folder.entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name))
        if (!name.startsWith(LibraryPrefix))
            catalogues.append(CatalogueFolder + name);
    return catalogues;
}

// A catalogue translates the source text "English" in the context "MainWindow" into the name of
// its own language, so de.qm yields "Deutsch". The translator is local and not installed, so
// asking for a name changes no text on screen.
QString SettingPage::languageName(const QString& catalogue)
{
    QTranslator translator;
    if (!translator.load(catalogue))
        return {};
    return translator.translate("MainWindow", "English");
}

// Tries the full locale name, then the language before the underscore, then English. For de_AT
// nothing contains "de_AT.qm", but "de.qm" is found. zh_TW has to match in the first pass, since
// its language part alone, "zh.qm", names no catalogue. pl_PL fails both passes and gets English.
// Without an English catalogue the result is 0, even when the list is empty.
int SettingPage::localeMatch(const QString& localeName)
{
    const QStringList catalogues = findQmFiles();
    for (int i = 0; i < catalogues.size(); ++i)
        if (catalogues[i].contains(localeName + QStringLiteral(".qm")))
            return i;
    const QString language = localeName.section(QLatin1Char('_'), 0, 0);
    qWarning().noquote() << "SettingPage::localeMatch language" << language;
    for (int i = 0; i < catalogues.size(); ++i) {
        qWarning().noquote() << "SettingPage::localeMatch" << i << catalogues[i];
        if (catalogues[i].contains(language + QStringLiteral(".qm")))
            return i;
    }
    for (int i = 0; i < catalogues.size(); ++i)
        if (catalogues[i].contains(QStringLiteral("en.qm")))
            return i;
    return 0;
}

QString SettingPage::languageMatch(const QString& displayName)
{
    for (const QString& catalogue : findQmFiles())
        if (languageName(catalogue) == displayName)
            return catalogue;
    return {};
}

QString SettingPage::getLangName(QString catalogue)
{
    if (catalogue.isEmpty())
        return {};
    return catalogue.split(QLatin1Char('/')).last().split(QLatin1Char('.')).first();
}

void SettingPage::loadTranslationFile(const QString& catalogue)
{
    qWarning().noquote() << "SettingPage::loadTranslationFile" << catalogue;
    // Accepts a full path or a bare file name: "de.qm" becomes ":/translations/de.qm".
    const QString path = catalogue.startsWith(QLatin1Char(':')) || catalogue.startsWith(QLatin1Char('/'))
                             ? catalogue
                             : CatalogueFolder + catalogue;
    // The library's catalogue of the same language goes in first, so that the program's
    // own is searched before it (as at start-up); a language without one keeps English.
    const QString library = CatalogueFolder + QStringLiteral("VlQtCommon-") + getLangName(catalogue) +
                            QStringLiteral(".qm");
    // Taken out before it is loaded again; if neither the chosen language's file nor the English
    // one loads, it stays out.
    QCoreApplication::removeTranslator(&m_libraryTranslator);
    if (m_libraryTranslator.load(library) ||
        m_libraryTranslator.load(CatalogueFolder + QStringLiteral("VlQtCommon-en.qm")))
        QCoreApplication::installTranslator(&m_libraryTranslator);
    (void)translator().load(path);
    // Installed anew, so that it comes first and every window re-applies its texts.
    QCoreApplication::removeTranslator(&translator());
    QCoreApplication::installTranslator(&translator());
}

void SettingPage::slot_changeLangButton_clicked()
{
    const QString text = m_ui->languageCombo->currentText();
    qWarning().noquote() << "SettingPage::slot_changeLangButton_clicked" << text;
    const QString catalogue = languageMatch(text);
    const QString name = getLangName(catalogue);
    qWarning().noquote() << "SettingPage::slot_changeLangButton_clicked language" << name;
    const QLocale locale(name);
    qWarning().noquote() << "SettingPage::slot_changeLangButton_clicked locale" << locale.name();
    // The default locale changes before the catalogues are loaded: installing a translator makes
    // Qt send language-change events, and whatever answers them then finds the new locale already
    // set.
    QLocale::setDefault(locale);
    ChooseLocale(locale);
    loadTranslationFile(catalogue);
    m_ui->retranslateUi(this);
    emit signal_language_changed();
}

void SettingPage::slot_passwordlineEdit_edited()
{
    const bool text = !m_ui->passwordlineEdit->text().isEmpty() || !m_ui->password2lineEdit->text().isEmpty();
    m_ui->deletepasswordpushButton->setEnabled(text);
    m_ui->setpasswordpushButton->setVisible(text);
}

// Hides QWidget::clearFocus() for this class: it takes the focus from the two fields, not from the
// page itself.
void SettingPage::clearFocus()
{
    m_ui->passwordlineEdit->clearFocus();
    m_ui->password2lineEdit->clearFocus();
}

void SettingPage::slot_setpasswordpushButton_clicked()
{
    // One filled and one empty field count as different too, so the text that reaches
    // send_config() from this button is not empty and is not taken for a deletion.
    if (m_ui->passwordlineEdit->text() != m_ui->password2lineEdit->text()) {
        QMessageBox message(QMessageBox::NoIcon, QString(), tr("Both passwords must be the same!.", "Message box text"),
                            QMessageBox::Ok);
        message.setObjectName(QStringLiteral("SettingPagePasswordMismatch"));
        message.exec();
        m_ui->passwordlineEdit->clear();
        m_ui->password2lineEdit->clear();
        m_ui->setpasswordpushButton->hide();
    } else {
        send_config();
        m_ui->setpasswordpushButton->hide();
    }
    clearFocus();
}

void SettingPage::slot_deletepasswordpushButton_clicked()
{
    // The fields are emptied first because send_config() takes an empty field as the order to
    // delete; what was typed here is dropped and does not answer the password prompt.
    m_ui->password2lineEdit->clear();
    m_ui->passwordlineEdit->clear();
    clearFocus();
    m_ui->deletepasswordpushButton->setEnabled(false);
    m_ui->setpasswordpushButton->hide();
    if (OptionsPassword::IsSet(m_config->OptionsPassword()))
        send_config();
}

void SettingPage::setPasswordCheck(std::function<bool()> check) { m_passwordCheck = std::move(check); }

void SettingPage::send_config()
{
    // Copied before the fields are cleared below; the copy also decides between storing and
    // deleting.
    const QByteArray entered = m_ui->passwordlineEdit->text().toUtf8();
    const bool removing = entered.isEmpty();
    // The fields hold the password only until it is stored.
    m_ui->passwordlineEdit->clear();
    m_ui->password2lineEdit->clear();
    if (removing) {
        // Whoever deletes the password must know it: it is asked for while it is still
        // stored, and a refusal leaves the password, the lock and the daemon as they were.
        if (!m_passwordCheck || !m_passwordCheck()) {
            // Also reached when no check function is set: a missing check counts as a refusal.
            qWarning() << "SettingPage::send_config() the options password was not given: it stays";
            return;
        }
        m_config->OptionsPassword(std::string());
        qDebug() << "SettingPage::send_config()";
        // Unlocked first (no password is left to ask for), so that the configuration
        // taken for sending carries the deletion.
        emit signal_password_set(true);
        emit signal_setting_changed(MessageWorker::SettingActionSendConfig);
    } else {
        m_config->OptionsPassword(
            VELTRA::UglyCryptor::Encrypt(std::string(entered.constData(), static_cast<std::size_t>(entered.size()))));
        qDebug() << "SettingPage::send_config()";
        // The configuration is taken for sending now, while the user may still change
        // settings: once the window locks on the new password it would leave the password out.
        emit signal_setting_changed(MessageWorker::SettingActionSendConfig);
        emit signal_password_set(false);
    }
    // A receiver of signal_password_set may have changed the lock, so the controls follow it at
    // once. After a deletion the call returns early, as no password is stored.
    slot_lock_changed_received();
    m_ui->passwordlineEdit->setPlaceholderText(removing ? QString() : StoredMask);
    m_ui->password2lineEdit->setPlaceholderText(removing ? QString() : StoredMask);
}

void SettingPage::slot_config_received(MessageWorker::SettingChangedType changed)
{
    if (changed != MessageWorker::SettingChangedConfig)
        return;
    const bool managed = m_config->IsHQSClient();
    m_ui->label_12->setVisible(!managed);
    m_ui->gridGroupBox->setVisible(!managed);
    const bool stored = OptionsPassword::IsSet(m_config->OptionsPassword());
    m_ui->passwordlineEdit->setPlaceholderText(stored ? StoredMask : QString());
    m_ui->password2lineEdit->setPlaceholderText(stored ? StoredMask : QString());
}

void SettingPage::slot_lock_changed_received()
{
    // The lock is followed only while a password is stored; without one the controls stay as they
    // are.
    if (!OptionsPassword::IsSet(m_config->OptionsPassword()))
        return;
    const bool allowed = m_config->UserChangeAllowed();
    m_ui->passwordlineEdit->setEnabled(allowed);
    m_ui->password2lineEdit->setEnabled(allowed);
    m_ui->setpasswordpushButton->setEnabled(allowed);
    // A locked window deletes nothing either; unlocked, the button is as the fields left it.
    const bool typed = !m_ui->passwordlineEdit->text().isEmpty() || !m_ui->password2lineEdit->text().isEmpty();
    m_ui->deletepasswordpushButton->setEnabled(allowed && typed);
}

bool SettingPage::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the event here, so turning the wheel over the list does not change the
    // selection.
    if (watched == m_ui->languageCombo && event->type() == QEvent::Wheel)
        return true;
    return TranslationWidget::eventFilter(watched, event);
}

void SettingPage::retranslateUi()
{
    m_ui->retranslateUi(this);
    QAbstractItemView* view = m_ui->languageCombo->view();
    view->setMinimumWidth(view->minimumSizeHint().width() + 20);
}
