/*
 * Moves the update settings between the controls, the shared UpdateSetting and the daemon, and
 * shows the state of the signature update. read_config asks the daemon, parses the answers into
 * the shared setting and fills the controls; send_config takes the opposite way. The flags
 * sourceChanged and scheduleChanged must be set before send_config, which otherwise leaves source
 * and schedule as stored. m_busy keeps a save from enabling the update button again while an
 * update runs, until slot_config_received sees a status other than Updating.
 */
#include "vlavclientqt/UpdatePage.h"

#include "UpdatePageForm.h"

#include "qtcommon/SentSettings.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlavcommon/UglyCryptor.h"
#include "vlutil/PidFileHandler.h"
#include "vlutil/SystemPath.h"

#include <QBoxLayout>
#include <QDebug>
#include <QEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>

using VELTRA::UglyCryptor;

namespace {

// Status codes of the last signature update with a meaning of their own.
constexpr int Updating = 99;

// Pairs a status code with its source text. The text is only marked for translation here;
// StatusText translates it at each call, so the table stays valid after a language change.
struct CodeText {
    int code;
    const char* text;
};
// A code that is not listed has no text of its own, and the status label then keeps what it shows.
constexpr CodeText StatusTexts[] = {
    {0, QT_TRANSLATE_NOOP("UpdatePage", "Not yet done.")},
    {1, QT_TRANSLATE_NOOP("UpdatePage", "Running")},
    {2, QT_TRANSLATE_NOOP("UpdatePage", "Finished successfully")},
    {99, QT_TRANSLATE_NOOP("UpdatePage", "Updating ...")},
    {100, QT_TRANSLATE_NOOP("UpdatePage", "Error while loading files")},
    {101, QT_TRANSLATE_NOOP("UpdatePage", "No update files on server")},
    {102, QT_TRANSLATE_NOOP("UpdatePage", "Error while processing update")},
    {5701, QT_TRANSLATE_NOOP("UpdatePage", "Error, invalid parameter")},
    {5703, QT_TRANSLATE_NOOP("UpdatePage", "Error, invalid login data")},
    {5705, QT_TRANSLATE_NOOP("UpdatePage", "Error while opening file")},
    {5706, QT_TRANSLATE_NOOP("UpdatePage", "Error, invalid instruction")},
    {5707, QT_TRANSLATE_NOOP("UpdatePage", "Error, because login data deleted")},
    {5710, QT_TRANSLATE_NOOP("UpdatePage", "Error while opening database")},
    {5711, QT_TRANSLATE_NOOP("UpdatePage", "Error by database operation")},
    {5713, QT_TRANSLATE_NOOP("UpdatePage", "Error - signature UpToDate")},
    {5721, QT_TRANSLATE_NOOP("UpdatePage", "Error - Update is not allowed")},
    {5722, QT_TRANSLATE_NOOP("UpdatePage", "Error - authentication failed")},
    {5726, QT_TRANSLATE_NOOP("UpdatePage", "Error - Update is not allowed in this country")},
};

// The largest 16-bit port number. The checks that use it refuse 0 as well.
constexpr long long MaxPort = 65535;

// A function and not a constant, so the text comes in the language that is set at the time of the
// call.
QString Updating_() { return UpdatePage::tr("Updating ...", "Update status"); }

// The shared setting holds credentials scrambled and the fields hold them readable: Clear is used
// on the way to a field, Scrambled on the way back.
QString Clear(const std::string& scrambled) { return QString::fromStdString(UglyCryptor::Decrypt(scrambled)); }
std::string Scrambled(const QLineEdit* field) { return UglyCryptor::Encrypt(field->text().toStdString()); }

// The version before the parenthesised signature time stamp.
QString VersionOf(const std::string& text)
{
    // Without a parenthesis find returns npos and substr gives the whole text. "1.2 (x)" gives
    // "1.2 ", including the space.
    return QString::fromStdString(text.substr(0, text.find('(')));
}

void SetArrow(QPushButton* button, bool down)
{
    button->setIcon(button->style()->standardIcon(down ? QStyle::SP_ArrowDown : QStyle::SP_ArrowRight));
    // The property repeats the direction as text, since an icon does not tell which standard
    // picture it was made from.
    button->setProperty("arrow", down ? "down" : "right");
}

} // namespace

