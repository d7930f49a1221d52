#pragma once
// ScanOptionTab: the editor of one scan profile ("SOA" on the monitor page, "SOD" on the
// scan page). It never talks to the daemon: it writes the user's choices into the shared
// profile and asks the message worker, through its owning page, to send it (or to read it
// again); the page hands it every fresh copy the worker parsed (slot_config_received).
// Only user actions send: filling the controls from a received profile never does, and a
// control that has the keyboard focus is left alone so a change in progress survives.
#include "qtcommon/FileChooserTab.h"
#include "qtcommon/MessageWorker.h"
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ScanProfileSetting.h"

#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

class ScanOptionTab : public TranslationWidget {
    Q_OBJECT

public:
    ScanOptionTab(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<VELTRA::ScanProfileSetting> profile,
                  QWidget* parent);
    ~ScanOptionTab() override;

    // Asks for a fresh copy of the profile (both layers of "SOA", or "SOD").
    void ReadConfig();
    // Copies the controls into the profile and asks for it to be sent.
    void SendConfig();

    // A size field's text as kilobytes: 0 for an empty text, not a number, or one larger
    // than a signed 32-bit number holds.
    static std::uint64_t SizeFieldValue(const QString& text);

    // The form's widgets, by their object names.
    QComboBox* fileactioncomboBox = nullptr;
    QComboBox* archiveactioncomboBox = nullptr;
    QComboBox* filetypecomboBox = nullptr;
    QPushButton* optionspushButton = nullptr;
    QLabel* optionslabel = nullptr;
    QGroupBox* optionsgroupBox = nullptr;
    QCheckBox* heuristiccheckBox = nullptr;
    QCheckBox* systemcheckBox = nullptr;
    QCheckBox* archivecheckBox = nullptr;
    QCheckBox* scanNetworkDrives = nullptr;
    QCheckBox* archiveSizeLimitCheckBox = nullptr;
    QLineEdit* archiveSizeLineEdit = nullptr;
    QCheckBox* fileSizeLimitCheckBox = nullptr;
    QLineEdit* fileSizeLineEdit = nullptr;
    QPushButton* excludepathpushButton = nullptr;
    QLabel* excludepathlabel = nullptr;
    QScrollArea* excludepathscrollArea = nullptr;
    FileChooserTab* excludeChooser = nullptr;

public slots:
    void slot_lock_changed_received();
    void slot_config_received();

signals:
    void signal_setting_changed(MessageWorker::SettingActionType action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void retranslateUi() override;

protected slots:
    void slot_configuration_changed();

private slots:
    void slot_optionspushButton_toggled(bool checked);
    void slot_excludepathpushButton_toggled(bool in);
    void ScanNetworkDrivesCheckBoxClicked(bool checked);

private:
    bool onAccess() const;
    // The texts of the reaction boxes (the on-access monitor's differ from a scan's).
    QStringList actionTexts() const;
    void buildForm();
    void ConnectSignalSlot();
    void storeExclusions();
    void showLimit(QCheckBox* box, QLineEdit* field, std::uint64_t value);

    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    std::shared_ptr<VELTRA::ScanProfileSetting> m_profile;
    QLabel* m_captions[5] = {};
};
