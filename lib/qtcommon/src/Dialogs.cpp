// The product's dialogs and the read-only delegate.
#include "qtcommon/OptionPasswordDialog.h"
#include "qtcommon/OptionsPassword.h"
#include "qtcommon/ReadonlyDelegate.h"
#include "qtcommon/VELTRAMessageBox.h"
#include "qtcommon/VELTRAMessageBoxYesNo.h"

#include "ui_OptionPasswordDialog.h"
#include "ui_VELTRAMessageBox.h"
#include "ui_VELTRAMessageBoxYesNo.h"

#include <QDebug>

// Shows the product's message, yes/no and password dialogs, and supplies a delegate that never
// writes an edit back to its model. Each dialog sets up its form in the constructor and wires its
// buttons to slots that end in accept() or reject(), so the QDialog result code carries the
// answer. The yes/no dialog can also answer itself from a timer, and the password dialog holds the
// keyboard from construction until done().
VELTRAMessageBox::VELTRAMessageBox(int type, const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent)
    , m_type(type)
    , m_title(title)
    , m_text(text)
    , m_ui(std::make_unique<Ui::VELTRAMessageBox>())
{
    m_ui->setupUi(this);
    setWindowTitle(m_title);
    m_ui->textlabel->setText(m_text);
    connect(m_ui->OKpushButton, &QPushButton::clicked, this, &VELTRAMessageBox::slot_ok_pushButton_clicked);
}

VELTRAMessageBox::~VELTRAMessageBox() = default;

void VELTRAMessageBox::retranslateUi() { m_ui->retranslateUi(this); }

void VELTRAMessageBox::slot_ok_pushButton_clicked() { accept(); }

VELTRAMessageBoxYesNo::VELTRAMessageBoxYesNo(DialogType type, QString title, QString text, QWidget* parent,
                                             int seconds, int tickMs)
    : QDialog(parent)
    , m_type(type)
    , m_title(std::move(title))
    , m_text(std::move(text))
    , m_ui(std::make_unique<Ui::VELTRAMessageBoxYesNo>())
    , m_secondsLeft(seconds)
{
    m_ui->setupUi(this);
    setWindowTitle(m_title);
    m_ui->textlabel->setText(m_text);
    connect(m_ui->YespushButton, &QPushButton::clicked, this, &VELTRAMessageBoxYesNo::slot_yes_pushButton_clicked);
    connect(m_ui->NopushButton, &QPushButton::clicked, this, &VELTRAMessageBoxYesNo::slot_no_pushButton_clicked);
    connect(&m_timer, &QTimer::timeout, this, &VELTRAMessageBoxYesNo::slot_time_to_display);
    // Other types never start the timer, so they wait for a click.
    if (m_type == DialogTypeCountdown)
        m_timer.start(tickMs);
    // Keeps the bare label, because slot_time_to_display() builds the countdown text from it on
    // each tick instead of adding to the last one.
    m_yesText = m_ui->YespushButton->text();
}

VELTRAMessageBoxYesNo::~VELTRAMessageBoxYesNo() = default;

void VELTRAMessageBoxYesNo::retranslateUi() { m_ui->retranslateUi(this); }

void VELTRAMessageBoxYesNo::slot_yes_pushButton_clicked() { accept(); }

void VELTRAMessageBoxYesNo::slot_no_pushButton_clicked() { reject(); }

// With seconds = 2 the ticks show "(2)", then "(1)", and the third tick accepts. The first number
// appears one tick after the start, and a count of zero or less accepts on the first tick.
void VELTRAMessageBoxYesNo::slot_time_to_display()
{
    if (m_secondsLeft <= 0) {
        m_timer.stop();
        accept();
        return;
    }
    m_ui->YespushButton->setText(m_yesText + " (" + QString::number(m_secondsLeft) + ")");
    --m_secondsLeft;
}

OptionPasswordDialog::OptionPasswordDialog(const QString& storedPassword, QWidget* parent)
    : QDialog(parent)
    , m_storedPassword(storedPassword)
    , m_ui(std::make_unique<Ui::OptionPasswordDialog>())
{
    m_ui->setupUi(this);
    // Key presses reach the field even when another widget has the focus, until done() releases
    // the grab.
    m_ui->lineEdit->grabKeyboard();
    connect(m_ui->OKpushButton, &QPushButton::clicked, this, &OptionPasswordDialog::slot_OKpushButton_clicked);
    connect(m_ui->CancelpushButton, &QPushButton::clicked, this,
            &OptionPasswordDialog::slot_CancelpushButton_clicked);
    connect(m_ui->lineEdit, &QLineEdit::returnPressed, this, &OptionPasswordDialog::slot_OKpushButton_clicked);
}

OptionPasswordDialog::~OptionPasswordDialog() = default;

void OptionPasswordDialog::retranslateUi() { m_ui->retranslateUi(this); }

// accept() and reject() both end here, so one release covers OK, Cancel and Escape.
void OptionPasswordDialog::done(int result)
{
    m_ui->lineEdit->releaseKeyboard();
    QDialog::done(result);
}

// A mismatch closes the dialog with the same result as Cancel; there is no second try within one
// showing.
void OptionPasswordDialog::slot_OKpushButton_clicked()
{
    if (OptionsPassword::Matches(m_storedPassword.toStdString(), m_ui->lineEdit->text())) {
        qWarning() << "OptionPasswordDialog::slot_buttonBox_accepted() accepted";
        accept();
    } else {
        qWarning() << "OptionPasswordDialog::slot_buttonBox_accepted() rejected";
        reject();
    }
}

void OptionPasswordDialog::slot_CancelpushButton_clicked() { reject(); }

ReadonlyDelegate::ReadonlyDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

// The empty body drops the editor's value, so the model keeps its data even if an editor was
// opened.
void ReadonlyDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}
