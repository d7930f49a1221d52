/*
 * Shows one scan profile as an editable form and turns user changes into a profile write followed
 * by a request signal. Edits run through slot_configuration_changed into SendConfig, which copies
 * the form into m_profile and emits the send action for "SOA" or "SOD". A refreshed profile takes
 * the opposite way, through slot_config_received into the controls. Both directions share
 * m_profile, and the choice of connected signals keeps the second from setting off the first. Two
 * collapsible panels follow the checked state of their buttons; closing the exclusion panel stores
 * its paths in the profile without a send request.
 */
#include "vlavclientqt/ScanOptionTab.h"

#include "vlavclientqt/ScanOptionPictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <limits>
#include <set>

namespace {

// Height limits of the whole tab in pixels. The closed pair holds while the exclusion panel is
// closed and the open pair while it is open; the "Advanced" panel does not change them.
constexpr int ClosedMinHeight = 340, ClosedMaxHeight = 360;
constexpr int OpenMinHeight = 600, OpenMaxHeight = 1050;

QString Form(const char* text) { return QCoreApplication::translate("ScanOptionTabClass", text); }

} // namespace

// The order matters: buildForm creates the widgets that everything after it uses, and the chooser
// must exist before ConnectSignalSlot connects to it. Connecting last also means that setting the
// start state calls none of the slots.
ScanOptionTab::ScanOptionTab(std::shared_ptr<VELTRA::ConfigSetting> config,
                             std::shared_ptr<VELTRA::ScanProfileSetting> profile, QWidget* parent)
    : TranslationWidget(parent), m_config(std::move(config)), m_profile(std::move(profile))
{
    InitScanOptionPictures();
    buildForm();
    // The fields start locked because their limit boxes start unchecked. The validator admits only
    // digits or an empty text; the upper bound is applied later, in SizeFieldValue.
    for (QLineEdit* field : {archiveSizeLineEdit, fileSizeLineEdit}) {
        field->setEnabled(false);
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    }
    // setWidget makes the chooser a child of the scroll area, which then owns it and hides it
    // along with the panel.
    excludeChooser = new FileChooserTab(FileChooserTab::HomesRoot(), this);
    excludepathscrollArea->setWidget(excludeChooser);
    loadTranslation();
    retranslateUi();
    for (QPushButton* button : {optionspushButton, excludepathpushButton})
        button->setIcon(ScanOptionPicture(false));
    setMinimumHeight(ClosedMinHeight);
    setMaximumHeight(ClosedMaxHeight);
    for (QComboBox* box : {fileactioncomboBox, archiveactioncomboBox, filetypecomboBox})
        box->installEventFilter(this);
    optionsgroupBox->hide();
    optionslabel->hide();
    excludepathscrollArea->hide();
    ConnectSignalSlot();
}

ScanOptionTab::~ScanOptionTab() = default;

