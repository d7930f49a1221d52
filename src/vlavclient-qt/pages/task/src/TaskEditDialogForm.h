/*
 * Builds the window for editing a scan job: a tab widget with the pages Schedule, Scanner and
 * Scope above an OK/Cancel box, with public pointers to the controls. setupUi creates the controls
 * and gives the combo boxes blank entries, then calls retranslateUi, which writes the translated
 * texts by position. setupUi therefore has to run before a pointer is used, while retranslateUi
 * can be repeated whenever the language changes. The form neither reads a job nor connects a
 * signal; both are left to the code that uses it.
 */
#pragma once
// The task editor's form: every control with its object name, built in code in the
// layout a form file would give it. Texts are translated in the context
// "TaskEditDialogClass".
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "vlavclientqt/FormParts.h"

namespace Ui {

// Has no destructor and deletes nothing: the controls belong to Qt's parent chain, which ends in
// the dialog given to setupUi. The pointers have no value before setupUi and are valid only as
// long as that dialog lives.
class TaskEditDialogClass {
public:
    QTabWidget* TasktabWidget;
    QWidget* Jobscheduling;
    QWidget* ScannerTab;
    QWidget* ScopeTab;
    QLabel* label_2;
    // Gets no text in retranslateUi, unlike the other labels, so a language change leaves its
    // content as it is.
    QLabel* grouptextlabel;
    QLabel* label_3;
    QLineEdit* jobnamelineEdit;
    QGroupBox* horizontalGroupBox_4;
    // The five buttons end up under one parent widget, which makes Qt treat them as an exclusive
    // group: checking one unchecks the others. setupUi checks none of them.
    QRadioButton* hourlyradioButton;
    QRadioButton* dailyradioButton;
    QRadioButton* weeklyradioButton;
    QRadioButton* monthlyradioButton;
    QRadioButton* onsystemstartupradioButton;
    // Has one page for each of the five radio buttons, in the same order: 0 hourly, 1 daily, 2
    // weekly, 3 monthly, 4 system startup. Checking a button does not turn the page by itself,
    // since no connection is made here.
    QStackedWidget* scheduleStackedWidget;
    QTimeEdit* hourlytimeEdit;
    QLabel* label_4;
    QTimeEdit* dailytimeEdit;
    QTimeEdit* weeklytimeEdit;
    QLabel* everylabel;
    QComboBox* weekdaycomboBox;
    QTimeEdit* monthlytimeEdit;
    QLabel* everylabel_3;
    QDateEdit* monthlydateEdit;
    QLabel* dayofmonthlabel;
    QLabel* startuplabel;
    QCheckBox* usestartdatecheckBox;
    QDateEdit* dateEdit;
    QGroupBox* verticalGroupBox_3;
    QCheckBox* usermaycanceljobcheckBox;
    QCheckBox* donotnotifyusercheckBox;
    QCheckBox* reportprogresscheckBox;
    QCheckBox* shutdownwhenreadycheckBox;
    QLabel* label_5;
    QComboBox* useenginescomboBox;
    QLabel* label_6;
    QComboBox* infectedfilecomboBox;
    QLabel* label;
    QComboBox* fileactionfailedcomboBox;
    QLabel* label_7;
    QComboBox* infectedarchivescomboBox;
    QLabel* label_10;
    QComboBox* archiveactionfailedcomboBox;
    QLabel* label_8;
    QComboBox* filetypecomboBox;
    QLabel* label_9;
    QComboBox* prioritycomboBox;
    QGroupBox* verticalGroupBox_7;
    QCheckBox* heuristiccheckBox;
    QCheckBox* archivescheckBox;
    QCheckBox* emailcheckBox;
    QCheckBox* systemcheckBox;
    QCheckBox* checkmarewarecheckBox;
    QCheckBox* checkrootkitscheckBox;
    QCheckBox* useallcpuscheckBox;
    QRadioButton* checklocalharddriversradioButton;
    QRadioButton* checkmemoryandautostartradioButton;
    QRadioButton* checkuserdefinedradioButton;
    QScrollArea* scrollArea;
    QDialogButtonBox* buttonBox;

