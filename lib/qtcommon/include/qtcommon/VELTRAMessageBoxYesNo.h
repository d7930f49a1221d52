#pragma once
// The product's modal yes/no question: the title as window title, the text beside the
// status picture, "Yes" (accepts) and "No" (rejects). A countdown question answers
// itself with Yes: its Yes button counts the seconds down ("Yes (60)" ... "Yes (1)"), and
// the tick after the last accepts it.
#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>

namespace Ui {
class VELTRAMessageBoxYesNo;
}

class VELTRAMessageBoxYesNo : public QDialog {
    Q_OBJECT

public:
    enum DialogType : int {
        DialogTypeCountdown = 1,
        DialogTypeStandard = 2, // and any other value: no countdown
    };

    static constexpr int CountdownSeconds = 60;
    static constexpr int CountdownTickMs = 1000;

    // `seconds` and `tickMs` shorten the countdown for tests.
    VELTRAMessageBoxYesNo(DialogType type, QString title, QString text, QWidget* parent = nullptr,
                          int seconds = CountdownSeconds, int tickMs = CountdownTickMs);
    ~VELTRAMessageBoxYesNo() override;

    DialogType type() const { return m_type; }
    void retranslateUi();

private slots:
    void slot_yes_pushButton_clicked();
    void slot_no_pushButton_clicked();
    void slot_time_to_display();

private:
    DialogType m_type;
    QString m_title;
    QString m_text;
    std::unique_ptr<Ui::VELTRAMessageBoxYesNo> m_ui;
    QTimer m_timer;
    int m_secondsLeft;
    QString m_yesText;
};
