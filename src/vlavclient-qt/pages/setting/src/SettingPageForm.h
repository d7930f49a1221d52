/*
 * Builds the controls of the settings page and gives them their texts. setupUi() creates a
 * language section and a password section below each other in one vertical layout and ends by
 * calling retranslateUi(), which can be called again after each change of language. The page
 * reaches the controls through the public pointers, so setupUi() has to run before anything else
 * uses them.
 */
#pragma once
// The settings page's form: its controls with their object names; texts translated in
// the context "SettingPageClass".
#include "vlavclientqt/FormParts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Ui {

class SettingPageClass {
public:
    // The pointers are null until setupUi() runs. The controls belong to the form through Qt's
    // parent ownership, so this class deletes nothing.
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label_4 = nullptr;
    QWidget* formGroupBox = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* languageCombo = nullptr;
    QLabel* label_12 = nullptr;
    QWidget* gridGroupBox = nullptr;
    QLabel* label_13 = nullptr;
    QLabel* label_14 = nullptr;
    QLabel* label = nullptr;
    QLineEdit* passwordlineEdit = nullptr;
    QLineEdit* password2lineEdit = nullptr;
    QPushButton* deletepasswordpushButton = nullptr;
    QPushButton* setpasswordpushButton = nullptr;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("SettingPageClass"));
        verticalLayout = new QVBoxLayout(form);
        const QString heading = QStringLiteral("font-weight: bold; font-size: 14px;");
        label_4 = FormParts::Named<QLabel>(form, "label_4");
        label_4->setStyleSheet(heading);
        verticalLayout->addWidget(label_4);
        formGroupBox = FormParts::Named<QWidget>(form, "formGroupBox");
        auto* languageRow = new QGridLayout(formGroupBox);
        label_2 = FormParts::Named<QLabel>(formGroupBox, "label_2");
        languageCombo = FormParts::Named<QComboBox>(formGroupBox, "languageCombo");
        // Clicking or tabbing does not give the list the keyboard focus.
        languageCombo->setFocusPolicy(Qt::NoFocus);
        languageRow->addWidget(label_2, 0, 0);
        languageRow->addWidget(languageCombo, 0, 1);
        verticalLayout->addWidget(formGroupBox);

        // The heading is a child of the form, not of gridGroupBox, so hiding the password section
        // takes two steps: this label and the box.
        label_12 = FormParts::Named<QLabel>(form, "label_12");
        label_12->setStyleSheet(heading);
        verticalLayout->addWidget(label_12);
        gridGroupBox = FormParts::Named<QWidget>(form, "gridGroupBox");
        auto* grid = new QGridLayout(gridGroupBox);
        label_13 = FormParts::Named<QLabel>(gridGroupBox, "label_13");
        label_14 = FormParts::Named<QLabel>(gridGroupBox, "label_14");
        label = FormParts::Named<QLabel>(gridGroupBox, "label");
        passwordlineEdit = FormParts::Named<QLineEdit>(gridGroupBox, "passwordlineEdit");
        passwordlineEdit->setEchoMode(QLineEdit::Password);
        password2lineEdit = FormParts::Named<QLineEdit>(gridGroupBox, "password2lineEdit");
        password2lineEdit->setEchoMode(QLineEdit::Password);
        deletepasswordpushButton = FormParts::Named<QPushButton>(gridGroupBox, "deletepasswordpushButton");
        // The fields start empty, so the button starts disabled; typing in either field enables
        // it.
        deletepasswordpushButton->setEnabled(false);
        setpasswordpushButton = FormParts::Named<QPushButton>(gridGroupBox, "setpasswordpushButton");
        grid->addWidget(label_13, 0, 0);
        grid->addWidget(passwordlineEdit, 0, 1);
        grid->addWidget(label_14, 1, 0);
        grid->addWidget(password2lineEdit, 1, 1);
        grid->addWidget(label, 2, 0);
        grid->addWidget(deletepasswordpushButton, 2, 1);
        grid->addWidget(setpasswordpushButton, 3, 1);
        verticalLayout->addWidget(gridGroupBox);
        // The expanding spacer takes the height left over and keeps both sections at the top.
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        // Comes last, because retranslateUi() uses controls from both sections without checking
        // for null.
        retranslateUi(form);
    }

    // Where no installed catalogue has a text, translate() returns the English source, so the page
    // is readable without any translator. The entries of languageCombo are left alone, since each
    // is named in its own language, and label gets no text.
    void retranslateUi(QWidget* form)
    {
        form->setWindowTitle(QCoreApplication::translate("SettingPageClass", "Form"));
        label_4->setText(QCoreApplication::translate("SettingPageClass", "Language selection"));
        label_2->setText(QCoreApplication::translate("SettingPageClass", "Language"));
        label_12->setText(QCoreApplication::translate("SettingPageClass", "Action Password"));
        label_13->setText(QCoreApplication::translate("SettingPageClass", "Password:"));
        label_14->setText(QCoreApplication::translate("SettingPageClass", "Password confirmation:"));
        deletepasswordpushButton->setText(QCoreApplication::translate("SettingPageClass", "Delete password"));
        setpasswordpushButton->setText(QCoreApplication::translate("SettingPageClass", "Set password"));
    }

};

} // namespace Ui
