#pragma once
// UIOptionPage: the interface options: notification time-out, font and font size, which
// the main window applies.
//
// This is the page's place in the window: its operations keep the window's contract and
// do nothing else until the page itself is built here.
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"

#include <QFont>
#include <QString>

#include <memory>

class UIOptionPage : public TranslationWidget {
    Q_OBJECT

public:
    UIOptionPage(std::shared_ptr<VELTRA::ConfigSetting> config, QWidget* parent);

signals:
    // Milliseconds.
    void signal_notifytimeout_changed(int milliseconds);
    // Pixels.
    void signal_fontsize_changed(int size);
    void signal_font_changed(QFont font);

protected:
    void retranslateUi() override {}
};
