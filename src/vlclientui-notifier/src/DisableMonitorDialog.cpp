/*
 * Asks how long the monitor is to stay off and turns the checked radio button into a kind of
 * disabling and a number of minutes. The dialog switches nothing itself: its buttons only accept
 * or reject, and the choice is read through SelectedDisabling.
 */
#include "vlclientui-notifier/DisableMonitorDialog.h"

#include "vlclientui-notifier/LegalNotice.h"

#include "ui_DisableMonitorDialog.h"

#include <QPushButton>

DisableMonitorDialog::DisableMonitorDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DisableMonitorDialogClass>())
{
    m_ui->setupUi(this);
    retranslateUi();
    setWindowTitle(QStringLiteral("Veltra Security Client"));
    m_ui->noticelabel->setTextFormat(Qt::RichText);
    m_ui->noticelabel->setText(LegalNotice::Line());
    QPushButton* ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton* cancel = m_ui->buttonBox->button(QDialogButtonBox::Cancel);
    // Cancel is the default, so that Enter does not confirm by accident. Auto-default is cleared
    // on OK too, because an auto-default button becomes the default one as soon as it has the
    // focus.
    ok->setDefault(false);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(true);
    cancel->setDefault(true);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DisableMonitorDialog::~DisableMonitorDialog() = default;

void DisableMonitorDialog::retranslateUi()
{
    m_ui->retranslateUi(this);
    // Qt's own texts of the standard buttons come from catalogues the tray does not load.
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK", "Button text"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel", "Button text"));
}

// The minutes count only with DISABLE_FOR_MINUTES; the other two kinds carry 0.
// DISABLE_FOR_MINUTES with 0 is returned just when no button is checked, which sets it apart from
// a real choice.
std::pair<VELTRA::DisableTypeEnum, std::uint32_t> DisableMonitorDialog::SelectedDisabling() const
{
    // A new duration needs a row here besides its button in the form, or choosing it would give
    // that same 0-minute result.
    const struct {
        QRadioButton* button;
        VELTRA::DisableTypeEnum type;
        std::uint32_t minutes;
    } choices[] = {
        {m_ui->disable5minradioButton, VELTRA::DISABLE_FOR_MINUTES, 5},
        {m_ui->disable10minradioButton, VELTRA::DISABLE_FOR_MINUTES, 10},
        {m_ui->disable15minradioButton, VELTRA::DISABLE_FOR_MINUTES, 15},
        {m_ui->disable30minradioButton, VELTRA::DISABLE_FOR_MINUTES, 30},
        {m_ui->disable60minradioButton, VELTRA::DISABLE_FOR_MINUTES, 60},
        {m_ui->disable120minradioButton, VELTRA::DISABLE_FOR_MINUTES, 120},
        {m_ui->disable240minradioButton, VELTRA::DISABLE_FOR_MINUTES, 240},
        {m_ui->disableradioButton, VELTRA::DISABLE_UNTIL_ENABLED, 0},
        {m_ui->disablerebootradioButton, VELTRA::DISABLE_UNTIL_RESTART, 0},
    };
    for (const auto& choice : choices)
        if (choice.button->isChecked())
            return {choice.type, choice.minutes};
    return {VELTRA::DISABLE_FOR_MINUTES, 0};
}
