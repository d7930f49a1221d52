/*
 * Lists the quarantine folder as table rows and turns selected rows into delete, restore or
 * disinfect jobs. The display slot fills the table from each content file and its .ifo companion,
 * and the paths for a request are later read back from the table's cells. A button goes through
 * act(), which has the user confirm in clickedFilesList() and hands the list to the sender thread.
 * That thread's started and finished signals switch the buttons off and on around a request, and
 * its error signals come back to mark rows or to tell the user of a refusal.
 */
#include "vlavclientqt/QuarantinePage.h"
#include "vlavclientqt/QuarantinePageMessageSender.h"

#include "QuarantinePageForm.h"

#include "qtcommon/ReportDataBase.h"
#include "qtcommon/VELTRAMessageBoxYesNo.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientqt/FileActionJobs.h"
#include "vlavclientqt/QuarantineInfoFile.h"
#include "vlavclientqt/StateBox.h"
#include "vlavclientqt/TableColumns.h"
#include "vlutil/SystemPath.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// These values are the table's column indexes, so their order must match the header labels in
// retranslateUi(), and Columns must change along with them.
enum Column { FileNameColumn = 0, VirusColumn = 1, SizeColumn = 2, QFileColumn = 3, StatusColumn = 4 };
constexpr int Columns = 5;

// The former path tells the user which file is which: the content's own path in the
// quarantine folder gives way before it, and it gives way only together with the state of
// a failed action, which has its whole text as its tip as the path has.
TableColumns::GivingWay ColumnsGivingWay() { return {{QFileColumn}, {FileNameColumn}}; }

// Fills in what the caller left open: an empty folder becomes the installed quarantine folder, a
// missing confirm becomes a blocking yes/no box. The socket path passes through as given. As this
// runs before the constructor's body, m_sources.confirm can be called later without a check.
QuarantinePageSources WithDefaults(QuarantinePageSources sources)
{
    if (sources.folder.isEmpty())
        sources.folder = QString::fromStdString(Veltra::SystemPath("/private/var/veltra/qpath/"));
    if (!sources.confirm)
        sources.confirm = [](QWidget* parent, const QString& title, const QString& text) {
            VELTRAMessageBoxYesNo question(VELTRAMessageBoxYesNo::DialogTypeStandard, title, text, parent);
            // Leaving the box in any way other than accepting it counts as "no".
            return question.exec() == QDialog::Accepted;
        };
    return sources;
}

} // namespace

QuarantinePage::QuarantinePage(std::shared_ptr<VELTRA::ConfigSetting> config, QWidget* parent,
                               QuarantinePageSources sources)
    : TranslationWidget(parent)
    , m_ui(std::make_unique<Ui::QuarantinePageClass>())
    , m_sources(WithDefaults(std::move(sources)))
    , m_config(std::move(config))
{
    setObjectName(QStringLiteral("QuarantinePage"));
    m_sender = new QuarantinePageMessageSender(this, m_sources.socketPath);
    m_ui->setupUi(this);
    m_ui->quarantineTableWidget->setRowCount(0);
    // The columns must exist before retranslateUi() runs, since Qt drops header labels beyond the
    // column count.
    m_ui->quarantineTableWidget->setColumnCount(Columns);
    setActionsEnabled(false);
    m_ui->quarantinepushButton->hide();
    loadTranslation();
    retranslateUi();

    m_selectAll = new QAction(this);
    m_selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // The shortcut works only because the action is added to a widget; one that no widget holds
    // reacts to no key.
    addAction(m_selectAll);

    connect(m_ui->quarantineTableWidget, &QTableWidget::clicked, this,
            &QuarantinePage::slot_quarantinetreeViewitemClicked);
    connect(m_ui->disinfectpushButton, &QPushButton::clicked, this, &QuarantinePage::slot_disinfectpushButton_clicked);
    connect(m_ui->restorepushButton, &QPushButton::clicked, this, &QuarantinePage::slot_restorepushButton_clicked);
    connect(m_ui->deletepushButton, &QPushButton::clicked, this, &QuarantinePage::slot_deletepushButton_clicked);
    connect(m_ui->quarantinepushButton, &QPushButton::clicked, this,
            &QuarantinePage::slot_quarantinepushButton_clicked);
    connect(m_ui->refreshpushButton, &QPushButton::clicked, this, &QuarantinePage::slot_quarantine_display);
    // The sender's signals are emitted from its own thread while the page lives in the GUI thread,
    // so Qt queues them and the slots run in the page's event loop. That is what allows these
    // slots to touch widgets.
    connect(m_sender, &QThread::started, this, &QuarantinePage::slot_msg_shooter_started);
    connect(m_sender, &QThread::finished, this, &QuarantinePage::slot_msg_shooter_finished);
    connect(m_selectAll, &QAction::triggered, this, &QuarantinePage::slot_actionCtrlAPressed);
    connect(m_sender, &QuarantinePageMessageSender::signal_message_send_error, this,
            &QuarantinePage::slot_message_send_error);
    // Nothing was sent, and the listing stays as it is: the user hears so.
    connect(m_sender, &QuarantinePageMessageSender::signal_actions_refused, this,
            [this](int files, int room) { FileActionJobs::TellRefused(this, files, room); });
}