// The controls get their first state before the connections are made, so setting up the page runs
// none of its slots and sends nothing to the daemon. m_parser is built from the members m_config
// and m_setting, as the parameters have been moved from by then; the two must therefore stay
// declared before it.
UpdatePage::UpdatePage(std::shared_ptr<VELTRA::ConfigSetting> config,
                       std::shared_ptr<VELTRA::UpdateSetting> updateSetting,
                       std::shared_ptr<VELTRA::UpdateStatusSetting> updateStatus, QWidget* parent,
                       std::string socketPath, Veltra::ProgramInfo::Layout layout)
    : TranslationWidget(parent)
    , m_ui(std::make_unique<Ui::UpdatePageClass>())
    , m_config(std::move(config))
    , m_setting(std::move(updateSetting))
    , m_status(std::move(updateStatus))
    , m_parser(m_config, m_setting, nullptr, nullptr)
    , m_socketPath(std::move(socketPath))
    , m_programUpdatesHere(layout == Veltra::ProgramInfo::Layout::MacOS)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("UpdatePage"));
    // The options area opens with its button; the program-update block appears with the first
    // status received on a machine that is not managed.
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->optionsgroupBox, m_ui->PgmUpdateGroupBox,
                                                      m_ui->enterlogindataGroupBox, m_ui->proxyverticalGroupBox})
        w->hide();
    m_ui->SignatureUpdatePushButton->setIcon(QIcon(QStringLiteral(":/images/Update.png")));
    for (QPushButton* b : {m_ui->optionspushButton, m_ui->sourcepushButton, m_ui->updateschedulepushButton,
                           m_ui->proxypushButton, m_ui->loginpushButton})
        SetArrow(b, false);

    m_ui->manualradioButton->setChecked(true);
    m_ui->proxycheckBox->setChecked(m_setting->UseProxy());
    m_ui->proxyverticalGroupBox->setVisible(m_setting->UseProxy());

    // eventFilter watches the focus of these fields; entering a proxy or access data field brings
    // up the OK and Reset buttons that belong to it.
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->hostlineEdit, m_ui->portlineEdit,
                                                      m_ui->proxyusernamelineEdit, m_ui->proxypasswordlineEdit,
                                                      m_ui->usernamelineEdit, m_ui->passwordlineEdit, m_ui->timeEdit})
        w->installEventFilter(this);
    // The engine B labels stay hidden until a status names a version for that engine.
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->proxyResetpushButton, m_ui->proxyOKpushButton,
                                                      m_ui->credentialOKpushButton, m_ui->credentialResetpushButton,
                                                      m_ui->EngineBlabel, m_ui->EngineBStaticLabel})
        w->hide();

    auto* ui = m_ui.get();
    connect(ui->SignatureUpdatePushButton, &QPushButton::clicked, this,
            &UpdatePage::slot_SignatureUpdatePushButton_clicked);
    connect(ui->ProgramUpdatePushButton, &QPushButton::clicked, this, &UpdatePage::slot_ProgramUpdatePushButton_clicked);
    connect(ui->optionspushButton, &QPushButton::toggled, this, &UpdatePage::slot_optionspushButton_toggled);
    connect(ui->sourcepushButton, &QPushButton::toggled, this, &UpdatePage::slot_sourcepushButton_toggled);
    // clicked and not toggled: read_config checks these buttons from code, which must not count as
    // a user's choice and be sent back to the daemon.
    for (QRadioButton* b : {ui->hqsupdateRadioButton, ui->selfupdateRadioButton, ui->bothupdateRadioButton})
        connect(b, &QRadioButton::clicked, this, &UpdatePage::slot_updatesourceRadioButton_clicked);
    connect(ui->hqsupdateRadioButton, &QRadioButton::toggled, this, &UpdatePage::slot_hqsupdateRadioButton_toggled);
    connect(ui->updateschedulepushButton, &QPushButton::toggled, this,
            &UpdatePage::slot_updateschedulepushButton_toggled);
    // Connected to clicked for the same reason as the source buttons.
    for (QRadioButton* b : {ui->manualradioButton, ui->hourlyradioButton, ui->dailyradioButton})
        connect(b, &QRadioButton::clicked, this, &UpdatePage::slot_schedule_settings_changed);
    // The time belongs to the daily schedule only. toggled also covers the case where read_config
    // selects the button.
    connect(ui->dailyradioButton, &QRadioButton::toggled, ui->timeEdit, &QWidget::setEnabled);
    connect(ui->timeEdit, &QTimeEdit::editingFinished, this, &UpdatePage::slot_timeEdit_changed);
    connect(ui->proxypushButton, &QPushButton::toggled, this, &UpdatePage::slot_proxypushButton_toggled);
    connect(ui->proxycheckBox, &QCheckBox::toggled, ui->proxyverticalGroupBox, &QWidget::setVisible);
    // toggled fires for changes from code too; the slot tells them apart by comparing with the
    // stored setting.
    connect(ui->proxycheckBox, &QCheckBox::toggled, this, &UpdatePage::slot_useproxyCheckbox_changed);
    connect(ui->proxyResetpushButton, &QPushButton::clicked, this, &UpdatePage::slot_proxyResetpushButton_clicked);
    // The port's error goes as soon as the port is one (or the field is empty again).
    connect(ui->portlineEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // 70000 leaves a message that is already shown in place, while 8080 or a text without
        // digits hides it. The message itself is raised by send_config alone.
        const std::optional<long long> port = PortOfText(text);
        if (!port || (*port >= 1 && *port <= MaxPort))
            m_ui->proxyerrorlabel->hide();
    });
    connect(ui->proxyOKpushButton, &QPushButton::clicked, this, &UpdatePage::slot_proxyOKpushButton_clicked);
    connect(ui->loginpushButton, &QPushButton::toggled, this, &UpdatePage::slot_loginpushButton_toggled);
    connect(ui->uselogincheckBox, &QCheckBox::toggled, ui->enterlogindataGroupBox, &QWidget::setVisible);
    connect(ui->uselogincheckBox, &QCheckBox::toggled, this, &UpdatePage::slot_uselogincheckbBox_changed);
    connect(ui->credentialResetpushButton, &QPushButton::clicked, this,
            &UpdatePage::slot_credentialResetpushButton_clicked);
    connect(ui->credentialOKpushButton, &QPushButton::clicked, this, &UpdatePage::slot_credentialOKpushButton_clicked);

    // The daily button has not toggled yet, so the matching state of the time field is set by
    // hand.
    m_ui->timeEdit->setEnabled(false);
    slot_lock_changed_received();
    showProgramUpdateNote();
}

