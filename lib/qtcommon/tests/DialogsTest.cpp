// The product's dialogs driven as a user does, on the offscreen platform.
#include "qtcommon/OptionPasswordDialog.h"
#include "qtcommon/OptionsPassword.h"
#include "qtcommon/QtCommonResources.h"
#include "qtcommon/QtLogHandler.h"
#include "qtcommon/ReadonlyDelegate.h"
#include "qtcommon/VELTRAMessageBox.h"
#include "qtcommon/VELTRAMessageBoxYesNo.h"

#include "testing/LogCapture.h"
#include "vlavclientintf/PasswordForms.h"
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <functional>

using VELTRA::PasswordForms;
using VELTRA::UglyCryptor;

namespace {

// Finds a widget by its object name at any depth, so the names used in these tests must match
// those in the forms. A missing one is recorded as a failure with its name; ASSERT_NE cannot be
// used here because it needs a function that returns void.
template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* widget = parent.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

struct PasswordCase {
    std::string stored; // as the client configuration holds it
    QString entered;
    bool matches;
};

// Case, a trailing blank and an empty entry all count as differences. An empty stored value means
// that no password is set, and then only an empty entry matches. A damaged hash must not be
// mistaken for that state, so even an empty entry fails against it.
TEST(OptionsPassword, OnlyTheExactPasswordMatches)
{
    // The stored umlaut is written as its two UTF-8 bytes, C3 A4, which is the character U+00E4 of
    // the entered text; the pair shows that both sides compare the same encoding.
    const PasswordCase cases[] = {
        {"", "", true},
        {"", "anything", false},
        {UglyCryptor::Encrypt("Secret"), "Secret", true},
        {UglyCryptor::Encrypt("Secret"), "secret", false},
        {UglyCryptor::Encrypt("Secret"), "Secret ", false},
        {UglyCryptor::Encrypt("Secret"), "", false},
        {UglyCryptor::Encrypt("P\xc3\xa4sswort"), QString::fromUtf8("P\u00e4sswort"), true},
        // What users other than root receive: a salted hash of the stored password.
        {PasswordForms::HashStoredOptionPassword(UglyCryptor::Encrypt("Secret")), "Secret", true},
        {PasswordForms::HashStoredOptionPassword(UglyCryptor::Encrypt("Secret")), "secret", false},
        {PasswordForms::HashStoredOptionPassword(UglyCryptor::Encrypt("P\xc3\xa4sswort")),
         QString::fromUtf8("P\u00e4sswort"), true},
        {"$pbkdf2-sha256$broken", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OptionsPassword::Matches(c.stored, c.entered), c.matches) << c.entered.toStdString();
    EXPECT_FALSE(OptionsPassword::IsSet(""));
    EXPECT_TRUE(OptionsPassword::IsSet(UglyCryptor::Encrypt("x")));
}

// Runs each answer through a new dialog, with Qt's messages sent to LogToFile so that a test can
// also check what was logged. The ways to end the dialog are passed in as functions, which lets
// one helper cover the OK button, the Return key and Cancel.
class OptionPasswordDialogTest : public ::testing::Test {
protected:
    // Types `entered` into a new dialog and ends it with `finish`; the result.
    int answer(const std::string& stored, const QString& entered, const std::function<void(OptionPasswordDialog&)>& finish)
    {
        OptionPasswordDialog dialog(QString::fromStdString(stored));
        // open returns at once, while exec would block here until somebody answered.
        dialog.open();
        QTest::keyClicks(child<QLineEdit>(dialog, "lineEdit"), entered);
        finish(dialog);
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    }
    static void clickOk(OptionPasswordDialog& d) { QTest::mouseClick(child<QPushButton>(d, "OKpushButton"), Qt::LeftButton); }
    static void pressReturn(OptionPasswordDialog& d) { QTest::keyClick(child<QLineEdit>(d, "lineEdit"), Qt::Key_Return); }
    static void cancel(OptionPasswordDialog& d) { QTest::mouseClick(child<QPushButton>(d, "CancelpushButton"), Qt::LeftButton); }

    // Members are built in this order and destroyed in reverse after the destructor's body, so the
    // old message handler is back before the capture goes away.
    QtMessageHandler previous = qInstallMessageHandler(LogToFile);
    VeltraTesting::LogCapture log{""};
    ~OptionPasswordDialogTest() override { qInstallMessageHandler(previous); }
};

TEST_F(OptionPasswordDialogTest, TheRightPasswordAcceptsAWrongOneRejects)
{
    const std::string stored = PasswordForms::HashStoredOptionPassword(UglyCryptor::Encrypt("Secret"));
    EXPECT_EQ(answer(stored, "Secret", clickOk), QDialog::Accepted);
    EXPECT_TRUE(log.contains("OptionPasswordDialog::slot_buttonBox_accepted() accepted"));
    // Without this the lines of the accepted answer would still be in the capture when the
    // rejected one is checked.
    log.clear();
    EXPECT_EQ(answer(stored, "SECRET", clickOk), QDialog::Rejected);
    EXPECT_TRUE(log.contains("OptionPasswordDialog::slot_buttonBox_accepted() rejected"));
    EXPECT_EQ(answer(stored, "Secret", pressReturn), QDialog::Accepted);
    EXPECT_EQ(answer(stored, "Secret", cancel), QDialog::Rejected);
    // With no password stored, an empty entry is accepted and anything typed is rejected.
    EXPECT_EQ(answer("", "", clickOk), QDialog::Accepted);
    EXPECT_EQ(answer("", "x", pressReturn), QDialog::Rejected);
}

// Return in a line edit can reach both the field and the dialog's default button, so the test
// counts the finished signals: two would mean that the dialog had answered twice. The grab sends
// all of the application's key presses to the field and must therefore end with the dialog.
TEST_F(OptionPasswordDialogTest, ReturnAnswersOnceAndTheKeyboardIsGivenBack)
{
    OptionPasswordDialog dialog(QString::fromStdString(UglyCryptor::Encrypt("pw")));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    auto* field = child<QLineEdit>(dialog, "lineEdit");
    EXPECT_EQ(QWidget::keyboardGrabber(), field);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    QTest::keyClicks(field, "pw");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST(VELTRAMessageBoxYesNo, AStandardQuestionWaitsForTheUser)
{
    // The last two arguments are the countdown's steps and the milliseconds between them. A
    // countdown of 2 steps at 1 ms would be over well within the 50 ms waited below, so a box that
    // is still open shows that the standard type ignores them.
    VELTRAMessageBoxYesNo question(VELTRAMessageBoxYesNo::DialogTypeStandard, "Abort", "Abort the scan?", nullptr, 2, 1);
    question.open();
    auto* yes = child<QPushButton>(question, "YespushButton");
    EXPECT_FALSE(QTest::qWaitFor([&] { return !question.isVisible(); }, 50));
    EXPECT_EQ(yes->text(), "Yes");
    EXPECT_EQ(question.windowTitle(), "Abort");
    EXPECT_EQ(child<QLabel>(question, "textlabel")->text(), "Abort the scan?");
    QTest::mouseClick(child<QPushButton>(question, "NopushButton"), Qt::LeftButton);
    EXPECT_EQ(question.result(), QDialog::Rejected);
    // The same box is opened again: the earlier No must not stick to the new answer.
    question.open();
    QTest::mouseClick(yes, Qt::LeftButton);
    EXPECT_EQ(question.result(), QDialog::Accepted);
}

// Starting from 3, three ticks show 3, 2 and 1 with the box still open, and only the fourth one
// closes it with Yes.
TEST(VELTRAMessageBoxYesNo, ACountdownShowsTheSecondsLeftAndThenSaysYes)
{
    // Ticks driven by hand: the timer of the product's minute never fires in the test.
    VELTRAMessageBoxYesNo question(VELTRAMessageBoxYesNo::DialogTypeCountdown, "Restart", "Restart now?", nullptr, 3,
                                   3600 * 1000);
    question.open();
    auto* yes = child<QPushButton>(question, "YespushButton");
    QStringList shown;
    for (int tick = 0; tick < 3; ++tick) {
        // The slot is looked up by name at run time, so renaming it still compiles and only shows
        // up as a failing test. Called from the box's own thread, it runs before invokeMethod
        // returns.
        QMetaObject::invokeMethod(&question, "slot_time_to_display");
        shown << yes->text();
    }
    EXPECT_EQ(shown, QStringList({"Yes (3)", "Yes (2)", "Yes (1)"}));
    EXPECT_TRUE(question.isVisible());
    QMetaObject::invokeMethod(&question, "slot_time_to_display");
    EXPECT_FALSE(question.isVisible());
    EXPECT_EQ(question.result(), QDialog::Accepted);
}

TEST(VELTRAMessageBoxYesNo, ACountdownRunsOnItsOwnAndNoStopsIt)
{
    VELTRAMessageBoxYesNo left(VELTRAMessageBoxYesNo::DialogTypeCountdown, "t", "x", nullptr, 2, 5);
    // The spy is connected before the box opens, and the timer can only fire while wait runs the
    // event loop, so the signal cannot be missed. The 10 seconds are an upper limit; two steps of
    // 5 ms normally end it far sooner.
    QSignalSpy accepted(&left, &QDialog::accepted);
    left.open();
    EXPECT_TRUE(accepted.wait(10000));

    // Sixty steps of 5 ms leave about 300 ms, and no event loop is run before the click, so No
    // comes first.
    VELTRAMessageBoxYesNo answered(VELTRAMessageBoxYesNo::DialogTypeCountdown, "t", "x", nullptr, 60, 5);
    answered.open();
    QTest::mouseClick(child<QPushButton>(answered, "NopushButton"), Qt::LeftButton);
    EXPECT_EQ(answered.result(), QDialog::Rejected);
}

TEST(VELTRAMessageBox, ShowsTitleAndTextAndClosesWithOk)
{
    // Comes before the box is built, so that the pictures checked below can be found when the form
    // loads them.
    InitQtCommonResources();
    VELTRAMessageBox box(1, "VELTRA ZIZADEDUD", "A scan is still running.");
    box.open();
    EXPECT_EQ(box.windowTitle(), "VELTRA ZIZADEDUD");
    EXPECT_EQ(child<QLabel>(box, "textlabel")->text(), "A scan is still running.");
    EXPECT_EQ(box.size(), QSize(563, 125));
    // Both pictures come from the library's own resources.
    EXPECT_FALSE(child<QLabel>(box, "iconlabel")->pixmap().isNull());
    EXPECT_FALSE(child<QLabel>(box, "veltralabel")->pixmap().isNull());
    QTest::mouseClick(child<QPushButton>(box, "OKpushButton"), Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    // The form's own texts again: title and text empty.
    box.retranslateUi();
    EXPECT_EQ(box.windowTitle(), "");
    EXPECT_EQ(child<QLabel>(box, "textlabel")->text(), "");
}

// Calls the delegate as a view does when an edit is finished. The model itself accepts writes, as
// the first setData shows, so it is the delegate that has to drop the editor's text.
TEST(ReadonlyDelegate, AnEditNeverReachesTheModel)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), "kept");
    ReadonlyDelegate delegate;
    QLineEdit editor;
    editor.setText("changed");
    delegate.setModelData(&editor, &model, model.index(0, 0));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "kept");
}

} // namespace
