/*
 * Builds a page of plain Qt widgets in code and leaves the controls reachable through public
 * pointers. setupUi creates the tree from the outside in, page, scroll area, content widget, then
 * one group box per block, and ends by calling retranslateUi, which writes the visible texts.
 * Small private helpers give the headers, summary labels, boxes and rows their common look. No
 * signal is connected here, so folding sections, checking input and filling in status values is up
 * to the code that uses the form.
 */
#pragma once
// The update page's form: the signature-update block, the program-update block and the
// folding settings area with its four sections (source, schedule, proxy, access data),
// built in code; texts are translated in the context "UpdatePageClass".
#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "vlavclientqt/FormParts.h"

namespace Ui {

// Holds pointers only and deletes nothing: the widgets belong to their Qt parents and go away with
// the page. The pointers are unset before setupUi has run and dangle once the page is destroyed.
class UpdatePageClass {
public:
    QScrollArea* scrollArea;
    QGroupBox* SigUpdateGroupBox;
    QPushButton* SignatureUpdatePushButton;
    QLabel* StatusLabel;
    // The numbered labels are captions; the value or edit field each one belongs to is declared
    // right after it. The numbers follow no order on the page.
    QLabel* label_2;
    QLabel* lastupdatelabel;
    QLabel* EngineAStaticLabel;
    QLabel* EngineAlabel;
    QLabel* EngineBStaticLabel;
    QLabel* EngineBlabel;
    QGroupBox* PgmUpdateGroupBox;
    QPushButton* ProgramUpdatePushButton;
    QLabel* PgmStatusLabel;
    QLabel* label_6;
    QLabel* lastpgmupdateLabel;
    QLabel* label_11;
    QLabel* pgmversionLabel;
    QPushButton* optionspushButton;
    QGroupBox* optionsgroupBox;
    // Each settings section repeats one pattern: a checkable header button, a summary label beside
    // it, and a group box below with the controls.
    QPushButton* sourcepushButton;
    QLabel* sourcelabel;
    QGroupBox* sourceGroupBox;
    QRadioButton* hqsupdateRadioButton;
    QRadioButton* selfupdateRadioButton;
    QRadioButton* bothupdateRadioButton;
    QPushButton* updateschedulepushButton;
    QLabel* updateschedulelabel;
    QGroupBox* updatescheduleGroupBox;
    QRadioButton* manualradioButton;
    QRadioButton* hourlyradioButton;
    QRadioButton* dailyradioButton;
    QTimeEdit* timeEdit;
    QPushButton* proxypushButton;
    QLabel* proxyapplylabel;
    QGroupBox* proxyGroupBox;
    QCheckBox* proxycheckBox;
    // Nested inside proxyGroupBox next to the check box, so the entry fields can be hidden or
    // disabled as one while the check box stays usable. enterlogindataGroupBox has the same role
    // in the access data section.
    QGroupBox* proxyverticalGroupBox;
    QLabel* label_4;
    QLineEdit* hostlineEdit;
    QLabel* label_5;
    QLineEdit* portlineEdit;
    QLabel* label_7;
    QLineEdit* proxyusernamelineEdit;
    QLabel* label_8;
    QLineEdit* proxypasswordlineEdit;
    QLabel* proxyerrorlabel;
    QPushButton* proxyResetpushButton;
    QPushButton* proxyOKpushButton;
    QPushButton* loginpushButton;
    QLabel* loginapplylabel;
    QGroupBox* loginGroupBox;
    QCheckBox* uselogincheckBox;
    QGroupBox* enterlogindataGroupBox;
    QLabel* label_3;
    QLineEdit* usernamelineEdit;
    QLabel* label_9;
    QLineEdit* passwordlineEdit;
    QPushButton* credentialResetpushButton;
    QPushButton* credentialOKpushButton;