UpdatePage::~UpdatePage() = default;

// Asked anew at each use, so a change in the shared configuration counts without rebuilding the
// page.
bool UpdatePage::managed() const { return m_config->IsHQSClient(); }

void UpdatePage::retranslateUi()
{
    m_ui->retranslateUi(this);
    // Follows the form's own texts, so that the note is the last to be set and is in the new
    // language.
    showProgramUpdateNote();
}

void UpdatePage::showProgramUpdateNote()
{
    // The daemon updates the program only on macOS; elsewhere the button would send a
    // request nobody acts on and leave the block "Updating ..." for good.
    if (m_programUpdatesHere)
        return;
    m_ui->ProgramUpdatePushButton->setEnabled(false);
    // The note takes the room beside the button, which keeps its whole label.
    m_ui->ProgramUpdatePushButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_ui->PgmStatusLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_ui->PgmStatusLabel->setWordWrap(true);
    // The whole rest of the row, not a share with the row's closing stretch: the note
    // wraps only where the row is too narrow for it.
    for (auto* row : m_ui->PgmUpdateGroupBox->findChildren<QBoxLayout*>()) {
        // indexOf returns -1 for a layout that does not hold the label, so only the label's own
        // row is changed.
        if (row->indexOf(m_ui->PgmStatusLabel) >= 0) {
            row->setStretchFactor(m_ui->PgmStatusLabel, 1);
            // The closing stretch is the last item of the row, hence count() - 1.
            row->setStretch(row->count() - 1, 0);
        }
    }
    m_ui->PgmStatusLabel->setText(tr("Program updates are not installed from this page on this system.",
                                     "Update status"));
}

// No value differs from an empty text: slot_config_received then leaves the status label alone.
std::optional<QString> UpdatePage::StatusText(int code)
{
    for (const CodeText& entry : StatusTexts)
        if (entry.code == code)
            return tr(entry.text, "Update status");
    return std::nullopt;
}

// Compares calendar days and not elapsed hours: a stamp of 23:50 seen at 00:10 reads "Yesterday".
// Any day other than today and yesterday is shown with its full date.
QString UpdatePage::LastUpdateText(const QString& stamp, const QDateTime& now)
{
    const QDateTime when = QDateTime::fromString(stamp, Qt::ISODate);
    if (!when.isValid())
        return {};
    // Both times are converted first, because a stamp in UTC can fall on another day in local
    // time.
    const QDateTime local = when.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QLocale locale;
    if (local.date() == today)
        return tr("Today ", "Update status") + locale.toString(local.time(), QLocale::ShortFormat);
    // addDays counts across the ends of months and years, so on 1 January this is 31 December.
    if (local.date() == today.addDays(-1))
        return tr("Yesterday ", "Update status") + locale.toString(local.time(), QLocale::ShortFormat);
    return locale.toString(local, QLocale::ShortFormat);
}

// Takes the digits wherever they stand: "port 8080" gives 8080 and "80 90" gives 80. It does not
// judge the range, so "70000" is returned as 70000 and the caller has to refuse it.
std::optional<long long> UpdatePage::PortOfText(const QString& text)
{
    // Static, so the pattern is compiled once and not at each key press in the port field.
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch match = digits.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // toInt fails for a number such as 99999999999; the 0 returned for it is then refused by the
    // callers' check for 1 to 65535.
    const int value = match.captured(0).toInt(&ok);
    return ok ? value : 0;
}

