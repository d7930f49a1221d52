// The window's reactions to the configuration and to the user's settings: the lock, the
// tool-bar buttons the permissions allow, the fonts, the translations, and the events
// the window filters for the whole application.
#include "vlavclientqt/VLAVDialog.h"

#include "ui_VLAVDialog.h"

#include "qtcommon/OptionPasswordDialog.h"
#include "qtcommon/OptionsPassword.h"
#include "qtcommon/TranslationLoader.h"
#include "qtcommon/VELTRAMessageBox.h"
#include "vlavclientqt/MonitorPage.h"
#include "vlavclientqt/ScanPage.h"
#include "vlavclientqt/SettingPage.h"
#include "vlavclientqt/UpdatePage.h"
#include "vlavcommon/SystemInfoCollect.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QLocale>
#include <QMouseEvent>
#include <QSignalBlocker>

void VLAVDialog::createStatusBar()
{
    m_ui->lockpushButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-width: 0px; margin: 0px; padding: 0px; font: 14px;}"));
    connect(m_ui->lockpushButton, &QPushButton::toggled, this, &VLAVDialog::slot_lockpushButton_toggled);
}

void VLAVDialog::slot_lockpushButton_toggled(bool in)
{
    bool unlocked = false;
    if (in) {
        if (OptionsPassword::IsSet(m_config->OptionsPassword())) {
            // A prompt already open answers for this request as well.
            if (m_passwordPromptOpen)
                return;
            unlocked = askPassword();
        } else {
            unlocked = true;
        }
    }
    applyLock(unlocked);
}

bool VLAVDialog::askPassword()
{
    // One prompt at a time: configuration updates keep arriving while it is open (its
    // event loop delivers them) and must not stack more prompts on it.
    if (m_passwordPromptOpen)
        return false;
    m_passwordPromptOpen = true;
    OptionPasswordDialog dialog(QString::fromStdString(m_config->OptionsPassword()), this);
    const bool given = dialog.exec() == QDialog::Accepted;
    m_passwordPromptOpen = false;
    return given;
}

void VLAVDialog::applyLock(bool unlocked)
{
    // The button shows the outcome; set quietly, so that it asks nothing again.
    {
        const QSignalBlocker quiet(m_ui->lockpushButton);
        m_ui->lockpushButton->setChecked(unlocked);
    }
    // Unlocking opens only what the configuration permits: without AllowUserSetting
    // neither the password nor its absence lets the user change settings (the daemon
    // would refuse them all the same). Set every time: the parser of the management
    // server's configuration puts the server's value there with each new answer.
    const bool permitted = m_config->UserChangePermitted();
    m_config->UserChangeAllowed(unlocked && permitted);
    const LockState state{unlocked,
                          permitted,
                          m_config->IsHQSClient(),
                          m_config->UserScanAllowed(),
                          m_config->UserUpdateAllowed(),
                          m_config->UserMonitorOptionAllowed(),
                          m_config->UserQuarantineAllowed()};
    if (m_lockState == state)
        return;
    // Only a change reaches the pages: a page that closes its panels while changes are
    // not allowed would otherwise close them under the user at every configuration
    // update. A change of the server's permissions is one: the pages' buttons follow it.
    m_lockState = state;
    showLockState();
    m_statusPage->slot_lock_changed_received();
    m_monitorPage->slot_lock_changed_received();
    m_updatePage->slot_lock_changed_received();
    m_scanPage->slot_lock_changed_received();
    m_settingPage->slot_lock_changed_received();
}

void VLAVDialog::showLockState()
{
    if (!m_lockState)
        return;
    if (!m_lockState->permitted) {
        // The button is disabled: no click opens it.
        m_ui->lockpushButtonlabel->setText(tr("Only an administrator can change these settings", "Lock disabled"));
        m_ui->lockpushButton->setIcon(QIcon(QStringLiteral(":/images/stock_lock.png")));
    } else if (m_lockState->unlocked) {
        m_ui->lockpushButtonlabel->setText(tr("Click the lock to prevent changes", "To lock"));
        m_ui->lockpushButton->setIcon(QIcon(QStringLiteral(":/images/stock_lock_open.png")));
    } else {
        m_ui->lockpushButtonlabel->setText(tr("Click the lock to make changes", "To unlock"));
        m_ui->lockpushButton->setIcon(QIcon(QStringLiteral(":/images/stock_lock.png")));
    }
}