    // Must run once per dialog: a second call would build another set of controls and overwrite
    // the pointers to the first. The three pages are filled while they stand alone and join the
    // tab widget at the end, after which the texts are set.
    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("TaskEditDialogClass"));
        dialog->setModal(true);
        dialog->resize(640, 520);
        // The child selector matches only direct children of the tab widget, so controls deeper
        // inside the pages do not get the white background from this rule.
        dialog->setStyleSheet(QStringLiteral("QTabWidget > QWidget { background: white; }"));
        auto* outer = new QVBoxLayout(dialog);
        TasktabWidget = make<QTabWidget>(dialog, "TasktabWidget");
        outer->addWidget(TasktabWidget);
        buttonBox = make<QDialogButtonBox>(dialog, "buttonBox");
        // The captions of these two buttons come from Qt's own translations, which is why
        // retranslateUi does not touch them.
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        outer->addWidget(buttonBox);

        // Schedule.
        Jobscheduling = make<QWidget>(nullptr, "Jobscheduling");
        // The page has no parent at this point. addTab below hands it to the tab widget, which
        // then owns it together with everything placed on it.
        auto* schedule = new QVBoxLayout(Jobscheduling);
        // Inner layouts like this one are created without a parent; addLayout passes them to the
        // page's layout, which owns them from then on.
        auto* head = new QFormLayout;
        label_2 = make<QLabel>(Jobscheduling, "label_2");
        grouptextlabel = make<QLabel>(Jobscheduling, "grouptextlabel");
        label_3 = make<QLabel>(Jobscheduling, "label_3");
        jobnamelineEdit = make<QLineEdit>(Jobscheduling, "jobnamelineEdit");
        head->addRow(label_2, grouptextlabel);
        head->addRow(label_3, jobnamelineEdit);
        schedule->addLayout(head);
        horizontalGroupBox_4 = make<QGroupBox>(Jobscheduling, "horizontalGroupBox_4");
        auto* modes = new QHBoxLayout(horizontalGroupBox_4);
        auto* buttons = new QVBoxLayout;
        hourlyradioButton = make<QRadioButton>(horizontalGroupBox_4, "hourlyradioButton");
        dailyradioButton = make<QRadioButton>(horizontalGroupBox_4, "dailyradioButton");
        weeklyradioButton = make<QRadioButton>(horizontalGroupBox_4, "weeklyradioButton");
        monthlyradioButton = make<QRadioButton>(horizontalGroupBox_4, "monthlyradioButton");
        onsystemstartupradioButton = make<QRadioButton>(horizontalGroupBox_4, "onsystemstartupradioButton");
        for (QRadioButton* b : {hourlyradioButton, dailyradioButton, weeklyradioButton, monthlyradioButton,
                                onsystemstartupradioButton})
            buttons->addWidget(b);
        modes->addLayout(buttons);
        scheduleStackedWidget = make<QStackedWidget>(horizontalGroupBox_4, "scheduleStackedWidget");
        // Stretch factor 1 against the buttons' default of 0 gives the spare width to the stacked
        // pages.
        modes->addWidget(scheduleStackedWidget, 1);
        // The variable is reused for each page in turn, so controls must be created between the
        // addPage call for their page and the next one. The row call comes last for each page
        // because it receives the pointer values, which have to be set by then.
        QWidget* page = addPage("houlypage");
        hourlytimeEdit = make<QTimeEdit>(page, "hourlytimeEdit");
        // Only the minutes can be seen and edited, but the value stays a full QTime. For 00:15 the
        // field shows 15.
        hourlytimeEdit->setDisplayFormat(QStringLiteral("mm"));
        label_4 = make<QLabel>(page, "label_4");
        row(page, {hourlytimeEdit, label_4});
        page = addPage("dailypage");
        dailytimeEdit = make<QTimeEdit>(page, "dailytimeEdit");
        row(page, {dailytimeEdit});
        page = addPage("weeklypage");
        weeklytimeEdit = make<QTimeEdit>(page, "weeklytimeEdit");
        everylabel = make<QLabel>(page, "everylabel");
        weekdaycomboBox = make<QComboBox>(page, "weekdaycomboBox");
        // Seven blank entries reserve the positions that retranslateUi fills with the names of the
        // days.
        for (int i = 0; i < 7; ++i)
            weekdaycomboBox->addItem(QString());
        row(page, {weeklytimeEdit, everylabel, weekdaycomboBox});
        page = addPage("monthlypage");
        monthlytimeEdit = make<QTimeEdit>(page, "monthlytimeEdit");
        everylabel_3 = make<QLabel>(page, "everylabel_3");
        monthlydateEdit = make<QDateEdit>(page, "monthlydateEdit");
        // Only the day number is shown; the widget still holds a complete date with month and
        // year. For 9 January the field shows 9, without a leading zero.
        monthlydateEdit->setDisplayFormat(QStringLiteral("d"));
        dayofmonthlabel = make<QLabel>(page, "dayofmonthlabel");
        row(page, {monthlytimeEdit, everylabel_3, monthlydateEdit, dayofmonthlabel});
        page = addPage("startuppage");
        startuplabel = make<QLabel>(page, "startuplabel");
        row(page, {startuplabel});
        schedule->addWidget(horizontalGroupBox_4);
        auto* start = new QHBoxLayout;
        usestartdatecheckBox = make<QCheckBox>(Jobscheduling, "usestartdatecheckBox");
        dateEdit = make<QDateEdit>(Jobscheduling, "dateEdit");
        dateEdit->setCalendarPopup(true);
        start->addWidget(usestartdatecheckBox);
        start->addWidget(dateEdit);
        start->addStretch();
        schedule->addLayout(start);
        verticalGroupBox_3 = make<QGroupBox>(Jobscheduling, "verticalGroupBox_3");
        auto* options = new QVBoxLayout(verticalGroupBox_3);
        usermaycanceljobcheckBox = make<QCheckBox>(verticalGroupBox_3, "usermaycanceljobcheckBox");
        donotnotifyusercheckBox = make<QCheckBox>(verticalGroupBox_3, "donotnotifyusercheckBox");
        reportprogresscheckBox = make<QCheckBox>(verticalGroupBox_3, "reportprogresscheckBox");
        shutdownwhenreadycheckBox = make<QCheckBox>(verticalGroupBox_3, "shutdownwhenreadycheckBox");
        for (QCheckBox* b : {usermaycanceljobcheckBox, donotnotifyusercheckBox, reportprogresscheckBox,
                             shutdownwhenreadycheckBox})
            options->addWidget(b);
        schedule->addWidget(verticalGroupBox_3);
        schedule->addStretch();