// The sender is a child object and would be deleted only after this class's members are gone.
// Waiting here ends its thread while the page is still whole; the price is that closing the page
// blocks until a running request is over.
QuarantinePage::~QuarantinePage() { m_sender->wait(); }

// Covers the three buttons that work on selected rows. Quarantine and refresh need no selection
// and are switched separately.
void QuarantinePage::setActionsEnabled(bool enabled)
{
    for (QPushButton* b : {m_ui->disinfectpushButton, m_ui->restorepushButton, m_ui->deletepushButton})
        b->setEnabled(enabled);
}

// Rebuilds the table from scratch. Selection and error marks go with the old rows, which is why
// the action buttons are switched off as well. Entries without usable information are left out, so
// the count tells the rows shown, not the files in the folder.
void QuarantinePage::slot_quarantine_display()
{
    retranslateUi();
    QTableWidget* table = m_ui->quarantineTableWidget;
    table->setRowCount(0);
    table->setColumnCount(Columns);
    setActionsEnabled(false);
    m_ui->totalCountlabel->setText(QStringLiteral("0"));

    // Hidden files are asked for too, so a content file whose name starts with a dot is found. The
    // order is whatever the file system gives, so a row number means nothing after a refresh. A
    // folder that cannot be read gives an empty list and thus an empty table.
    const QDir folder(m_sources.folder);
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (path.isEmpty()) {
            qWarning() << "QuarantinePage::slot_quarantine_display() empty entry";
            continue;
        }
        // Information files have none of their own and are skipped here.
        const QString infoPath = path + QStringLiteral(".ifo");
        // With e1 and e1.ifo in the folder, e1 finds its partner, while e1.ifo looks for
        // e1.ifo.ifo and drops out.
        if (!QFileInfo::exists(infoPath)) {
            qWarning().noquote() << "QuarantinePage::slot_quarantine_display() no information file for" << path;
            continue;
        }
        const QuarantineInfoFile info = QuarantineInfoFile::Read(infoPath);
        if (info.fileName.isEmpty()) {
            qWarning().noquote() << "QuarantinePage::slot_quarantine_display() no former path in" << infoPath;
            continue;
        }
        // The current row count is the index of the new row, so skipped entries leave no gaps and
        // row + 1 is the running total.
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, FileNameColumn, new QTableWidgetItem(info.fileName));
        table->setItem(row, VirusColumn, new QTableWidgetItem(info.virusName));
        table->setItem(row, SizeColumn, new QTableWidgetItem(QString::number(info.fileSize)));
        // clickedFilesList() takes the content's path for a job from this cell, so it must stay
        // the full path.
        table->setItem(row, QFileColumn, new QTableWidgetItem(path));
        // State 0 gets no widget, so an entry with "Error = 0" looks the same as one with no error
        // line.
        if (info.state != 0)
            table->setCellWidget(row, StatusColumn, StateBox::Make(info.state));
        m_ui->totalCountlabel->setText(QString::number(row + 1));
    }
    TableColumns::Fit(table, {FileNameColumn, QFileColumn}, ColumnsGivingWay());
}

