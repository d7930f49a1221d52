#pragma once
// The history page's form: its controls with their object names, laid out the way the
// form describes them; texts translated in the context "HistoryPageClass".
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

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("HistoryPageClass"));
        gridLayout = new QGridLayout(form);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        ReportIndextableView = named<QTableView>(form, "ReportIndextableView");
        ReportIndextableView->setSelectionBehavior(QAbstractItemView::SelectRows);
        ReportIndextableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        gridLayout->addWidget(ReportIndextableView, 0, 0, 1, 2);
        JobNamelabel = named<QLabel>(form, "JobNamelabel");
        gridLayout->addWidget(JobNamelabel, 1, 0, 1, 2);
        VirustableWidget = named<QTableWidget>(form, "VirustableWidget");
        VirustableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
        VirustableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
        VirustableWidget->verticalHeader()->setVisible(false);
        gridLayout->addWidget(VirustableWidget, 2, 0, 1, 2);

        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        deletelogfilepushButton = named<QPushButton>(form, "deletelogfilepushButton");
        actionsapplypushButton = named<QPushButton>(form, "actionsapplypushButton");
        horizontalLayout_3->addWidget(deletelogfilepushButton);
        horizontalLayout_3->addWidget(actionsapplypushButton);
        horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        gridLayout->addLayout(horizontalLayout_3, 3, 0);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        paginationBackpushButton = named<QPushButton>(form, "paginationBackpushButton");
        paginationBackpushButton->setMaximumWidth(40);
        QFont small = paginationBackpushButton->font();
        small.setPointSize(10);
        paginationBackpushButton->setFont(small);
        CurrentPagelabel = named<QLabel>(form, "CurrentPagelabel");
        Separatelabel = named<QLabel>(form, "Separatelabel");
        TotalPagelabel = named<QLabel>(form, "TotalPagelabel");
        paginationNextpushButton = named<QPushButton>(form, "paginationNextpushButton");
        paginationNextpushButton->setMaximumWidth(40);
        refreshPushButton = named<QPushButton>(form, "refreshPushButton");
        BackpushButton = named<QPushButton>(form, "BackpushButton");
        for (QWidget* w : std::initializer_list<QWidget*>{paginationBackpushButton, CurrentPagelabel, Separatelabel,
                                                          TotalPagelabel, paginationNextpushButton, refreshPushButton,
                                                          BackpushButton})
            horizontalLayout_2->addWidget(w);
        gridLayout->addLayout(horizontalLayout_2, 3, 1);
        retranslateUi(form);
    }

    void retranslateUi(QWidget* form)
    {
        form->setWindowTitle(QCoreApplication::translate("HistoryPageClass", "Form"));
        JobNamelabel->setText(QCoreApplication::translate("HistoryPageClass", "Job Name"));
        deletelogfilepushButton->setText(QCoreApplication::translate("HistoryPageClass", "Delete log file"));
        actionsapplypushButton->setText(QCoreApplication::translate("HistoryPageClass", "Actions apply"));
        paginationBackpushButton->setText(QStringLiteral("<"));
        Separatelabel->setText(QStringLiteral("/"));
        paginationNextpushButton->setText(QStringLiteral(">"));
        refreshPushButton->setText(QCoreApplication::translate("HistoryPageClass", "Refresh"));
    }

private:
    template <typename T>
    static T* named(QWidget* parent, const char* name)
    {
        T* widget = new T(parent);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    }
};

} // namespace Ui
