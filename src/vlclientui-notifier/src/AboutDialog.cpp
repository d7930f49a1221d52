/*
 * Shows the client's version and the state of its services, and offers buttons for support, system
 * information and licences. OnUpdateStatus copies the shared settings object into the labels; the
 * constructor calls it once, and a later change shows only when it is called again. The system
 * information request runs on a thread of its own, leaves its result in m_systemInfoAnswer and is
 * finished by systemInfoAnswered on the dialog's thread. m_systemInfoThread doubles as the busy
 * mark: it is non-null from the click until the answer is handled.
 */
#include "vlclientui-notifier/AboutDialog.h"

#include "qtcommon/OptionPasswordDialog.h"
#include "qtcommon/VELTRAMessageBox.h"
#include "vlavclientintf/PackageIdentity.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlclientui-notifier/ChangeHQSDialog.h"
#include "vlclientui-notifier/LegalNotice.h"

#include "ui_AboutDialog.h"

#include <QDebug>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QUrl>

const char* const AboutDialog::SupportPage = "https://www.veltra.example/support";
const char* const AboutDialog::FontPage = "https://adobe-fonts.github.io/source-sans/";

AboutDialog::AboutDialog(std::shared_ptr<VELTRA::ConfigSetting> config, QWidget* parent, std::string socketPath)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AboutDialogClass>())
    , m_config(std::move(config))
    , m_socketPath(std::move(socketPath))
{
    m_ui->setupUi(this);
    retranslateUi();
    connect(m_ui->QtButton, &QPushButton::clicked, this, &AboutDialog::slot_QtButton_clicked);
    connect(m_ui->systeminfoButton, &QPushButton::clicked, this, &AboutDialog::slot_systeminfoButton_clicked);
    connect(m_ui->HQSOrContactpushButton, &QPushButton::clicked, this, &AboutDialog::slot_hqsaddresspushButton_clicked);
    connect(m_ui->versionlabel, &QPushButton::clicked, this, &AboutDialog::slot_versionlabel_clicked);
    connect(m_ui->SourceSansProButton, &QPushButton::clicked, this, &AboutDialog::slot_SourceSansProButton_clicked);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Without this first call the labels would keep the form's texts until the next status change.
    OnUpdateStatus();
}

// Waits because the worker writes its answer through this; were the dialog gone first, it would
// write into freed memory.
AboutDialog::~AboutDialog()
{
    // The request is bounded by the connector's time-out.
    if (m_systemInfoThread)
        m_systemInfoThread->wait();
}

void AboutDialog::retranslateUi()
{
    // The form's generated texts come first, since they could overwrite the ones set below.
    m_ui->retranslateUi(this);
    if (QPushButton* close = m_ui->buttonBox->button(QDialogButtonBox::Close))
        close->setText(tr("Close", "Button text"));
    m_ui->copyrightLabel->setTextFormat(Qt::RichText);
    m_ui->copyrightLabel->setText(LegalNotice::Line());
}

// Folds three states (1 running, 0 not known yet, -1 stopped) into one text, and the order of the
// tests decides. A 0 wins over a -1, so (-1, 0, 1) still reads "Checking status"; a stopped scan
// server replaces the text of a stopped service, so (-1, 1, -1) reads "Scan server stopped". A
// value outside these three, as in (2, 1, 1), leaves the text empty.
QString AboutDialog::ApplicationStatus(int daemon, int agent, int scanServer)
{
    if (daemon == 1 && agent == 1 && scanServer == 1)
        return tr("Running", "Application status");
    if (daemon == 0 || agent == 0 || scanServer == 0)
        return tr("Checking status", "Application status");
    QString text;
    if (daemon == -1 || agent == -1)
        text = tr("Background service stopped", "Application status");
    if (scanServer == -1)
        text = tr("Scan server stopped", "Application status");
    return text;
}

