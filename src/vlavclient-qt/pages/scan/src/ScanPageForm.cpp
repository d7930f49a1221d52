/*
 * Builds the scan page's widgets in code and wires them into layouts; it connects no signals and
 * fills no panel. setupUi comes first: it creates each widget the struct points to, then calls
 * retranslateUi for the fixed texts. retranslateUi can run again later, and showScope works on the
 * layout and stretch index that setupUi stored, so both dereference null pointers if called before
 * it. The small helpers at the top give the widgets their object names and a common look, and the
 * widgets and layouts end up owned by the page through Qt's parent chain.
 */
#include "ScanPageForm.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The object name is how other code finds a widget: the page's tests look widgets up with
// findChild by type and name, so a changed name breaks them at run time, not at compile time.
template <typename T> T* Named(QWidget* parent, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Checkable, so the button itself holds whether its panel is open; flat and left-aligned, so it
// reads as a heading and not as a push button.
QPushButton* PanelButton(QWidget* parent, const char* name)
{
    auto* button = Named<QPushButton>(parent, name);
    button->setCheckable(true);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("border: none; text-align: left;"));
    button->setIconSize(QSize(20, 20));
    return button;
}

QGroupBox* Panel(QWidget* parent, const char* name)
{
    auto* box = Named<QGroupBox>(parent, name);
    box->setFlat(true);
    return box;
}

// A panel button with its label beside it.
QHBoxLayout* Row(QWidget* first, QWidget* second)
{
    auto* row = new QHBoxLayout;
    row->addWidget(first);
    // The second widget gets all the spare width. Without one, the stretch takes it, which keeps
    // the first widget at its natural width on the left.
    if (second)
        row->addWidget(second, 1);
    else
        row->addStretch(1);
    return row;
}

} // namespace

