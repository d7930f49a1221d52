#include "qtcommon/ChosenPaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QListWidget>

ChosenPaths::ChosenPaths(QListWidget* list) : m_list(list) {}

bool ChosenPaths::contains(const QString& path) const { return m_paths.contains(path, Qt::CaseSensitive); }

bool ChosenPaths::add(const QString& path, const QIcon& icon)
{
    if (contains(path))
        return false;
    m_paths.append(path);
    m_list->addItem(new QListWidgetItem(icon, path));
    return true;
}

void ChosenPaths::append(const QString& path)
{
    m_paths.append(path);
    m_list->addItem(new QListWidgetItem(path));
}

void ChosenPaths::clear()
{
    m_paths.clear();
    m_list->clear();
}

void ChosenPaths::removeSelected()
{
    for (QListWidgetItem* item : m_list->selectedItems()) {
        m_paths.removeOne(item->text());
        delete item;
    }
}

void ChosenPaths::removeMissing()
{
    for (int row = m_list->count() - 1; row >= 0; --row) {
        const QString entry = m_list->item(row)->text();
        if (QFileInfo::exists(entry))
            continue;
        qDebug() << "path removed:" << entry;
        m_paths.removeOne(entry);
        delete m_list->takeItem(row);
    }
}

void ChosenPaths::PrepareModel(QFileSystemModel& model, const QString& rootPath)
{
    model.setRootPath(rootPath);
    // The model sorts only what lies below its root path, and the trees show the folders
    // above it too (a folder's sub-folders first, then its files, each by name): the
    // file system's root becomes the model's, once the root path's listing is asked for.
    model.setRootPath(QDir::rootPath());
    model.setFilter(QDir::AllDirs | QDir::Files | QDir::Drives | QDir::Hidden | QDir::NoSymLinks |
                    QDir::NoDotAndDotDot);
}

void ChosenPaths::WatchRoot(QFileSystemWatcher& watcher, const QString& rootPath)
{
    QStringList watched;
    for (const QString& name : QDir(rootPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort))
        watched << rootPath + name;
    watched << rootPath;
    if (!watcher.directories().isEmpty())
        watcher.removePaths(watcher.directories());
    for (const QString& path : watched)
        if (QFileInfo::exists(path))
            watcher.addPath(path);
    qDebug() << "file chooser watches" << watcher.directories();
}
