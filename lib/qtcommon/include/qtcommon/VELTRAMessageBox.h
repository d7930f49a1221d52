#pragma once
// The product's modal message box, used instead of Qt's: the title as window title, the
// text beside the status picture, one OK button. Shown with exec().
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class VELTRAMessageBox;
}

class VELTRAMessageBox : public QDialog {
    Q_OBJECT

public:
    // The type is kept; every type looks the same (callers pass 1).
    VELTRAMessageBox(int type, const QString& title, const QString& text, QWidget* parent = nullptr);
    ~VELTRAMessageBox() override;

    int type() const { return m_type; }
    // The form's own texts again (which empties the title and the text).
    void retranslateUi();

private slots:
    void slot_ok_pushButton_clicked();

private:
    int m_type;
    QString m_title;
    QString m_text;
    std::unique_ptr<Ui::VELTRAMessageBox> m_ui;
};
