/*
 * Offers one file tree and a list of paths chosen from it, as a tab that announces user changes
 * through a signal. Paths move by button, double click or drag and drop, and they are stored
 * through the chosen-paths helper that wraps the list widget. A drag carries the paths as lines of
 * text with a parallel list of icons, which the drop handler pairs up again by position. The slots
 * for user actions also keep the buttons in step with the list, while filling or clearing it from
 * code emits no signal.
 */
#include "qtcommon/FileChooserTab.h"

#include "qtcommon/ChosenPaths.h"
#include "vlutil/SystemPath.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

// Builds the widgets, then attaches the model, then connects the signals. The labels are created
// empty and get their text from retranslateUi() at the very end.
FileChooserTab::FileChooserTab(const QString& rootPath, QWidget* parent) : TranslationWidget(parent), m_rootPath(rootPath)
{
    setObjectName(QStringLiteral("FileChooserTabClass"));
    auto* grid = new QGridLayout(this);
    m_contentLabel = new QLabel(this);
    m_contentLabel->setObjectName(QStringLiteral("label_2"));
    m_scopeLabel = new QLabel(this);
    m_scopeLabel->setObjectName(QStringLiteral("label"));
    treeView_files = new QTreeView(this);
    treeView_files->setObjectName(QStringLiteral("treeView_files"));
    listWidget_searchpaths = new QListWidget(this);
    listWidget_searchpaths->setObjectName(QStringLiteral("listWidget_searchpaths"));
    m_chosen = std::make_unique<ChosenPaths>(listWidget_searchpaths);
    // The texts are plain symbols, so retranslateUi() need not touch the buttons. They all start
    // disabled until a slot finds something for them to do.
    const auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setEnabled(false);
        return b;
    };
    pushButton_append = button("pushButton_append", ">");
    pushButton_removeselection = button("pushButton_removeselection", "<");
    pushButton_clear = button("pushButton_clear", "<<");
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pushButton_append);
    buttons->addWidget(pushButton_removeselection);
    buttons->addWidget(pushButton_clear);
    buttons->addStretch();
    grid->addWidget(m_contentLabel, 0, 0);
    grid->addWidget(m_scopeLabel, 0, 2);
    grid->addWidget(treeView_files, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(listWidget_searchpaths, 1, 2);

    // The tree is a drag source only; drops are the tab's (over the path list).
    treeView_files->setDragEnabled(true);
    treeView_files->setDragDropMode(QAbstractItemView::DragOnly);
    treeView_files->setAlternatingRowColors(true);
    treeView_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeView_files->header()->hide();
    treeView_files->header()->setCascadingSectionResizes(true);
    treeView_files->header()->setStretchLastSection(true);
    listWidget_searchpaths->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listWidget_searchpaths->setMouseTracking(true);
    // Because the list refuses drops, Qt offers them to the nearest parent that accepts them,
    // which is this tab. Accepting them in the list would bypass dropEvent().
    listWidget_searchpaths->setAcceptDrops(false);
    setAcceptDrops(true);

    ChosenPaths::PrepareModel(m_model, m_rootPath);
    treeView_files->setModel(&m_model);
    // The column count comes from the model, so this has to follow setModel(). Only the name
    // column stays visible.
    for (int column = 1; column < m_model.columnCount(); ++column)
        treeView_files->hideColumn(column);
    treeView_files->setAnimated(false);
    treeView_files->setIndentation(20);
    // By name, from "a" on (the header's own first guess is the other way round).
    treeView_files->setSortingEnabled(true);
    treeView_files->sortByColumn(0, Qt::AscendingOrder);
    treeView_files->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    treeView_files->installEventFilter(this);

    ChosenPaths::WatchRoot(m_watcher, m_rootPath);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileChooserTab::_slot_driveViewChanged);
    // Emitted on the mouse press, so even a simple click on a row enters the drag slot, which also
    // enables the append button.
    connect(treeView_files, &QAbstractItemView::pressed, this, &FileChooserTab::_slot_filesDrag);
    connect(treeView_files, &QAbstractItemView::doubleClicked, this, &FileChooserTab::_slot_appendItemDoubleClicked);
    connect(listWidget_searchpaths, &QListWidget::itemClicked, this, &FileChooserTab::_slot_itemClicked);
    connect(pushButton_append, &QAbstractButton::clicked, this, &FileChooserTab::_slot_appendPaths);
    connect(pushButton_removeselection, &QAbstractButton::clicked, this, &FileChooserTab::_slot_removeSelection);
    connect(pushButton_clear, &QAbstractButton::clicked, this, &FileChooserTab::_slot_clearPaths);
    // The translation is loaded before the texts are set, so that the labels are looked up with it
    // in place.
    loadTranslation();
    retranslateUi();
}

