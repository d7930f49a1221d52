/*
 * Builds the page's widgets in code: a table above a row of buttons with the entry count among
 * them. setupUi() has to run first, as the members are null until then; it ends with
 * retranslateUi(), which may be repeated to set the texts again. Columns and header labels are
 * left to the page.
 */
#pragma once
// The quarantine page's form: its controls with their object names; texts translated in
// the context "QuarantinePageClass".
#include "vlavclientqt/FormParts.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Ui {

class QuarantinePageClass {
public:
    // These pointers own nothing: the layouts hand the widgets to the form, and Qt deletes them
    // with it.
    QVBoxLayout* verticalLayout = nullptr;
    QTableWidget* quarantineTableWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* disinfectpushButton = nullptr;
    QPushButton* restorepushButton = nullptr;
    QPushButton* quarantinepushButton = nullptr;
    QPushButton* deletepushButton = nullptr;
    QLabel* totalCountlabel = nullptr;
    QPushButton* refreshpushButton = nullptr;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("QuarantinePageClass"));
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // The tests look controls up by these object names, so a rename here must be made there
        // too.
        quarantineTableWidget = FormParts::Named<QTableWidget>(form, "quarantineTableWidget");
        QFont font = quarantineTableWidget->font();
        font.setPointSize(14);
        quarantineTableWidget->setFont(font);
        quarantineTableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A click on any cell takes the whole row. The page depends on it, because selectedRows()
        // reports only rows selected in full.
        quarantineTableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Jobs take their paths from the cells, so the user must not be able to edit them.
        quarantineTableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
        quarantineTableWidget->verticalHeader()->setVisible(false);
        verticalLayout->addWidget(quarantineTableWidget);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        disinfectpushButton = FormParts::Named<QPushButton>(form, "disinfectpushButton");
        restorepushButton = FormParts::Named<QPushButton>(form, "restorepushButton");
        quarantinepushButton = FormParts::Named<QPushButton>(form, "quarantinepushButton");
        deletepushButton = FormParts::Named<QPushButton>(form, "deletepushButton");
        totalCountlabel = FormParts::Named<QLabel>(form, "totalCountlabel");
        refreshpushButton = FormParts::Named<QPushButton>(form, "refreshpushButton");
        horizontalLayout->addWidget(disinfectpushButton);
        horizontalLayout->addWidget(restorepushButton);
        horizontalLayout->addWidget(quarantinepushButton);
        horizontalLayout->addWidget(deletepushButton);
        // This spacer and its twin after the label share the free width, which keeps the count
        // midway between the action buttons and refresh.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout->addWidget(totalCountlabel);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout->addWidget(refreshpushButton);
        verticalLayout->addLayout(horizontalLayout);
        // Set here and not in retranslateUi(), so that translating again keeps the number on show.
        totalCountlabel->setText(QStringLiteral("0"));
        retranslateUi(form);
    }

    // The English literals are the lookup keys of the translations; a changed one shows
    // untranslated until the catalogue follows.
    void retranslateUi(QWidget* form)
    {
        form->setWindowTitle(QCoreApplication::translate("QuarantinePageClass", "Form"));
        disinfectpushButton->setText(QCoreApplication::translate("QuarantinePageClass", "Disinfect and restore"));
        restorepushButton->setText(QCoreApplication::translate("QuarantinePageClass", "Restore"));
        quarantinepushButton->setText(QCoreApplication::translate("QuarantinePageClass", "Quarantine"));
        deletepushButton->setText(QCoreApplication::translate("QuarantinePageClass", "Remove"));
        refreshpushButton->setText(QCoreApplication::translate("QuarantinePageClass", "Refresh"));
    }

};

} // namespace Ui