// Ignores the clicked index and looks at the whole selection, so a Ctrl-click that deselects the
// last row switches the buttons off. While a request runs they stay off even with rows selected.
void QuarantinePage::slot_quarantinetreeViewitemClicked(QModelIndex)
{
    const bool selected = !m_ui->quarantineTableWidget->selectionModel()->selectedRows().isEmpty();
    if (selected && !m_sender->isRunning()) {
        setActionsEnabled(true);
        return;
    }
    setActionsEnabled(false);
    if (m_sender->isRunning())
        qWarning() << "QuarantinePage::slot_quarantinetreeViewitemClicked FAILED MessageShooter is running.";
}

// Asks the user and returns the selected entries as pairs of former path and content path. An
// empty list means either a "no" or an empty selection; callers need not tell them apart, as the
// sender builds no job from it.
QList<QuarantinePage::QuarantineFileQFileStatusStruct> QuarantinePage::clickedFilesList(actionType action)
{
    QTableWidget* table = m_ui->quarantineTableWidget;
    // Gives one index for each fully selected row, so a file counts once however many cells it
    // has.
    const QModelIndexList rows = table->selectionModel()->selectedRows(FileNameColumn);
    QString text;
    // A single file is named by its former path, and any other number is given as a count. That
    // includes none: the question then speaks of "all selected 0 files".
    if (rows.size() == 1) {
        const QString name = table->item(rows.first().row(), FileNameColumn)->text();
        switch (action) {
        case ActionDelete:
            text = tr("Are you sure you want to delete %1 ?", "Message box text").arg(name);
            break;
        case ActionRestore:
            text = tr("Are you sure you want to restore %1 without disinfecting?", "Message box text").arg(name);
            break;
        case ActionDisinfectRestore:
            text = tr("Are you sure you want to disinfect %1 and restore?", "Message box text").arg(name);
            break;
        }
    } else {
        const QString count = QString::number(rows.size());
        switch (action) {
        case ActionDelete:
            text = tr("Are you sure you want to delete all selected %1 files?", "Message box text").arg(count);
            break;
        case ActionRestore:
            text = tr("Are you sure you want to restore all selected %1 files without disinfecting?",
                      "Message box text")
                       .arg(count);
            break;
        case ActionDisinfectRestore:
            text = tr("Are you sure you want to disinfect and restore all selected %1 files?", "Message box text")
                       .arg(count);
            break;
        }
    }
    QList<QuarantineFileQFileStatusStruct> files;
    if (!m_sources.confirm(this, tr("Abort", "Button text"), text))
        return files;
    // Both cells were set when the row was inserted, so item() is not null for them.
    for (const QModelIndex& index : rows)
        files.append({table->item(index.row(), FileNameColumn)->text(), table->item(index.row(), QFileColumn)->text()});
    return files;
}

// Common path of the three action buttons; name serves the log alone. The check for a running
// request comes before the question, so the user is not asked about something fire() would turn
// down.
void QuarantinePage::act(const char* name, actionType action, int jobType)
{
    qWarning().noquote() << "QuarantinePage::" << name;
    // The buttons are disabled while a request is sent; a click that came through all the
    // same must not replace the running request's list.
    if (m_sender->isRunning())
        return;
    // The argument is evaluated first, so the question is answered before the thread starts. A
    // "no" still starts it, with an empty list.
    m_sender->fire(jobType, clickedFilesList(action));
    // Switched off here because the started signal arrives only through the event loop, and a
    // click in between would rebuild the table. The finished signal is queued too, so it cannot
    // overtake this line and leave the button off for good.
    m_ui->refreshpushButton->setEnabled(false);
}

void QuarantinePage::slot_disinfectpushButton_clicked()
{
    act("slot_disinfectpushButton_clicked", ActionDisinfectRestore, DisinfectRestoreJob);
}
void QuarantinePage::slot_restorepushButton_clicked() { act("slot_restorepushButton_clicked", ActionRestore, RestoreJob); }
void QuarantinePage::slot_deletepushButton_clicked() { act("slot_deletepushButton_clicked", ActionDelete, DeleteJob); }