// Creates and places the widgets without their visible texts, which retranslateUi sets. The
// captions come first because both the upper grid and the options box place some of them.
void ScanOptionTab::buildForm()
{
    setObjectName(QStringLiteral("ScanOptionTabClass"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    const char* captionNames[] = {"label", "label_2", "label_3", "label_4", "label_5"};
    for (int i = 0; i < 5; ++i) {
        m_captions[i] = new QLabel(this);
        m_captions[i]->setObjectName(QString::fromLatin1(captionNames[i]));
    }
    // The items are added empty. Their number fixes the valid indexes, and retranslateUi only
    // renames items that already exist, so a new choice has to be counted here as well.
    const auto combo = [this](const char* name, int items) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setFocusPolicy(Qt::NoFocus);
        for (int i = 0; i < items; ++i)
            box->addItem(QString());
        return box;
    };
    fileactioncomboBox = combo("fileactioncomboBox", 4);
    archiveactioncomboBox = combo("archiveactioncomboBox", 4);
    filetypecomboBox = combo("filetypecomboBox", 2);
    grid->addWidget(m_captions[0], 0, 0);
    grid->addWidget(fileactioncomboBox, 0, 1);
    grid->addWidget(m_captions[1], 1, 0);
    grid->addWidget(archiveactioncomboBox, 1, 1);
    grid->addWidget(m_captions[2], 2, 0);
    grid->addWidget(filetypecomboBox, 2, 1);
    layout->addLayout(grid);

    // The button's checked state is the open state of its panel. Code that closes a panel
    // therefore calls setChecked(false) and lets the toggled slot do the work.
    const auto panelButton = [this](const char* name) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("border: none; text-align: left;"));
        button->setIconSize(QSize(20, 20));
        return button;
    };
    optionspushButton = panelButton("optionspushButton");
    optionslabel = new QLabel(this);
    optionslabel->setObjectName(QStringLiteral("optionslabel"));
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addWidget(optionspushButton);
    optionsRow->addWidget(optionslabel, 1);
    layout->addLayout(optionsRow);

    optionsgroupBox = new QGroupBox(this);
    optionsgroupBox->setObjectName(QStringLiteral("optionsgroupBox"));
    optionsgroupBox->setFlat(true);
    auto* options = new QGridLayout(optionsgroupBox);
    // These start states show until slot_config_received runs for the first time. The box is a
    // child of the group box, so it hides with the "Advanced" panel.
    const auto check = [this](const char* name, bool checked) {
        auto* box = new QCheckBox(optionsgroupBox);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(checked);
        return box;
    };
    heuristiccheckBox = check("heuristiccheckBox", true);
    systemcheckBox = check("systemcheckBox", false);
    archivecheckBox = check("archivecheckBox", true);
    scanNetworkDrives = check("scanNetworkDrives", false);
    archiveSizeLimitCheckBox = check("archiveSizeLimitCheckBox", false);
    fileSizeLimitCheckBox = check("fileSizeLimitCheckBox", false);
    archiveSizeLineEdit = new QLineEdit(optionsgroupBox);
    archiveSizeLineEdit->setObjectName(QStringLiteral("archiveSizeLineEdit"));
    fileSizeLineEdit = new QLineEdit(optionsgroupBox);
    fileSizeLineEdit->setObjectName(QStringLiteral("fileSizeLineEdit"));
    // The two "kB" captions were created as children of the tab; they move into the group box so
    // that they show and hide with the size fields they belong to.
    m_captions[3]->setParent(optionsgroupBox);
    m_captions[4]->setParent(optionsgroupBox);
    options->addWidget(heuristiccheckBox, 0, 0, 1, 3);
    options->addWidget(systemcheckBox, 1, 0, 1, 3);
    options->addWidget(archivecheckBox, 2, 0, 1, 3);
    options->addWidget(scanNetworkDrives, 3, 0, 1, 3);
    options->addWidget(archiveSizeLimitCheckBox, 4, 0);
    options->addWidget(archiveSizeLineEdit, 4, 1);
    options->addWidget(m_captions[3], 4, 2);
    options->addWidget(fileSizeLimitCheckBox, 5, 0);
    options->addWidget(fileSizeLineEdit, 5, 1);
    options->addWidget(m_captions[4], 5, 2);
    layout->addWidget(optionsgroupBox);

    excludepathpushButton = panelButton("excludepathpushButton");
    excludepathlabel = new QLabel(this);
    excludepathlabel->setObjectName(QStringLiteral("excludepathlabel"));
    auto* excludeRow = new QHBoxLayout;
    excludeRow->addWidget(excludepathpushButton);
    excludeRow->addWidget(excludepathlabel, 1);
    layout->addLayout(excludeRow);
    excludepathscrollArea = new QScrollArea(this);
    excludepathscrollArea->setObjectName(QStringLiteral("excludepathscrollArea"));
    excludepathscrollArea->setFrameShape(QFrame::NoFrame);
    // Lets the chooser grow with the scroll area instead of keeping its own size hint.
    excludepathscrollArea->setWidgetResizable(true);
    layout->addWidget(excludepathscrollArea, 1);
    // While the panel is closed, the height the tab keeps is left below the rows, not
    // spread between them as blank gaps; the open panel, stretched, takes it all.
    layout->addStretch(0);
}

