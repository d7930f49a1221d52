#pragma once
// ChosenPaths: what both file choosers (FileChooserTab, FileChooserDialog) keep of the
// user's scan targets: the chosen paths in the order they were added, each shown, with the
// same text, as an entry of the chooser's path list. Paths are compared exactly
// (case-sensitively; "/a" and "/a/" are two paths) and nesting is no concern: a file
// inside a chosen folder is added like any other path.
//
// Also the set-up the two choosers share: the file-system model's filter and the watched
// folders below the root path.
#include <QIcon>
#include <QList>
#include <QString>

class QFileSystemModel;
class QFileSystemWatcher;
class QListWidget;

class ChosenPaths {
public:
    explicit ChosenPaths(QListWidget* list);

    const QList<QString>& paths() const { return m_paths; }
    bool contains(const QString& path) const;
    bool isEmpty() const { return m_paths.isEmpty(); }
    int size() const { return m_paths.size(); }

    // The common rule: a path not chosen yet goes to the end of both lists; whether it did.
    bool add(const QString& path, const QIcon& icon = QIcon());
    // Appends without asking (the dialog's setSearchList takes what it is given).
    void append(const QString& path);
    void clear();
    // Takes the list's selected entries out of both lists.
    void removeSelected();
    // Takes out the entries whose paths are gone from the file system (a watched folder
    // changed); a chosen folder that merely changed stays. Writes "path removed:" lines.
    void removeMissing();

    // The model's root path and filter: hidden entries are shown, symbolic links not.
    static void PrepareModel(QFileSystemModel& model, const QString& rootPath);
    // Watches the root path and its sub-folders (hidden ones left out), each as the root
    // path followed by the folder's name; the watched folders go to the debug log.
    static void WatchRoot(QFileSystemWatcher& watcher, const QString& rootPath);

private:
    QListWidget* m_list;
    QList<QString> m_paths;
};