// Only reacts to focus changes and holds nothing back: every event goes on to the base class, so
// the fields behave as usual.
bool UpdatePage::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type == QEvent::FocusIn) {
        if (watched == m_ui->hostlineEdit || watched == m_ui->portlineEdit || watched == m_ui->proxyusernamelineEdit ||
            watched == m_ui->proxypasswordlineEdit) {
            m_ui->proxyOKpushButton->show();
            m_ui->proxyResetpushButton->show();
        } else if (watched == m_ui->usernamelineEdit || watched == m_ui->passwordlineEdit) {
            m_ui->credentialOKpushButton->show();
            m_ui->credentialResetpushButton->show();
        }
    } else if (type == QEvent::FocusOut && watched == m_ui->timeEdit && timeEdited) {
        qWarning() << "Update::eventFilter qtime QEvent::FocusOut ";
        slot_schedule_settings_changed();
    }
    return TranslationWidget::eventFilter(watched, event);
}

// Sections: 0 source, 1 schedule, 2 proxy, 3 access data.
void UpdatePage::toggleSection(int section, bool checked)
{
    // Both arrays follow the section numbers above, so one index finds a header and its box.
    // collapseSection and slot_optionspushButton_toggled repeat the same order and have to change
    // with it.
    QPushButton* headers[] = {m_ui->sourcepushButton, m_ui->updateschedulepushButton, m_ui->proxypushButton,
                              m_ui->loginpushButton};
    QGroupBox* boxes[] = {m_ui->sourceGroupBox, m_ui->updatescheduleGroupBox, m_ui->proxyGroupBox,
                          m_ui->loginGroupBox};
    SetArrow(headers[section], false);
    boxes[section]->setVisible(checked);
    if (!checked)
        return;
    SetArrow(headers[section], true);
    // Read at each opening, so a change on the display options page works from the next section
    // opened.
    if (!m_config->TabCloseAuto())
        return;
    // Unchecking another header leads back into toggleSection with checked false, which returns
    // before this loop, so the calls do not go round in circles.
    for (int other = 0; other < 4; ++other)
        if (other != section)
            collapseSection(other);
}

// Hides the box and turns the arrow itself instead of relying on the header's signal, which fires
// only if the header was checked. A section that is visible under an unchecked header is folded
// too.
void UpdatePage::collapseSection(int section)
{
    QPushButton* headers[] = {m_ui->sourcepushButton, m_ui->updateschedulepushButton, m_ui->proxypushButton,
                              m_ui->loginpushButton};
    QGroupBox* boxes[] = {m_ui->sourceGroupBox, m_ui->updatescheduleGroupBox, m_ui->proxyGroupBox,
                          m_ui->loginGroupBox};
    boxes[section]->hide();
    headers[section]->setChecked(false);
    SetArrow(headers[section], false);
}

void UpdatePage::slot_sourcepushButton_toggled(bool checked) { toggleSection(0, checked); }
void UpdatePage::slot_updateschedulepushButton_toggled(bool checked) { toggleSection(1, checked); }
void UpdatePage::slot_proxypushButton_toggled(bool checked) { toggleSection(2, checked); }
void UpdatePage::slot_loginpushButton_toggled(bool checked) { toggleSection(3, checked); }

void UpdatePage::slot_optionspushButton_toggled(bool checked)
{
    SetArrow(m_ui->optionspushButton, false);
    m_ui->optionsgroupBox->setVisible(checked);
    QPushButton* headers[] = {m_ui->sourcepushButton, m_ui->updateschedulepushButton, m_ui->proxypushButton,
                              m_ui->loginpushButton};
    QGroupBox* boxes[] = {m_ui->sourceGroupBox, m_ui->updatescheduleGroupBox, m_ui->proxyGroupBox,
                          m_ui->loginGroupBox};
    // The first section the loop below handles. It becomes 1 on a machine that is not managed,
    // which keeps the hidden source section out of the loop.
    int first = 0;
    if (managed()) {
        m_ui->sourceGroupBox->show();
        m_ui->sourcepushButton->show();
    } else {
        // Such a machine always uses its own access data.
        m_ui->sourceGroupBox->hide();
        m_ui->sourcepushButton->hide();
        // If the box was off, this fires toggled, which shows the access data fields;
        // slot_uselogincheckbBox_changed sends nothing for a checked box.
        m_ui->uselogincheckBox->setChecked(true);
        m_ui->uselogincheckBox->hide();
        first = 1;
    }
    // Opening the area shows every section folded.
    for (int section = first; section < 4; ++section) {
        // On opening, the headers are unchecked and toggleSection folds their boxes. The hide
        // below is still needed for a header that was unchecked already and so fires no signal.
        headers[section]->setChecked(!checked);
        if (checked)
            boxes[section]->hide();
    }
    if (checked)
        SetArrow(m_ui->optionspushButton, true);
}

// With the management server as the source, schedule, proxy and access data cannot be opened. The
// three sections are folded on either change, also when read_config selects the button.
void UpdatePage::slot_hqsupdateRadioButton_toggled(bool checked)
{
    for (int section = 1; section < 4; ++section)
        collapseSection(section);
    for (QPushButton* b : {m_ui->updateschedulepushButton, m_ui->proxypushButton, m_ui->loginpushButton})
        b->setEnabled(!checked);
}

void UpdatePage::slot_updatesourceRadioButton_clicked()
{
    qWarning() << "UpdatePage::slot_updatesourceRadioButton_clicked()";
    // Must be set before the call below, as send_config stores the selected source only with this
    // flag.
    sourceChanged = true;
    slot_settings_changed();
}

void UpdatePage::slot_schedule_settings_changed()
{
    qWarning() << "UpdatePage::slot_schedule_settings_changed()";
    // Lets send_config store the schedule; without it only the other settings would be sent.
    scheduleChanged = true;
    slot_settings_changed();
}

void UpdatePage::slot_timeEdit_changed()
{
    qWarning() << "UpdatePage::slot_timeEdit_changed() by user";
    timeEdited = true;
}

void UpdatePage::slot_useproxyCheckbox_changed(bool checked)
{
    // read_config sets the box from this same setting, so equal values mean that no user changed
    // it. Without the test, reading the settings could send them straight back.
    if (checked != m_setting->UseProxy())
        slot_settings_changed();
}

void UpdatePage::slot_proxyOKpushButton_clicked()
{
    qWarning() << "UpdatePage::slot_proxyOKpushButton_clicked()";
    slot_settings_changed();
}

void UpdatePage::slot_proxyResetpushButton_clicked()
{
    // Both buttons must be hidden before read_config, which leaves the proxy fields alone while
    // either one is visible. In the opposite order the reset would not restore them.
    m_ui->proxyResetpushButton->hide();
    m_ui->proxyOKpushButton->hide();
    m_ui->proxyerrorlabel->hide();
    read_config();
}

void UpdatePage::slot_credentialResetpushButton_clicked()
{
    // Access data are filled in whether or not their buttons are visible, so the order does not
    // matter here.
    read_config();
    m_ui->credentialResetpushButton->hide();
    m_ui->credentialOKpushButton->hide();
}

void UpdatePage::slot_credentialOKpushButton_clicked()
{
    send_config();
    m_ui->credentialOKpushButton->hide();
    m_ui->credentialResetpushButton->hide();
}

void UpdatePage::slot_uselogincheckbBox_changed(bool checked)
{
    if (!checked) {
        // The fields have to be cleared as well as the setting, since send_config writes the text
        // of the fields into the setting again.
        m_ui->usernamelineEdit->clear();
        m_ui->passwordlineEdit->clear();
        m_setting->Username({});
        m_setting->Password({});
        qWarning() << "UpdatePage::slot_uselogincheckbBox_changed(bool in)";
        send_config();
    }
    m_ui->credentialOKpushButton->hide();
    m_ui->credentialResetpushButton->hide();
}

void UpdatePage::slot_settings_changed()
{
    qWarning() << "UpdatePage::slot_settings_changed()";
    send_config();
    // Cleared after sending, so that a later save of, say, a password does not store source and
    // schedule again.
    sourceChanged = false;
    scheduleChanged = false;
    timeEdited = false;
}

// Checks the port, copies the controls into the shared setting, sends that setting as one text and
// then brings the update button up to date. Access data and proxy are copied at each call, source
// and schedule only when their flags are set.
bool UpdatePage::send_config()
{
    qDebug() << "UpdatePage::send_config()";
    // A port outside the range of ports is refused before anything is stored, so the
    // daemon never gets a proxy it cannot reach.
    std::optional<long long> port;
    if (m_ui->proxycheckBox->isChecked()) {
        port = PortOfText(m_ui->portlineEdit->text());
        // 0 and 70000 stop the save here, while 1 and 65535 pass. With the proxy switched off the
        // port is not looked at.
        if (port && (*port < 1 || *port > MaxPort)) {
            m_ui->proxyerrorlabel->setText(tr("The port must be a number from 1 to 65535.", "Message box text"));
            m_ui->proxyerrorlabel->show();
            qWarning() << "UpdatePage::send_config() proxy port refused";
            return false;
        }
    }
    m_ui->proxyerrorlabel->hide();

    // Without the flag the stored source stays, whatever the radio buttons show.
    if (sourceChanged) {
        qDebug() << "UpdatePage::send_config() update source changed.";
        if (m_ui->hqsupdateRadioButton->isChecked())
            m_setting->UpdateSource(VELTRA::UPDATE_SOURCE_MANAGEMENT_SERVER);
        else if (m_ui->bothupdateRadioButton->isChecked())
            m_setting->UpdateSource(VELTRA::UPDATE_SOURCE_BOTH);
        else if (m_ui->selfupdateRadioButton->isChecked())
            m_setting->UpdateSource(VELTRA::UPDATE_SOURCE_UPDATE_SERVERS);
    }
    m_setting->Username(Scrambled(m_ui->usernamelineEdit));
    m_setting->Password(Scrambled(m_ui->passwordlineEdit));
    if (scheduleChanged) {
        qDebug() << "UpdatePage::send_config() update mode changed.";
        if (m_ui->manualradioButton->isChecked()) {
            m_setting->UpdateMode(VELTRA::UPDATE_MODE_MANUAL);
        } else if (m_ui->hourlyradioButton->isChecked()) {
            m_setting->UpdateMode(VELTRA::UPDATE_MODE_HOURLY);
        } else if (m_ui->dailyradioButton->isChecked()) {
            m_setting->UpdateMode(VELTRA::UPDATE_MODE_DAILY);
            // Four digits without a separator, so 7:05 becomes "0705". read_config parses the same
            // form.
            const QString time = m_ui->timeEdit->time().toString(QStringLiteral("HHmm"));
            m_setting->UpdateTime(time.toStdString());
            qDebug().noquote() << "UpdatePage::send_config() " + time;
        }
    }
    m_setting->UseProxy(m_ui->proxycheckBox->isChecked());
    if (m_ui->proxycheckBox->isChecked()) {
        qDebug() << "UpdatePage::send_config() proxyaddress changed.";
        m_setting->ProxyAddress(m_ui->hostlineEdit->text().toStdString());
        // The check at the top has limited the port to 1 to 65535, so the cast loses nothing.
        if (port)
            m_setting->ProxyPort(static_cast<std::uint32_t>(*port));
        m_setting->ProxyUsername(Scrambled(m_ui->proxyusernamelineEdit));
        m_setting->ProxyPassword(Scrambled(m_ui->proxypasswordlineEdit));
    } else {
        // Switching the proxy off empties the fields and the stored values alike, so the old proxy
        // is not sent along and does not come back when the box is checked again.
        for (QLineEdit* field : {m_ui->hostlineEdit, m_ui->portlineEdit, m_ui->proxyusernamelineEdit,
                                 m_ui->proxypasswordlineEdit})
            field->clear();
        m_setting->ProxyAddress({});
        m_setting->ProxyPort(0);
        m_setting->ProxyUsername({});
        m_setting->ProxyPassword({});
    }
    // The settings text carries credentials: it is never logged.
    qDebug() << "void UpdatePage::send_config()";
    // Until the daemon has taken it, the message worker's answers are older than this copy.
    const unsigned sent = SentSettings::Begin(SentSettings::SigUpdate);
    VELTRA::VLAVClientConnector(m_socketPath).SendSigUpdateConfig(m_parser.SigUpdateSettingToString());
    SentSettings::End(SentSettings::SigUpdate, sent);
    // Access data entered or removed change what the button offers now, not only at the
    // next change of the update status.
    if (!m_busy)
        refreshUpdateButton();
    return true;
}

void UpdatePage::refreshUpdateButton()
{
    // True only for a managed machine whose user may not update; the button then stays as it is.
    if (!m_config->UserUpdateAllowed() && managed())
        return;
    // An engine A version that contains this mark hides the button; npos means that the mark is
    // absent.
    m_ui->SignatureUpdatePushButton->setVisible(m_status->VersionEngineA().find("ZOVU") == std::string::npos);
    m_ui->SignatureUpdatePushButton->setEnabled(accessDataPresent());
}