        // Scanner.
        ScannerTab = make<QWidget>(nullptr, "ScannerTab");
        auto* scanner = new QVBoxLayout(ScannerTab);
        auto* grid = new QFormLayout;
        // Creates one label and combo box row. The pointers are taken by reference so that the
        // class members themselves are set, and the blank entries give retranslateUi positions to
        // write to.
        auto pair = [&](QLabel*& l, const char* ln, QComboBox*& c, const char* cn, int items) {
            l = make<QLabel>(ScannerTab, ln);
            c = make<QComboBox>(ScannerTab, cn);
            for (int i = 0; i < items; ++i)
                c->addItem(QString());
            grid->addRow(l, c);
        };
        // The last argument must equal the number of texts that retranslateUi passes for the same
        // box. With too few entries the surplus texts are dropped, because setItemText ignores a
        // position that does not exist; with too many, blank choices remain at the end. This box
        // has 3 entries and 3 texts.
        pair(label_5, "label_5", useenginescomboBox, "useenginescomboBox", 3);
        pair(label_6, "label_6", infectedfilecomboBox, "infectedfilecomboBox", 4);
        pair(label, "label", fileactionfailedcomboBox, "fileactionfailedcomboBox", 3);
        pair(label_7, "label_7", infectedarchivescomboBox, "infectedarchivescomboBox", 4);
        pair(label_10, "label_10", archiveactionfailedcomboBox, "archiveactionfailedcomboBox", 3);
        pair(label_8, "label_8", filetypecomboBox, "filetypecomboBox", 2);
        pair(label_9, "label_9", prioritycomboBox, "prioritycomboBox", 3);
        scanner->addLayout(grid);
        verticalGroupBox_7 = make<QGroupBox>(ScannerTab, "verticalGroupBox_7");
        auto* scan = new QVBoxLayout(verticalGroupBox_7);
        heuristiccheckBox = make<QCheckBox>(verticalGroupBox_7, "heuristiccheckBox");
        archivescheckBox = make<QCheckBox>(verticalGroupBox_7, "archivescheckBox");
        emailcheckBox = make<QCheckBox>(verticalGroupBox_7, "emailcheckBox");
        systemcheckBox = make<QCheckBox>(verticalGroupBox_7, "systemcheckBox");
        checkmarewarecheckBox = make<QCheckBox>(verticalGroupBox_7, "checkmarewarecheckBox");
        checkrootkitscheckBox = make<QCheckBox>(verticalGroupBox_7, "checkrootkitscheckBox");
        useallcpuscheckBox = make<QCheckBox>(verticalGroupBox_7, "useallcpuscheckBox");
        for (QCheckBox* b : {heuristiccheckBox, archivescheckBox, emailcheckBox, systemcheckBox, checkmarewarecheckBox,
                             checkrootkitscheckBox, useallcpuscheckBox})
            scan->addWidget(b);
        scanner->addWidget(verticalGroupBox_7);
        scanner->addStretch();

