#pragma once
// QuarantinePage: the files in the quarantine folder. The tool bar's quarantine action
// has it list the folder again.
//
// This is the page's place in the window: its operations keep the window's contract and
// do nothing else until the page itself is built here.
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"

#include <QString>

#include <memory>

class QuarantinePage : public TranslationWidget {
    Q_OBJECT

public:
    QuarantinePage(std::shared_ptr<VELTRA::ConfigSetting> config, QWidget* parent);

public slots:
    // Re-reads the quarantine folder.
    void slot_quarantine_display() {}
    void slot_quarantine_show_notify(QString) {}

protected:
    void retranslateUi() override {}
};
