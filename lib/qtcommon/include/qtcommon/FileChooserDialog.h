#pragma once
// FileChooserDialog: the scan targets put together in a dialog of their own. The drive list
// shows the entries directly below the root path; a press on one opens it in the content
// tree (name, size, type, date modified), both sorted by name. Paths come in by "Add" (the
// content tree's selected rows, else the drive list's), by a double click (a file in the
// content tree, an entry of the drive list), by a drag from either tree onto the path list
// or by text dropped there from elsewhere (paths joined by ";"). "Apply" accepts the
// dialog, "Cancel" rejects it; searchList() holds the chosen paths afterwards, in the
// order they were added.
//
// Two limits can be set: files only (folders and anything that is not a regular file are
// refused, from the drive list too) and a number of paths (0: none; a double click on the
// drive list is not held to it). A refused path is dropped silently. The pages of the
// program use FileChooserTab; this dialog belongs to the library for programs that want
// the choice in a window of its own.
#include <QDialog>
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

class FileChooserDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int Width = 800;
    static constexpr int Height = 650;
    static constexpr int MinimumHeight = 630;

    explicit FileChooserDialog(const QString& rootPath = QStringLiteral("/"), bool filesOnly = false, int limit = 0,
                               QWidget* parent = nullptr);
    ~FileChooserDialog() override;

    QList<QString> searchList() const;
    // Appends every path as it is, repeats and empty ones too; the buttons stay as they are.
    void setSearchList(const QList<QString>& paths);

    // The form's widgets, by their object names.
    QTreeView* treeView_drives = nullptr;
    QTreeView* treeView_files = nullptr;
    QListWidget* listWidget_searchpaths = nullptr;
    QPushButton* pushButton_append = nullptr;
    QPushButton* pushButton_removeselection = nullptr;
    QPushButton* pushButton_clear = nullptr;
    QPushButton* pushButton_cancel = nullptr;
    QPushButton* pushButton_accept = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void _slot_driveViewChanged(const QString& path);
    void _slot_driveSelectionChanged(const QModelIndex& current, const QModelIndex& previous);
    void _slot_driveDrag(const QModelIndex& index);
    void _slot_filesDrag();
    void _slot_appendDriveDoubleClicked(const QModelIndex& index);
    void _slot_appendItemDoubleClicked(const QModelIndex& index);
    void _slot_itemClicked(QListWidgetItem* item);
    void _slot_appendPaths();
    void _slot_removeSelection();
    void _slot_clearPaths();

private:
    void buildForm();
    void placeWindow();
    // The common rule with the dialog's two limits; whether the path was added.
    bool addChecked(const QString& path);
    bool belowLimit() const;
    void showContent();
    void startDrag(QTreeView* view, const QStringList& paths, const char* what);
    bool overPathList(const QPoint& position) const;
    void enableChosenButtons();
    void afterRemoval();

    QFileSystemModel m_model;
    std::unique_ptr<ChosenPaths> m_chosen;
    QString m_rootPath;
    QFileSystemWatcher m_watcher;
    bool m_filesOnly;
    int m_limit;
};