FileChooserTab::~FileChooserTab() = default;

QString FileChooserTab::HomesRoot() { return QString::fromStdString(Veltra::SystemPath("/home/")); }

void FileChooserTab::retranslateUi()
{
    m_contentLabel->setText(QCoreApplication::translate("FileChooserTabClass", "Content:"));
    m_scopeLabel->setText(QCoreApplication::translate("FileChooserTabClass", "Scan scope:"));
}

QList<QString> FileChooserTab::searchList() const { return m_chosen->paths(); }

// Replaces the list, unlike a drop, which adds to it. Empty paths are skipped. No signal is
// emitted, so a caller that fills the tab is not told of its own change.
void FileChooserTab::setSearchList(const QList<QString>& paths)
{
    clearlist();
    for (const QString& path : paths) {
        qDebug() << "FileChooserTab::setSearchList " << path;
        if (!path.isEmpty())
            m_chosen->add(path);
    }
}

void FileChooserTab::clearlist() { m_chosen->clear(); }

bool FileChooserTab::eventFilter(QObject* watched, QEvent* event) { return TranslationWidget::eventFilter(watched, event); }

// An empty selection returns before the signal, so listeners hear nothing. Otherwise one signal
// covers the whole batch, however many rows were added.
void FileChooserTab::_slot_appendPaths()
{
    const QModelIndexList rows = treeView_files->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    pushButton_clear->setEnabled(true);
    for (const QModelIndex& row : rows) {
        const QString path = m_model.filePath(row);
        qDebug() << "FileChooserTab::_slot_appendPaths()" << path;
        m_chosen->add(path, m_model.fileIcon(row));
    }
    emit signal_select_paths_changed(true);
}

// Adds folders as well as files. A path already in the list returns early, so a repeated double
// click emits no second signal.
void FileChooserTab::_slot_appendItemDoubleClicked(const QModelIndex& index)
{
    const QString path = m_model.filePath(index);
    qDebug() << "FileChooserTab::_slot_appendItemDoubleClicked" << path;
    if (path.isEmpty() || m_chosen->contains(path))
        return;
    qDebug() << "Append file:" << path;
    m_chosen->add(path, m_model.fileIcon(index));
    pushButton_clear->setEnabled(true);
    emit signal_select_paths_changed(true);
}

void FileChooserTab::_slot_itemClicked(QListWidgetItem*) { pushButton_removeselection->setEnabled(true); }

// Removal drops the selection with it, so the remove button goes off. The clear button stays on as
// long as paths are left.
void FileChooserTab::_slot_removeSelection()
{
    qDebug() << "FileChooserTab::_slot_removeSelection()" << m_chosen->size();
    m_chosen->removeSelected();
    qDebug() << "FileChooserTab::_slot_removeSelection()" << m_chosen->paths();
    pushButton_removeselection->setEnabled(false);
    if (m_chosen->isEmpty())
        pushButton_clear->setEnabled(false);
    emit signal_select_paths_changed(true);
}

// clearlist() empties the list and nothing more; the buttons and the signal are handled here
// because this is the user's action.
void FileChooserTab::_slot_clearPaths()
{
    clearlist();
    pushButton_removeselection->setEnabled(false);
    pushButton_clear->setEnabled(false);
    emit signal_select_paths_changed(true);
}

// Paths and icons are gathered in one loop, and an empty path skips both, so entry i of one list
// always belongs to entry i of the other. dropEvent() relies on that.
void FileChooserTab::_slot_filesDrag()
{
    pushButton_append->setEnabled(true);
    QStringList paths;
    QVariantList icons;
    for (const QModelIndex& row : treeView_files->selectionModel()->selectedRows()) {
        const QString path = m_model.filePath(row);
        if (path.isEmpty())
            continue;
        paths << path;
        icons << QVariant(m_model.fileIcon(row));
    }
    auto* mime = new QMimeData;
    // The line feed is the separator dropEvent() splits at; the two have to change together.
    mime->setText(paths.join(QLatin1Char('\n')));
    // The image slot of the mime data carries the list of icons, not a picture. It is what makes
    // hasImage() true in dropEvent().
    mime->setImageData(QVariant(icons));
    qDebug() << "FileChooserTab::_slot_filesDrag()" << mime->text();
    auto* drag = new QDrag(treeView_files);
    drag->setMimeData(mime);
    // Blocks until the drag ends, so a drop on this tab has been fully handled when the action is
    // logged.
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    qDebug() << "FileChooserTab::_slot_filesDrag() drop action" << action;
}