        // Scope.
        ScopeTab = make<QWidget>(nullptr, "ScopeTab");
        auto* scope = new QVBoxLayout(ScopeTab);
        checklocalharddriversradioButton = make<QRadioButton>(ScopeTab, "checklocalharddriversradioButton");
        // One choice is checked from the start. The three buttons share the page as parent and so
        // exclude each other, which means the user can change the choice but not clear it.
        checklocalharddriversradioButton->setChecked(true);
        checkmemoryandautostartradioButton = make<QRadioButton>(ScopeTab, "checkmemoryandautostartradioButton");
        checkuserdefinedradioButton = make<QRadioButton>(ScopeTab, "checkuserdefinedradioButton");
        scrollArea = make<QScrollArea>(ScopeTab, "scrollArea");
        // No content widget is set here. With this flag, a widget put into the area later is
        // resized along with it instead of keeping its own size.
        scrollArea->setWidgetResizable(true);
        scrollArea->setFrameShape(QFrame::NoFrame);
        // The element type is spelled out because the list mixes radio buttons with a scroll area,
        // and the compiler cannot deduce a common type from them.
        for (QWidget* w : std::initializer_list<QWidget*>{checklocalharddriversradioButton,
                                                          checkmemoryandautostartradioButton,
                                                          checkuserdefinedradioButton, scrollArea})
            scope->addWidget(w);

