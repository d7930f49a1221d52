/*
 * Builds the task page's widgets in setupUi and puts their visible texts on in retranslateUi,
 * which setupUi calls last. The public pointers stay unset until setupUi has run, so retranslateUi
 * may be called alone only after that, for instance when the language changes. The table and the
 * buttons are created with the page as parent, so Qt deletes them with it.
 */
#pragma once
// The task page's form: the job table and the four buttons under it, built in code;
// texts are translated in the context "TaskPageClass".
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include "vlavclientqt/FormParts.h"

namespace Ui {

class TaskPageClass {
public:
    QTreeView* taskTreeView;
    QPushButton* startstoptaskButton;
    QPushButton* addtaskButton;
    QPushButton* deletetaskButton;
    QPushButton* modifytaskButton;

    // Call once per page: it installs the page's layout, and a widget takes only one.
    void setupUi(QWidget* page)
    {
        auto* layout = new QVBoxLayout(page);
        taskTreeView = new QTreeView(page);
        taskTreeView->setObjectName(QStringLiteral("taskTreeView"));
        taskTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
        // With SelectRows this keeps the selection to one whole row, never several.
        taskTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
        taskTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        layout->addWidget(taskTreeView);
        auto* buttons = new QHBoxLayout;
        // The stretch comes first and takes the spare width, pushing the buttons to the right
        // edge.
        buttons->addStretch();
        startstoptaskButton = FormParts::Named<QPushButton>(page, "startstoptaskButton");
        addtaskButton = FormParts::Named<QPushButton>(page, "addtaskButton");
        deletetaskButton = FormParts::Named<QPushButton>(page, "deletetaskButton");
        modifytaskButton = FormParts::Named<QPushButton>(page, "modifytaskButton");
        for (QPushButton* b : {startstoptaskButton, addtaskButton, deletetaskButton, modifytaskButton})
            buttons->addWidget(b);
        layout->addLayout(buttons);
        retranslateUi(page);
    }

    void retranslateUi(QWidget* page)
    {
        page->setWindowTitle(tr("Dialog"));
        startstoptaskButton->setText(tr("Start task"));
        addtaskButton->setText(tr("Add task"));
        deletetaskButton->setText(tr("Remove task"));
        modifytaskButton->setText(tr("Modify task"));
    }

private:
    static QString tr(const char* text) { return QCoreApplication::translate("TaskPageClass", text); }
};

} // namespace Ui