// Over the list the deepest child is usually its viewport, so the parent is compared as well. A
// point over no child gives null and therefore false.
bool FileChooserTab::overPathList(const QPoint& position) const
{
    const QWidget* child = childAt(position);
    return child && (child == listWidget_searchpaths || child->parentWidget() == listWidget_searchpaths);
}

// A drag without text, or over no child widget, is refused at once. The tree's own drag is
// accepted over the tree as a move, but dropEvent() then ignores a release there, so nothing is
// added.
void FileChooserTab::dragEnterEvent(QDragEnterEvent* event)
{
    qDebug() << "FileChooserTab::dragEnterEvent()";
    const QWidget* child = childAt(event->position().toPoint());
    if (!event->mimeData()->hasText() || !child) {
        event->ignore();
        return;
    }
    const QWidget* view = child->parentWidget();
    if (view == treeView_files && event->source() == treeView_files) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else if (view == listWidget_searchpaths || child == listWidget_searchpaths) {
        event->acceptProposedAction();
    } else {
        qDebug() << "FileChooserTab::dragEnterEvent()" << (view ? view->objectName() : QString());
        event->ignore();
    }
}

// Takes the tab's own drags and text from elsewhere. The position is tested anew because the
// pointer may have moved since the drag entered.
void FileChooserTab::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    qDebug() << "FileChooserTab::dropEvent()";
    if (!mime->hasText() || !overPathList(event->position().toPoint())) {
        event->ignore();
        return;
    }
    const QStringList pieces = mime->text().split(QLatin1Char('\n'));
    QVariantList icons;
    if (mime->hasImage()) {
        qDebug() << "FileChooserTab::dropEvent Icom list is not empty";
        icons = mime->imageData().toList();
        // If the image data is not a list, toList() gives an empty one. The icons are then taken
        // from the rows still selected in the tree, skipping empty paths just as _slot_filesDrag()
        // does, so the order matches.
        if (icons.isEmpty())
            for (const QModelIndex& row : treeView_files->selectionModel()->selectedRows())
                if (!m_model.filePath(row).isEmpty())
                    icons << QVariant(m_model.fileIcon(row));
        qDebug() << "FileChooserTab::dropEvent Icon map list size=" << icons.size();
    }
    pushButton_removeselection->setEnabled(true);
    pushButton_clear->setEnabled(true);
    for (int i = 0; i < pieces.size(); ++i) {
        QString piece = pieces[i];
        if (piece.startsWith(QLatin1String("file://")))
            piece = piece.mid(7);
        qDebug() << "FileChooserTab::dropEvent() " << piece;
        // An empty piece (a text ending in a line feed) names nothing.
        if (piece.isEmpty())
            continue;
        // The index counts all pieces, including skipped ones, to stay in line with the icons.
        // With three pieces and two icons the third piece gets an empty icon, as does each piece
        // of a drop that brought no image data.
        m_chosen->add(piece, i < icons.size() ? icons[i].value<QIcon>() : QIcon());
    }
    emit signal_select_paths_changed(true);
    // Cleared only after the loop, since the icon fallback above reads this selection.
    if (treeView_files->selectionModel()->hasSelection())
        treeView_files->selectionModel()->clearSelection();
    event->acceptProposedAction();
}

void FileChooserTab::_slot_driveViewChanged(const QString& path)
{
    // A new or removed folder below the root is watched anew (a removed one that was
    // chosen leaves the list like any other chosen path that is gone).
    if (path == m_rootPath)
        ChosenPaths::WatchRoot(m_watcher, m_rootPath);
    else
        qDebug() << "changed path:" << path;
    // A chosen path that is gone leaves the list. A chosen folder that merely changed
    // (a file appeared in it) stays: it is still what the user wants scanned.
    m_chosen->removeMissing();
    // The last chosen path may have vanished from disk, which leaves nothing to clear.
    if (m_chosen->isEmpty())
        pushButton_clear->setEnabled(false);
}
