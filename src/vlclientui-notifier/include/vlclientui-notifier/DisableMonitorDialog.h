#pragma once
// Asks how long the on-access monitor is to be off: 5 minutes to 4 hours, until the next
// restart of the machine, or until it is switched on again. Cancel is the default
// button, so Return keeps the monitor on. The dialog only reports the choice.
#include "vlavclientintf/SettingValueEnums.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <utility>

namespace Ui {
class DisableMonitorDialogClass;
}

class DisableMonitorDialog : public QDialog {
    Q_OBJECT

public:
    explicit DisableMonitorDialog(QWidget* parent = nullptr);
    ~DisableMonitorDialog() override;

    void retranslateUi();
    // The disable type and the minutes of the selected choice.
    std::pair<VELTRA::DisableTypeEnum, std::uint32_t> SelectedDisabling() const;

private:
    std::unique_ptr<Ui::DisableMonitorDialogClass> m_ui;
};