// The data controls are connected by activated, clicked and editingFinished, which
// setCurrentIndex, setChecked and setText do not emit. With currentIndexChanged or toggled,
// filling the form from a received profile would send it straight back. The panel buttons use
// toggled instead, so that setChecked from code opens and closes panels too.
void ScanOptionTab::ConnectSignalSlot()
{
    connect(optionspushButton, &QAbstractButton::toggled, this, &ScanOptionTab::slot_optionspushButton_toggled);
    connect(excludepathpushButton, &QAbstractButton::toggled, this, &ScanOptionTab::slot_excludepathpushButton_toggled);
    connect(excludeChooser, &FileChooserTab::signal_select_paths_changed, this,
            &ScanOptionTab::slot_configuration_changed);
    for (QComboBox* box : {fileactioncomboBox, archiveactioncomboBox, filetypecomboBox})
        connect(box, &QComboBox::activated, this, &ScanOptionTab::slot_configuration_changed);
    for (QCheckBox* box : {heuristiccheckBox, systemcheckBox, archivecheckBox})
        connect(box, &QAbstractButton::clicked, this, &ScanOptionTab::slot_configuration_changed);
    for (QLineEdit* field : {archiveSizeLineEdit, fileSizeLineEdit})
        connect(field, &QLineEdit::editingFinished, this, &ScanOptionTab::slot_configuration_changed);
    // clicked carries the new checked state straight into setEnabled. The second connection sends
    // at once: ticking the box over an empty field writes a limit of 0, and the number follows
    // when editing of the field finishes.
    connect(archiveSizeLimitCheckBox, &QAbstractButton::clicked, archiveSizeLineEdit, &QWidget::setEnabled);
    connect(archiveSizeLimitCheckBox, &QAbstractButton::clicked, this, &ScanOptionTab::slot_configuration_changed);
    connect(fileSizeLimitCheckBox, &QAbstractButton::clicked, fileSizeLineEdit, &QWidget::setEnabled);
    connect(fileSizeLimitCheckBox, &QAbstractButton::clicked, this, &ScanOptionTab::slot_configuration_changed);
    connect(scanNetworkDrives, &QAbstractButton::clicked, this, &ScanOptionTab::ScanNetworkDrivesCheckBoxClicked);
}

// A text's position is the number stored in the profile: SendConfig writes the box's index and
// slot_config_received selects by it. Both lists must therefore keep the same order, 0 for
// blocking or logging up to 3 for quarantine.
QStringList ScanOptionTab::actionTexts() const
{
    // The on-access monitor blocks the access where a scan only logs.
    if (onAccess())
        return {QCoreApplication::translate("ScanOptionTab", "Block file access", "Scan action"),
                QCoreApplication::translate("ScanOptionTab", "Disinfect", "Scan action"),
                QCoreApplication::translate("ScanOptionTab", "Remove", "Scan action"),
                QCoreApplication::translate("ScanOptionTab", "Move To Quarantine", "Scan action")};
    return {Form("Log only"), Form("Disinfect"), Form("Remove"), Form("Move to Quarantine")};
}

