// The scan-target chooser in a dialog of its own, over a folder the test lays out: the
// drive list and the content tree (sorted by name), the routes by which paths come in
// and the two limits (files only, a number of paths), the buttons' states, removal, and
// Apply and Cancel. Presses start a drag at once; on the offscreen platform it ends at
// once without a drop.
#include "qtcommon/FileChooserDialog.h"

#include "qtcommon/FileChooserTab.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <fstream>

namespace {

constexpr int ModelWaitMs = 20000;

class FileChooserDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"beta", "Alpha", "gamma/inner", ".hidden"})
            std::filesystem::create_directories(dir / folder);
        for (const char* file : {"gamma/zulu.txt", "gamma/echo.txt", "gamma/Bravo.txt", "beta/one.txt"})
            std::ofstream(dir / file) << "x";
        std::filesystem::create_symlink(dir / "beta", dir / "link");
    }
    std::unique_ptr<FileChooserDialog> make(bool filesOnly = false, int limit = 0)
    {
        auto dialog = std::make_unique<FileChooserDialog>(root(), filesOnly, limit);
        dialog->show();
        return dialog;
    }
    QString root() const { return QString::fromStdString(dir.path() + "/"); }
    QString path(const char* relative) const { return QString::fromStdString(dir / relative); }
    static QFileSystemModel* model(QTreeView* view) { return qobject_cast<QFileSystemModel*>(view->model()); }
    // The names a view shows below its root, hidden ones left out.
    static QStringList Names(QTreeView* view)
    {
        QStringList names;
        const QModelIndex parent = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(parent); ++row) {
            const QString name = view->model()->index(row, 0, parent).data().toString();
            if (!name.startsWith(QLatin1Char('.')))
                names << name;
        }
        return names;
    }
    // Whether the view comes to show `expected` (the model reads and sorts in the background).
    static bool Shows(QTreeView* view, const QStringList& expected)
    {
        return QTest::qWaitFor([&] { return Names(view) == expected; }, ModelWaitMs);
    }
    // A press on the row of `name` in `view`, as the mouse makes it.
    static void Press(QTreeView* view, const QString& file)
    {
        const QModelIndex index = model(view)->index(file);
        ASSERT_TRUE(index.isValid()) << file.toStdString();
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    static void DoubleClick(QTreeView* view, const QString& file)
    {
        emit view->doubleClicked(model(view)->index(file));
    }
    static void Select(QTreeView* view, const QStringList& files)
    {
        view->selectionModel()->clearSelection();
        for (const QString& file : files)
            view->selectionModel()->select(model(view)->index(file), QItemSelectionModel::Select |
                                                                          QItemSelectionModel::Rows);
    }
    // Drags `text` from elsewhere over the middle of `target` and drops it there; whether
    // the dialog took it.
    static bool Drop(FileChooserDialog& dialog, const QString& text, QWidget* target)
    {
        QMimeData mime;
        mime.setText(text);
        const QPointF at = target->mapTo(&dialog, target->rect().center());
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }
    static QStringList Entries(FileChooserDialog& dialog)
    {
        QStringList entries;
        for (int i = 0; i < dialog.listWidget_searchpaths->count(); ++i)
            entries << dialog.listWidget_searchpaths->item(i)->text();
        return entries;
    }
    struct Buttons {
        bool add, removeSelected, removeAll, cancel, apply;
        bool operator==(const Buttons&) const = default;
    };
    static Buttons State(FileChooserDialog& d)
    {
        return {d.pushButton_append->isEnabled(), d.pushButton_removeselection->isEnabled(),
                d.pushButton_clear->isEnabled(), d.pushButton_cancel->isEnabled(), d.pushButton_accept->isEnabled()};
    }

    VeltraTesting::TempDir dir;
};

