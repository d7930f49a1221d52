// The library's dialogs drawn on a real X display (an Xvfb server of this test run), in
// English and in German, the way a user sees them: texts from the library's catalogues,
// pictures from its resources. A picture of each dialog is saved to the test output
// folder.
#include "qtcommon/OptionPasswordDialog.h"
#include "qtcommon/QtCommonResources.h"
#include "qtcommon/VELTRAMessageBox.h"
#include "qtcommon/VELTRAMessageBoxYesNo.h"

#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

namespace {

struct Language {
    const char* code;
    const char* ok;
    const char* yes;
    const char* no;
    const char* cancel;
    const char* passwordTitle;
    const char* protectedText;
    const char* passwordLabel;
};

const Language English{"en", "OK", "Yes", "No", "Cancel", "Password input",
                       "This feature is protected by the password.", "Password:"};
const Language German{"de", "OK", "Ja", "Nein", "Abbrechen", "Kennworteingabe",
                      "Diese Funktion ist durch das Kennwort gesch\u00fctzt.", "Kennwort:"};

template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* widget = parent.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// True when the label shows a picture with pixels of the given kind.
bool ShowsPicture(QLabel* label, bool (*kind)(const QColor&))
{
    const QImage image = label->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (kind(image.pixelColor(x, y)))
                return true;
    return false;
}
bool Blue(const QColor& c) { return c.blue() > 150 && c.red() < 120; }
bool Teal(const QColor& c) { return c.green() > 80 && c.red() < 60; }

// A button whose text fits.
void ExpectText(QPushButton* button, const char* text)
{
    EXPECT_EQ(button->text(), QString::fromUtf8(text));
    EXPECT_GE(button->width(), button->sizeHint().width()) << text;
}

class DialogsOnScreen : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X display (xvfb-run-test.sh)";
        InitQtCommonResources();
        ASSERT_TRUE(m_catalogue.load(QStringLiteral(":/translations/VlQtCommon-") + GetParam().code + ".qm"));
        QCoreApplication::installTranslator(&m_catalogue);
    }
    void TearDown() override { QCoreApplication::removeTranslator(&m_catalogue); }

    // Shows the dialog on the display, saves its picture and checks the file.
    void showAndSave(QDialog& dialog, const char* name)
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QString path = VeltraQtTesting::SaveScreenshot(&dialog, QString::fromLatin1(name));
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(QImage(path).size(), dialog.size());
    }

    void messageBox();
    void question();
    void passwordPrompt();

    QTranslator m_catalogue;
};

void DialogsOnScreen::messageBox()
{
    VELTRAMessageBox box(1, "VELTRA ZIZADEDUD", "A scan is still running. please cancel or finish it first.");
    showAndSave(box, "messagebox");
    EXPECT_EQ(box.size(), QSize(563, 125));
    ExpectText(child<QPushButton>(box, "OKpushButton"), GetParam().ok);
    EXPECT_TRUE(ShowsPicture(child<QLabel>(box, "iconlabel"), Blue));
    EXPECT_TRUE(ShowsPicture(child<QLabel>(box, "veltralabel"), Teal));
    QTest::mouseClick(child<QPushButton>(box, "OKpushButton"), Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

void DialogsOnScreen::question()
{
    VELTRAMessageBoxYesNo question(VELTRAMessageBoxYesNo::DialogTypeCountdown, "Restart",
                                   "Successfully updated and the Veltra Security Client requires restart. "
                                   "Do you want to quit it?",
                                   nullptr, 60, 3600 * 1000);
    QMetaObject::invokeMethod(&question, "slot_time_to_display");
    showAndSave(question, "question");
    EXPECT_EQ(question.size(), QSize(563, 125));
    ExpectText(child<QPushButton>(question, "YespushButton"), (std::string(GetParam().yes) + " (60)").c_str());
    ExpectText(child<QPushButton>(question, "NopushButton"), GetParam().no);
    QTest::mouseClick(child<QPushButton>(question, "NopushButton"), Qt::LeftButton);
    EXPECT_EQ(question.result(), QDialog::Rejected);
}

void DialogsOnScreen::passwordPrompt()
{
    OptionPasswordDialog prompt("");
    showAndSave(prompt, "password");
    EXPECT_EQ(prompt.windowTitle(), QString::fromUtf8(GetParam().passwordTitle));
    EXPECT_EQ(child<QLabel>(prompt, "label_2")->text(), QString::fromUtf8(GetParam().protectedText));
    EXPECT_EQ(child<QLabel>(prompt, "label")->text(), QString::fromUtf8(GetParam().passwordLabel));
    ExpectText(child<QPushButton>(prompt, "OKpushButton"), GetParam().ok);
    ExpectText(child<QPushButton>(prompt, "CancelpushButton"), GetParam().cancel);
    // Typed on the display's keyboard; no password stored: the empty entry is right.
    QTest::keyClick(child<QLineEdit>(prompt, "lineEdit"), Qt::Key_Return);
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
}

// One display per language: starting one costs more than drawing the three dialogs.
TEST_P(DialogsOnScreen, ShowTheirTextsAndPictures)
{
    {
        SCOPED_TRACE("message box");
        messageBox();
    }
    {
        SCOPED_TRACE("yes/no question");
        question();
    }
    {
        SCOPED_TRACE("password prompt");
        passwordPrompt();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogsOnScreen, ::testing::Values(English, German),
                         [](const auto& info) { return std::string(info.param.code); });

} // namespace