void ScanOptionTab::retranslateUi()
{
    setWindowTitle(Form("Form"));
    m_captions[0]->setText(Form("Reaction to infected files"));
    m_captions[1]->setText(Form("Reaction to infected archives"));
    m_captions[2]->setText(Form("File types"));
    m_captions[3]->setText(Form("kB"));
    m_captions[4]->setText(Form("kB"));
    // Renaming the items in place keeps the current index over a language change; clearing and
    // refilling the boxes would lose the selection.
    const QStringList actions = actionTexts();
    for (QComboBox* box : {fileactioncomboBox, archiveactioncomboBox})
        for (int i = 0; i < actions.size() && i < box->count(); ++i)
            box->setItemText(i, actions[i]);
    filetypecomboBox->setItemText(0, Form("All file types"));
    filetypecomboBox->setItemText(1, Form("Only program files and documents"));
    optionspushButton->setText(Form("Advanced"));
    heuristiccheckBox->setText(Form("Heuristics"));
    systemcheckBox->setText(Form("Scan system areas"));
    archivecheckBox->setText(Form("Scan archives"));
    scanNetworkDrives->setText(Form("Scan network drives"));
    archiveSizeLimitCheckBox->setText(Form("Ignore archives larger than"));
    fileSizeLimitCheckBox->setText(Form("Ignore files larger than"));
    excludepathpushButton->setText(Form("Exceptions"));
    optionslabel->setText(QString());
    excludepathlabel->setText(QString());
}

// False without a profile as well, so the texts of a scan apply then.
bool ScanOptionTab::onAccess() const { return m_profile && m_profile->ProfileName() == "SOA"; }

// Only emits requests; the controls change later, when slot_config_received is called. "SOA" needs
// two requests, in this order, and a profile of any other name than these two asks for nothing.
void ScanOptionTab::ReadConfig()
{
    if (!m_profile)
        return;
    if (m_profile->ProfileName() == "SOA") {
        emit signal_setting_changed(MessageWorker::SettingActionGetSOAConfig);
        emit signal_setting_changed(MessageWorker::SettingActionReloadSOAConfig);
    } else if (m_profile->ProfileName() == "SOD") {
        emit signal_setting_changed(MessageWorker::SettingActionGetSODConfig);
    }
}

// "2147483647" is kept, "2147483648" is over the bound and gives 0, and "99999999999999999999"
// does not fit 64 bits, so ok is false and the result is 0 again. showLimit treats 0 as no limit,
// so an unusable number ends up as no limit.
std::uint64_t ScanOptionTab::SizeFieldValue(const QString& text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    return ok && value <= static_cast<qulonglong>(std::numeric_limits<std::int32_t>::max()) ? value : 0;
}

void ScanOptionTab::slot_configuration_changed()
{
    qDebug() << "ScanOptionTab::slot_configuration_changed()";
    SendConfig();
}

// Copies the form as it stands, not just the control that changed. "Scan network drives" is the
// exception: its own slot writes it. The signal carries only an action and no data, so it must be
// emitted last, once the profile holds all the new values.
void ScanOptionTab::SendConfig()
{
    if (!m_profile)
        return;
    qWarning() << "ScanOptionTab::send_config() " << QString::fromStdString(m_profile->ProfileName());
    qDebug() << "ScanOptionTab::send_config()" << fileactioncomboBox->currentIndex();
    m_profile->FileAction(static_cast<VELTRA::VirusHandlingEnum>(fileactioncomboBox->currentIndex()));
    m_profile->ArchiveAction(static_cast<VELTRA::VirusHandlingEnum>(archiveactioncomboBox->currentIndex()));
    m_profile->CheckArchivesEnabled(archivecheckBox->isChecked());
    m_profile->CheckSystemAreaEnabled(systemcheckBox->isChecked());
    // Index 1 is stored as 1 and index 0 as 2. A profile received with 0 therefore holds 2 after
    // the first change of any control.
    m_profile->FileTypes(static_cast<VELTRA::FileTypeEnum>(filetypecomboBox->currentIndex() == 1 ? 1 : 2));
    m_profile->HeuristicEnabled(heuristiccheckBox->isChecked());
    // The box decides, not the field: unchecked writes 0 even if a number is still in the field.
    if (archiveSizeLimitCheckBox->isChecked()) {
        qWarning() << "Archive limit selected " << archiveSizeLineEdit->text();
        m_profile->MaxArchiveSize(SizeFieldValue(archiveSizeLineEdit->text()));
    } else {
        m_profile->MaxArchiveSize(0);
    }
    if (fileSizeLimitCheckBox->isChecked()) {
        qWarning() << "File limit selected " << fileSizeLineEdit->text();
        m_profile->MaxFileSize(SizeFieldValue(fileSizeLineEdit->text()));
    } else {
        m_profile->MaxFileSize(0);
    }
    const QList<QString> chosen = excludeChooser->searchList();
    // The set sorts the paths and drops duplicates, while the label below keeps the chooser's
    // order. A chooser list of "/b", "/a" shows here as "/b|/a" and after storeExclusions as
    // "/a|/b".
    std::set<std::string> excluded;
    for (const QString& path : chosen)
        excluded.insert(path.toStdString());
    m_profile->ExcludePathList(excluded);
    excludepathlabel->setText(QStringList(chosen).join(QLatin1Char('|')));

    if (m_profile->ProfileName() == "SOD")
        emit signal_setting_changed(MessageWorker::SettingActionSendSODConfig);
    else if (m_profile->ProfileName() == "SOA")
        emit signal_setting_changed(MessageWorker::SettingActionSendSOAConfig);
}