void AboutDialog::OnUpdateStatus()
{
    const bool managed = m_config->IsHQSClient();
    // The daemon's own report of the client's version; until there is one, the version of
    // the client this tray belongs to.
    const std::string reported = m_config->VersionAVC();
    m_ui->versionlabel->setText(QString::fromStdString(reported.empty() ? VELTRA::PACKAGE_VERSION : reported));
    m_ui->managementServerLabel->setVisible(managed);
    m_ui->HQSOrContactpushButton->setText(managed ? tr("HQS Address", "Button text")
                                                  : tr("Contact Support", "Button text"));
    m_ui->hqsStatusIndicator->setVisible(managed);
    if (managed) {
        switch (m_config->HQSConnectStatus()) {
        case 1:
            m_ui->hqsStatusIndicator->setText(tr("Connected", "Connection status"));
            break;
        case -1:
            m_ui->hqsStatusIndicator->setText(tr("Not connected", "Connection status"));
            break;
        default:
            m_ui->hqsStatusIndicator->setText(tr("Checking status", "Connection status"));
        }
    }
    m_ui->avclientdStatusIndicator->setText(ApplicationStatus(
        m_config->IsVlavclientdRunning(), m_config->IsVlb2bclientdRunning(), m_config->IsScanServerRunning()));
}

void AboutDialog::slot_systeminfoButton_clicked()
{
    // A second click during a request is ignored. It would otherwise replace the running thread's
    // pointer and save the button text with its dots already added.
    if (m_systemInfoThread)
        return;
    m_systeminfoButtonText = m_ui->systeminfoButton->text();
    m_ui->systeminfoButton->setText(m_systeminfoButtonText + QStringLiteral("..."));
    // The path is copied into the thread. The answer needs no lock, because the dialog reads it
    // only after wait() has returned.
    m_systemInfoThread = QThread::create([this, path = m_socketPath] {
        m_systemInfoAnswer = VELTRA::VLAVClientConnector(path).SystemInfo();
    });
    // The worker emits finished, so the slot arrives queued on the dialog's thread. Connecting
    // before start() keeps a quick answer from being missed.
    connect(m_systemInfoThread, &QThread::finished, this, &AboutDialog::systemInfoAnswered);
    m_systemInfoThread->start();
}

void AboutDialog::systemInfoAnswered()
{
    // finished is emitted shortly before the thread has really ended, and deleting a QThread that
    // still runs aborts the program.
    m_systemInfoThread->wait();
    delete m_systemInfoThread;
    m_systemInfoThread = nullptr;
    // The daemon answers with the path it wrote, or with nothing when it failed.
    const QString message =
        m_systemInfoAnswer.empty()
            ? tr("The system information could not be saved.", "File for reporting bug")
            : tr("System Information saved as ", "File for reporting bug") + QLatin1Char('\n') +
                  QString::fromStdString(m_systemInfoAnswer);
    qWarning().noquote() << "AboutDialog::slot_systeminfoButton_clicked : " + message;
    // open() returns without waiting for the user, so the box must outlive this function; it
    // deletes itself when closed.
    auto* box = new VELTRAMessageBox(2, QStringLiteral("VELTRA ZIZADEDUD"), message, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    m_ui->systeminfoButton->setText(m_systeminfoButtonText);
    emit signal_systeminfo_shown(message);
}

// Follows the label set by OnUpdateStatus: the support page on an unmanaged machine, the address
// dialog on a managed one, there behind the options password if one is set.
void AboutDialog::slot_hqsaddresspushButton_clicked()
{
    if (!m_config->IsHQSClient()) {
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(SupportPage)));
        return;
    }
    if (!m_config->OptionsPassword().empty()) {
        OptionPasswordDialog password(QString::fromStdString(m_config->OptionsPassword()), this);
        if (password.exec() != QDialog::Accepted)
            return;
    }
    // The empty second option lets the dialog decide by the effective user id whether the address
    // may be changed.
    ChangeHQSDialog dialog(m_config, this, ChangeHQSDialog::Options{m_socketPath, std::nullopt});
    dialog.exec();
}

// Emits the signal on the fifth click and on each one after it, because the count stops at 5 and
// nothing here sets it back.
void AboutDialog::slot_versionlabel_clicked()
{
    if (m_versionClicks < 5)
        ++m_versionClicks;
    if (m_versionClicks >= 5)
        emit signal_activate_show_tab();
}

void AboutDialog::slot_SourceSansProButton_clicked() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(FontPage))); }

void AboutDialog::slot_QtButton_clicked() { QMessageBox::aboutQt(this, QString()); }
