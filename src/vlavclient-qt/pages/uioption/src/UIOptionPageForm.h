/*
 * Builds the controls of the display options page and sets their texts. setupUi creates the
 * widgets below the given one, arranges them in flat group boxes and ends with retranslateUi,
 * which can run again after a language change because it only rewrites texts. Ranges and start
 * values are set here, before the page connects its slots. Qt's parent-child tree owns the
 * widgets; the pointers kept here only give access to them.
 */
#pragma once
// The display options page's form: its controls with their object names; texts
// translated in the context "UIOptionPageClass".
#include "vlavclientqt/FormParts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Ui {

// The pointers are null until setupUi has run, so retranslateUi must not be called before it.
class UIOptionPageClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label_5 = nullptr;
    QGroupBox* formGroupBox = nullptr;
    QLabel* label = nullptr;
    QComboBox* tabclosecomboBox = nullptr;
    QLabel* label_3 = nullptr;
    QComboBox* tabdisplaycomboBox = nullptr;
    QLabel* label_8 = nullptr;
    QSpinBox* spinBox = nullptr;
    QLabel* label_9 = nullptr;
    QFontComboBox* fontComboBox = nullptr;
    QLabel* label_6 = nullptr;
    QGroupBox* gridGroupBox = nullptr;
    QLabel* label_7 = nullptr;
    QSpinBox* notifytimeoutspinBox = nullptr;
    QGroupBox* gridGroupBox1 = nullptr;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("UIOptionPageClass"));
        verticalLayout = new QVBoxLayout(form);
        label_5 = bold(FormParts::Named<QLabel>(form, "label_5"));
        verticalLayout->addWidget(label_5);
        formGroupBox = flat(FormParts::Named<QGroupBox>(form, "formGroupBox"));
        auto* grid = new QGridLayout(formGroupBox);
        label = FormParts::Named<QLabel>(formGroupBox, "label");
        tabclosecomboBox = FormParts::Named<QComboBox>(formGroupBox, "tabclosecomboBox");
        // The two empty items create the indexes 0 and 1. retranslateUi fills them with
        // setItemText, which does nothing for an index that does not exist.
        tabclosecomboBox->addItems({QString(), QString()});
        label_3 = FormParts::Named<QLabel>(formGroupBox, "label_3");
        tabdisplaycomboBox = FormParts::Named<QComboBox>(formGroupBox, "tabdisplaycomboBox");
        tabdisplaycomboBox->addItems({QString(), QString()});
        label_8 = FormParts::Named<QLabel>(formGroupBox, "label_8");
        spinBox = FormParts::Named<QSpinBox>(formGroupBox, "spinBox");
        spinBox->setButtonSymbols(QAbstractSpinBox::PlusMinus);
        // The new range lifts the box's initial 0 to 12; setValue below then moves it to 14.
        spinBox->setRange(12, 20);
        spinBox->setSingleStep(1);
        // The same number as UIOptionPage::DefaultFontSize, which is not read here, so the two
        // have to be changed together.
        spinBox->setValue(14);
        label_9 = FormParts::Named<QLabel>(formGroupBox, "label_9");
        fontComboBox = FormParts::Named<QFontComboBox>(formGroupBox, "fontComboBox");
        grid->addWidget(label, 0, 0);
        grid->addWidget(tabclosecomboBox, 0, 1);
        grid->addWidget(label_3, 1, 0);
        grid->addWidget(tabdisplaycomboBox, 1, 1);
        grid->addWidget(label_8, 2, 0);
        grid->addWidget(spinBox, 2, 1);
        grid->addWidget(label_9, 3, 0);
        grid->addWidget(fontComboBox, 3, 1);
        verticalLayout->addWidget(formGroupBox);

        label_6 = bold(FormParts::Named<QLabel>(form, "label_6"));
        verticalLayout->addWidget(label_6);
        gridGroupBox = flat(FormParts::Named<QGroupBox>(form, "gridGroupBox"));
        auto* popup = new QGridLayout(gridGroupBox);
        label_7 = FormParts::Named<QLabel>(gridGroupBox, "label_7");
        notifytimeoutspinBox = FormParts::Named<QSpinBox>(gridGroupBox, "notifytimeoutspinBox");
        notifytimeoutspinBox->setButtonSymbols(QAbstractSpinBox::PlusMinus);
        // Zero is a permitted value and reaches the page's signal as 0 milliseconds.
        notifytimeoutspinBox->setRange(0, 60);
        // Has to match UIOptionPage::DefaultPopupSeconds, which this form does not read either.
        notifytimeoutspinBox->setValue(10);
        popup->addWidget(label_7, 0, 0);
        popup->addWidget(notifytimeoutspinBox, 0, 1);
        verticalLayout->addWidget(gridGroupBox);
        gridGroupBox1 = flat(FormParts::Named<QGroupBox>(form, "gridGroupBox1"));
        verticalLayout->addWidget(gridGroupBox1);
        // The expanding spacer takes the spare height, so the groups stay at the top when the page
        // grows.
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        // Comes last because it uses the labels and combo box items created above.
        retranslateUi(form);
    }

    void retranslateUi(QWidget* form)
    {
        form->setWindowTitle(QCoreApplication::translate("UIOptionPageClass", "Form"));
        label_5->setText(QCoreApplication::translate("UIOptionPageClass", "UI configuration"));
        label->setText(QCoreApplication::translate("UIOptionPageClass", "Tab close style"));
        // Replacing the text in place keeps the chosen index across a language change. The order
        // of the items is fixed: the page's slots take index 1 as "on".
        tabclosecomboBox->setItemText(0, QCoreApplication::translate("UIOptionPageClass", "Manually"));
        tabclosecomboBox->setItemText(1, QCoreApplication::translate("UIOptionPageClass", "Automatically"));
        label_3->setText(QCoreApplication::translate("UIOptionPageClass", "Tab display group information"));
        tabdisplaycomboBox->setItemText(0, QCoreApplication::translate("UIOptionPageClass", "Off"));
        tabdisplaycomboBox->setItemText(1, QCoreApplication::translate("UIOptionPageClass", "On"));
        label_8->setText(QCoreApplication::translate("UIOptionPageClass", "Font size"));
        label_9->setText(QCoreApplication::translate("UIOptionPageClass", "Font"));
        label_6->setText(QCoreApplication::translate("UIOptionPageClass", "Notification configuration"));
        label_7->setText(QCoreApplication::translate("UIOptionPageClass", "Popup Time in seconds"));
    }

private:
    // Works on a copy of the label's font, which takes effect only through setFont. Returning the
    // label lets the call wrap the creation of the widget.
    static QLabel* bold(QLabel* label)
    {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        return label;
    }
    static QGroupBox* flat(QGroupBox* box)
    {
        box->setFlat(true);
        return box;
    }
};

} // namespace Ui