// Sends one file of the user's choice, with no further question. It has no content path yet, hence
// the empty second field. A cancelled dialog returns an empty name and ends the slot.
void QuarantinePage::slot_quarantinepushButton_clicked()
{
    if (m_sender->isRunning())
        return;
    const QString file = QFileDialog::getOpenFileName(this, tr("choose a file", "Message box text"),
                                                      QStringLiteral("/"), QStringLiteral("*"));
    qWarning().noquote() << "QuarantinePage::slot_quarantinepushButton_clicked" << file;
    if (file.isEmpty())
        return;
    m_sender->fire(QuarantineJob, {{file, QString()}});
    m_ui->refreshpushButton->setEnabled(false);
}

void QuarantinePage::slot_msg_shooter_started()
{
    setActionsEnabled(false);
    m_ui->quarantinepushButton->setEnabled(false);
    m_ui->refreshpushButton->setEnabled(false);
}

// Also follows a request with an empty list, and so undoes the disabling in act() after a "no". It
// does not look at the selection.
void QuarantinePage::slot_msg_shooter_finished()
{
    setActionsEnabled(true);
    m_ui->quarantinepushButton->setEnabled(true);
    m_ui->refreshpushButton->setEnabled(true);
}

// Selecting by code emits no clicked signal, so the buttons have to be switched on here.
void QuarantinePage::slot_actionCtrlAPressed()
{
    m_ui->quarantineTableWidget->selectAll();
    slot_msg_shooter_finished();
}

void QuarantinePage::slot_message_send_error(QString fileName)
{
    QComboBox* box = StateBox::OfFile(m_ui->quarantineTableWidget, FileNameColumn, StatusColumn, fileName);
    if (!box)
        return;
    StateBox::Shape(box);
    // The empty text leads the list as the "no state" choice.
    box->addItems({QString(), tr("Error when moving back from Quarantine", "Scan action response"),
                   tr("Quarantined file could not be disinfected", "Scan action response"),
                   tr("Can not sent to Service", "Scan action response")});
    // The last item is the one just added, "Can not sent to Service", whatever the box held
    // before.
    box->setCurrentIndex(box->count() - 1);
}

// Marks the table cells that belong to a reported file. A report that does not parse or names no
// file changes nothing.
void QuarantinePage::slot_quarantine_show_notify(QString report)
{
    VELTRA::MapSetting setting(VELTRA::ReportKeys);
    if (!setting.fromString(report.toStdString()))
        return;
    const QString file = QString::fromStdString(setting.getString(VELTRA::ReportKeys.at(VELTRA::ReportKeyFileName), ""));
    // Needed for more than tidiness: every text ends with the empty string, so an empty name would
    // turn all text cells red.
    if (file.isEmpty())
        return;
    qWarning().noquote() << "QuarantinePage::slot_quarantine_show_notify" << file;
    QTableWidget* table = m_ui->quarantineTableWidget;
    // Compares by ending, so a report on /home/b.txt marks that former path and would also mark
    // /mnt/home/b.txt. Cells without an item, such as those of the status column that hold a
    // widget, are passed over.
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            if (QTableWidgetItem* item = table->item(row, column); item && item->text().endsWith(file))
                item->setBackground(QBrush(Qt::red, Qt::SolidPattern));
}

// The form sets the texts of its buttons, while the header labels are set here. Fitting comes last
// because translated labels can differ in width.
void QuarantinePage::retranslateUi()
{
    m_ui->retranslateUi(this);
    m_ui->quarantineTableWidget->setHorizontalHeaderLabels(
        {tr("File name", "Scan info"), tr("Virus name", "Scan info"), tr("File size", "Scan info"),
         tr("QFile name", "Scan info"), tr("Status", "Scan info")});
    TableColumns::Fit(m_ui->quarantineTableWidget, {FileNameColumn, QFileColumn}, ColumnsGivingWay());
}