    // Call it once per page, on a widget that has no layout yet: a QWidget keeps its first layout
    // and refuses a second one with a warning.
    void setupUi(QWidget* page)
    {
        page->setObjectName(QStringLiteral("UpdatePageClass"));
        auto* outer = new QVBoxLayout(page);
        // Without margins the scroll area reaches the page's edges; the spacing around the blocks
        // comes from the content widget's own layout.
        outer->setContentsMargins(0, 0, 0, 0);
        scrollArea = make<QScrollArea>(page, "scrollArea");
        scrollArea->setFrameShape(QFrame::NoFrame);
        // Lets the content widget grow and shrink with the viewport. Otherwise it would stay at
        // its own size and the blocks would not use the page's width.
        scrollArea->setWidgetResizable(true);
        outer->addWidget(scrollArea);
        // Created without a parent; scrollArea takes ownership in the setWidget call near the end.
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        auto* main = new QVBoxLayout(content);

        SigUpdateGroupBox = group(content, "SigUpdateGroupBox");
        auto* sig = new QVBoxLayout(SigUpdateGroupBox);
        SignatureUpdatePushButton = make<QPushButton>(SigUpdateGroupBox, "SignatureUpdatePushButton");
        StatusLabel = make<QLabel>(SigUpdateGroupBox, "StatusLabel");
        sig->addLayout(line({SignatureUpdatePushButton, StatusLabel}));
        auto* sigInfo = new QFormLayout;
        label_2 = make<QLabel>(SigUpdateGroupBox, "label_2");
        lastupdatelabel = make<QLabel>(SigUpdateGroupBox, "lastupdatelabel");
        EngineAStaticLabel = make<QLabel>(SigUpdateGroupBox, "EngineAStaticLabel");
        EngineAlabel = make<QLabel>(SigUpdateGroupBox, "EngineAlabel");
        EngineBStaticLabel = make<QLabel>(SigUpdateGroupBox, "EngineBStaticLabel");
        EngineBlabel = make<QLabel>(SigUpdateGroupBox, "EngineBlabel");
        // Passing a ready-made label instead of a string keeps the caption as a field, so
        // retranslateUi can change its text later.
        sigInfo->addRow(label_2, lastupdatelabel);
        sigInfo->addRow(EngineAStaticLabel, EngineAlabel);
        sigInfo->addRow(EngineBStaticLabel, EngineBlabel);
        sig->addLayout(sigInfo);
        main->addWidget(SigUpdateGroupBox);

        PgmUpdateGroupBox = group(content, "PgmUpdateGroupBox");
        auto* pgm = new QVBoxLayout(PgmUpdateGroupBox);
        ProgramUpdatePushButton = make<QPushButton>(PgmUpdateGroupBox, "ProgramUpdatePushButton");
        PgmStatusLabel = make<QLabel>(PgmUpdateGroupBox, "PgmStatusLabel");
        pgm->addLayout(line({ProgramUpdatePushButton, PgmStatusLabel}));
        auto* pgmInfo = new QFormLayout;
        label_6 = make<QLabel>(PgmUpdateGroupBox, "label_6");
        lastpgmupdateLabel = make<QLabel>(PgmUpdateGroupBox, "lastpgmupdateLabel");
        label_11 = make<QLabel>(PgmUpdateGroupBox, "label_11");
        pgmversionLabel = make<QLabel>(PgmUpdateGroupBox, "pgmversionLabel");
        pgmInfo->addRow(label_6, lastpgmupdateLabel);
        pgmInfo->addRow(label_11, pgmversionLabel);
        pgm->addLayout(pgmInfo);
        main->addWidget(PgmUpdateGroupBox);

        optionspushButton = header(content, "optionspushButton");
        // The left alignment keeps the button at its natural width. Without it the layout would
        // stretch it across the page, and the hover underline and clicks would react far from the
        // text.
        main->addWidget(optionspushButton, 0, Qt::AlignLeft);
        // Parent of all four sections, so hiding this box hides them together. Their own shown or
        // hidden state is kept and applies again when the box reappears.
        optionsgroupBox = group(content, "optionsgroupBox");
        auto* options = new QVBoxLayout(optionsgroupBox);

        sourcepushButton = header(optionsgroupBox, "sourcepushButton");
        sourcelabel = summary(optionsgroupBox, "sourcelabel", false);
        options->addLayout(line({sourcepushButton, sourcelabel}));
        sourceGroupBox = group(optionsgroupBox, "sourceGroupBox");
        auto* source = new QVBoxLayout(sourceGroupBox);
        hqsupdateRadioButton = make<QRadioButton>(sourceGroupBox, "hqsupdateRadioButton");
        // Radio buttons with the same parent exclude each other, so the three sources need no
        // QButtonGroup. One is checked from the start, and a user can then only move the choice,
        // not clear it.
        hqsupdateRadioButton->setChecked(true);
        selfupdateRadioButton = make<QRadioButton>(sourceGroupBox, "selfupdateRadioButton");
        bothupdateRadioButton = make<QRadioButton>(sourceGroupBox, "bothupdateRadioButton");
        // The braced list's type is deduced, which works because the three pointers have the same
        // type. Adding a widget of another class here would not compile without naming the element
        // type.
        for (QWidget* w : {hqsupdateRadioButton, selfupdateRadioButton, bothupdateRadioButton})
            source->addWidget(w);
        options->addWidget(sourceGroupBox);

        updateschedulepushButton = header(optionsgroupBox, "updateschedulepushButton");
        updateschedulelabel = summary(optionsgroupBox, "updateschedulelabel", false);
        options->addLayout(line({updateschedulepushButton, updateschedulelabel}));
        updatescheduleGroupBox = group(optionsgroupBox, "updatescheduleGroupBox");
        auto* schedule = new QVBoxLayout(updatescheduleGroupBox);
        manualradioButton = make<QRadioButton>(updatescheduleGroupBox, "manualradioButton");
        // Forms its own exclusive set because the parent is updatescheduleGroupBox; choosing a
        // schedule does not touch the source choice.
        manualradioButton->setChecked(true);
        hourlyradioButton = make<QRadioButton>(updatescheduleGroupBox, "hourlyradioButton");
        dailyradioButton = make<QRadioButton>(updatescheduleGroupBox, "dailyradioButton");
        timeEdit = make<QTimeEdit>(updatescheduleGroupBox, "timeEdit");
        // Fixes a 24-hour display whatever the locale, so five past five in the afternoon reads
        // 17:05. Seconds are neither shown nor editable.
        timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
        schedule->addWidget(manualradioButton);
        schedule->addWidget(hourlyradioButton);
        // The time sits in the row of the daily choice because the other two have no time to set.
        // Nothing here disables it while another choice is active.
        schedule->addLayout(line({dailyradioButton, timeEdit}));
        options->addWidget(updatescheduleGroupBox);

        proxypushButton = header(optionsgroupBox, "proxypushButton");
        proxyapplylabel = summary(optionsgroupBox, "proxyapplylabel", true);
        options->addLayout(line({proxypushButton, proxyapplylabel}));
        proxyGroupBox = group(optionsgroupBox, "proxyGroupBox");
        auto* proxy = new QVBoxLayout(proxyGroupBox);
        proxycheckBox = make<QCheckBox>(proxyGroupBox, "proxycheckBox");
        proxy->addWidget(proxycheckBox);
        proxyverticalGroupBox = group(proxyGroupBox, "proxyverticalGroupBox");
        auto* proxyFields = new QFormLayout(proxyverticalGroupBox);
        label_4 = make<QLabel>(proxyverticalGroupBox, "label_4");
        hostlineEdit = make<QLineEdit>(proxyverticalGroupBox, "hostlineEdit");
        label_5 = make<QLabel>(proxyverticalGroupBox, "label_5");
        // No validator or input mask is set, so the text read from this field can be empty or not
        // a number.
        portlineEdit = make<QLineEdit>(proxyverticalGroupBox, "portlineEdit");
        label_7 = make<QLabel>(proxyverticalGroupBox, "label_7");
        proxyusernamelineEdit = make<QLineEdit>(proxyverticalGroupBox, "proxyusernamelineEdit");
        label_8 = make<QLabel>(proxyverticalGroupBox, "label_8");
        proxypasswordlineEdit = make<QLineEdit>(proxyverticalGroupBox, "proxypasswordlineEdit");
        // Masks only what is drawn on screen; text() still returns the characters as typed.
        proxypasswordlineEdit->setEchoMode(QLineEdit::Password);
        proxyFields->addRow(label_4, hostlineEdit);
        proxyFields->addRow(label_5, portlineEdit);
        proxyFields->addRow(label_7, proxyusernamelineEdit);
        proxyFields->addRow(label_8, proxypasswordlineEdit);
        proxyerrorlabel = make<QLabel>(proxyverticalGroupBox, "proxyerrorlabel");
        proxyerrorlabel->setStyleSheet(QStringLiteral("color: #c00000;"));
        // An explicit hide keeps the message hidden when its parent is shown, until someone calls
        // show() on the label itself. retranslateUi gives it no text, so whoever shows it sets the
        // message too.
        proxyerrorlabel->hide();
        // The one-argument addRow spans both columns, giving the message the full width. The
        // button row below uses the same form.
        proxyFields->addRow(proxyerrorlabel);
        proxyResetpushButton = make<QPushButton>(proxyverticalGroupBox, "proxyResetpushButton");
        proxyOKpushButton = make<QPushButton>(proxyverticalGroupBox, "proxyOKpushButton");
        proxyFields->addRow(line({proxyResetpushButton, proxyOKpushButton}));
        proxy->addWidget(proxyverticalGroupBox);
        options->addWidget(proxyGroupBox);

        loginpushButton = header(optionsgroupBox, "loginpushButton");
        loginapplylabel = summary(optionsgroupBox, "loginapplylabel", true);
        options->addLayout(line({loginpushButton, loginapplylabel}));
        loginGroupBox = group(optionsgroupBox, "loginGroupBox");
        auto* login = new QVBoxLayout(loginGroupBox);
        uselogincheckBox = make<QCheckBox>(loginGroupBox, "uselogincheckBox");
        login->addWidget(uselogincheckBox);
        // Built like the proxy fields but with separate edits and buttons: these credentials and
        // those for the proxy never share a widget.
        enterlogindataGroupBox = group(loginGroupBox, "enterlogindataGroupBox");
        auto* loginFields = new QFormLayout(enterlogindataGroupBox);
        label_3 = make<QLabel>(enterlogindataGroupBox, "label_3");
        usernamelineEdit = make<QLineEdit>(enterlogindataGroupBox, "usernamelineEdit");
        label_9 = make<QLabel>(enterlogindataGroupBox, "label_9");
        passwordlineEdit = make<QLineEdit>(enterlogindataGroupBox, "passwordlineEdit");
        passwordlineEdit->setEchoMode(QLineEdit::Password);
        loginFields->addRow(label_3, usernamelineEdit);
        loginFields->addRow(label_9, passwordlineEdit);
        credentialResetpushButton = make<QPushButton>(enterlogindataGroupBox, "credentialResetpushButton");
        credentialOKpushButton = make<QPushButton>(enterlogindataGroupBox, "credentialOKpushButton");
        loginFields->addRow(line({credentialResetpushButton, credentialOKpushButton}));
        login->addWidget(enterlogindataGroupBox);
        options->addWidget(loginGroupBox);

        main->addWidget(optionsgroupBox);
        // Takes up spare height, so the blocks stay at the top instead of spreading apart when
        // sections are folded.
        main->addStretch();
        // Comes after the content's layout is installed, as QScrollArea requires; a layout added
        // later would leave the content invisible.
        scrollArea->setWidget(content);
        // Must stay last: it dereferences the pointers assigned above.
        retranslateUi(page);
    }

