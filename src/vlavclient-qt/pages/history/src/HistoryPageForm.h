/*
 * Builds the controls of one page and arranges them in a grid of two columns. setupUi creates the
 * widgets and layouts, stores their pointers in the public members and ends by calling
 * retranslateUi, which puts the visible texts on the finished controls. The members are null until
 * setupUi has run, so retranslateUi must not be called before it. The three upper rows span both
 * columns, and the last row holds a button bar in each.
 */
#pragma once
// The history page's form: its controls with their object names, laid out the way the
// form describes them; texts translated in the context "HistoryPageClass".
#include "vlavclientqt/FormParts.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QTableWidget>

namespace Ui {

class HistoryPageClass {
public:
    // These pointers do not own anything: the form owns the grid layout, and what is added to that
    // layout becomes part of the form. They dangle once the form is destroyed.
    QGridLayout* gridLayout = nullptr;
    QTableView* ReportIndextableView = nullptr;
    QLabel* JobNamelabel = nullptr;
    QTableWidget* VirustableWidget = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QPushButton* deletelogfilepushButton = nullptr;
    QPushButton* actionsapplypushButton = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* paginationBackpushButton = nullptr;
    QLabel* CurrentPagelabel = nullptr;
    QLabel* Separatelabel = nullptr;
    QLabel* TotalPagelabel = nullptr;
    QPushButton* paginationNextpushButton = nullptr;
    QPushButton* refreshPushButton = nullptr;
    QPushButton* BackpushButton = nullptr;

    // Meant to run once for a form, because a widget takes a single top-level layout. The object
    // names set here are what findChild looks up, so renaming one breaks such lookups without a
    // compile error.
    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("HistoryPageClass"));
        gridLayout = new QGridLayout(form);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        ReportIndextableView = FormParts::Named<QTableView>(form, "ReportIndextableView");
        ReportIndextableView->setSelectionBehavior(QAbstractItemView::SelectRows);
        ReportIndextableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        gridLayout->addWidget(ReportIndextableView, 0, 0, 1, 2);
        JobNamelabel = FormParts::Named<QLabel>(form, "JobNamelabel");
        gridLayout->addWidget(JobNamelabel, 1, 0, 1, 2);
        VirustableWidget = FormParts::Named<QTableWidget>(form, "VirustableWidget");
        // Several rows can be selected with Ctrl and Shift; copying a reaction to the selected
        // rows depends on that.
        VirustableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
        VirustableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
        VirustableWidget->verticalHeader()->setVisible(false);
        gridLayout->addWidget(VirustableWidget, 2, 0, 1, 2);

        // Created without a parent; addLayout below hands it to the grid, which then owns it.
        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        deletelogfilepushButton = FormParts::Named<QPushButton>(form, "deletelogfilepushButton");
        actionsapplypushButton = FormParts::Named<QPushButton>(form, "actionsapplypushButton");
        horizontalLayout_3->addWidget(deletelogfilepushButton);
        horizontalLayout_3->addWidget(actionsapplypushButton);
        // The expanding spacer takes the spare width and so keeps both buttons at the left edge.
        // The layout owns it.
        horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        gridLayout->addLayout(horizontalLayout_3, 3, 0);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        paginationBackpushButton = FormParts::Named<QPushButton>(form, "paginationBackpushButton");
        paginationBackpushButton->setMaximumWidth(40);
        // A copy of the button's own font, so only the size changes; it has no effect until it is
        // set back.
        QFont small = paginationBackpushButton->font();
        small.setPointSize(10);
        paginationBackpushButton->setFont(small);
        CurrentPagelabel = FormParts::Named<QLabel>(form, "CurrentPagelabel");
        Separatelabel = FormParts::Named<QLabel>(form, "Separatelabel");
        TotalPagelabel = FormParts::Named<QLabel>(form, "TotalPagelabel");
        paginationNextpushButton = FormParts::Named<QPushButton>(form, "paginationNextpushButton");
        paginationNextpushButton->setMaximumWidth(40);
        refreshPushButton = FormParts::Named<QPushButton>(form, "refreshPushButton");
        BackpushButton = FormParts::Named<QPushButton>(form, "BackpushButton");
        // The order in the list is the order on screen from left to right. The element type is
        // spelled out because buttons and labels have no common type the compiler could deduce.
        for (QWidget* w : std::initializer_list<QWidget*>{paginationBackpushButton, CurrentPagelabel, Separatelabel,
                                                          TotalPagelabel, paginationNextpushButton, refreshPushButton,
                                                          BackpushButton})
            horizontalLayout_2->addWidget(w);
        gridLayout->addLayout(horizontalLayout_2, 3, 1);
        // Has to come last, since it dereferences the controls created above.
        retranslateUi(form);
    }

    // Sets texts and nothing else, so it can run again after a change of language without touching
    // the layout or the selection.
    void retranslateUi(QWidget* form)
    {
        form->setWindowTitle(QCoreApplication::translate("HistoryPageClass", "Form"));
        JobNamelabel->setText(QCoreApplication::translate("HistoryPageClass", "Job Name"));
        deletelogfilepushButton->setText(QCoreApplication::translate("HistoryPageClass", "Delete log file"));
        actionsapplypushButton->setText(QCoreApplication::translate("HistoryPageClass", "Actions apply"));
        paginationBackpushButton->setText(QStringLiteral("<"));
        Separatelabel->setText(QStringLiteral("/"));
        paginationNextpushButton->setText(QStringLiteral(">"));
        // BackpushButton and the labels of the current and the total page get no text here: theirs
        // depends on what the page is showing.
        refreshPushButton->setText(QCoreApplication::translate("HistoryPageClass", "Refresh"));
    }

};

} // namespace Ui