// Writes the option itself because SendConfig does not copy this box. It has to happen before the
// call below, which emits the send request.
void ScanOptionTab::ScanNetworkDrivesCheckBoxClicked(bool checked)
{
    if (m_profile)
        m_profile->ScanNetworkDrives(checked);
    slot_configuration_changed();
}

// Box and field show one value together: 700 gives a checked box and an enabled field with "700",
// and 0 gives an unchecked box and a locked, empty field. Focus on either one leaves both alone,
// so a half-typed number is not replaced.
void ScanOptionTab::showLimit(QCheckBox* box, QLineEdit* field, std::uint64_t value)
{
    if (box->hasFocus() || field->hasFocus())
        return;
    box->setChecked(value != 0);
    field->setEnabled(value != 0);
    field->setText(value != 0 ? QString::number(value) : QString());
}

// Expects m_profile to hold the fresh values already, and reads them from there. Without a profile
// the controls stay as they are.
void ScanOptionTab::slot_config_received()
{
    if (!m_profile)
        return;
    const QStringList onAccessActions = actionTexts();
    const auto showAction = [&](QComboBox* box, int value) {
        if (box->hasFocus())
            return;
        // clear drops the selection along with the items, so the index must be set after the
        // refill.
        if (onAccess()) {
            box->clear();
            box->addItems(onAccessActions);
        }
        // A value outside the list selects nothing rather than a wrong action.
        box->setCurrentIndex(value >= 0 && value < box->count() ? value : -1);
    };
    showAction(fileactioncomboBox, static_cast<int>(m_profile->FileAction()));
    showAction(archiveactioncomboBox, static_cast<int>(m_profile->ArchiveAction()));
    // An odd number selects the restricted choice and an even one all types: 1 gives index 1,
    // while 0 and 2 give index 0.
    if (!filetypecomboBox->hasFocus())
        filetypecomboBox->setCurrentIndex(static_cast<int>(m_profile->FileTypes()) % 2 == 1 ? 1 : 0);
    archivecheckBox->setChecked(m_profile->CheckArchivesEnabled());
    scanNetworkDrives->setChecked(m_profile->ScanNetworkDrives());
    heuristiccheckBox->setChecked(m_profile->HeuristicEnabled());
    systemcheckBox->setChecked(m_profile->CheckSystemAreaEnabled());
    showLimit(fileSizeLimitCheckBox, fileSizeLineEdit, m_profile->MaxFileSize());
    showLimit(archiveSizeLimitCheckBox, archiveSizeLineEdit, m_profile->MaxArchiveSize());
    QStringList excluded;
    for (const std::string& path : m_profile->ExcludePathList())
        excluded << QString::fromStdString(path);
    // With an empty set the label and the chooser keep their earlier paths, and the next
    // SendConfig writes the chooser's list into the profile.
    if (!excluded.isEmpty()) {
        excludepathlabel->setText(excluded.join(QLatin1Char('|')));
        excludeChooser->setSearchList(excluded);
    }
}

