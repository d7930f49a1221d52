/*
 * Lets the user pick drives, folders and files from two trees and collects them in a list of
 * chosen paths. Both trees show one shared model: pressing a drive makes it the root of the
 * content tree, and paths then reach the list by button, double click or drag and drop. A drag
 * carries its paths as one text joined with semicolons, which the drop handler splits again. The
 * files-only rule and the limit are applied on the dialog's side, while the chosen list does the
 * storing. The content tree has no model until a drive is pressed, so code that touches its
 * selection has to allow for that.
 */
#include "qtcommon/FileChooserDialog.h"

#include "qtcommon/ChosenPaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The context must match the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds no
// translation and returns the source text.
QString Text(const char* text) { return QCoreApplication::translate("FileChooserDialogClass", text); }

// Works on a copy, so the widget's font changes only when the caller sets the result.
QFont Larger(QFont font)
{
    font.setPointSize(14);
    return font;
}

// A raised panel holding one heading.
QFrame* Heading(QWidget* parent, const char* frameName, const char* labelName, const char* text)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(frameName));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* label = new QLabel(Text(text), frame);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setFont(Larger(label->font()));
    (new QHBoxLayout(frame))->addWidget(label);
    return frame;
}

} // namespace

// The form comes first, since all later steps use its widgets. A limit of zero or less means no
// limit, as belowLimit() reads it.
FileChooserDialog::FileChooserDialog(const QString& rootPath, bool filesOnly, int limit, QWidget* parent)
    : QDialog(parent), m_rootPath(rootPath), m_filesOnly(filesOnly), m_limit(limit)
{
    buildForm();
    placeWindow();

    ChosenPaths::PrepareModel(m_model, m_rootPath);
    treeView_drives->setModel(&m_model);
    // The root itself is not shown; the drives tree lists what lies directly below it.
    treeView_drives->setRootIndex(m_model.index(m_rootPath));
    // Column 0 holds the name; the other columns are hidden in this narrow tree.
    for (int column = 1; column < m_model.columnCount(); ++column)
        treeView_drives->hideColumn(column);
    treeView_drives->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Both views show the one model; sorted by name, from "a" on.
    treeView_drives->setSortingEnabled(true);
    treeView_drives->sortByColumn(0, Qt::AscendingOrder);
    treeView_files->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    treeView_drives->installEventFilter(this);
    treeView_files->installEventFilter(this);

    ChosenPaths::WatchRoot(m_watcher, m_rootPath);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileChooserDialog::_slot_driveViewChanged);
    // The selection model exists only after setModel() above, and a new model would bring a new
    // one without this connection. The drives tree therefore keeps its model for the dialog's
    // whole life.
    connect(treeView_drives->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FileChooserDialog::_slot_driveSelectionChanged);
    // Drags start from the press itself, so a plain click on a row also runs these slots. That is
    // how a click on a drive fills the content tree.
    connect(treeView_drives, &QAbstractItemView::pressed, this, &FileChooserDialog::_slot_driveDrag);
    connect(treeView_files, &QAbstractItemView::pressed, this, &FileChooserDialog::_slot_filesDrag);
    connect(treeView_drives, &QAbstractItemView::doubleClicked, this,
            &FileChooserDialog::_slot_appendDriveDoubleClicked);
    connect(treeView_files, &QAbstractItemView::doubleClicked, this, &FileChooserDialog::_slot_appendItemDoubleClicked);
    connect(listWidget_searchpaths, &QListWidget::itemClicked, this, &FileChooserDialog::_slot_itemClicked);
    connect(pushButton_append, &QAbstractButton::clicked, this, &FileChooserDialog::_slot_appendPaths);
    connect(pushButton_removeselection, &QAbstractButton::clicked, this, &FileChooserDialog::_slot_removeSelection);
    connect(pushButton_clear, &QAbstractButton::clicked, this, &FileChooserDialog::_slot_clearPaths);
    connect(pushButton_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(pushButton_accept, &QAbstractButton::clicked, this, &QDialog::accept);
    setAcceptDrops(true);
}

