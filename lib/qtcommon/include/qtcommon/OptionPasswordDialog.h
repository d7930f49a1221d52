#pragma once
// Asks for the options password before a protected setting may be changed. exec()
// returns accepted only for the right password; a wrong one closes the dialog rejected
// (the caller decides what follows), as does Cancel.
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class OptionPasswordDialog;
}

class OptionPasswordDialog : public QDialog {
    Q_OBJECT

public:
    // `storedPassword` exactly as the client configuration holds it.
    OptionPasswordDialog(const QString& storedPassword, QWidget* parent = nullptr);
    ~OptionPasswordDialog() override;

    void retranslateUi();

protected:
    // Gives the keyboard back as soon as the question is answered.
    void done(int result) override;

private slots:
    void slot_OKpushButton_clicked();
    void slot_CancelpushButton_clicked();

private:
    QString m_storedPassword;
    std::unique_ptr<Ui::OptionPasswordDialog> m_ui;
};
