// The scan-target chooser as the pages embed it: the path list kept free of repeats, drops
// from the tree and from outside, removal, and the change signal.
#include "qtcommon/FileChooserTab.h"

#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QFileSystemModel>
#include <QLayout>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <fstream>

namespace {

class FileChooserTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tab.resize(800, 400);
        tab.show();
        tab.layout()->activate();
    }
    // Drags `text` over the middle of `target` (a widget of the tab) and drops it there;
    // whether the tab took it.
    bool Drop(const QString& text, QWidget* target)
    {
        QMimeData mime;
        mime.setText(text);
        const QPointF at = target->mapTo(&tab, target->rect().center());
        // As a drag arrives: it enters the tab first, which makes the tab the drop's target.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&tab, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&tab, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }
    QStringList Entries() const
    {
        QStringList entries;
        for (int i = 0; i < tab.listWidget_searchpaths->count(); ++i)
            entries << tab.listWidget_searchpaths->item(i)->text();
        return entries;
    }

    VeltraTesting::TempDir dir;
    FileChooserTab tab{QString::fromStdString(dir.path() + "/")};
    QSignalSpy changed{&tab, &FileChooserTab::signal_select_paths_changed};
};

TEST_F(FileChooserTabTest, SetSearchListDropsRepeatsAndEmptyPathsAndAnnouncesNothing)
{
    tab.setSearchList({"/a", "/b", "/a", "", "/A", "/b/"});
    EXPECT_EQ(tab.searchList(), (QList<QString>{"/a", "/b", "/A", "/b/"}));
    EXPECT_EQ(Entries(), (QStringList{"/a", "/b", "/A", "/b/"}));
    tab.clearlist();
    EXPECT_TRUE(tab.searchList().isEmpty());
    EXPECT_EQ(changed.size(), 0);
    EXPECT_FALSE(tab.pushButton_clear->isEnabled());
}

TEST_F(FileChooserTabTest, ADropOnThePathListAddsEachLineOnceAndFileUrlsAsPaths)
{
    tab.setSearchList({"/home/kept"});
    QWidget* list = tab.listWidget_searchpaths->viewport();
    ASSERT_TRUE(Drop("file:///data/one\n/data/two;three\n/home/kept\n", list));
    EXPECT_EQ(tab.searchList(), (QList<QString>{"/home/kept", "/data/one", "/data/two;three"}));
    EXPECT_EQ(Entries(), (QStringList{"/home/kept", "/data/one", "/data/two;three"}));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(tab.pushButton_removeselection->isEnabled());
    EXPECT_TRUE(tab.pushButton_clear->isEnabled());

    // A drop anywhere else changes nothing.
    EXPECT_FALSE(Drop("/data/elsewhere", tab.treeView_files->viewport()));
    EXPECT_EQ(tab.searchList().size(), 3);
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(FileChooserTabTest, RemovingKeepsTheOrderOfTheRestAndAlwaysAnnounces)
{
    tab.setSearchList({"/a", "/b", "/c"});
    tab.listWidget_searchpaths->item(1)->setSelected(true);
    tab.pushButton_removeselection->setEnabled(true);
    tab.pushButton_removeselection->click();
    EXPECT_EQ(tab.searchList(), (QList<QString>{"/a", "/c"}));
    EXPECT_EQ(Entries(), (QStringList{"/a", "/c"}));
    EXPECT_FALSE(tab.pushButton_removeselection->isEnabled());
    EXPECT_EQ(changed.size(), 1);

    tab.pushButton_clear->setEnabled(true);
    tab.pushButton_clear->click();
    EXPECT_TRUE(tab.searchList().isEmpty());
    EXPECT_EQ(tab.listWidget_searchpaths->count(), 0);
    EXPECT_FALSE(tab.pushButton_clear->isEnabled());
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(FileChooserTabTest, AddTakesTheSelectedTreeRows)
{
    const std::string file = dir.path() + "/picked.txt";
    std::ofstream(file) << "x";
    auto* model = qobject_cast<QFileSystemModel*>(tab.treeView_files->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex index = model->index(QString::fromStdString(file));
    ASSERT_TRUE(index.isValid());
    tab.treeView_files->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tab.pushButton_append->setEnabled(true);
    tab.pushButton_append->click();
    tab.pushButton_append->click();
    EXPECT_EQ(tab.searchList(), (QList<QString>{QString::fromStdString(file)}));
    // Each "Add" with a selection announces, also when nothing new came of it.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_TRUE(tab.pushButton_clear->isEnabled());
}

// The tree lists a folder's sub-folders first, by name, and then its files, by name, as
// it opens: also the folders above the root path, which the model learns of first.
TEST(FileChooserTabTree, FoldersComeFirstSortedAndTheFilesAfterThem)
{
    VeltraTesting::TempDir dir;
    const std::string top = dir.path() + "/top";
    for (const char* folder : {"top/home/zeta", "top/home/Alpha", "top/home/mid", "top/zz-folder", "top/b-folder"})
        std::filesystem::create_directories(dir.path() + "/" + folder);
    for (const char* file : {"top/home/a-file", "top/home/zz-file", "top/aaa-file", "top/m-file", "top/zzz"})
        std::ofstream(dir.path() + "/" + file) << "x";
    FileChooserTab tab(QString::fromStdString(top + "/home/"));
    tab.resize(800, 600);
    tab.show();
    auto* model = qobject_cast<QFileSystemModel*>(tab.treeView_files->model());
    ASSERT_NE(model, nullptr);
    const auto rows = [&](const std::string& path) {
        const QModelIndex parent = model->index(QString::fromStdString(path));
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        QStringList names;
        for (int row = 0; row < model->rowCount(parent); ++row)
            names << model->index(row, 0, parent).data().toString();
        return names;
    };
    const QStringList home{"Alpha", "mid", "zeta", "a-file", "zz-file"};
    const QStringList above{"b-folder", "home", "zz-folder", "aaa-file", "m-file", "zzz"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows(top + "/home") == home && rows(top) == above; }, 20000))
        << rows(top + "/home").join(' ').toStdString() << " | " << rows(top).join(' ').toStdString();
}

} // namespace