TEST_F(FileChooserDialogTest, TheFormStartsWithOnlyCancelAndTheDrivesSortedByName)
{
    QCoreApplication::setOrganizationName("Veltra");
    QCoreApplication::setApplicationName("Chooser");
    auto dialog = make();
    EXPECT_EQ(dialog->windowTitle(), "Veltra - Chooser");
    // A title and a close button, nothing to minimise or maximise it with.
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags.testFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(dialog->minimumSize(), QSize(800, 630));
    EXPECT_EQ(dialog->size(), QSize(800, 650));
    EXPECT_TRUE(dialog->acceptDrops());
    EXPECT_EQ(State(*dialog), (Buttons{false, false, false, true, false}));
    EXPECT_EQ(dialog->findChild<QLabel*>("label_4")->text(), "Please select drives, folders and/or files to scan:");
    EXPECT_EQ(dialog->findChild<QLabel*>("label_3")->font().pointSize(), 14);
    EXPECT_EQ(dialog->treeView_files->model(), nullptr);
    // The drive list shows the names below the root path only, hidden ones too, links
    // not; by name.
    EXPECT_TRUE(Shows(dialog->treeView_drives, {"Alpha", "beta", "gamma"})) << Names(dialog->treeView_drives).join(',').toStdString();
    EXPECT_TRUE(model(dialog->treeView_drives)->index(path(".hidden")).isValid());
    EXPECT_TRUE(dialog->treeView_drives->isColumnHidden(1));
    EXPECT_TRUE(dialog->treeView_drives->header()->isHidden());
}

TEST_F(FileChooserDialogTest, APressOnADriveOpensItSortedAndAddTakesTheContentSelection)
{
    auto dialog = make();
    ASSERT_TRUE(Shows(dialog->treeView_drives, {"Alpha", "beta", "gamma"}));
    Press(dialog->treeView_drives, path("gamma"));
    ASSERT_NE(dialog->treeView_files->model(), nullptr);
    EXPECT_FALSE(dialog->treeView_files->header()->isHidden());
    EXPECT_FALSE(dialog->treeView_files->isColumnHidden(3)); // date modified
    // Folders first, then files, each by name whatever the case.
    EXPECT_TRUE(Shows(dialog->treeView_files, {"inner", "Bravo.txt", "echo.txt", "zulu.txt"}))
        << Names(dialog->treeView_files).join(',').toStdString();
    EXPECT_EQ(State(*dialog), (Buttons{true, false, false, true, false}));

    Select(dialog->treeView_files, {path("gamma/zulu.txt"), path("gamma/echo.txt")});
    dialog->pushButton_append->click();
    dialog->pushButton_append->click(); // nothing new the second time
    // In the order they were selected.
    EXPECT_EQ(dialog->searchList(), (QList<QString>{path("gamma/zulu.txt"), path("gamma/echo.txt")}));
    EXPECT_EQ(Entries(*dialog), (QStringList{path("gamma/zulu.txt"), path("gamma/echo.txt")}));
    EXPECT_EQ(State(*dialog), (Buttons{true, false, true, true, true}));

    // Without a content selection "Add" takes the drive list's.
    dialog->treeView_files->selectionModel()->clearSelection();
    dialog->pushButton_append->click();
    EXPECT_EQ(dialog->searchList().last(), path("gamma"));
}

struct RouteCase {
    const char* name;
    bool filesOnly;
    int limit;
    QStringList expected; // relative to the folder
};

class Routes : public FileChooserDialogTest, public ::testing::WithParamInterface<RouteCase> {};