FileChooserDialog::~FileChooserDialog() = default;

// Creates the widgets first and the layouts after them. Apart from Cancel the buttons start
// disabled, and the slots enable them once there is something to act on.
void FileChooserDialog::buildForm()
{
    setObjectName(QStringLiteral("FileChooserDialogClass"));
    const auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(Text(text), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    const auto button = [this](const char* name, const char* text, bool enabled) {
        auto* b = new QPushButton(Text(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setEnabled(enabled);
        // In a QDialog push buttons are auto-default, so Enter could press one of them; this turns
        // that off.
        b->setAutoDefault(false);
        return b;
    };
    treeView_drives = new QTreeView(this);
    treeView_drives->setObjectName(QStringLiteral("treeView_drives"));
    treeView_drives->setMaximumWidth(130);
    treeView_drives->header()->hide();
    // With no decoration, no expanding and no double-click expansion, the drives stay a flat list.
    // Double click is thus free for adding a drive.
    treeView_drives->setRootIsDecorated(false);
    treeView_drives->setItemsExpandable(false);
    treeView_drives->setExpandsOnDoubleClick(false);
    treeView_drives->setDragEnabled(true);
    treeView_drives->setDragDropMode(QAbstractItemView::DragOnly);
    treeView_drives->setSelectionMode(QAbstractItemView::SingleSelection);
    treeView_files = new QTreeView(this);
    treeView_files->setObjectName(QStringLiteral("treeView_files"));
    treeView_files->setAlternatingRowColors(true);
    treeView_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeView_files->setDragEnabled(true);
    treeView_files->setDragDropMode(QAbstractItemView::DragOnly);
    listWidget_searchpaths = new QListWidget(this);
    listWidget_searchpaths->setObjectName(QStringLiteral("listWidget_searchpaths"));
    listWidget_searchpaths->setFont(Larger(listWidget_searchpaths->font()));
    // Drops are the dialog's (dropEvent): the list only shows the chosen paths.
    listWidget_searchpaths->setAcceptDrops(true);
    listWidget_searchpaths->setDragDropMode(QAbstractItemView::DropOnly);
    listWidget_searchpaths->setDefaultDropAction(Qt::CopyAction);
    listWidget_searchpaths->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listWidget_searchpaths->setMouseTracking(true);
    // Works on the list widget directly, so the widget has to exist by now.
    m_chosen = std::make_unique<ChosenPaths>(listWidget_searchpaths);
    pushButton_append = button("pushButton_append", QT_TRANSLATE_NOOP("FileChooserDialogClass", "Add"), false);
    pushButton_removeselection =
        button("pushButton_removeselection", QT_TRANSLATE_NOOP("FileChooserDialogClass", "Remove selected"), false);
    pushButton_clear = button("pushButton_clear", QT_TRANSLATE_NOOP("FileChooserDialogClass", "Remove all"), false);
    pushButton_cancel = button("pushButton_cancel", QT_TRANSLATE_NOOP("FileChooserDialogClass", "Cancel"), true);
    pushButton_accept = button("pushButton_accept", QT_TRANSLATE_NOOP("FileChooserDialogClass", "Apply"), false);

    auto* drives = new QVBoxLayout;
    drives->addWidget(label("label", QT_TRANSLATE_NOOP("FileChooserDialogClass", "Drives:")));
    drives->addWidget(treeView_drives);
    auto* content = new QVBoxLayout;
    content->addWidget(label("label_2", QT_TRANSLATE_NOOP("FileChooserDialogClass", "Content:")));
    content->addWidget(treeView_files);
    auto* add = new QVBoxLayout;
    add->addStretch();
    add->addWidget(pushButton_append);
    add->addStretch();
    auto* trees = new QHBoxLayout;
    trees->addLayout(drives);
    // The stretch of 1 gives spare width to the content tree; the drives column is capped by its
    // maximum width.
    trees->addLayout(content, 1);
    trees->addLayout(add);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(pushButton_removeselection);
    listButtons->addWidget(pushButton_clear);
    listButtons->addStretch();
    listButtons->addWidget(pushButton_cancel);
    listButtons->addWidget(pushButton_accept);
    auto* list = new QHBoxLayout;
    list->addWidget(listWidget_searchpaths, 1);
    list->addLayout(listButtons);
    // Built on the dialog itself, so this layout becomes the dialog's own and takes over the
    // nested ones added to it.
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(Heading(this, "frame", "label_4",
                             QT_TRANSLATE_NOOP("FileChooserDialogClass",
                                               "Please select drives, folders and/or files to scan:")));
    // Factors 3 here and 2 for the list below share the spare height: of 500 spare pixels the
    // trees get about 300 and the list about 200.
    whole->addLayout(trees, 3);
    whole->addWidget(Heading(this, "frame_2", "label_3", QT_TRANSLATE_NOOP("FileChooserDialogClass", "Scan scopes:")));
    whole->addLayout(list, 2);
}

void FileChooserDialog::placeWindow()
{
    setWindowTitle(QStringLiteral("%1 - %2").arg(QCoreApplication::organizationName(),
                                                QCoreApplication::applicationName()));
    // CustomizeWindowHint turns off the default title bar hints, leaving just the title and the
    // close button that are named here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(Width, MinimumHeight);
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Without a screen the empty rectangle has width and height 0, so the arithmetic below still
    // works and no null screen is touched.
    const QRect area = screens.isEmpty() ? QRect() : screens.first()->availableGeometry();
    setGeometry((area.width() - Width) / 2, (area.height() - Height) / 2, Width, Height);
}

QList<QString> FileChooserDialog::searchList() const { return m_chosen->paths(); }

// Adds to what the list already holds. The paths do not pass through addChecked(), so the
// files-only rule and the limit are not applied to them here.
void FileChooserDialog::setSearchList(const QList<QString>& paths)
{
    for (const QString& path : paths) {
        qDebug() << "FileChooserDialog::setSearchList " << path;
        m_chosen->append(path);
    }
}

bool FileChooserDialog::eventFilter(QObject* watched, QEvent* event) { return QDialog::eventFilter(watched, event); }

// With a limit of 3, two chosen paths still leave room and three do not.
bool FileChooserDialog::belowLimit() const { return m_limit <= 0 || m_chosen->size() < m_limit; }

// Returns true only if the path passes the dialog's rules and the list takes it, so a caller can
// tie the buttons to a real addition.
bool FileChooserDialog::addChecked(const QString& path)
{
    // isFile() is false for folders and also for paths that do not exist, so both are turned down
    // in files-only mode.
    if (m_filesOnly && !QFileInfo(path).isFile())
        return false;
    if (!belowLimit())
        return false;
    return m_chosen->add(path);
}

void FileChooserDialog::enableChosenButtons()
{
    pushButton_clear->setEnabled(true);
    pushButton_accept->setEnabled(true);
}

// Leaves the buttons alone while paths remain, so it can be called after any removal, including
// one that removed nothing.
void FileChooserDialog::afterRemoval()
{
    if (m_chosen->isEmpty()) {
        pushButton_clear->setEnabled(false);
        pushButton_accept->setEnabled(false);
    }
}

// Attaches the model on the first press of a drive, and again after _slot_driveSelectionChanged()
// has taken it away. The check matters: setting a model again would replace the view's selection
// model and lose the selection.
void FileChooserDialog::showContent()
{
    if (!treeView_files->model()) {
        treeView_files->setModel(&m_model);
        treeView_files->setSortingEnabled(true);
        treeView_files->sortByColumn(0, Qt::AscendingOrder);
    }
}

// Paths "/a" and "/b" travel as "/a;/b", the form dropEvent() splits. The call returns only when
// the drag has ended, so a drop on this dialog is handled before the last log line.
void FileChooserDialog::startDrag(QTreeView* view, const QStringList& paths, const char* what)
{
    auto* mime = new QMimeData;
    mime->setText(paths.join(QLatin1Char(';')));
    qDebug() << what << mime->text();
    auto* drag = new QDrag(view);
    // The drag takes ownership of the mime data, and Qt deletes the drag object itself after
    // exec().
    drag->setMimeData(mime);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    qDebug() << what << "drop action" << action;
}

// showContent() has to run first: before the first press the content tree has no selection model,
// and the next line uses it without a check. The pressed drive then becomes the content root, and
// the drag starts last because it blocks.
void FileChooserDialog::_slot_driveDrag(const QModelIndex& index)
{
    showContent();
    treeView_files->selectionModel()->clearSelection();
    treeView_files->setRootIndex(index);
    treeView_files->header()->show();
    pushButton_append->setEnabled(true);
    QStringList paths;
    for (const QModelIndex& row : treeView_drives->selectionModel()->selectedRows())
        paths << m_model.filePath(row);
    startDrag(treeView_drives, paths, "FileChooserDialog::_slot_driveDrag()");
}

// In files-only mode selected folders are left out of the drag text, so they never reach the drop
// handler.
void FileChooserDialog::_slot_filesDrag()
{
    pushButton_append->setEnabled(true);
    QStringList paths;
    for (const QModelIndex& row : treeView_files->selectionModel()->selectedRows()) {
        const QString path = m_model.filePath(row);
        if (m_filesOnly && (path.isEmpty() || !QFileInfo(path).isFile()))
            continue;
        paths << path;
    }
    startDrag(treeView_files, paths, "FileChooserDialog::_slot_filesDrag()");
}

void FileChooserDialog::_slot_driveSelectionChanged(const QModelIndex& current, const QModelIndex&)
{
    if (current.isValid()) {
        // Null until showContent() has run for the first time.
        if (treeView_files->selectionModel())
            treeView_files->selectionModel()->clearSelection();
        treeView_files->setRootIndex(current);
    } else {
        // With no current drive there is nothing to list, so the model is detached rather than
        // left at an old root. The next press on a drive attaches it again and shows the header.
        treeView_files->setModel(nullptr);
        treeView_files->header()->hide();
    }
}

// The content tree wins over the drive. With a drive and two of its files selected, the two files
// are added and the drive is not; with no file selected, the drive itself is added.
void FileChooserDialog::_slot_appendPaths()
{
    QItemSelectionModel* content = treeView_files->selectionModel();
    // The null test comes before selectedRows(), as the content tree may not have a model yet.
    const bool fromContent = treeView_drives->selectionModel()->hasSelection() && content &&
                             !content->selectedRows().isEmpty();
    const QModelIndexList rows =
        fromContent ? content->selectedRows() : treeView_drives->selectionModel()->selectedRows();
    enableChosenButtons();
    // Each row is checked on its own: with room for one more path, the first acceptable row is
    // added and the later ones are refused.
    for (const QModelIndex& row : rows) {
        const QString path = m_model.filePath(row);
        qDebug() << "Append path:" << path;
        addChecked(path);
    }
}

// Double-clicking a folder adds nothing; folders are added with the button or by dragging. A path
// already chosen or a full list also ends here, before anything is logged.
void FileChooserDialog::_slot_appendItemDoubleClicked(const QModelIndex& index)
{
    const QString path = m_model.filePath(index);
    if (QFileInfo(path).isDir() || m_chosen->contains(path) || !belowLimit())
        return;
    qDebug() << "Append file:" << path;
    if (addChecked(path))
        enableChosenButtons();
}

// A drive is a folder, so files-only mode turns it away at once. The buttons change only if the
// list took the path.
void FileChooserDialog::_slot_appendDriveDoubleClicked(const QModelIndex& index)
{
    if (m_filesOnly)
        return;
    if (m_chosen->add(m_model.filePath(index)))
        enableChosenButtons();
}

void FileChooserDialog::_slot_itemClicked(QListWidgetItem*) { pushButton_removeselection->setEnabled(true); }

// The selected entries are gone afterwards, so the remove button goes off until the next click on
// an entry.
void FileChooserDialog::_slot_removeSelection()
{
    qDebug() << "FileChooserDialog::_slot_removeSelection()" << m_chosen->size();
    m_chosen->removeSelected();
    qDebug() << "FileChooserDialog::_slot_removeSelection()" << m_chosen->paths();
    pushButton_removeselection->setEnabled(false);
    afterRemoval();
}

void FileChooserDialog::_slot_clearPaths()
{
    m_chosen->clear();
    pushButton_removeselection->setEnabled(false);
    afterRemoval();
}

// childAt() returns the deepest widget at the point. Over the list that is normally its viewport,
// whose parent is the list, hence the second test. Between widgets it returns null, which counts
// as outside.
bool FileChooserDialog::overPathList(const QPoint& position) const
{
    const QWidget* child = childAt(position);
    return child && (child == listWidget_searchpaths || child->parentWidget() == listWidget_searchpaths);
}

// Decides by the widget under the pointer. Text over the path list is accepted, a tree's own drag
// over that same tree is accepted as a move, and other places refuse it. A drag from one tree over
// the other is refused too, because the source must be the view itself.
void FileChooserDialog::dragEnterEvent(QDragEnterEvent* event)
{
    qDebug() << "FileChooserDialog::dragEnterEvent()";
    const QWidget* child = childAt(event->position().toPoint());
    if (!event->mimeData()->hasText() || !child) {
        event->ignore();
        return;
    }
    const QWidget* view = child->parentWidget();
    if ((view == treeView_drives || view == treeView_files) && event->source() == view) {
        // Its own drag over its own tree: taken, and a drop there changes nothing.
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else if (view == listWidget_searchpaths || child == listWidget_searchpaths) {
        event->acceptProposedAction();
    } else {
        qDebug() << "FileChooserDialog::dragEnterEvent()" << (view ? view->objectName() : QString());
        event->ignore();
    }
}

// The position is tested again, since a drag may enter over one widget and be released over
// another.
void FileChooserDialog::dropEvent(QDropEvent* event)
{
    qDebug() << "FileChooserDialog::dropEvent()";
    const QMimeData* mime = event->mimeData();
    if (!mime->hasText() || !overPathList(event->position().toPoint())) {
        event->ignore();
        return;
    }
    pushButton_removeselection->setEnabled(true);
    enableChosenButtons();
    // For "/a;/b" with a limit of 2 and one path already chosen, "/a" fills the list and "/b" is
    // refused.
    for (const QString& piece : mime->text().split(QLatin1Char(';'))) {
        qDebug() << "Append path:" << piece;
        // An empty piece (two separators in a row, a text that ends in one) names nothing.
        if (!piece.isEmpty())
            addChecked(piece);
    }
    // Clears the files just dropped, so that the Add button falls back to the selected drive and
    // does not offer them again. The selection model is null if the content tree was never filled,
    // for example when the text came from another program.
    QItemSelectionModel* content = treeView_files->selectionModel();
    if (content && content->hasSelection() && treeView_drives->selectionModel()->hasSelection())
        content->clearSelection();
    event->acceptProposedAction();
}

void FileChooserDialog::_slot_driveViewChanged(const QString& path)
{
    // A new or removed folder below the root is watched anew (a removed one that was
    // chosen leaves the list like any other chosen path that is gone).
    if (path == m_rootPath)
        ChosenPaths::WatchRoot(m_watcher, m_rootPath);
    else
        qDebug() << "changed path:" << path;
    // Runs for a change of the root and of a watched folder alike. Places freed here count at
    // once, because belowLimit() reads the list's current size.
    m_chosen->removeMissing();
    afterRemoval();
}