// Pages are added to the stack in a fixed order, and that order is their index: callers select and
// compare 0, 1 and 2, so a new page belongs at the end.
void ScanPageForm::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("ScanPageClass"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    scrollArea = Named<QScrollArea>(page, "scrollArea");
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    outer->addWidget(scrollArea);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it
    // and, being resizable, stretches it to the viewport.
    stackedWidget = Named<QStackedWidget>(nullptr, "stackedWidget");
    scrollArea->setWidget(stackedWidget);

    // Page 0: scope and options.
    auto* choose = Named<QWidget>(stackedWidget, "page");
    auto* chooseLayout = new QVBoxLayout(choose);
    scansystemradioButton = Named<QRadioButton>(choose, "scansystemradioButton");
    scansystemradioButton->setChecked(true);
    scanbootradioButton = Named<QRadioButton>(choose, "scanbootradioButton");
    customscanradioButton = Named<QRadioButton>(choose, "customscanradioButton");
    scanButton = Named<QPushButton>(choose, "scanButton");
    page_scopepushButton = PanelButton(choose, "page_scopepushButton");
    page_scopelabel = Named<QLabel>(choose, "page_scopelabel");
    page_scopegroupBox = Panel(choose, "page_scopegroupBox");
    page_optionspushButton = PanelButton(choose, "page_optionspushButton");
    page_optionsgroupBox = Panel(choose, "page_optionsgroupBox");
    chooseLayout->addWidget(scansystemradioButton);
    chooseLayout->addWidget(scanbootradioButton);
    chooseLayout->addWidget(customscanradioButton);
    chooseLayout->addLayout(Row(page_scopepushButton, page_scopelabel));
    // The open scope chooser takes the height the page has to spare (its folder tree
    // grows); the options keep their own. With the chooser closed the room is left empty
    // above the scan button.
    chooseLayout->addWidget(page_scopegroupBox, 1);
    chooseLayout->addLayout(Row(page_optionspushButton, nullptr));
    chooseLayout->addWidget(page_optionsgroupBox);
    chooseLayout->addStretch(1);
    m_chooseLayout = chooseLayout;
    // Taken right after addStretch, so it is the stretch's own index: three radio buttons, the
    // scope row, the scope box, the options row and the options box are items 0 to 6, the count is
    // 8 and the result 7. Anything inserted above the stretch later would make the index stale.
    m_spareRoom = chooseLayout->count() - 1;
    chooseLayout->addLayout(Row(scanButton, nullptr));
    stackedWidget->addWidget(choose);

    // Page 1: progress and result.
    auto* progress = Named<QWidget>(stackedWidget, "page_2");
    auto* progressLayout = new QVBoxLayout(progress);
    scanstatusIndicator = Named<QLabel>(progress, "scanstatusIndicator");
    // A fixed square with scaled contents, so an icon of another size neither moves the text
    // beside it nor gets cropped.
    scanstatusIndicator->setFixedSize(24, 24);
    scanstatusIndicator->setScaledContents(true);
    scanstatuslabel = Named<QLabel>(progress, "scanstatuslabel");
    scanstatuslabel->setWordWrap(true);
    progressBar = Named<QProgressBar>(progress, "progressBar");
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    pauseButton = Named<QPushButton>(progress, "pauseButton");
    abortButton = Named<QPushButton>(progress, "abortButton");
    page2_scopepushButton = PanelButton(progress, "page2_scopepushButton");
    page2_scopelabel = Named<QLabel>(progress, "page2_scopelabel");
    page2_scopelabel->setWordWrap(true);
    page2_optionspushButton = PanelButton(progress, "page2_optionspushButton");
    page2_optionsgroupBox = Panel(progress, "page2_optionsgroupBox");
    progressLayout->addLayout(Row(scanstatusIndicator, scanstatuslabel));
    progressLayout->addWidget(progressBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pauseButton);
    buttons->addWidget(abortButton);
    progressLayout->addLayout(buttons);
    progressLayout->addLayout(Row(page2_scopepushButton, page2_scopelabel));
    progressLayout->addLayout(Row(page2_optionspushButton, nullptr));
    progressLayout->addWidget(page2_optionsgroupBox);
    progressLayout->addStretch(1);
    stackedWidget->addWidget(progress);

    // Page 2: repeat the previous scan?
    auto* repeat = Named<QWidget>(stackedWidget, "page_3");
    auto* repeatLayout = new QVBoxLayout(repeat);
    label = Named<QLabel>(repeat, "label");
    cdstartpushButton = Named<QPushButton>(repeat, "cdstartpushButton");
    cdcancelpushButton = Named<QPushButton>(repeat, "cdcancelpushButton");
    cdcancelpushButton->setDefault(true);
    page3_scopepushButton = PanelButton(repeat, "page3_scopepushButton");
    page3_scopelabel = Named<QLabel>(repeat, "page3_scopelabel");
    repeatLayout->addWidget(label);
    auto* answers = new QHBoxLayout;
    answers->addWidget(cdstartpushButton);
    answers->addWidget(cdcancelpushButton);
    answers->addStretch(1);
    repeatLayout->addLayout(answers);
    repeatLayout->addLayout(Row(page3_scopepushButton, page3_scopelabel));
    repeatLayout->addStretch(1);
    stackedWidget->addWidget(repeat);

    retranslateUi(page);
    // An idle page offers the choice of scope (not an empty progress view).
    stackedWidget->setCurrentIndex(0);
}

// The scope box has stretch 1 and so has the spacer after setupUi, so with both in play they would
// share the spare height. Open, the spacer drops to 0 and the box gets it all; closed, the hidden
// box no longer counts in the layout and the spacer must take over to hold the scan button at the
// bottom.
void ScanPageForm::showScope(bool open)
{
    page_scopegroupBox->setVisible(open);
    m_chooseLayout->setStretch(m_spareRoom, open ? 0 : 1);
}

// Sets only the fixed texts; the scope labels and the status label are left as they are. It also
// puts the pause and abort buttons back to "Pause" and "Abort", although the page shows "Resume"
// or "Finish" on them in some states.
void ScanPageForm::retranslateUi(QWidget* page)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("ScanPageClass", text); };
    page->setWindowTitle(tr("Scan"));
    scansystemradioButton->setText(tr("Scan complete system"));
    scanbootradioButton->setText(tr("Scan system areas"));
    customscanradioButton->setText(tr("Scan files/folders"));
    scanButton->setText(tr("Start scan"));
    page_scopepushButton->setText(tr("Scope"));
    page_optionspushButton->setText(tr("Settings"));
    pauseButton->setText(tr("Pause"));
    abortButton->setText(tr("Abort"));
    page2_scopepushButton->setText(tr("Scope"));
    page2_optionspushButton->setText(tr("Options"));
    label->setText(tr("Start the previous scan now?"));
    cdstartpushButton->setText(tr("Yes"));
    cdcancelpushButton->setText(tr("No"));
    page3_scopepushButton->setText(tr("Scope"));
}