    // Can run again after a language change, but it also puts the status, date, version and
    // summary labels back to their start texts. The current values have to be written again after
    // such a call.
    void retranslateUi(QWidget* page)
    {
        page->setWindowTitle(tr("Form"));
        SignatureUpdatePushButton->setText(tr("Virus signature update"));
        StatusLabel->setText(QString());
        label_2->setText(tr("Last update:"));
        lastupdatelabel->setText(tr("Not yet done"));
        EngineAStaticLabel->setText(tr("Engine A:"));
        EngineAlabel->setText(tr("Not available"));
        EngineBStaticLabel->setText(tr("Engine B:"));
        EngineBlabel->setText(tr("Not available"));
        ProgramUpdatePushButton->setText(tr("Program update"));
        PgmStatusLabel->setText(QString());
        label_6->setText(tr("Last update:"));
        lastpgmupdateLabel->setText(tr("Not yet done"));
        label_11->setText(tr("Version:"));
        pgmversionLabel->setText(tr("Not available"));
        optionspushButton->setText(tr("Settings"));
        sourcepushButton->setText(tr("Update Source"));
        sourcelabel->setText(QString());
        hqsupdateRadioButton->setText(tr("Download virus signature updates from ManagementServer"));
        selfupdateRadioButton->setText(tr("Download virus signature updates independently"));
        // The adjacent literals join into one string, line breaks included, and that whole string
        // is the lookup key. Changing any character of it detaches the existing translation.
        bothupdateRadioButton->setText(tr("Download virus signature updates from ManagementServer,\nor independently "
                                          "if no connection to ManagementServer can\nbe established."));
        updateschedulepushButton->setText(tr("Schedule"));
        updateschedulelabel->setText(QString());
        manualradioButton->setText(tr("Manually"));
        hourlyradioButton->setText(tr("Hourly"));
        dailyradioButton->setText(tr("Daily"));
        proxypushButton->setText(tr("Proxy server"));
        proxyapplylabel->setText(QString());
        proxycheckBox->setText(tr("Use proxy server"));
        label_4->setText(tr("Host:"));
        label_5->setText(tr("Port:"));
        label_7->setText(tr("User name:"));
        label_8->setText(tr("Password:"));
        proxyResetpushButton->setText(tr("Reset"));
        proxyOKpushButton->setText(tr("OK"));
        loginpushButton->setText(tr("Access data"));
        loginapplylabel->setText(QString());
        // Worded as a negative: checked means the server's access data is not used, which is when
        // the user name and password below matter.
        uselogincheckBox->setText(tr("Do not use access data from ManagementServer"));
        label_3->setText(tr("User name:"));
        label_9->setText(tr("Password:"));
        credentialResetpushButton->setText(tr("Reset"));
        credentialOKpushButton->setText(tr("OK"));
    }

private:
    // The English text is the key within the context, so equal texts such as the two "Last
    // update:" captions share one translation. With no translation installed, the English text
    // itself is returned.
    static QString tr(const char* text) { return QCoreApplication::translate("UpdatePageClass", text); }
    template <class W>
    static W* make(QWidget* parent, const char* name)
    {
        // The name passed in matches the field's name at each call. Nothing enforces that, so
        // rename both together if findChild or a style sheet selector relies on the object name.
        return FormParts::Named<W>(parent, name);
    }
    static QGroupBox* group(QWidget* parent, const char* name)
    {
        auto* box = make<QGroupBox>(parent, name);
        // A flat box drops most of its frame. No title is set for any of these boxes, so they
        // serve as containers.
        box->setFlat(true);
        return box;
    }
    // A section header: flat, checkable, its arrow as icon; underlined under the mouse.
    static QPushButton* header(QWidget* parent, const char* name)
    {
        auto* button = make<QPushButton>(parent, name);
        button->setFlat(true);
        // The button itself remembers open or closed as its checked state; a toggled handler can
        // pass that on to the section's box.
        button->setCheckable(true);
        // Sets the size only; the icon has to be assigned by the user of the form.
        button->setIconSize(QSize(20, 20));
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"
                                             "QPushButton:hover { text-decoration: underline; }"));
        return button;
    }
    // The proxy and access data summaries are bold, those for source and schedule are not; all
    // four are underlined.
    static QLabel* summary(QWidget* parent, const char* name, bool bold)
    {
        auto* label = make<QLabel>(parent, name);
        label->setStyleSheet(bold ? QStringLiteral("font-weight: bold; text-decoration: underline;")
                                  : QStringLiteral("text-decoration: underline;"));
        return label;
    }
    // The fixed element type lets one braced list mix buttons, labels and edits, for example
    // dailyradioButton with timeEdit.
    static QHBoxLayout* line(std::initializer_list<QWidget*> widgets) { return FormParts::Row(widgets); }
};

} // namespace Ui
