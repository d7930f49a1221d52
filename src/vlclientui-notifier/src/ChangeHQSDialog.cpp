/*
 * Lets the user edit host and port of the management server and passes them to the client daemon.
 * The constructor fills the fields from the shared settings and locks them unless the user may
 * change the server. On OK the input goes through Check, then into the settings object, and is
 * sent to the daemon as "host:port"; invalid input keeps the dialog open with a message.
 */
#include "vlclientui-notifier/ChangeHQSDialog.h"

#include "vlavclientintf/VLAVClientConnector.h"

#include "ui_ChangeHQSDialog.h"

#include <QDebug>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>

#include <unistd.h>

ChangeHQSDialog::ChangeHQSDialog(std::shared_ptr<VELTRA::ConfigSetting> configSetting, QWidget* parent,
                                 Options options)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ChangeHQSDialogClass>())
    , m_config(std::move(configSetting))
    , m_options(std::move(options))
{
    m_ui->setupUi(this);
    m_ui->HQSAddresslineEdit->setText(QString::fromStdString(m_config->HQSAddress()));
    m_ui->HQSPortlineEdit->setText(QString::number(m_config->HQSPort()));
    m_ui->TestConnpushButton->hide();
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK", "Button text"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel", "Button text"));
    m_ui->noticelabel->hide();
    // An administrator option that is set decides alone; otherwise the effective user id does.
    if (!m_options.administrator.value_or(MayChangeServer(::geteuid()))) {
        m_ui->noticelabel->setText(tr("Only root can change the management server address.",
                                      "Permission notice"));
        m_ui->noticelabel->show();
        m_ui->HQSAddresslineEdit->setReadOnly(true);
        m_ui->HQSPortlineEdit->setReadOnly(true);
        // The read-only fields alone would still let the old address be sent again with OK.
        m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    }
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &ChangeHQSDialog::slot_buttonBox_accepted);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ChangeHQSDialog::~ChangeHQSDialog() = default;

void ChangeHQSDialog::retranslateUi() { m_ui->retranslateUi(this); }

bool ChangeHQSDialog::MayChangeServer(uid_t user)
{
    // The client daemon's own rule for "CHANGEHQS": the peer's user id is root's. It asks
    // no group: a member of an administrators' group is refused like any other user.
    return user == 0;
}

// Returns an empty text when both inputs are valid. The host is tested first, so with two mistakes
// only the host's is reported.
QString ChangeHQSDialog::Check(const QString& host, const QString& port)
{
    // Labels have 1 to 63 characters and neither begin nor end with a hyphen; one closing dot is
    // allowed and counts towards the 253. "srv-1.lan." passes, "-srv" does not.
    static const QRegularExpression hostName(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}"
                       "[A-Za-z0-9])?)*\\.?$"));
    // Digits and dots only: an IPv4 address, four numbers up to 255.
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    bool valid = hostName.match(host).hasMatch();
    if (valid && numeric.match(host).hasMatch()) {
        const QStringList parts = host.split(QLatin1Char('.'));
        valid = parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](const QString& part) {
                    // The length limit is needed because toInt gives 0 for a number too large for
                    // an int, and 0 would pass as an address part.
                    return part.size() <= 3 && part.toInt() <= 255;
                });
    }
    if (!valid)
        return tr("The management server address is not a valid host name or IPv4 address.", "Input error");
    // Refuses what toInt alone would take, such as "+80"; "65536" fits the pattern and fails on
    // the range.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const int number = port.toInt();
    if (!digits.match(port).hasMatch() || number < 1 || number > 65535)
        return tr("The port must be a number from 1 to 65535.", "Input error");
    return QString();
}

void ChangeHQSDialog::slot_buttonBox_accepted()
{
    // Blanks around the input are cut off first, as both patterns would refuse them.
    const QString host = m_ui->HQSAddresslineEdit->text().trimmed();
    const QString port = m_ui->HQSPortlineEdit->text().trimmed();
    const QString problem = Check(host, port);
    if (!problem.isEmpty()) {
        m_ui->noticelabel->setText(problem);
        m_ui->noticelabel->show();
        return;
    }
    m_config->HQSAddress(host.toStdString());
    m_config->HQSPort(port.toInt());
    const QString payload = host + QLatin1Char(':') + port;
    qWarning().noquote() << "ChangeHQSDialog::slot_buttonBox_accepted() " + payload;
    VELTRA::VLAVClientConnector(m_options.socketPath).ChangeHQS(payload.toStdString());
    accept();
}
