#pragma once
// UIOptionPage: the display options, for as long as the GUI runs: whether the pages with
// foldable groups fold the others when one opens, whether the update page shows its
// groups' values, the font size and family of the whole window and the notification
// pop-up time. The two tab options go into the shared configuration (in memory only,
// never sent); the font and time values go to the main window as signals. Every start
// begins with "Manually", "Off", 14, "Source Sans Pro" and 10 seconds.
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"

#include <QFont>
#include <QString>

#include <memory>

namespace Ui {
class UIOptionPageClass;
}

class UIOptionPage : public TranslationWidget {
    Q_OBJECT

public:
    static constexpr int DefaultFontSize = 14;
    static constexpr int DefaultPopupSeconds = 10;

    UIOptionPage(std::shared_ptr<VELTRA::ConfigSetting> config, QWidget* parent);
    ~UIOptionPage() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void slot_tabclosecomboBox_changed(int index);
    void slot_tabdisplaycomboBox_changed(int index);
    void slot_notifytimeoutspinBox_changed(int seconds);
    void slot_fontsize_spinBox_changed(int size);
    void slot_font_changed(QFont font);

signals:
    // Milliseconds.
    void signal_notifytimeout_changed(int milliseconds);
    // Pixels.
    void signal_fontsize_changed(int size);
    void signal_font_changed(QFont font);

protected:
    void retranslateUi() override;

private:
    std::unique_ptr<Ui::UIOptionPageClass> m_ui;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
};
