/*
 * Passes the values of the display options form on to where they take effect. The constructor
 * builds the form, chooses the start font and only then connects the controls to the slots, so
 * nothing goes out during set-up. The two combo boxes write into the shared configuration object;
 * the spin boxes and the font box are passed on as the page's own signals.
 */
#include "vlavclientqt/UIOptionPage.h"

#include "UIOptionPageForm.h"

UIOptionPage::UIOptionPage(std::shared_ptr<VELTRA::ConfigSetting> config, QWidget* parent)
    : TranslationWidget(parent), m_ui(std::make_unique<Ui::UIOptionPageClass>()), m_config(std::move(config))
{
    setObjectName(QStringLiteral("UIOptionPage"));
    m_ui->setupUi(this);
    // Before the connections: the window starts with this font itself.
    m_ui->fontComboBox->setCurrentFont(QFont(QStringLiteral("Source Sans Pro")));

    // activated fires for a user's choice only, so new item texts after a language change never
    // touch the configuration.
    connect(m_ui->tabclosecomboBox, qOverload<int>(&QComboBox::activated), this,
            &UIOptionPage::slot_tabclosecomboBox_changed);
    connect(m_ui->tabdisplaycomboBox, qOverload<int>(&QComboBox::activated), this,
            &UIOptionPage::slot_tabdisplaycomboBox_changed);
    connect(m_ui->notifytimeoutspinBox, qOverload<int>(&QSpinBox::valueChanged), this,
            &UIOptionPage::slot_notifytimeoutspinBox_changed);
    connect(m_ui->spinBox, qOverload<int>(&QSpinBox::valueChanged), this, &UIOptionPage::slot_fontsize_spinBox_changed);
    connect(m_ui->fontComboBox, &QFontComboBox::currentFontChanged, this, &UIOptionPage::slot_font_changed);
}

UIOptionPage::~UIOptionPage() = default;

void UIOptionPage::slot_tabclosecomboBox_changed(int index) { m_config->TabCloseAuto(index == 1); }
void UIOptionPage::slot_tabdisplaycomboBox_changed(int index) { m_config->TabDisplayInfo(index == 1); }
// The spin box counts seconds: 10 goes out as 10000 and the maximum of 60 as 60000.
void UIOptionPage::slot_notifytimeoutspinBox_changed(int seconds) { emit signal_notifytimeout_changed(seconds * 1000); }
void UIOptionPage::slot_fontsize_spinBox_changed(int size) { emit signal_fontsize_changed(size); }
void UIOptionPage::slot_font_changed(QFont font) { emit signal_font_changed(QFont(font)); }

bool UIOptionPage::eventFilter(QObject* watched, QEvent* event) { return TranslationWidget::eventFilter(watched, event); }

void UIOptionPage::retranslateUi() { m_ui->retranslateUi(this); }