        // The order of these calls fixes the indexes 0, 1 and 2 used by retranslateUi. They have
        // to come before it, since setTabText has no effect on an index without a tab.
        TasktabWidget->addTab(Jobscheduling, QString());
        TasktabWidget->addTab(ScannerTab, QString());
        TasktabWidget->addTab(ScopeTab, QString());
        retranslateUi(dialog);
        // Index 2 is Scope, so the dialog opens on its last tab, while the schedule starts on page
        // 0, hourly. A caller that wants another tab or page must select it after setupUi.
        TasktabWidget->setCurrentIndex(2);
        scheduleStackedWidget->setCurrentIndex(0);
    }

    // Changes texts only and never adds or removes entries, so the user's selections and inputs
    // survive a language change. It uses nearly all the controls and therefore needs a finished
    // setupUi.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(tr("Dialog"));
        TasktabWidget->setTabText(0, tr("Schedule"));
        TasktabWidget->setTabText(1, tr("Scanner"));
        TasktabWidget->setTabText(2, tr("Scope"));
        label_2->setText(tr("Group"));
        label_3->setText(tr("Job Name:"));
        horizontalGroupBox_4->setTitle(tr("Schedule"));
        hourlyradioButton->setText(tr("Hourly"));
        dailyradioButton->setText(tr("Daily"));
        weeklyradioButton->setText(tr("Weekly"));
        monthlyradioButton->setText(tr("Monthly"));
        onsystemstartupradioButton->setText(tr("On system startup"));
        label_4->setText(tr("minute(s) past the hour"));
        everylabel->setText(tr("each"));
        // The position stands for the day: 0 is Monday and 6 is Sunday, one less than
        // QDate::dayOfWeek() returns. The order must stay the same in every language.
        const char* days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
        for (int i = 0; i < 7; ++i)
            weekdaycomboBox->setItemText(i, tr(days[i]));
        everylabel_3->setText(tr("each"));
        dayofmonthlabel->setText(tr("day of month"));
        startuplabel->setText(tr("Start job after system startup"));
        usestartdatecheckBox->setText(tr("Use start date"));
        verticalGroupBox_3->setTitle(tr("Settings"));
        usermaycanceljobcheckBox->setText(tr("Allow the user to halt or cancel the scan job"));
        donotnotifyusercheckBox->setText(tr("Notify the user when a virus has been found"));
        reportprogresscheckBox->setText(tr("Report progress to ManagementServer every 2 minutes"));
        shutdownwhenreadycheckBox->setText(tr("Shut down client after scan job"));
        label_5->setText(tr("Use engines:"));
        // Code that works with the current index of these boxes depends on the order of the texts,
        // not on their wording. Here index 2 is the choice for both engines; inserting a text
        // before it would shift that number.
        items(useenginescomboBox, {"Only engine A (Detection: very good / Performance: very good)",
                                   "Only engine B (Detection: good / Performance: optimal)",
                                   "Both engines - optimized performance (recommended)"});
        label_6->setText(tr("Reaction to infected files:"));
        items(infectedfilecomboBox, {"Log only", "Disinfect", "Remove infected file", "Move file to Quarantine"});
        label->setText(tr("If disinfection fails:"));
        items(fileactionfailedcomboBox, {"Log only", "Remove", "Quarantine"});
        label_7->setText(tr("Reaction to infected archives:"));
        items(infectedarchivescomboBox, {"Log only", "Disinfect", "Remove infected file", "Move file to Quarantine"});
        label_10->setText(tr("If disinfection fails:"));
        items(archiveactionfailedcomboBox, {"Log only", "Remove", "Quarantine"});
        label_8->setText(tr("File types:"));
        items(filetypecomboBox, {"All files", "Only program files and documents"});
        label_9->setText(tr("Scanner priority:"));
        items(prioritycomboBox, {"High (short scan time)", "Medium (medium scan time)", "Low (long scan time)"});
        verticalGroupBox_7->setTitle(tr("Settings"));
        heuristiccheckBox->setText(tr("Heuristics"));
        archivescheckBox->setText(tr("Archives"));
        emailcheckBox->setText(tr("Email archives"));
        systemcheckBox->setText(tr("System areas"));
        checkmarewarecheckBox->setText(tr("Scan for dialers, spyware, adware and riskware"));
        checkrootkitscheckBox->setText(tr("Scan for rootkits"));
        useallcpuscheckBox->setText(tr("Use all available CPUs (short scan time, high CPU load)"));
        checklocalharddriversradioButton->setText(tr("Scan local hard drives"));
        checkmemoryandautostartradioButton->setText(tr("Scan memory and autostart"));
        checkuserdefinedradioButton->setText(tr("Scan the following folders:"));
    }

private:
    // The class is no QObject, so it brings its own tr with a fixed context. The English text is
    // the lookup key: if it is changed here but not in the translation file, Qt finds no match and
    // shows the English text.
    static QString tr(const char* text) { return QCoreApplication::translate("TaskEditDialogClass", text); }
    // Writes the texts to positions 0, 1, 2 and so on of entries that already exist. It does not
    // create any, so the box must have been given enough of them in setupUi.
    static void items(QComboBox* box, std::initializer_list<const char*> texts)
    {
        int i = 0;
        for (const char* text : texts)
            box->setItemText(i++, tr(text));
    }
    // All controls are created through here, so that each one gets its object name along with its
    // parent.
    template <class W>
    static W* make(QWidget* parent, const char* name)
    {
        return FormParts::Named<W>(parent, name);
    }
    // Appends a page to the stack, so the order of the calls decides the page index.
    // scheduleStackedWidget must exist before the first call.
    QWidget* addPage(const char* name)
    {
        QWidget* page = make<QWidget>(scheduleStackedWidget, name);
        scheduleStackedWidget->addWidget(page);
        return page;
    }
    // Sets the page's only layout, so it can be called just once per page. The stretch below the
    // row keeps the controls at the top when the page is taller than they are.
    static void row(QWidget* page, std::initializer_list<QWidget*> widgets)
    {
        auto* layout = new QVBoxLayout(page);
        layout->addLayout(FormParts::Row(widgets));
        layout->addStretch();
    }
};

} // namespace Ui