void VLAVDialog::slot_config_received(MessageWorker::SettingChangedType changed)
{
    if (changed != MessageWorker::SettingChangedConfig)
        return;
    const bool passwordSet = OptionsPassword::IsSet(m_config->OptionsPassword());
    const bool permitted = m_config->UserChangePermitted();
    const bool managed = m_config->IsHQSClient();
    m_ui->lockpushButton->setVisible(passwordSet);
    m_ui->lockpushButtonlabel->setVisible(passwordSet);
    // A lock the configuration keeps closed cannot be opened.
    m_ui->lockpushButton->setEnabled(permitted);

    // The lock reaches the pages only when its state changes (applyLock): a configuration
    // update that leaves it as it was changes nothing on them.
    if (!passwordSet) {
        applyLock(true);
        m_lockOnPassword = true;
    } else if (m_lockOnPassword) {
        // The first configuration with a stored password locks the window; on a machine
        // no management server manages it asks for the password once, at once. Later
        // updates keep what the user chose: only the lock button asks again.
        m_lockOnPassword = false;
        applyLock(false);
        if (!managed && permitted)
            slot_lockpushButton_toggled(true);
    } else {
        // The user's choice stands, within what the configuration permits now.
        applyLock(m_ui->lockpushButton->isChecked());
    }

    bool monitorAllowed = true, scanAllowed = true, updateAllowed = true, quarantineAllowed = true;
    if (managed) {
        monitorAllowed = m_config->UserMonitorOptionAllowed();
        scanAllowed = m_config->UserScanAllowed();
        updateAllowed = m_config->UserUpdateAllowed();
        quarantineAllowed = m_config->UserQuarantineAllowed();
        m_ui->actionTask->setVisible(false);
    } else {
        setToolBarActionsVisible({m_ui->actionHistory, m_ui->actionTask, m_ui->actionSetting}, true);
    }
    m_ui->actionMonitor->setVisible(m_config->SOAModuleLoaded() && monitorAllowed);
    m_ui->actionScan->setVisible(scanAllowed);
    m_ui->actionUpdate->setVisible(updateAllowed);
    m_ui->actionQuarantine->setVisible(quarantineAllowed);

    if (m_showAll) {
        setToolBarActionsVisible({m_ui->actionMonitor, m_ui->actionScan, m_ui->actionUpdate, m_ui->actionQuarantine,
                                  m_ui->actionSetting, m_ui->actionTask},
                                 true);
        m_ui->actionUpdate->setEnabled(true);
    }
}

void VLAVDialog::slot_fontsize_changed(int size)
{
    m_fontSize = size;
    m_styleSheet = QStringLiteral("QWidget  {font-size:") + QString::number(size) + QStringLiteral("px;}");
    qWarning().noquote() << "VLAVDialog::slot_fontsize_changed " + m_styleSheet;
    setStyleSheet(m_styleSheet);
}

void VLAVDialog::slot_font_changed(QFont font)
{
    m_fontFamily = font.family();
    qWarning().noquote() << "VLAVDialog::slot_font_changed " + m_fontFamily + " size = " + QString::number(m_fontSize);
    m_styleSheet = QStringLiteral("QWidget  {font-family: ") + m_fontFamily + QStringLiteral(";}");
    qWarning().noquote() << "VLAVDialog::slot_font_changed " + m_styleSheet;
    setStyleSheet(m_styleSheet);
}

void VLAVDialog::loadTranslation()
{
    const QString language = QString::fromStdString(SystemInfoCollect::ISOLangCode());
    const QLocale locale(language);
    qWarning().noquote() << "VLAVDialog::loadTranslation() langName" << language;
    QLocale::setDefault(locale);
    QCoreApplication::removeTranslator(&m_appTranslator);
    QCoreApplication::removeTranslator(&m_libraryTranslator);
    const QString owner = QStringLiteral("VLAVDialog::loadTranslation()");
    const bool app = TranslationLoader::Load(m_appTranslator, locale, QString(), QString(),
                                             TranslationLoader::Folder + QStringLiteral("/en.qm"), owner);
    const bool library = TranslationLoader::Load(m_libraryTranslator, locale, QStringLiteral("VlQtCommon"),
                                                 QStringLiteral("-"),
                                                 TranslationLoader::Folder + QStringLiteral("/VlQtCommon-en.qm"), owner);
    // The application's catalogue is installed last, so it is searched first.
    if (library)
        QCoreApplication::installTranslator(&m_libraryTranslator);
    if (app)
        QCoreApplication::installTranslator(&m_appTranslator);
}

void VLAVDialog::retranslateUi() { m_ui->retranslateUi(this); }

void VLAVDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The widgets take their locale from the window when they are made; a language
        // chosen at run time (the default locale changed with it) reaches them, and the
        // dialogs the pages open later, through the window's (dates, numbers).
        if (locale() != QLocale())
            setLocale(QLocale());
        retranslateUi();
        // The form's texts put the lock's first text back; the label says what holds now.
        showLockState();
    }
    QMainWindow::changeEvent(event);
}

bool VLAVDialog::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        return true;
    case QEvent::MouseButtonPress: {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::RightButton || button == Qt::MiddleButton)
            return true;
        break;
    }
    case QEvent::Close:
        // Only the window's own close: the dialogs shown meanwhile close as usual.
        if (watched == this && !IsIdle()) {
            VELTRAMessageBox box(1, tr("VELTRA ZIZADEDUD", "Message box title"),
                                 tr("A scan is still running. please cancel or finish it first.", "Message box text"),
                                 this);
            box.exec();
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool VLAVDialog::notifyUpgradeAndExit()
{
    if (!IsIdle())
        return false;
    VELTRAMessageBox box(1, tr("VELTRA ZIZADEDUD", "Message box title"),
                         tr("Successfully updated and the Veltra Security Client requires restart.", "Message box text") + "\n" +
                             tr("Do you want to quit it?", "Message box text"),
                         this);
    return box.exec() == QDialog::Accepted;
}

void VLAVDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton &&
        QRect(QPoint(0, 0), m_ui->toolBar->size()).contains(event->position().toPoint())) {
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        m_dragging = true;
    }
    event->accept();
}

void VLAVDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
}

void VLAVDialog::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }
