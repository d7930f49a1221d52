#include "vlavclientqt/MonitorPage.h"

#include "ui_MonitorPage.h"

#include "qtcommon/VELTRAMessageBoxYesNo.h"
#include "vlavclientqt/ScanOptionTab.h"
#include "vlavclientqt/StatusLights.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The running state of the monitor as the daemon reports it, and the state in which the
// system keeps the on-access software from loading.
constexpr int MonitorRunning = 3;
constexpr int MonitorBlocked = 1;

// What choosing an entry writes: enabled, the disable type (-1: not written), the minutes
// (-1: not written), and the light it shows.
struct Choice {
    bool enabled;
    int disableType;
    int minutes;
    StatusLights::Light light;
};
constexpr Choice Choices[] = {
    {true, -1, 0, StatusLights::Green},      {false, 0, -1, StatusLights::Red},
    {false, 1, -1, StatusLights::Orange},    {false, 2, 5, StatusLights::Orange},
    {false, 2, 10, StatusLights::Orange},    {false, 2, 15, StatusLights::Orange},
    {false, 2, 30, StatusLights::Orange},    {false, 2, 60, StatusLights::Orange},
    {false, 2, 120, StatusLights::Orange},   {false, 2, 240, StatusLights::Orange},
};
constexpr int ChoiceCount = sizeof Choices / sizeof Choices[0];

} // namespace

MonitorPage::MonitorPage(std::shared_ptr<VELTRA::ConfigSetting> config,
                         std::shared_ptr<VELTRA::ScanProfileSetting> soaProfile, QWidget* parent,
                         std::shared_ptr<ISystemOpener> opener)
    : TranslationWidget(parent)
    , m_ui(std::make_unique<Ui::MonitorPageClass>())
    , m_config(std::move(config))
    , m_profile(std::move(soaProfile))
    , m_opener(opener ? std::move(opener) : PlatformSystemOpener())
{
    m_ui->setupUi(this);
    StatusLights::Show(m_ui->monitorstatuslabel, StatusLights::Red);
    m_optionTab = new ScanOptionTab(m_config, m_profile, this);
    m_ui->monitorcomboBox->setEnabled(false);
    m_ui->monitorcomboBox->installEventFilter(this);
    m_ui->scrollArea->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(m_ui->optionsgroupBox);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tab stands at the top of the box (the box is taller than the closed tab, which
    // would stand in the middle of it) and grows with it when its exceptions are open.
    layout->addWidget(m_optionTab, 1);
    layout->addStretch(0);
    // The box keeps the form's least height and grows to the tab's (open, its exceptions
    // need more than the page has): the page's scroll area then scrolls to the tab's end
    // instead of cutting its lists off under the page.
    const int formMinimum = m_ui->optionsgroupBox->minimumHeight();
    connect(m_optionTab->excludepathpushButton, &QAbstractButton::toggled, this, [this, formMinimum] {
        m_ui->optionsgroupBox->setMinimumHeight(std::max(formMinimum, m_optionTab->minimumHeight()));
    });

    connect(m_ui->monitorcomboBox, &QComboBox::activated, this, &MonitorPage::slot_monitorcomboBox_changed);
    connect(m_optionTab, &ScanOptionTab::signal_setting_changed, this, &MonitorPage::signalSettingChanged);

    m_ui->monitorcomboBox->setEnabled(m_config->UserChangeAllowed());
    m_optionTab->slot_lock_changed_received();
}

MonitorPage::~MonitorPage() = default;

bool MonitorPage::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel never changes the monitor: only a deliberate choice does.
    if (watched == m_ui->monitorcomboBox && event->type() == QEvent::Wheel)
        return true;
    return TranslationWidget::eventFilter(watched, event);
}

void MonitorPage::retranslateUi()
{
    const int index = m_ui->monitorcomboBox->currentIndex();
    m_ui->retranslateUi(this);
    m_ui->monitorcomboBox->setCurrentIndex(index);
    m_ui->monitorcomboBox->view()->setMinimumWidth(m_ui->monitorcomboBox->minimumSizeHint().width() + 10);
}

void MonitorPage::read_config() { m_optionTab->ReadConfig(); }

void MonitorPage::slot_monitorcomboBox_changed(int index)
{
    if (index < 0 || index >= ChoiceCount || index >= m_ui->monitorcomboBox->count())
        return;
    m_ui->monitorcomboBox->setCurrentIndex(index);
    const Choice& choice = Choices[index];
    m_config->MonitorEnabled(choice.enabled);
    if (choice.disableType >= 0)
        m_config->MonitorDisableType(static_cast<VELTRA::DisableTypeEnum>(choice.disableType));
    if (choice.minutes >= 0)
        m_config->MonitorDisableMinute(static_cast<unsigned>(choice.minutes));
    // The question is modal: the page goes on after it has been answered.
    if (index == 0)
        soaKextBlockedNotification();
    if (index >= 3)
        qDebug() << "MonitorPage::slot_monitorcomboBox_changed start countdown.";
    StatusLights::Show(m_ui->monitorstatuslabel, choice.light);
    qDebug() << "MonitorPage::slot_monitorcomboBox_changed";
    emit signalSettingChanged(MessageWorker::SettingActionSendConfig);
}

void MonitorPage::soaKextBlockedNotification()
{
    if (m_config->MonitorStatus() != MonitorBlocked)
        return;
    // A platform without that pane has nothing to offer (the Linux variant loads no
    // system software the user must allow).
    if (!m_opener->Has(ISystemOpener::Place::SecurityPreferences))
        return;
    VELTRAMessageBoxYesNo box(
        VELTRAMessageBoxYesNo::DialogTypeStandard, tr("VELTRA ZIZADEDUD", "Message box title"),
        tr("The Monitor on-access scan is currently disabled. It is recommended to enable the Monitor. Do you want to "
           "open the System Preferences now to allow the Veltra system software to be loaded?",
           "Message box text"),
        this);
    if (box.exec() == QDialog::Accepted)
        m_opener->Open(ISystemOpener::Place::SecurityPreferences);
}

void MonitorPage::slot_config_received(MessageWorker::SettingChangedType changed)
{
    if (changed == MessageWorker::SettingChangedSOAConfig) {
        m_optionTab->slot_config_received();
        return;
    }
    if (changed != MessageWorker::SettingChangedConfig)
        return;
    int index = -1;
    StatusLights::Light light = StatusLights::Red;
    if (m_config->MonitorStatus() == MonitorRunning) {
        index = 0;
        light = StatusLights::Green;
        m_config->MonitorDisableType(VELTRA::DISABLE_UNTIL_ENABLED);
    } else {
        switch (m_config->MonitorDisableType()) {
        case VELTRA::DISABLE_FOR_MINUTES:
            for (int i = 3; i < ChoiceCount; ++i)
                if (Choices[i].minutes == static_cast<int>(m_config->MonitorDisableMinute()))
                    index = i;
            // Minutes the list does not know keep the entry as it was.
            if (index < 0)
                index = m_ui->monitorcomboBox->currentIndex();
            light = StatusLights::Orange;
            break;
        case VELTRA::DISABLE_UNTIL_RESTART:
            index = 2;
            light = StatusLights::Orange;
            break;
        case VELTRA::DISABLE_UNTIL_ENABLED:
            index = 1;
            break;
        default:
            qDebug() << "MonitorPage::slot_config_received() unknown disable type" << m_config->MonitorDisableType();
            return;
        }
    }
    m_ui->monitorcomboBox->setCurrentIndex(index);
    StatusLights::Show(m_ui->monitorstatuslabel, light);
    qDebug().noquote() << QStringLiteral("MonitorPage::slot_config_received() index %1 light %2")
                              .arg(index)
                              .arg(QString::fromLatin1(StatusLights::Name(light)));
}

void MonitorPage::slot_lock_changed_received()
{
    m_ui->monitorcomboBox->setEnabled(m_config->UserChangeAllowed());
    m_optionTab->slot_lock_changed_received();
}