// Asks for the management server's settings first and the local ones second, parses both into the
// shared setting and fills the controls from there. An empty answer is not parsed, so the controls
// then show the values held before.
void UpdatePage::read_config()
{
    const std::string server = VELTRA::VLAVClientConnector(m_socketPath).GetHQSSigUpdateSetting();
    if (!server.empty()) {
        qDebug() << "UpdatePage::read_config() = ";
        m_parser.ParseHQSSigUpdateSetting(server);
    }
    const std::string local = VELTRA::VLAVClientConnector(m_socketPath).GetSigUpdateSetting();
    if (!local.empty()) {
        qDebug() << "UpdatePage::read_config() = ";
        m_parser.ParseSigUpdateSetting(local);
    }
    qDebug() << "UpdatePage::read_config()";

    // setChecked fires toggled but not clicked, so the sections follow the source while nothing is
    // sent. An unknown value leaves the present choice standing, as it does for the schedule
    // below.
    switch (m_setting->UpdateSource()) {
    case VELTRA::UPDATE_SOURCE_BOTH: m_ui->bothupdateRadioButton->setChecked(true); break;
    case VELTRA::UPDATE_SOURCE_UPDATE_SERVERS: m_ui->selfupdateRadioButton->setChecked(true); break;
    case VELTRA::UPDATE_SOURCE_MANAGEMENT_SERVER: m_ui->hqsupdateRadioButton->setChecked(true); break;
    default: break;
    }
    qDebug() << (managed() ? "HQSCLIENT" : "RETAILCLIENT");
    switch (m_setting->UpdateMode()) {
    case VELTRA::UPDATE_MODE_DAILY: m_ui->dailyradioButton->setChecked(true); break;
    case VELTRA::UPDATE_MODE_HOURLY: m_ui->hourlyradioButton->setChecked(true); break;
    case VELTRA::UPDATE_MODE_MANUAL: m_ui->manualradioButton->setChecked(true); break;
    default: break;
    }
    const QString time = QString::fromStdString(m_setting->UpdateTime());
    // A field with the focus may be in the middle of an edit, so its time is not overwritten.
    if (!time.isEmpty() && !m_ui->timeEdit->hasFocus()) {
        qDebug().noquote() << "UpdatePage::read_config() " + time;
        m_ui->timeEdit->setTime(QTime::fromString(time, QStringLiteral("HHmm")));
    }
    // A visible OK or Reset button means the proxy fields may hold input that is not saved yet.
    // isVisible is also false while a parent widget is hidden, and the fields are then refreshed.
    if (!m_ui->proxyOKpushButton->isVisible() && !m_ui->proxyResetpushButton->isVisible()) {
        m_ui->proxycheckBox->setChecked(m_setting->UseProxy());
        m_ui->hostlineEdit->setText(QString::fromStdString(m_setting->ProxyAddress()));
        // No port yet is an empty field, not "0", which no proxy listens on.
        m_ui->portlineEdit->setText(m_setting->ProxyPort() ? QString::number(m_setting->ProxyPort()) : QString());
        m_ui->proxyusernamelineEdit->setText(Clear(m_setting->ProxyUsername()));
        m_ui->proxypasswordlineEdit->setText(Clear(m_setting->ProxyPassword()));
    }

    QLabel* summaries[] = {m_ui->sourcelabel, m_ui->updateschedulelabel, m_ui->proxyapplylabel, m_ui->loginapplylabel};
    // Read at each call, so a change of the display option shows the next time the settings are
    // read.
    if (m_config->TabDisplayInfo()) {
        for (QLabel* label : summaries)
            label->show();
        for (QRadioButton* b : {m_ui->hqsupdateRadioButton, m_ui->selfupdateRadioButton, m_ui->bothupdateRadioButton})
            if (b->isChecked()) {
                // The button's own text is already translated, so the summary needs no texts of
                // its own.
                m_ui->sourcelabel->setText(b->text());
                break;
            }
        if (m_ui->manualradioButton->isChecked())
            m_ui->updateschedulelabel->setText(m_ui->manualradioButton->text());
        else if (m_ui->hourlyradioButton->isChecked())
            m_ui->updateschedulelabel->setText(m_ui->hourlyradioButton->text());
        else if (m_ui->dailyradioButton->isChecked())
            m_ui->updateschedulelabel->setText(m_ui->dailyradioButton->text() + QLatin1Char('-') +
                                               m_ui->timeEdit->text());
        // Made from the stored values and not from the fields: address "proxy" and port 3128 read
        // "proxy:3128".
        m_ui->proxyapplylabel->setText(m_ui->proxycheckBox->isChecked()
                                           ? QString::fromStdString(m_setting->ProxyAddress()) + QLatin1Char(':') +
                                                 QString::number(m_setting->ProxyPort())
                                           : tr("No proxy settings", "Connection info"));
        // Shows the user name only; the password never goes into a summary.
        m_ui->loginapplylabel->setText(m_ui->uselogincheckBox->isChecked()
                                           ? Clear(m_setting->Username())
                                           : tr("Using access data from HQS", "Connection info"));
    } else {
        for (QLabel* label : summaries)
            label->hide();
    }
    m_ui->usernamelineEdit->setText(Clear(m_setting->Username()));
    m_ui->passwordlineEdit->setText(Clear(m_setting->Password()));
}

void UpdatePage::slot_page_activated() { read_config(); }

// Name and password are both needed, but each may come from its field or from the shared setting.
// A name just typed together with a stored password is enough.
bool UpdatePage::accessDataPresent() const
{
    const bool user = !m_ui->usernamelineEdit->text().isEmpty() || !m_setting->Username().empty();
    const bool password = !m_ui->passwordlineEdit->text().isEmpty() || !m_setting->Password().empty();
    return user && password;
}

