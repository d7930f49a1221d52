#pragma once
// The quarantine page's form: its controls with their object names; texts translated in
// the context "QuarantinePageClass".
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
        quarantineTableWidget = named<QTableWidget>(form, "quarantineTableWidget");
        QFont font = quarantineTableWidget->font();
        font.setPointSize(14);
        quarantineTableWidget->setFont(font);
        quarantineTableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
        quarantineTableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
        quarantineTableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
        quarantineTableWidget->verticalHeader()->setVisible(false);
        verticalLayout->addWidget(quarantineTableWidget);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        disinfectpushButton = named<QPushButton>(form, "disinfectpushButton");
        restorepushButton = named<QPushButton>(form, "restorepushButton");
        quarantinepushButton = named<QPushButton>(form, "quarantinepushButton");
        deletepushButton = named<QPushButton>(form, "deletepushButton");
        totalCountlabel = named<QLabel>(form, "totalCountlabel");
        refreshpushButton = named<QPushButton>(form, "refreshpushButton");
        horizontalLayout->addWidget(disinfectpushButton);
        horizontalLayout->addWidget(restorepushButton);
        horizontalLayout->addWidget(quarantinepushButton);
        horizontalLayout->addWidget(deletepushButton);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout->addWidget(totalCountlabel);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout->addWidget(refreshpushButton);
        verticalLayout->addLayout(horizontalLayout);
        totalCountlabel->setText(QStringLiteral("0"));
        retranslateUi(form);
    }

    void retranslateUi(QWidget* form)
    {
        form->setWindowTitle(QCoreApplication::translate("QuarantinePageClass", "Form"));
        disinfectpushButton->setText(QCoreApplication::translate("QuarantinePageClass", "Disinfect and restore"));
        restorepushButton->setText(QCoreApplication::translate("QuarantinePageClass", "Restore"));
        quarantinepushButton->setText(QCoreApplication::translate("QuarantinePageClass", "Quarantine"));
        deletepushButton->setText(QCoreApplication::translate("QuarantinePageClass", "Remove"));
        refreshpushButton->setText(QCoreApplication::translate("QuarantinePageClass", "Refresh"));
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
