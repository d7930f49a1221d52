#pragma once
// FileChooserTab: the list of scan targets (files and folders) a page puts together: picked
// in a file-system tree (">" adds the selected rows, a double click adds one), dragged from
// the tree onto the path list, or dropped there as text from elsewhere (paths one per line,
// "file://" URLs too). "<" removes the selected entries, "<<" all of them. Each path stands
// once in the list, in the order it was added; paths are compared exactly.
//
// The tab announces every change the user made (or tried) with signal_select_paths_changed;
// setSearchList and clearlist, which the pages call, announce nothing. A chosen path that
// disappears from a watched folder below the root path leaves the list by itself.
#include "qtcommon/TranslationWidget.h"

#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QList>
#include <QModelIndex>
#include <QString>

#include <memory>

class ChosenPaths;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeView;

class FileChooserTab : public TranslationWidget {
    Q_OBJECT

public:
    FileChooserTab(const QString& rootPath, QWidget* parent = nullptr);
    ~FileChooserTab() override;

    // The root path the pages give their choosers: the users' home folders ("/home/",
    // below the installation root, so that a program run under a test's root watches
    // that root's folders, not the machine's).
    static QString HomesRoot();
    const QString& rootPath() const { return m_rootPath; }
    // The folders the tab watches for chosen paths that disappear.
    QStringList watchedFolders() const { return m_watcher.directories(); }

    QList<QString> searchList() const;
    // Replaces the list; empty and repeated paths are left out. Buttons and signal untouched.
    void setSearchList(const QList<QString>& paths);
    void clearlist();

    // The form's widgets, by their object names (tests and pages find them by name too).
    QTreeView* treeView_files = nullptr;
    QListWidget* listWidget_searchpaths = nullptr;
    QPushButton* pushButton_append = nullptr;
    QPushButton* pushButton_removeselection = nullptr;
    QPushButton* pushButton_clear = nullptr;

signals:
    void signal_select_paths_changed(bool changed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void retranslateUi() override;

private slots:
    void _slot_driveViewChanged(const QString& path);
    void _slot_filesDrag();
    void _slot_appendItemDoubleClicked(const QModelIndex& index);
    void _slot_itemClicked(QListWidgetItem* item);
    void _slot_appendPaths();
    void _slot_removeSelection();
    void _slot_clearPaths();

private:
    bool overPathList(const QPoint& position) const;

    QLabel* m_contentLabel = nullptr;
    QLabel* m_scopeLabel = nullptr;
    QFileSystemModel m_model;
    std::unique_ptr<ChosenPaths> m_chosen;
    QString m_rootPath;
    QFileSystemWatcher m_watcher;
};