// Refreshes the whole state, whatever kind of change was announced. A running update tool is
// looked for before the status code is read and takes precedence over it.
void UpdatePage::slot_config_received(MessageWorker::SettingChangedType)
{
    m_ui->PgmUpdateGroupBox->setVisible(!managed());

    const QString last = QString::fromStdString(m_status->LastUpdateDB());
    // No stamp keeps the label as it is, while a stamp that does not parse empties it.
    if (!last.isEmpty())
        m_ui->lastupdatelabel->setText(LastUpdateText(last, QDateTime::currentDateTime()));
    const std::string versionA = m_status->VersionEngineA();
    const std::string versionB = m_status->VersionEngineB();
    // An engine without a version loses its caption along with its value.
    m_ui->EngineAStaticLabel->setVisible(!versionA.empty());
    m_ui->EngineAlabel->setVisible(!versionA.empty());
    if (!versionA.empty())
        m_ui->EngineAlabel->setText(VersionOf(versionA));
    m_ui->EngineBStaticLabel->setVisible(!versionB.empty());
    m_ui->EngineBlabel->setVisible(!versionB.empty());
    if (!versionB.empty())
        m_ui->EngineBlabel->setText(VersionOf(versionB));

    const std::string pidFile = Veltra::SystemPath("/var/run/vlavupdate.pid");
    const std::string tool = Veltra::ProgramInfo::VlavupdatePath().toString();
    // Root runs the tool; another user's process under its name is not it.
    if (PidFileHandler::IsRootOrOwnProcessRunning(pidFile.c_str(), tool.c_str())) {
        // Also keeps send_config from enabling the button again if settings are saved during the
        // update.
        m_busy = true;
        m_ui->StatusLabel->setText(Updating_());
        m_ui->SignatureUpdatePushButton->setEnabled(false);
        return;
    }
    const int code = m_status->StatusUpdateDB();
    qDebug().noquote() << "UpdatePage::slot_config_received() get updata status=" + QString::number(code);
    std::optional<QString> text;
    // m_busy and the button are left alone for this code, since the update has not ended.
    if (code == Updating) {
        text = Updating_();
    } else {
        // Any other code ends the busy state, even one without a text, so an unknown result does
        // not lock the button.
        m_busy = false;
        refreshUpdateButton();
        text = StatusText(code);
    }
    if (text) {
        qDebug().noquote() << "UpdatePage::slot_config_received() " + *text;
        m_ui->StatusLabel->setText(*text);
    }
}

// The buttons act on the same access-data test that enables them: the shared settings copy
// can briefly hold the daemon's older answer while a save is on its way, and a button that
// is enabled but silently does nothing would leave the user waiting.
void UpdatePage::slot_SignatureUpdatePushButton_clicked()
{
    // Access data are required only where the machine is not managed; a managed one goes on
    // without them.
    if (!managed() && !accessDataPresent()) {
        qWarning() << "UpdatePage::slot_SignatureUpdatePushButton_clicked () username or password is empty, just return";
        return;
    }
    // Set together with the label and the button before the request goes out, so the page already
    // shows the update when the daemon is asked.
    m_busy = true;
    m_ui->SignatureUpdatePushButton->setEnabled(false);
    m_ui->StatusLabel->setText(Updating_());
    // Managed or not, the daemon is asked: its update module knows where updates come from.
    SigUpdate();
}

void UpdatePage::SigUpdate()
{
    sigUpdateInProgress = true;
    // The result tells only whether the request was sent. How the update ends arrives later as a
    // status in slot_config_received.
    if (!VELTRA::VLAVClientConnector(m_socketPath).SigUpdate())
        qWarning() << "UpdatePage::SigUpdate() SIGUPDATE could not be sent";
    sigUpdateInProgress = false;
}

void UpdatePage::slot_ProgramUpdatePushButton_clicked()
{
    // The slot is public and can be called without the button, so disabling the button alone would
    // not be enough.
    if (!m_programUpdatesHere)
        return;
    if (!managed() && !accessDataPresent()) {
        qWarning() << "UpdatePage::slot_ProgramUpdatePushButton_clicked () username or password is empty, just return";
        return;
    }
    m_ui->ProgramUpdatePushButton->setEnabled(false);
    m_ui->PgmStatusLabel->setText(Updating_());
    if (!VELTRA::VLAVClientConnector(m_socketPath).PgmUpdate())
        qWarning() << "UpdatePage::slot_ProgramUpdatePushButton_clicked() PGMUPDATE could not be sent";
}

void UpdatePage::slot_lock_changed_received()
{
    // A machine that is not managed may always update, so there only UserChangeAllowed decides
    // about the sections. On a managed one without the update right they are disabled even if
    // changes are allowed.
    const bool allowed = m_config->UserUpdateAllowed() || !managed();
    if (allowed)
        m_ui->SignatureUpdatePushButton->show();
    const bool enabled = allowed && m_config->UserChangeAllowed();
    // Qt disables the controls inside a disabled group box with it, so the boxes are enough. Their
    // headers are not touched, and the sections can still be opened and read.
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->sourceGroupBox, m_ui->updatescheduleGroupBox,
                                                      m_ui->proxyGroupBox, m_ui->loginGroupBox})
        w->setEnabled(enabled);
}
