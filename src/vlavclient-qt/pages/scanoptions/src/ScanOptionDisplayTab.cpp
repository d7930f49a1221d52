/*
 * Lays out nine rows of caption and value labels and fills the values from the shared scan
 * profile. The constructor builds the rows, sets the texts and reads the profile once; after that
 * the labels are a snapshot until read_config runs again. retranslateUi empties the value labels,
 * so read_config has to come after it. The profile is only read here.
 */
#include "vlavclientqt/ScanOptionDisplayTab.h"

#include "vlavclientqt/ScanOptionPictures.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

namespace {

QString Form(const char* text) { return QCoreApplication::translate("ScanOptionDisplayTabClass", text); }

// The number indexes the list directly: 3 gives "Move to Quarantine", while 9 gives the text "9".
// The bound 4 is the last index, so a longer list needs a new bound too.
QString Action(int value)
{
    const char* texts[] = {"Log only", "Disinfect", "Remove", "Move to Quarantine", "Ask user"};
    // A value outside the list shows as its number, so nothing wrong is claimed.
    if (value < 0 || value > 4)
        return QString::number(value);
    return QCoreApplication::translate("ScanOptionDisplayTab", texts[value], "Scan action");
}

// The pictures are resources, so InitScanOptionPictures has to run before the first call.
void Mark(QLabel* label, bool on)
{
    label->setPixmap(QPixmap(on ? QStringLiteral(":/images/green.svgz") : QStringLiteral(":/images/red.svgz")));
}

} // namespace

ScanOptionDisplayTab::ScanOptionDisplayTab(std::shared_ptr<VELTRA::ConfigSetting> config,
                                           std::shared_ptr<VELTRA::ScanProfileSetting> profile, QWidget* parent)
    : TranslationWidget(parent), m_config(std::move(config)), m_profile(std::move(profile))
{
    InitScanOptionPictures();
    setObjectName(QStringLiteral("ScanOptionDisplayTabClass"));
    // A QWidget subclass paints a style sheet background only with this attribute. The selector
    // uses the object name set above, which keeps the white rule off the child labels.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#ScanOptionDisplayTabClass {\n\tbackground-color: white;\n}"));
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(0, 1);
    // These pointers, the names below and the captions in retranslateUi share one row order. A row
    // moved in one list must move in all three, or a caption stands beside the wrong value.
    QLabel** values[] = {&fileactionlabel,   &archiveactionlabel, &filetypelabel,
                         &heursticchecklabel, &systemchecklabel,   &archivechecklabel,
                         &archivelimitlabel, &filelimitlabel,     &excludepathlabel};
    const char* valueNames[] = {"fileactionlabel",   "archiveactionlabel", "filetypelabel",
                                "heursticchecklabel", "systemchecklabel",   "archivechecklabel",
                                "archivelimitlabel", "filelimitlabel",     "excludepathlabel"};
    for (int row = 0; row < 9; ++row) {
        m_captions[row] = new QLabel(this);
        m_captions[row]->setObjectName(QStringLiteral("label_%1").arg(2 * row + 2));
        *values[row] = new QLabel(this);
        (*values[row])->setObjectName(QString::fromLatin1(valueNames[row]));
        grid->addWidget(m_captions[row], row, 0);
        grid->addWidget(*values[row], row, 1);
    }
    for (QLabel* mark : {heursticchecklabel, systemchecklabel, archivechecklabel}) {
        mark->setMaximumSize(20, 20);
        mark->setScaledContents(true);
    }
    loadTranslation();
    retranslateUi();
    read_config();
}

ScanOptionDisplayTab::~ScanOptionDisplayTab() = default;

void ScanOptionDisplayTab::retranslateUi()
{
    setWindowTitle(Form("Form"));
    const char* captions[] = {"Reaction to infected files", "Reaction to infected archives", "File types",
                              "Heuristics", "Scan system areas", "Scan archives", "Ignore archives larger than",
                              "Ignore files larger than", "Exceptions"};
    for (int row = 0; row < 9; ++row)
        m_captions[row]->setText(Form(captions[row]));
    for (QLabel* value : {fileactionlabel, archiveactionlabel, filetypelabel, heursticchecklabel, systemchecklabel,
                          archivechecklabel, archivelimitlabel, filelimitlabel, excludepathlabel})
        value->setText(QString());
}

void ScanOptionDisplayTab::read_config()
{
    if (!m_profile)
        return;
    fileactionlabel->setText(Action(static_cast<int>(m_profile->FileAction())));
    archiveactionlabel->setText(Action(static_cast<int>(m_profile->ArchiveAction())));
    // Only 1 is the restricted choice; 0 and 2 both show as all types.
    filetypelabel->setText(static_cast<int>(m_profile->FileTypes()) == 1
                               ? QCoreApplication::translate("ScanOptionDisplayTab", "Only program files and documents",
                                                             "Scan option")
                               : QCoreApplication::translate("ScanOptionDisplayTab", "All files types", "Scan option"));
    Mark(archivechecklabel, m_profile->CheckArchivesEnabled());
    Mark(heursticchecklabel, m_profile->HeuristicEnabled());
    Mark(systemchecklabel, m_profile->CheckSystemAreaEnabled());
    archivelimitlabel->setText(QString::number(m_profile->MaxArchiveSize()));
    filelimitlabel->setText(QString::number(m_profile->MaxFileSize()));
    // The set is walked in sorted order: "/z" and "/y" show as "/y|/z". An empty set gives an
    // empty label.
    QStringList excluded;
    for (const std::string& path : m_profile->ExcludePathList())
        excluded << QString::fromStdString(path);
    excludepathlabel->setText(excluded.join(QLatin1Char('|')));
}
