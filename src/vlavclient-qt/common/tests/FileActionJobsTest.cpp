// What the pages tell a user whose request of file actions was not sent: a warning box
// that says nothing was applied, with the files chosen, the room left and the bound, in
// the program's German catalogue and in English.
#include "vlavclientqt/FileActionJobs.h"

#include "vlavclientqt/QtResources.h"

#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

namespace {

struct Shown {
    QString name, title, text;
};

Shown TellRefused(int files, int room)
{
    Shown shown;
    QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = {box->objectName(), box->windowTitle(), box->text()};
            box->accept();
        }
    });
    FileActionJobs::TellRefused(nullptr, files, room);
    return shown;
}

TEST(FileActionJobs, TheRefusalNamesTheFilesTheRoomAndTheBoundInEachLanguage)
{
    InitVlavclientQtResources();
    struct Case {
        const char* catalogue; // empty: none, the source texts
        const char* title;
        const char* start;
    };
    for (const Case& c : {Case{"", "Actions not applied", "The actions were not applied: 150 files were chosen"},
                          Case{":/translations/de.qm", "Aktionen nicht ausgeführt",
                               "Die Aktionen wurden nicht ausgeführt: 150 Dateien wurden gewählt"}}) {
        QTranslator translator;
        if (*c.catalogue) {
            ASSERT_TRUE(translator.load(QString::fromUtf8(c.catalogue))) << c.catalogue;
            QCoreApplication::installTranslator(&translator);
        }
        const Shown shown = TellRefused(150, 90);
        QCoreApplication::removeTranslator(&translator);
        EXPECT_EQ(shown.name, "FileActionsRefused") << c.catalogue;
        EXPECT_EQ(shown.title, QString::fromUtf8(c.title));
        EXPECT_TRUE(shown.text.startsWith(QString::fromUtf8(c.start))) << shown.text.toStdString();
        for (const char* number : {" 90 ", " 100 "})
            EXPECT_TRUE(shown.text.contains(number)) << number << shown.text.toStdString();
    }
}

} // namespace