// The same four attempts under each limit: a drive double click, a folder and a file
// double clicked in the content tree, and a drop of a folder, two files (one twice) and a
// path that does not exist.
TEST_P(Routes, EveryRouteKeepsToTheLimits)
{
    const RouteCase& c = GetParam();
    auto dialog = make(c.filesOnly, c.limit);
    ASSERT_TRUE(Shows(dialog->treeView_drives, {"Alpha", "beta", "gamma"}));
    DoubleClick(dialog->treeView_drives, path("beta"));
    Press(dialog->treeView_drives, path("gamma"));
    ASSERT_TRUE(Shows(dialog->treeView_files, {"inner", "Bravo.txt", "echo.txt", "zulu.txt"}));
    DoubleClick(dialog->treeView_files, path("gamma/inner"));
    DoubleClick(dialog->treeView_files, path("gamma/zulu.txt"));
    ASSERT_TRUE(Drop(*dialog,
                     path("Alpha") + ";" + path("gamma/echo.txt") + ";;" + path("gamma/echo.txt") + ";" +
                         path("gamma/Bravo.txt") + ";" + path("nothing"),
                     dialog->listWidget_searchpaths->viewport()));
    QStringList expected;
    for (const QString& relative : c.expected)
        expected << path(relative.toLatin1().constData());
    EXPECT_EQ(QStringList(dialog->searchList()), expected) << c.name;
    EXPECT_EQ(Entries(*dialog), expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, Routes,
    ::testing::Values(RouteCase{"none", false, 0, {"beta", "gamma/zulu.txt", "Alpha", "gamma/echo.txt", "gamma/Bravo.txt", "nothing"}},
                      RouteCase{"files only", true, 0, {"gamma/zulu.txt", "gamma/echo.txt", "gamma/Bravo.txt"}},
                      // The drive double click is not held to the limit; the rest is.
                      RouteCase{"two paths", false, 2, {"beta", "gamma/zulu.txt"}},
                      RouteCase{"files only, two paths", true, 2, {"gamma/zulu.txt", "gamma/echo.txt"}}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(FileChooserDialogTest, DropsCountOnlyOverThePathListAndSplitAtSemicolons)
{
    auto dialog = make();
    EXPECT_FALSE(Drop(*dialog, "/elsewhere", dialog->treeView_drives->viewport()));
    EXPECT_TRUE(dialog->searchList().isEmpty());
    EXPECT_EQ(State(*dialog), (Buttons{false, false, false, true, false}));
    // A line feed does not separate: the dialog's pieces are joined by ";".
    ASSERT_TRUE(Drop(*dialog, "/a\n/b;file:///c", dialog->listWidget_searchpaths->viewport()));
    EXPECT_EQ(dialog->searchList(), (QList<QString>{"/a\n/b", "file:///c"}));
    EXPECT_EQ(State(*dialog), (Buttons{false, true, true, true, true}));
}

TEST_F(FileChooserDialogTest, RemovingSettingAndTheDialogsEnd)
{
    auto dialog = make();
    QList<QString> given{"/a", "/b", "/a", "", "/c"};
    dialog->setSearchList(given);
    // The one route that takes repeats and empty paths as they come.
    EXPECT_EQ(dialog->searchList(), given);
    EXPECT_EQ(State(*dialog), (Buttons{false, false, false, true, false}));

    dialog->listWidget_searchpaths->item(1)->setSelected(true);
    emit dialog->listWidget_searchpaths->itemClicked(dialog->listWidget_searchpaths->item(1));
    EXPECT_TRUE(dialog->pushButton_removeselection->isEnabled());
    dialog->pushButton_removeselection->click();
    EXPECT_EQ(dialog->searchList(), (QList<QString>{"/a", "/a", "", "/c"}));
    EXPECT_FALSE(dialog->pushButton_removeselection->isEnabled());

    ASSERT_TRUE(Drop(*dialog, "/d", dialog->listWidget_searchpaths->viewport()));
    dialog->pushButton_clear->click();
    EXPECT_TRUE(dialog->searchList().isEmpty());
    EXPECT_EQ(State(*dialog), (Buttons{false, false, false, true, false}));

    ASSERT_TRUE(Drop(*dialog, "/kept", dialog->listWidget_searchpaths->viewport()));
    dialog->pushButton_accept->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->searchList(), QList<QString>{"/kept"});
    auto cancelled = make();
    cancelled->pushButton_cancel->click();
    EXPECT_EQ(cancelled->result(), QDialog::Rejected);
}

TEST_F(FileChooserDialogTest, AChosenPathThatDisappearsLeavesTheList)
{
    auto dialog = make();
    ASSERT_TRUE(Drop(*dialog, path("beta/one.txt") + ";" + path("Alpha"), dialog->listWidget_searchpaths->viewport()));
    std::filesystem::remove(dir / "beta/one.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->searchList() == QList<QString>{path("Alpha")}; }, ModelWaitMs));
    std::filesystem::remove(dir / "Alpha");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->searchList().isEmpty(); }, ModelWaitMs));
    EXPECT_FALSE(dialog->pushButton_accept->isEnabled());
    EXPECT_FALSE(dialog->pushButton_clear->isEnabled());
}

// The tab the pages embed sorts its tree the same way.
TEST_F(FileChooserDialogTest, TheTabsTreeIsSortedByNameToo)
{
    FileChooserTab tab(root());
    tab.show();
    QFileSystemModel* tree = model(tab.treeView_files);
    ASSERT_NE(tree, nullptr);
    tab.treeView_files->setRootIndex(tree->index(path("gamma")));
    EXPECT_TRUE(Shows(tab.treeView_files, {"inner", "Bravo.txt", "echo.txt", "zulu.txt"}))
        << Names(tab.treeView_files).join(',').toStdString();
}

} // namespace