void ScanOptionTab::slot_optionspushButton_toggled(bool checked)
{
    optionsgroupBox->setVisible(checked);
    optionspushButton->setIcon(ScanOptionPicture(checked));
    // With TabCloseAuto on, opening one panel closes the other. Unchecking the other button runs
    // its toggled slot, which here also stores the exclusions and restores the closed height. It
    // ends there, since closing a panel never touches the other one.
    if (checked && m_config && m_config->TabCloseAuto()) {
        excludepathscrollArea->hide();
        excludepathpushButton->setChecked(false);
    }
}

// Brings the profile in step with the chooser when the panel closes, without asking for a send.
// The label is rebuilt from the stored set and not from the chooser, so it shows the paths sorted
// and without duplicates.
void ScanOptionTab::storeExclusions()
{
    if (!m_profile)
        return;
    std::set<std::string> excluded;
    for (const QString& path : excludeChooser->searchList())
        excluded.insert(path.toStdString());
    m_profile->ExcludePathList(excluded);
    QStringList shown;
    for (const std::string& path : m_profile->ExcludePathList())
        shown << QString::fromStdString(path);
    excludepathlabel->setText(shown.join(QLatin1Char('|')));
}

// Sets the icon and heights of the closed state first and replaces them if the panel opens. The
// limits must change with the panel: under the closed maximum of 360 the chooser would have hardly
// any room, and the open minimum of 600 makes the tab grow.
void ScanOptionTab::slot_excludepathpushButton_toggled(bool in)
{
    excludepathscrollArea->setVisible(in);
    excludepathpushButton->setIcon(ScanOptionPicture(false));
    setMinimumHeight(ClosedMinHeight);
    setMaximumHeight(ClosedMaxHeight);
    if (in) {
        excludepathpushButton->setIcon(ScanOptionPicture(true));
        setMinimumHeight(OpenMinHeight);
        setMaximumHeight(OpenMaxHeight);
        excludeChooser->show();
        if (m_config && m_config->TabCloseAuto()) {
            optionsgroupBox->hide();
            optionspushButton->setChecked(false);
        }
    } else {
        storeExclusions();
    }
}

// A missing config counts as not allowed. Losing the permission closes open panels through their
// toggled slots, so the exclusions are stored on the way. The controls inside the panels are not
// disabled one by one: a closed panel hides them and its locked button cannot open it. Getting the
// permission back unlocks the buttons but opens nothing.
void ScanOptionTab::slot_lock_changed_received()
{
    const bool allowed = m_config && m_config->UserChangeAllowed();
    for (QComboBox* box : {fileactioncomboBox, archiveactioncomboBox, filetypecomboBox})
        box->setEnabled(allowed);
    if (!allowed) {
        if (optionspushButton->isChecked())
            optionspushButton->setChecked(false);
        if (excludepathpushButton->isChecked())
            excludepathpushButton->setChecked(false);
    }
    optionspushButton->setEnabled(allowed);
    excludepathpushButton->setEnabled(allowed);
}

// Returning true stops the event before the box sees it. QComboBox would otherwise step its index
// on the wheel and emit activated, which would write and send the profile.
bool ScanOptionTab::eventFilter(QObject* watched, QEvent* event)
{
    // Scrolling over the page never changes an action or the file types.
    if (event->type() == QEvent::Wheel &&
        (watched == fileactioncomboBox || watched == archiveactioncomboBox || watched == filetypecomboBox))
        return true;
    return TranslationWidget::eventFilter(watched, event);
}
